/*
 * Turns one merged message into an Outbox file: the SMTP envelope commands, DATA, the headers and
 * a dot-stuffed body closed by a lone dot, ready to be played to a server. OutboxWriter stores
 * each text under the next free MSG<hex>.TMP name in the folder and never replaces an existing
 * file. OutboxWriteQueue runs those writes on one worker thread, holding back the producer while
 * its queue is full, and runs hooks once the files queued before them are synced. A failure on the
 * worker stops every later write and is thrown again to the next caller.
 */
#include "OutboxFile.h"

#include "MimeText.h"
#include "platform/Error.h"
#include "texts/ResText.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {
namespace {

// "major.minor" of the program's version, worked out once.
const QString& appVersion()
{
    // The static is set on the first call only. "2.3.1" gives "2.3", "5" gives "5.0", and an empty
    // version gives "0.1".
    static const QString version = [] {
        QString v = QCoreApplication::applicationVersion();
        if (v.isEmpty())
            v = QStringLiteral("0.1");
        const QStringList p = v.split('.');
        return p.value(0, QStringLiteral("0")) + '.' + p.value(1, QStringLiteral("0"));
    }();
    return version;
}

// Appends the body as the data block carries it, in UTF-8: every line break
// (CR LF, a lone LF or a lone CR) written as CR LF, so no line break the
// server might take differently can slip past the dot-stuffing, and a line
// that begins with "." given one more. Returns false, leaving out as it was,
// when the body needs quoted-printable (non-ASCII text, control characters
// such as NUL, or a line longer than SMTP allows).
bool appendPlainBody(QByteArray& out, const QString& body)
{
    const qsizetype start = out.size();
    const QByteArray u = body.toUtf8();
    out.reserve(start + u.size() + u.size() / 16 + 8);
    const char* p = u.constData();
    const char* const end = p + u.size();
    while (true) {
        // One line: up to the next line break or the end.
        const char* e = p;
        while (e < end && *e != '\r' && *e != '\n') {
            const uchar ch = uchar(*e);
            // DEL and every byte of a multi-byte UTF-8 sequence (0x80 and above) fail this test,
            // so non-ASCII text always goes quoted-printable.
            if (ch >= 0x7f || (ch < 0x20 && ch != '\t')) {
                out.truncate(start);
                return false;
            }
            ++e;
        }
        // Counted without the CR LF, so 998 characters plus the break makes the 1000-octet SMTP
        // line.
        if (e - p > 998) {
            out.truncate(start);
            return false;
        }
        // Dot-stuffing: the server removes one leading dot, so ".x" is sent as "..x" and a lone
        // "." cannot end the data early.
        if (e > p && *p == '.')
            out += '.';
        out.append(p, e - p);
        out += "\r\n";
        if (e == end)
            return true;
        // A CR LF pair counts as one break, while a lone CR or LF counts as a break on its own.
        // The loop then runs once more even when the break was the last byte, which appends a
        // final empty line.
        p = e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
    }
}

// The same for a body that goes out quoted-printable.
void appendQuotedPrintableBody(QByteArray& out, const QString& body)
{
    QString text = body;
    // The three replacements bring CR LF, lone CR and lone LF all to CR LF. CR LF goes first so
    // that its CR is not turned into a second break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    text.replace('\n', QStringLiteral("\r\n"));
    const QByteArray qp = QuotedPrintable(text).toLatin1();
    bool lineStart = true;
    for (const char c : qp) {
        // Soft-break continuation lines are stuffed too, because the server sees them as ordinary
        // lines.
        if (lineStart && c == '.')
            out += '.';
        lineStart = c == '\n';
        out += c;
    }
    // The encoded text carries no break after its last line, so one is added before the closing
    // dot or boundary.
    out += "\r\n";
}

// errno is read when this is called, so callers take the text before any later call (such as
// close) can change it.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Written into every file that has a message key, and searched for by OutboxFilesOfMessage. Both
// must use this same text.
const QString kMessageKeyHeader = QStringLiteral("X-Veltrana-Message: ");

} // namespace

QString MailerAddress() { return QStringLiteral("https://veltrana.example.org"); }

QString DateHeaderText(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    // The offset in minutes is split into hours and minutes, keeping the sign: +330 gives "+0530",
    // and -90 gives "-0130".
    const int offset = local.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? '-' : '+';
    const int a = std::abs(offset);
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    // Day and month names are fixed English abbreviations, independent of the locale.
    return QStringLiteral("%1, %2 %3 %4 %5 %6%7%8")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day(), 2, 10, QChar('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(local.time().toString(QStringLiteral("HH:mm:ss")))
        .arg(sign)
        .arg(a / 60, 2, 10, QChar('0'))
        .arg(a % 60, 2, 10, QChar('0'));
}

QString NewMessageId(const QString& senderAddress)
{
    // Atomic, so calls from several threads in the same millisecond still get different serials.
    static std::atomic<quint64> serial{0};
    // Only characters a domain may hold; anything else would break the header.
    QString domain;
    // Takes the part after the first '@'. With no '@', indexOf gives -1 and the whole address is
    // scanned, but the check below replaces the result with localhost.
    for (const QChar c : QStringView(senderAddress).mid(senderAddress.indexOf('@') + 1).trimmed())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            domain += c;
    if (senderAddress.indexOf('@') < 0 || domain.isEmpty())
        domain = QStringLiteral("localhost");
    // Time, serial and a random 64-bit number, each in base 36, keep the ID unique within a
    // process and unlikely to clash between processes.
    return '<' + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + '.' + QString::number(++serial, 36) +
           '.' + QString::number(QRandomGenerator::global()->generate64(), 36) + '@' + domain + '>';
}

AddressProblem CheckAddress(const QString& address)
{
    if (address.trimmed().isEmpty())
        return AddressProblem::Empty;
    for (QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return AddressProblem::ControlCharacters;
    const qsizetype at = address.lastIndexOf('@');
    const QString domain = at < 0 ? QString() : address.mid(at + 1);
    // Only a non-ASCII domain needs the ACE conversion. An empty result means the domain cannot be
    // expressed for DNS.
    if (!IsAscii(domain) && QUrl::toAce(domain).isEmpty())
        return AddressProblem::BadDomain;
    // The limit applies to the address as it goes on the wire, in UTF-8 bytes, so a converted
    // domain is measured in its ACE form.
    if (WireAddress(address).toUtf8().size() > 254)
        return AddressProblem::TooLong;
    return AddressProblem::None;
}

QString AddressProblemText(AddressProblem p)
{
    switch (p) {
    case AddressProblem::None:
        break;
    case AddressProblem::Empty:
        return ResText(1152);
    case AddressProblem::TooLong:
        return QStringLiteral("The e-mail address is longer than 254 characters");
    case AddressProblem::ControlCharacters:
        return QStringLiteral("The e-mail address holds control characters");
    case AddressProblem::BadDomain:
        return QStringLiteral("The domain of the e-mail address is not a valid domain name");
    }
    return {};
}

QString WireAddress(const QString& address)
{
    const qsizetype at = address.lastIndexOf('@');
    // Only the domain is converted. The local part stays as is, and a failed conversion leaves the
    // whole address unchanged.
    if (at < 0 || IsAscii(address.mid(at + 1)))
        return address;
    const QByteArray ace = QUrl::toAce(address.mid(at + 1));
    return ace.isEmpty() ? address : address.left(at + 1) + QString::fromLatin1(ace);
}

QByteArray OutboxFileText(const OutboxMessage& m)
{
    const QString sender = WireAddress(SingleLine(m.sender));
    const QString recipient = WireAddress(SingleLine(m.recipient));
    const QString bcc = WireAddress(SingleLine(m.bcc));
    // Checked after the ACE conversion, so only a non-ASCII local part asks the server for
    // SMTPUTF8.
    const bool utf8 = !IsAscii(sender) || !IsAscii(recipient) || !IsAscii(bcc);
    QString head;
    head.reserve(1024);
    auto line = [&head](const QString& text) {
        head += text;
        head += QLatin1String("\r\n");
    };
    // Everything from MAIL FROM up to DATA is the envelope that replays the SMTP dialogue; the
    // message text follows DATA.
    line(QStringLiteral("MAIL FROM: <") + sender + (utf8 ? QStringLiteral("> SMTPUTF8") : QStringLiteral(">")));
    line(QStringLiteral("RCPT TO: <") + recipient + '>');
    if (!bcc.isEmpty())
        line(QStringLiteral("RCPT TO: <") + bcc + '>');
    line(QStringLiteral("DATA"));
    // No header line can begin with "." (a folded one begins with a blank).
    line(AddressHeader(QStringLiteral("To"), m.toText, recipient));
    line(AddressHeader(QStringLiteral("From"), m.fromText, sender));
    line(QStringLiteral("Reply-To: ") + sender);
    line(UnstructuredHeader(QStringLiteral("Subject"), m.subject));
    line(QStringLiteral("Date: ") +
         (!m.dateText.isEmpty() ? SingleLine(m.dateText)
                                : DateHeaderText(m.date.isValid() ? m.date : QDateTime::currentDateTime())));
    line(QStringLiteral("Errors-To: ") + sender);
    line(QStringLiteral("Originator: ") + sender);
    line(QStringLiteral("X-Mailer: Veltrana ") + MailerAddress());
    line(QStringLiteral("X-Mailer-Version: Veltrana v") + appVersion());
    line(QStringLiteral("X-VeltranaUser: ") + sender);
    if (!m.messageKey.isEmpty())
        line(kMessageKeyHeader + SingleLine(m.messageKey));
    if (!m.messageId.isEmpty())
        line(QStringLiteral("Message-ID: ") + SingleLine(m.messageId));
    // The init-statement keeps the SingleLine result so that the emptiness test and the header use
    // the same value.
    if (const QString u = SingleLine(m.listUnsubscribe); !u.isEmpty()) {
        // Each address on a line of its own; addresses are never broken.
        QString value = u;
        // A value longer than 60 characters is folded after each ">, " separator, so the line
        // break is followed by a blank as folding requires.
        if (value.size() > 60)
            value.replace(QStringLiteral(">, <"), QStringLiteral(">,\r\n <"));
        line(QStringLiteral("List-Unsubscribe: ") + value);
        if (m.oneClick)
            line(QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click"));
    }
    line(QStringLiteral("MIME-Version: 1.0"));
    const bool multipart = !m.attachmentParts.isEmpty();
    if (multipart)
        line(QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + QString::fromLatin1(m.boundary) + '"');
    else
        line(QStringLiteral("Content-Type: text/plain; charset=UTF-8"));

    QByteArray out = head.toUtf8();
    if (multipart) {
        out.reserve(out.size() + m.body.size() * 3 / 2 + m.attachmentParts.size() + 256);
        out += "\r\nThis is a multi-part message in MIME format.\r\n\r\n--" + m.boundary + "\r\n";
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
    }
    // Marks the end of the part's headers, so a quoted-printable fallback can cut back here and
    // add its Content-Transfer-Encoding line.
    const qsizetype headerEnd = out.size();
    out += "\r\n";
    // The boundary ("=_" and digits) never appears in quoted-printable text.
    if ((multipart && m.body.contains(QLatin1String(m.boundary))) || !appendPlainBody(out, m.body)) {
        out.truncate(headerEnd);
        out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        appendQuotedPrintableBody(out, m.body);
    }
    if (multipart) {
        // The line break before a boundary belongs to the boundary: one more
        // keeps the text's last line break, as in a text-only message.
        out += "\r\n";
        // The attachment parts are appended as already encoded; the closing "--" boundary ends the
        // multipart body.
        out += m.attachmentParts;
        out += "--" + m.boundary + "--\r\n";
    }
    // The lone dot ends the DATA block.
    out += ".\r\n";
    return out;
}

OutboxWriter::OutboxWriter(const QString& folder) : m_folder(QDir(folder).absolutePath())
{
    QDir().mkpath(m_folder);
    // A failure here only leaves m_dirFd negative; write then throws, and sync does nothing.
    m_dirFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

OutboxWriter::~OutboxWriter()
{
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

namespace {
bool writeAll(int fd, const QByteArray& content)
{
    const char* p = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}
} // namespace

QString OutboxWriter::write(const QByteArray& content)
{
    if (m_dirFd < 0)
        throw VtError(QStringLiteral("The Outbox folder %1 cannot be opened.").arg(m_folder));
    // Preferably a file without a name until it is whole: it is given its
    // name by a link, which refuses a name in use, and a crash before that
    // leaves nothing behind. Where the file system cannot do that, the file
    // is written under a part name ("new-...", not matched by "MSG*.TMP") and
    // renamed.
    QByteArray part;
    // O_TMPFILE creates an unnamed file in the folder. After one unsupported attempt,
    // m_noTempFiles stays set, so the writer does not try again.
    int fd = m_noTempFiles ? -1 : ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 && !m_noTempFiles && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
        m_noTempFiles = true;
    if (fd < 0 && m_noTempFiles) {
        // The process ID and a per-writer serial keep part names of concurrent writers apart;
        // O_EXCL refuses an existing name.
        part = "new-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(++m_serial) + ".part";
        fd = ::openat(m_dirFd, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        throw VtError(QStringLiteral("An Outbox file cannot be created in %1: %2").arg(m_folder, errnoText()));
    if (!writeAll(fd, content)) {
        // The error text is taken before close can overwrite errno.
        const QString why = errnoText();
        ::close(fd);
        if (!part.isEmpty())
            ::unlinkat(m_dirFd, part.constData(), 0);
        throw VtError(QStringLiteral("An Outbox file cannot be written in %1: %2").arg(m_folder, why));
    }
    // Linking the /proc path with AT_SYMLINK_FOLLOW gives the unnamed file a name in the folder.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    // The next free name; a name in use is never replaced.
    for (int attempts = 0; attempts < 1 << 20; ++attempts) {
        // m_nextName keeps increasing across calls, so after a name is taken the search goes on
        // from the next number. For example, n = 255 gives "MSGFF.TMP".
        const qint64 n = m_nextName++;
        const QByteArray name = "MSG" + QByteArray::number(n, 16).toUpper() + ".TMP";
        int r;
        if (part.isEmpty()) {
            r = ::linkat(AT_FDCWD, self.constData(), m_dirFd, name.constData(), AT_SYMLINK_FOLLOW);
        } else {
            r = ::renameat2(m_dirFd, part.constData(), m_dirFd, name.constData(), RENAME_NOREPLACE);
            // EINVAL here means the file system has no no-replace rename; link and unlink give the
            // same refusal of an existing name.
            if (r != 0 && errno == EINVAL) {
                // No no-replace rename here: link refuses an existing name too.
                r = ::linkat(m_dirFd, part.constData(), m_dirFd, name.constData(), 0);
                if (r == 0)
                    ::unlinkat(m_dirFd, part.constData(), 0);
            }
        }
        if (r == 0) {
            ::close(fd);
            return m_folder + '/' + QString::fromLatin1(name);
        }
        // Only a taken name moves on to the next number. Any other error ends the search, and the
        // file is discarded.
        if (errno != EEXIST)
            break;
    }
    const QString why = errnoText();
    ::close(fd);
    if (!part.isEmpty())
        ::unlinkat(m_dirFd, part.constData(), 0);
    throw VtError(QStringLiteral("No free Outbox file name in %1: %2").arg(m_folder, why));
}

void OutboxWriter::sync()
{
    if (m_dirFd >= 0)
        ::syncfs(m_dirFd);
}

struct OutboxWriteQueue::State {
    explicit State(const QString& folder) : writer(folder) {}
    OutboxWriter writer;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    // Runs parallel to queue, one entry per item. An empty function means "write this content",
    // and a set one means "sync, then call it".
    std::deque<std::function<void()>> hooks; // by queue entry; empty for none
    qsizetype depth = 0;
    bool busy = false;
    bool stop = false;
    std::optional<QString> failure;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // Wakes for work or for stop. Work left in the queue is still done after stop, so the
            // destructor drains it before joining.
            changed.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            QByteArray content = std::move(queue.front());
            queue.pop_front();
            std::function<void()> hook = std::move(hooks.front());
            hooks.pop_front();
            // busy lets finish wait for the item that has already left the queue but is still
            // being written.
            busy = true;
            changed.notify_all();
            // The lock is released during file I/O, so the producer can keep queueing meanwhile.
            lock.unlock();
            std::optional<QString> error;
            try {
                if (hook) {
                    // A hook runs only after everything queued before it is synced; that is what
                    // afterFlush promises.
                    writer.sync();
                    hook();
                } else {
                    writer.write(content);
                }
            } catch (const VtError& e) {
                error = e.message();
            }
            lock.lock();
            busy = false;
            if (error) {
                failure = error;
                // The queue is emptied and failure stays set, so every later write, afterFlush and
                // finish throws it.
                queue.clear(); // nothing more is written after a failure
                hooks.clear();
            }
            changed.notify_all();
        }
    }
    void rethrow()
    {
        if (failure)
            throw VtError(*failure);
    }
};

OutboxWriteQueue::OutboxWriteQueue(const QString& folder, int depth) : d(std::make_unique<State>(folder))
{
    d->depth = std::max(1, depth);
    // The worker gets a raw State pointer; d outlives it because the destructor joins the thread.
    d->thread = std::thread([s = d.get()] { s->run(); });
}

OutboxWriteQueue::~OutboxWriteQueue()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
        d->changed.notify_all();
    }
    d->thread.join();
}

void OutboxWriteQueue::write(QByteArray content)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Back-pressure: the producer blocks while depth items are waiting, unless a failure has
    // already been recorded.
    d->changed.wait(lock, [this] { return d->failure || d->queue.size() < size_t(d->depth); });
    d->rethrow();
    d->queue.push_back(std::move(content));
    d->hooks.emplace_back();
    d->changed.notify_all();
}

void OutboxWriteQueue::afterFlush(std::function<void()> hook)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->rethrow();
    // Ignores the depth limit, so a hook never blocks and the queue may briefly hold more than
    // depth entries. The empty content keeps queue and hooks the same length.
    d->queue.emplace_back();
    d->hooks.push_back(std::move(hook));
    d->changed.notify_all();
}

void OutboxWriteQueue::finish()
{
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        // Waits until the queue is empty and no write is in progress, then throws any recorded
        // failure before the final sync.
        d->changed.wait(lock, [this] { return d->queue.empty() && !d->busy; });
        d->rethrow();
    }
    d->writer.sync();
}

QStringList ListOutboxNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const size_t len = std::strlen(e->d_name);
        // A length of at least 7 makes sure "MSG" and ".TMP" do not overlap, so "MSG.TMP" itself
        // is skipped.
        if (len < 7 || std::strncmp(e->d_name, "MSG", 3) != 0 || std::strcmp(e->d_name + len - 4, ".TMP") != 0)
            continue;
        bool file = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            // fstatat without AT_SYMLINK_NOFOLLOW follows links, so a link to a regular file is
            // listed. A broken link fails stat and is skipped.
            file = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (file)
            names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    // The names come in readdir order, unsorted. An unreadable folder gives an empty list.
    return names;
}

QStringList ListOutboxFiles(const QString& folder)
{
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    QStringList paths = ListOutboxNames(folder);
    for (QString& name : paths)
        name.prepend(prefix);
    return paths;
}

QStringList OutboxFilesOfMessage(const QString& folder, const QString& messageKey)
{
    QStringList r;
    if (messageKey.isEmpty())
        return r;
    // The leading and trailing CR LF make the key match a whole header line: key "ab" does not
    // match a file of "abc".
    const QByteArray want = "\r\n" + kMessageKeyHeader.toLatin1() + messageKey.toUtf8() + "\r\n";
    for (const QString& path : ListOutboxFiles(folder)) {
        QFile f(path);
        // Files that cannot be opened are skipped rather than reported.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The key stands in the header, ahead of the first empty line; the
        // header of a generated file is far smaller than this.
        const QByteArray head = f.read(64 * 1024);
        const qsizetype found = head.indexOf(want);
        const qsizetype bodyStart = head.indexOf("\r\n\r\n");
        // A match counts only before the first empty line, so the same text in a body is ignored.
        // With no empty line in the first 64 KB, any match counts.
        if (found >= 0 && (bodyStart < 0 || found < bodyStart))
            r << path;
    }
    return r;
}

} // namespace vt

