// Runs a fuzz target once over every file of the folders and files named on
// the command line, as CI does with the kept corpora. Fails when the target
// crashes (the sanitizers of the build report it), when the process grows
// past VT_FUZZ_RSS_MB megabytes (default 1024) or when one input takes more
// than VT_FUZZ_SECONDS seconds (default 10): every reader is to stay in
// proportion to its input, and the inputs kept are small.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define VT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_ASAN 1
#endif
#endif

namespace {
char g_current[4096]; // the input being run, for the message on a timeout

void timedOut(int)
{
    const char text[] = "Input took too long: ";
    [[maybe_unused]] ssize_t n = write(2, text, sizeof text - 1);
    n = write(2, g_current, strlen(g_current));
    n = write(2, "\n", 1);
    _exit(1);
}

long peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}
} // namespace

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            QStringList in;
            while (it.hasNext())
                in << it.next();
            std::sort(in.begin(), in.end());
            files += in;
        } else {
            files << arg;
        }
    }
    int fakeArgc = 1;
    LLVMFuzzerInitialize(&fakeArgc, &argv);
    const char* env = std::getenv("VT_FUZZ_RSS_MB");
    const long limit = env ? std::atol(env) : 1024;
    const char* secondsEnv = std::getenv("VT_FUZZ_SECONDS");
    const unsigned seconds = secondsEnv ? unsigned(std::atoi(secondsEnv)) : 10;
    std::signal(SIGALRM, timedOut);
#ifndef VT_ASAN
    // A reader running away fails at once instead of filling the machine
    // (AddressSanitizer reserves far more address space than it uses, so
    // there only the peak is checked).
    const rlim_t cap = rlim_t(limit + 1024) * 1024 * 1024;
    rlimit as{cap, cap};
    setrlimit(RLIMIT_AS, &as);
#endif
    if (files.isEmpty()) {
        std::fprintf(stderr, "No inputs.\n");
        return 1;
    }
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray data = f.readAll();
        std::fprintf(stderr, "%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(data.size()));
        std::snprintf(g_current, sizeof g_current, "%s", qPrintable(path));
        alarm(seconds);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        alarm(0);
        if (const long peak = peakMegabytes(); peak > limit) {
            std::fprintf(stderr, "%s: the process grew to %ld MB (limit %ld MB)\n", qPrintable(path), peak, limit);
            return 1;
        }
    }
    std::fprintf(stderr, "%lld inputs, peak %ld MB\n", static_cast<long long>(files.size()), peakMegabytes());
    return 0;
}
