#include "OutboxTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vt::OutboxTrash {
namespace {

// Deletes the files it is given, one after the other, on a thread of its own.
class Remover {
public:
    static Remover& instance()
    {
        static Remover r;
        return r;
    }

    void push(std::string path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_queue.push_back(std::move(path));
        m_wake.notify_one();
    }

    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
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
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        // Deleting is cleanup: it runs when nothing else wants the processor,
        // so it never slows the sending down.
        sched_param none{};
        ::sched_setscheduler(0, SCHED_IDLE, &none);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, nothing left
            const std::string path = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            ::unlink(path.c_str()); // a file already gone is as good
            lock.lock();
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::string> m_queue;
    std::set<std::string> m_swept;
    std::thread m_thread;
    bool m_busy = false;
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

void Drain() { Remover::instance().drain(); }

} // namespace vt::OutboxTrash
