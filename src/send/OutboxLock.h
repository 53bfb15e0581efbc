#pragma once
#include <QString>

namespace vt {

// Claims an Outbox folder for one sender: an exclusive flock on the file
// ".sending.lock" in the folder, held while the object lives. A second
// sender (another window, or another program) cannot take it and must send
// nothing, so no message goes out twice. The system releases the lock when
// the holder ends, however it ends.
class OutboxLock {
public:
    explicit OutboxLock(const QString& folder);
    ~OutboxLock();
    OutboxLock(const OutboxLock&) = delete;
    OutboxLock& operator=(const OutboxLock&) = delete;

    enum class Result { Taken, Busy, Failed };
    // Tries once without waiting (the folder is created when missing).
    Result tryLock();
    bool held() const { return m_fd >= 0; }
    void release();
    // Why the lock could not be taken (Failed).
    QString error() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};

} // namespace vt
