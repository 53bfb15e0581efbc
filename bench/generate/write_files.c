/* The limit for message generation: writes COUNT files of SIZE bytes into
 * FOLDER, each opened, written and closed, then syncs the file system once,
 * as generation does. Prints the seconds it took.
 * Usage: write_files FOLDER COUNT SIZE */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s FOLDER COUNT SIZE\n", argv[0]);
        return 2;
    }
    const char* folder = argv[1];
    const long count = atol(argv[2]);
    const long size = atol(argv[3]);
    char* data = malloc((size_t)size);
    memset(data, 'x', (size_t)size);
    mkdir(folder, 0755);
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    char name[4096];
    for (long i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "%s/MSG%lX.TMP", folder, i + 1);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, data, (size_t)size) != size) {
            perror(name);
            return 1;
        }
        close(fd);
    }
    const int dir = open(folder, O_RDONLY | O_DIRECTORY);
    syncfs(dir);
    close(dir);
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%.3f\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9);
    return 0;
}
