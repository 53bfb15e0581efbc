#include "OutboxTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vt::OutboxTrash {
namespace {

// Deletes the files it is given on threads of its own.
//
// Freeing the blocks of a file that has reached the disk waits for the file
// system (a journal commit, and with online discard the device's discard):
// about 3 ms a file on a virtual disk, nearly all of it waiting, not
// computing. One thread deleting 10,000 sent files so took over 30 s. The
// waits of files deleted at the same time end together, so several threads
// deleting side by side take a tenth of that and less.
class Remover {
public:
    static Remover& instance()
    {
        static Remover r;
        return r;
    }

    void push(std::string path) { add({std::move(path), -1}); }

    // Room for one more descriptor to close (fewer than m_maxOpen wait);
    // pushOpen must follow a true.
    bool reserveOpen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open >= m_maxOpen)
            return false;
        ++m_open;
        return true;
    }
    void pushOpen(int fd) { add({std::string(), fd}); }

    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    }

    // Trash folders whose leftovers have been queued in this run.
    bool firstVisit(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_swept.insert(folder).second;
    }

    ~Remover()
    {
        // What was queued is deleted before the program ends.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_wake.notify_all();
        }
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    static constexpr std::size_t kThreads = 8;

    Remover()
    {
        // Descriptors waiting to be closed take at most half of what the
        // process may have open, the other half staying for everything else
        // (a run holds a few dozen). A sent file whose descriptor finds no
        // room is moved into ".sent" instead, which costs the sending thread
        // several times the unlink: on a processor shared with the server
        // the closing threads (low priority, each close waiting for the disk)
        // fall thousands of files behind a fast run, so a small budget sent
        // most files that way.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0)
            m_maxOpen = int(std::clamp<rlim_t>(files.rlim_cur / 2, 16, 16384));
    }

    // A name to remove, or a removed file's descriptor to close.
    struct Item {
        std::string path;
        int fd = -1;
    };

    void add(Item item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A thread more for every few files waiting, up to the pool's size.
        if (m_threads.size() < kThreads && m_queue.size() >= m_threads.size() * 4)
            m_threads.emplace_back([this] { run(); });
        m_queue.push_back(std::move(item));
        m_wake.notify_one();
    }

    void run()
    {
        // Deleting is cleanup: the lowest share of the processor, so it
        // hardly slows the sending down. (Not the idle class: under any other
        // load that never runs, and the files stay for minutes.)
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
        ::pthread_setname_np(::pthread_self(), "outbox-trash");
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, nothing left
            const Item item = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_busy;
            lock.unlock();
            if (item.fd >= 0)
                ::close(item.fd);
            else
                ::unlink(item.path.c_str()); // a file already gone is as good
            lock.lock();
            --m_busy;
            if (item.fd >= 0)
                --m_open;
            if (m_queue.empty() && m_busy == 0)
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    int m_open = 0; // descriptors queued
    int m_maxOpen = 16;
    std::set<std::string> m_swept;
    std::vector<std::thread> m_threads;
    int m_busy = 0;
    bool m_stop = false;
};

} // namespace

bool Discard(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
    const QByteArray from = QFile::encodeName(absolute);
    const QByteArray trash = QFile::encodeName(absolute.left(absolute.lastIndexOf('/'))) + "/.sent";
    Remover& remover = Remover::instance();
    if (remover.firstVisit(trash.toStdString())) {
        ::mkdir(trash.constData(), 0755);
        // Left by a run that ended before deleting them.
        const QDir dir(QFile::decodeName(trash));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            remover.push(QFile::encodeName(dir.absoluteFilePath(name)).toStdString());
    }
    static const QByteArray prefix = "/" + QByteArray::number(qint64(::getpid())) + '-';
    static unsigned long long serial = 0;
    bool madeTrash = false;
    for (int attempts = 0; attempts < 1000; ++attempts) {
        const QByteArray to = trash + prefix + QByteArray::number(++serial);
        int r = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) {
            // A file system without the no-replace rename: link refuses an existing name too.
            r = ::link(from.constData(), to.constData());
            if (r == 0)
                ::unlink(from.constData());
        }
        if (r == 0) {
            remover.push(to.toStdString());
            return true;
        }
        if (errno == ENOENT) {
            if (::access(from.constData(), F_OK) != 0)
                return true; // already gone
            if (madeTrash)
                break;
            // The trash folder went away meanwhile.
            ::mkdir(trash.constData(), 0755);
            madeTrash = true;
            continue;
        }
        if (errno != EEXIST)
            break;
    }
    // No trash folder here: delete it in place.
    return QFile::remove(path) || !QFile::exists(path);
}

bool DiscardOpen(const QString& path, int fd)
{
    if (fd < 0)
        return Discard(path);
    Remover& remover = Remover::instance();
    if (!remover.reserveOpen()) {
        ::close(fd); // the name still holds the blocks: cheap
        return Discard(path);
    }
    // While fd is open, removing the name frees nothing yet; the blocks go
    // when the background thread closes it. (Closed first, the name would
    // be the last hold and the unlink here would free them.)
    const bool removed = ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
    remover.pushOpen(fd);
    return removed;
}

void Drain() { Remover::instance().drain(); }

} // namespace vt::OutboxTrash
