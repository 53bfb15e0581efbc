/*
 * Takes and drops an exclusive flock on the folder's lock file: tryLock keeps the descriptor only
 * once the lock is taken, and release, also run by the destructor, unlocks and closes it.
 */
#include "OutboxLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vt {

OutboxLock::OutboxLock(const QString& folder) : m_path(folder + QStringLiteral("/.sending.lock")) {}

OutboxLock::~OutboxLock() { release(); }

OutboxLock::Result OutboxLock::tryLock()
{
    if (held())
        return Result::Taken;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    // A signal interrupting flock is retried; any other failure closes the descriptor first, and
    // EWOULDBLOCK means another holder has the lock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::Busy;
        m_error = QString::fromLocal8Bit(std::strerror(err));
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Taken;
}

void OutboxLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace vt
