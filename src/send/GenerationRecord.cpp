/*
 * Keeps one mark file per message key in the Outbox, recording how far a generation run got so an
 * interrupted run can be continued. A mark holds the run tag, a random secret, the last row
 * position it covers, a digest of every address up to that row, and the positions made after it
 * with their addresses. A GenerationRecord is made per run. start() either saves a fresh mark or
 * scans the Outbox files for Message-IDs carrying the run tag. settled() is then asked about each
 * row in order, passed() hands periodic mark saves to the write queue, and finish() removes the
 * mark. SettleGenerationMarks folds the found files into every mark present.
 */
#include "GenerationRecord.h"

#include "MimeText.h"
#include "OutboxFile.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vt {
namespace {
constexpr quint64 kDigestStart = 14695981039346656037ull; // FNV-1a 64
const QByteArray kFirstLine = "Veltrana generation 1";
// This is the minimum time in milliseconds between two mark saves. It is atomic because saves run
// from the write queue.
std::atomic<int> g_markInterval{1000};

QString markPath(const QString& outbox, const QString& key)
{
    return QDir(outbox).filePath(QStringLiteral(".generation-") + key);
}

quint64 addToDigest(quint64 h, const QString& address)
{
    for (const QChar c : address) {
        h = (h ^ c.unicode()) * 1099511628211ull;
    }
    // Mixing in a separator after each address keeps ["ab","c"] and ["a","bc"] apart, and makes an
    // empty address still change the digest.
    return (h ^ 0x1f) * 1099511628211ull; // ends each address
}

QString changedText()
{
    return QStringLiteral("The members of the mail list are no longer those of the Send that was cut short "
                          "(rows were added, removed or changed ahead of where it stopped), so it cannot be "
                          "continued. Choose Send again and answer No to start over.");
}
} // namespace

std::optional<GenerationMark> LoadGenerationMark(const QString& outbox, const QString& messageKey)
{
    QFile f(markPath(outbox, messageKey));
    // An empty key or a missing file means there is no mark to continue from.
    if (messageKey.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.value(0) != kFirstLine)
        return std::nullopt;
    GenerationMark m;
    bool ok = true;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype eq = line.indexOf('=');
        const QByteArray name = line.left(eq), value = line.mid(eq + 1);
        bool good = true;
        if (name == "message")
            m.messageKey = QString::fromLatin1(value);
        else if (name == "run")
            m.run = QString::fromLatin1(value);
        else if (name == "secret")
            m.secret = value.toULongLong(&good, 16);
        else if (name == "reached")
            m.reached = value.toLong(&good);
        else if (name == "digest")
            m.digest = value.toULongLong(&good, 16);
        else if (name == "made")
            m.made.insert(value.left(value.indexOf(' ')).toLong(&good),
                          QString::fromUtf8(value.mid(value.indexOf(' ') + 1)));
        ok = ok && good;
    }
    // Any unparsable number, a key that differs from the file name's key, an empty run or a
    // negative reached rejects the whole mark.
    if (!ok || m.messageKey != messageKey || m.run.isEmpty() || m.reached < 0)
        return std::nullopt;
    return m;
}

void SaveGenerationMark(const QString& outbox, const GenerationMark& m)
{
    const QString path = markPath(outbox, m.messageKey);
    QByteArray text = kFirstLine + "\nmessage=" + m.messageKey.toLatin1() + "\nrun=" + m.run.toLatin1() +
                      "\nsecret=" + QByteArray::number(m.secret, 16) +
                      "\nreached=" + QByteArray::number(qlonglong(m.reached)) +
                      "\ndigest=" + QByteArray::number(m.digest, 16) + '\n';
    // Positions at or before reached are left out, since reached and the digest already cover
    // them.
    for (auto it = m.made.constBegin(); it != m.made.constEnd(); ++it)
        if (it.key() > m.reached)
            text += "made=" + QByteArray::number(qlonglong(it.key())) + ' ' + it.value().toUtf8() + '\n';
    if (!QDir().mkpath(outbox))
        throw VtError(QStringLiteral("The Outbox folder %1 cannot be opened.").arg(QDir(outbox).absolutePath()));
    // The text is written to a .new file, synced, and only then renamed over the mark, so a reader
    // finds either the old mark or the whole new one.
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) &&
              ::fdatasync(fd) == 0;
    // errno is saved before close can overwrite it.
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    ok = ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        throw VtError(QStringLiteral("The progress of the Send cannot be recorded in %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(err ? err : errno))));
    }
}

bool RemoveGenerationMark(const QString& outbox, const QString& messageKey)
{
    const QString path = markPath(outbox, messageKey);
    // Returns true when no mark remains, including when there was none to begin with.
    return !QFile::exists(path) || QFile::remove(path);
}

void SettleGenerationMarks(const QString& outbox)
{
    const QString prefix = QStringLiteral(".generation-");
    for (const QString& name : QDir(outbox).entryList({prefix + '*'}, QDir::Files | QDir::Hidden)) {
        // Skips the half-written temporary files of SaveGenerationMark.
        if (name.endsWith(QLatin1String(".new")))
            continue;
        GenerationRecord r(outbox, name.mid(prefix.size()), true);
        // A file that fails to load as a mark is left alone.
        if (!r.continuing())
            continue;
        r.start();
        SaveGenerationMark(outbox, r.mark());
    }
}

void GenerationRecord::setMarkInterval(int ms) { g_markInterval = ms; }

GenerationRecord::GenerationRecord(const QString& outbox, const QString& messageKey, bool continuing)
    : m_outbox(outbox), m_digest(kDigestStart)
{
    // A run that is not continuing, or has no valid mark, starts fresh with a new tag and secret.
    std::optional<GenerationMark> mark = continuing ? LoadGenerationMark(outbox, messageKey) : std::nullopt;
    m_continuing = mark.has_value();
    if (mark) {
        m_mark = *mark;
        m_reachedBefore = mark->reached;
        m_digestBefore = mark->digest;
    } else {
        m_mark.messageKey = messageKey;
        // The run tag is the current time in ms in base 36, followed by a random 32-bit number in
        // base 36.
        m_mark.run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
                     QString::number(QRandomGenerator::system()->generate(), 36);
        m_mark.secret = QRandomGenerator::system()->generate64();
        m_mark.digest = kDigestStart;
    }
}

void GenerationRecord::start()
{
    // Starting the timer here makes the first passed() wait a full interval.
    m_lastMark.start();
    if (!m_continuing) {
        SaveGenerationMark(m_outbox, m_mark);
        return;
    }
    // Files made after the last mark: known by the run's tag in their
    // Message-ID, which holds the member's hidden place. Files a dead send
    // left claimed (hidden, renamed back when sending starts) count too.
    const QByteArray idStart = "\r\nMessage-ID: <" + m_mark.run.toLatin1() + '.';
    const QDir dir(m_outbox);
    for (const QString& name : dir.entryList({QStringLiteral("MSG*.TMP"), QStringLiteral(".*MSG*.TMP")},
                                             QDir::Files | QDir::Hidden | QDir::CaseSensitive)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Only the first 64 KiB is searched, so the Message-ID and RCPT TO lines must fall within
        // it.
        const QByteArray head = f.read(64 * 1024);
        const qsizetype at = head.indexOf(idStart);
        if (at < 0)
            continue;
        const qsizetype from = at + idStart.size();
        bool ok = false;
        // XORing the base-36 value between the tag and '@' with the secret undoes messageId.
        // Position 37 is written as base36(37 ^ secret) and read back as 37.
        const quint64 hidden = head.mid(from, head.indexOf('@', from) - from).toULongLong(&ok, 36);
        const qsizetype rcpt = head.indexOf("RCPT TO: <");
        if (!ok || rcpt < 0)
            continue;
        const qsizetype rcptEnd = head.indexOf(">\r\n", rcpt);
        const long position = long(hidden ^ m_mark.secret);
        // Positions up to reached are already covered by the digest.
        if (position > m_mark.reached)
            m_mark.made.insert(position, QString::fromUtf8(head.mid(rcpt + 10, rcptEnd - rcpt - 10)));
    }
}

void GenerationRecord::changedList() const { throw VtError(changedText()); }

bool GenerationRecord::settled(long position, const QString& address)
{
    // The digest is updated for every row in every run, so at the reached row it can be compared
    // with the saved one.
    m_digest = addToDigest(m_digest, address);
    if (!m_continuing)
        return false;
    // Rows before the recorded place are settled without checks. At that place, a digest that
    // differs means earlier rows changed, and the run stops with changedText.
    if (position < m_reachedBefore)
        return true;
    if (position == m_reachedBefore) {
        if (m_digest != m_digestBefore)
            changedList();
        return true;
    }
    const auto it = m_mark.made.constFind(position);
    if (it == m_mark.made.constEnd())
        return false;
    // The file of this place must be this member's.
    if (*it != WireAddress(StripAngleAddress(address).trimmed()))
        changedList();
    ++m_kept;
    return true;
}

QString GenerationRecord::messageId(long position, const QString& wireSender) const
{
    const QString domainPart = NewMessageId(wireSender).section('@', -1);
    // The domain is taken from a freshly made id for the sender, as the text after its last '@'.
    return '<' + m_mark.run + '.' + QString::number(quint64(position) ^ m_mark.secret, 36) + '@' + domainPart;
}

void GenerationRecord::passed(long position, OutboxWriteQueue& writer)
{
    // A save happens at most once per interval, and only when the position has moved forward.
    if (m_lastMark.elapsed() < g_markInterval || position <= m_mark.reached)
        return;
    m_lastMark.start();
    m_mark.reached = position;
    m_mark.digest = m_digest;
    // Made entries now covered by reached are dropped.
    m_mark.made.removeIf([position](auto it) { return it.key() <= position; });
    // The mark is copied into the callback as it stands now, so later changes to m_mark do not
    // alter what gets saved.
    writer.afterFlush([outbox = m_outbox, mark = m_mark] { SaveGenerationMark(outbox, mark); });
}

void GenerationRecord::finish(long members)
{
    // Fewer rows than the earlier run had reached means rows were removed. The error leaves the
    // mark in place.
    if (members < m_reachedBefore)
        changedList();
    RemoveGenerationMark(m_outbox, m_mark.messageKey);
}

} // namespace vt
