#include "SmtpSession.h"

#include "GenerationRecord.h"
#include "MimeText.h"
#include "OutboxFile.h"
#include "OutboxTrash.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailPassword.h"
#include "texts/ResText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt {
namespace {

// Calls f(line) for every line of content, without its line ending, until f
// returns false.
template <class F> void forEachLine(const QByteArray& content, F f)
{
    qsizetype pos = 0;
    while (pos < content.size()) {
        qsizetype end = content.indexOf('\n', pos);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        if (end > pos && content[end - 1] == '\r')
            --end;
        if (!f(QByteArrayView(content).sliced(pos, end - pos)))
            return;
        pos = next;
    }
}

// A file that says DATA must end its data with a line "." and hold no other
// such line after DATA: otherwise the server would wait for the end of the
// data for ever, or take the rest of the file for commands.
bool wellFormed(const QByteArray& content)
{
    bool data = false;
    int dots = 0;
    bool lastIsDot = false;
    forEachLine(content, [&](QByteArrayView line) {
        if (!data) {
            data = line == "DATA";
            return true;
        }
        lastIsDot = line == ".";
        dots += lastIsDot ? 1 : 0;
        return dots <= 1;
    });
    return !data || (dots == 1 && lastIsDot);
}

// Reads a whole file with the fewest system calls (one message is read per
// few tens of microseconds of sending); 0, or the system's error number when
// it cannot be read. The file stays open in `file`: a sent file leaves the
// Outbox by its name alone, and its blocks are freed when it is closed.
int readWholeFile(const QString& path, QByteArray& out, SmtpSession::OpenFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    file = SmtpSession::OpenFile(fd);
    out.resize(16 * 1024);
    qsizetype size = 0;
    int error = 0;
    while (true) {
        if (size == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + size, size_t(out.size() - size));
        if (n > 0)
            size += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            error = n == 0 ? 0 : errno;
            break;
        }
    }
    out.truncate(error ? 0 : size);
    return error;
}

// The data block as the server must get it: every line ending in CR LF.
QByteArray dataBlock(const QByteArray& rest)
{
    bool crlf = rest.isEmpty() || rest.endsWith('\n');
    for (qsizetype i = rest.indexOf('\n'); crlf && i >= 0; i = rest.indexOf('\n', i + 1))
        crlf = i > 0 && rest[i - 1] == '\r';
    if (crlf)
        return rest;
    QByteArray out;
    out.reserve(rest.size() + 64);
    forEachLine(rest, [&](QByteArrayView line) {
        out += line;
        out += "\r\n";
        return true;
    });
    return out;
}

SmtpSession::Timeouts& timeoutsRef()
{
    static SmtpSession::Timeouts t;
    return t;
}

bool isPositive(int code) { return code >= 200 && code < 300; }

// The address between the angle brackets of a MAIL or RCPT command.
QString commandAddress(const QByteArray& line)
{
    const qsizetype lt = line.indexOf('<');
    const qsizetype gt = line.indexOf('>', lt + 1);
    if (lt < 0 || gt < 0)
        return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return QString::fromUtf8(line.mid(lt + 1, gt - lt - 1));
}

bool startsWithCommand(QByteArrayView line, const char* command)
{
    const QByteArrayView c(command);
    return line.size() >= c.size() && line.first(c.size()).compare(c, Qt::CaseInsensitive) == 0;
}

// The Subject of a data block's header, unfolded and decoded.
QString subjectOf(const QByteArray& data)
{
    QString subject;
    bool inSubject = false;
    bool found = false;
    forEachLine(data, [&](QByteArrayView line) {
        if (line.isEmpty())
            return false; // the end of the header
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (inSubject)
                subject += QString::fromUtf8(line);
            return true;
        }
        if (found)
            return false;
        inSubject = startsWithCommand(line, "Subject:");
        if (inSubject) {
            subject = QString::fromUtf8(line.sliced(8));
            found = true;
        }
        return true;
    });
    return DecodeHeaderText(subject.trimmed());
}

} // namespace

void SmtpSession::setTimeouts(const Timeouts& t) { timeoutsRef() = t; }

namespace {
int g_retryBase = 30000;
}
void SmtpSession::setRetryBase(int ms) { g_retryBase = ms; }
namespace {
int g_rateMinute = 60000;
QString sendTimesPath() { return AppFilePath(QStringLiteral("Outbox")) + QStringLiteral("/.sendtimes"); }
}
void SmtpSession::setRateMinute(int ms) { g_rateMinute = ms; }

void SmtpSession::loadSendTimes()
{
    // Lines "host:port milliseconds"; those of other servers are kept as
    // they are when the file is written again.
    m_rateKey = QStringLiteral("%1:%2").arg(m_server.server.host).arg(m_server.server.port);
    m_maxPerMinute = qMax(0, GetSetting(mail::InternetMail, mail::MaxPerMinute).toInt());
    m_maxPerHour = qMax(0, GetSetting(mail::InternetMail, mail::MaxPerHour).toInt());
    m_sendTimes.clear();
    QFile f(sendTimesPath());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 60LL * g_rateMinute;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype sp = line.lastIndexOf(' ');
        bool ok = false;
        const qint64 t = line.mid(sp + 1).toLongLong(&ok);
        if (sp > 0 && ok && t >= since && QString::fromUtf8(line.left(sp)) == m_rateKey)
            m_sendTimes << t;
    }
    std::sort(m_sendTimes.begin(), m_sendTimes.end());
}

void SmtpSession::saveSendTimes()
{
    if (m_rateKey.isEmpty())
        return;
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 60LL * g_rateMinute;
    QByteArray out;
    QFile old(sendTimesPath());
    if (old.open(QIODevice::ReadOnly))
        for (const QByteArray& line : old.readAll().split('\n')) {
            const qsizetype sp = line.lastIndexOf(' ');
            if (sp > 0 && QString::fromUtf8(line.left(sp)) != m_rateKey && line.mid(sp + 1).toLongLong() >= since)
                out += line + '\n';
        }
    old.close();
    const QByteArray key = m_rateKey.toUtf8();
    for (qint64 t : std::as_const(m_sendTimes))
        if (t >= since)
            out += key + ' ' + QByteArray::number(t) + '\n';
    QSaveFile f(sendTimesPath());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(out);
        f.commit();
    }
}

qint64 SmtpSession::rateWait(QString* why)
{
    SmtpSession& run = root();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 wait = 0;
    const auto limit = [&](int max, qint64 span, const QString& unit) {
        if (max <= 0)
            return;
        // The times are in order: the max-th last one decides.
        const qsizetype n = run.m_sendTimes.size();
        if (n < max)
            return;
        const qint64 until = run.m_sendTimes[n - max] + span - now;
        if (until > wait) {
            wait = until;
            *why = QStringLiteral("%1 per %2").arg(QLocale().toString(max), unit);
        }
    };
    limit(run.m_maxPerMinute, g_rateMinute, QStringLiteral("minute"));
    limit(run.m_maxPerHour, 60LL * g_rateMinute, QStringLiteral("hour"));
    return wait;
}
SmtpSession::Timeouts SmtpSession::timeouts() { return timeoutsRef(); }

void SmtpSession::OpenFile::reset()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

SmtpSession::SmtpSession(QObject* parent) : QObject(parent)
{
    timSendMail.setInterval(500);
    connect(&timSendMail, &QTimer::timeout, this, &SmtpSession::tick);
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &SmtpSession::onTimeout);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &SmtpSession::SendNextMessage);
    connect(&sckSendMail, &QSslSocket::readyRead, this, &SmtpSession::onReadyRead);
    connect(&sckSendMail, &QSslSocket::connected, this, [this] {
        // Commands are small writes answered one by one: without this each
        // waits for the peer's delayed acknowledgement.
        sckSendMail.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_server.security != SmtpSecurity::Tls) {
            m_state = State::Greeting;
            m_replyTimer.start(timeouts().command);
        }
    });
    connect(&sckSendMail, &QSslSocket::encrypted, this, &SmtpSession::onEncrypted);
    connect(&sckSendMail, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            m_sslErrors << e.errorString();
    });
    connect(&sckSendMail, &QSslSocket::errorOccurred, this, &SmtpSession::onSocketError);
    connect(&sckSendMail, &QSslSocket::disconnected, this, &SmtpSession::onSocketError);
}

SmtpSession::~SmtpSession() { shutdown(); }

void SmtpSession::start()
{
    msSender = StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail));
    mbHeloAccepted = false;
    mbConnectStarted = false;
    timSendMail.start();
    // Sending needs no wait for the first tick. Generation does wait for it:
    // it holds the event loop until it is done, so the window is given the
    // time to appear first.
    if (!bCreateMessages)
        QTimer::singleShot(0, this, &SmtpSession::tick);
}

void SmtpSession::setLabel(const QString& text, bool repaintNow)
{
    if (m_root) {
        m_root->setLabel(text, repaintNow);
        return;
    }
    m_label = text;
    emit labelChanged(text, repaintNow);
}

void SmtpSession::requestClose()
{
    if (m_closed)
        return;
    closeSelf();
    if (m_root)
        m_root->helperClosed();
    else
        finish();
}

void SmtpSession::finish()
{
    if (m_helpersOpen > 0) {
        m_closePending = true; // the other connections finish first
        return;
    }
    if (m_lock)
        saveSendTimes(); // under the lock: no other run writes them
    m_lock.reset();
    emit closeRequested();
}

void SmtpSession::helperClosed()
{
    if (--m_helpersOpen > 0 || !m_closePending)
        return;
    m_closePending = false;
    finish();
}

void SmtpSession::closeSelf()
{
    if (m_closed)
        return;
    m_closed = true;
    timSendMail.stop();
    m_replyTimer.stop();
    m_retryTimer.stop();
    sckSendMail.abort();
    if (fileOpen())
        closeFile(false); // an unfinished file stays in the Outbox
    dropNext();
    bCreateMessages = false;
    bSendMessages = false;
}

void SmtpSession::shutdown()
{
    closeSelf();
    for (SmtpSession* h : std::as_const(m_helpers))
        h->shutdown();
    m_helpersOpen = 0;
    m_closePending = false;
    if (m_lock)
        saveSendTimes();
    m_lock.reset();
}

int SmtpSession::sentCount() const
{
    int n = m_sent;
    for (const SmtpSession* h : m_helpers)
        n += h->m_sent;
    return n;
}

int SmtpSession::refusedCount() const
{
    int n = m_refused;
    for (const SmtpSession* h : m_helpers)
        n += h->m_refused;
    return n;
}

QString SmtpSession::errorLog() const
{
    QString log = m_log;
    for (const SmtpSession* h : m_helpers)
        log += h->m_log;
    return log;
}

void SmtpSession::recoverClaimed(const QString& folder)
{
    QDir dir(folder);
    const QStringList names =
        dir.entryList({claimPrefix() + QStringLiteral("MSG*.TMP")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QString& name : names)
        ::rename(QFile::encodeName(dir.filePath(name)).constData(),
                 QFile::encodeName(dir.filePath(name.mid(claimPrefix().size()))).constData());
}

qint64 SmtpSession::backoff(int tries)
{
    bool ok = false;
    const qint64 limit = GetSetting(mail::InternetMail, mail::RetryWait).toLongLong(&ok) * 1000;
    if (tries >= 30)
        return -1;
    const qint64 wait = qint64(g_retryBase) << tries;
    const qint64 waited = (qint64(g_retryBase) << tries) - g_retryBase; // the waits before this one
    if (waited + wait > (ok && limit >= 0 ? limit : mail::DefaultRetryWait * 1000LL))
        return -1;
    return wait;
}

bool SmtpSession::recoverClaimedWhenFree(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        return true;
    OutboxLock lock(folder);
    if (lock.tryLock() != OutboxLock::Result::Taken)
        return false;
    recoverClaimed(folder);
    return true;
}

void SmtpSession::scheduleRetry(const QString& path)
{
    const int tries = m_tries.value(path);
    const qint64 wait = backoff(tries);
    if (wait < 0)
        return; // it stays in the Outbox for the next Send All
    m_tries[path] = tries + 1;
    m_retries.append({path, QDateTime::currentMSecsSinceEpoch() + wait});
}

bool SmtpSession::isThrottle(const SmtpReply& r)
{
    // "Rate limit exceeded", "too many messages", "throttled"; not "too
    // many recipients", which is about one message.
    static const QRegularExpression words(
        QStringLiteral("\\b(rate|ratelimit\\w*|throttl\\w*)\\b|slow down|too many (?!recipients)"),
        QRegularExpression::CaseInsensitiveOption);
    return r.code == 421 || (r.code >= 400 && r.code < 500 && r.text.contains(words));
}

void SmtpSession::slowDown(qint64 claimedAt)
{
    SmtpSession& run = root();
    // Replies to messages that went out before the last slowing down were
    // answers to the old pace: they do not halve it again.
    if (claimedAt < run.m_slowedAt)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    run.m_slowedAt = now;
    qint64 perMinute = run.m_maxPerMinute;
    if (perMinute <= 0) {
        // No limit yet: the pace of the last minute, over the part of it
        // the run has been sending (a second at least).
        qint64 first = now;
        qint64 count = 0;
        for (qint64 t : std::as_const(run.m_sendTimes))
            if (t > now - g_rateMinute) {
                ++count;
                first = qMin(first, t);
            }
        const qint64 span = qMax<qint64>(now - first, g_rateMinute / 60);
        perMinute = count * g_rateMinute / span;
    }
    run.m_maxPerMinute = int(std::clamp<qint64>(perMinute / 2, 1, 1000000000));
    if (run.m_maxPerHour > 0)
        run.m_maxPerHour = qMax(1, run.m_maxPerHour / 2);
    m_log += QStringLiteral("The server %1 asked for fewer messages; from then on at most %2 a minute were sent.\r\n")
                 .arg(serverName(), QLocale().toString(run.m_maxPerMinute));
}

void SmtpSession::reconnectLater(qint64 wait)
{
    // The messages under way stay; this connection starts again from the
    // greeting once the wait is over.
    m_replyTimer.stop();
    m_retryTimer.stop();
    closeFile(false);
    dropNext();
    m_reconnecting = true;
    sckSendMail.abort();
    m_reader.clear();
    m_batchLeft = m_skip = 0;
    m_endAfterSkip = false;
    m_skipData.clear();
    m_extensions.clear();
    m_authMechanisms.clear();
    m_sslErrors.clear();
    m_tls = m_pipelining = mbHeloAccepted = false;
    m_state = State::Idle;
    ++m_reconnects;
    setLabel(QStringLiteral("Waiting %1 s to connect again").arg((wait + 999) / 1000));
    QTimer::singleShot(int(wait), this, [this] {
        m_reconnecting = false;
        if (!m_closed)
            ConnectServer();
    });
}

void SmtpSession::serverClosing(const SmtpReply& r)
{
    log(QStringLiteral("The server %1 ended the session: %2. The unsent messages stay in the Outbox.")
            .arg(serverName(), replyText(r)));
    SmtpSession& run = root();
    const bool talking = mbHeloAccepted;
    if (talking) {
        slowDown(fileOpen() ? m_msg.claimedAt : QDateTime::currentMSecsSinceEpoch());
        if (fileOpen())
            run.scheduleRetry(m_claimedFrom); // tried again, at the slower pace
    }
    // Another connection still open goes on with the work; the last one
    // connects again after a wait, while there is work left and time to.
    bool othersOpen = &run != this && !run.m_closed;
    for (const SmtpSession* h : std::as_const(run.m_helpers))
        othersOpen = othersOpen || (h != this && !h->m_closed);
    const qint64 wait = backoff(m_reconnects);
    const bool workLeft = !run.mpPending.isEmpty() || !run.m_retries.isEmpty();
    if (talking && !othersOpen && workLeft && wait >= 0 && !m_cancelled && !run.m_paused)
        reconnectLater(wait);
    else
        requestClose();
}

bool SmtpSession::takeRetry(bool mayWait)
{
    SmtpSession& run = root();
    if (run.m_retries.isEmpty())
        return false;
    qsizetype first = 0;
    for (qsizetype i = 1; i < run.m_retries.size(); ++i)
        if (run.m_retries[i].due < run.m_retries[first].due)
            first = i;
    const qint64 left = run.m_retries[first].due - QDateTime::currentMSecsSinceEpoch();
    if (left > 0 && !mayWait)
        return false;
    if (left > 0) {
        // The connection stays open meanwhile; nothing is waited for from
        // the server.
        m_state = State::Idle;
        setLabel(QStringLiteral("Waiting %1 s to try again: %2 refused for now")
                     .arg((left + 999) / 1000)
                     .arg(QLocale().toString(int(run.m_retries.size()))));
        m_retryTimer.start(int(qMin<qint64>(left, 1000)));
        return false;
    }
    run.mpPending << QFileInfo(run.m_retries.takeAt(first).path).fileName();
    --run.m_number; // the same message again
    return true;
}

void SmtpSession::startHelpers()
{
    bool ok = false;
    const int wanted = GetSetting(mail::InternetMail, mail::Connections).toInt(&ok);
    const int n = qMin(qBound(1, ok ? wanted : 1, mail::MaxConnections), int(mpPending.size()));
    for (int i = 1; i < n; ++i) {
        auto* h = new SmtpSession(this);
        h->m_root = this;
        h->msSender = msSender;
        h->bSendMessages = true;
        h->mbConnectStarted = true;
        m_helpers << h;
        ++m_helpersOpen;
        h->ConnectServer();
    }
}

QString SmtpSession::summary() const
{
    return QStringLiteral("%1 sent, %2 refused, %3 kept for later")
        .arg(QLocale().toString(sentCount()), QLocale().toString(refusedCount()), QLocale().toString(keptCount()));
}

void SmtpSession::tick()
{
    if (m_busy || m_closed)
        return;
    m_busy = true;
    if (bCreateMessages) {
        if (createMessages)
            createMessages();
        bCreateMessages = false;
        // Sending (or closing) follows at once, not half a second later.
        if (!m_closed)
            QTimer::singleShot(0, this, &SmtpSession::tick);
    } else if (!bSendMessages) {
        requestClose();
    } else if (!mbConnectStarted) {
        mbConnectStarted = true;
        // One sender per Outbox: a second one would send the same files.
        m_lock = std::make_unique<OutboxLock>(outboxFolder());
        switch (m_lock->tryLock()) {
        case OutboxLock::Result::Busy:
            fail(QStringLiteral("The Outbox is being sent by another window or program. Nothing was sent "
                                "now; use Send All when that has finished."));
            break;
        case OutboxLock::Result::Failed:
            fail(QStringLiteral("The Outbox could not be claimed for sending (%1). Nothing was sent.")
                     .arg(m_lock->error()));
            break;
        case OutboxLock::Result::Taken:
            // Files claimed by a run that ended without giving them back
            // (the program died) are sent again: at least once, never lost.
            recoverClaimed(outboxFolder());
            // The files of generation runs cut short may go now: their
            // records take them in first, so a continued run never makes
            // them again once they are gone.
            try {
                SettleGenerationMarks(outboxFolder());
            } catch (const VtError& e) {
                fail(e.message());
                break;
            }
            ListOutbox();
            m_total = int(mpPending.size());
            m_server = ReadMailServerSettings();
            loadSendTimes();
            if (mpPending.isEmpty()) {
                requestClose();
            } else {
                ConnectServer();
                if (!m_closed)
                    startHelpers();
            }
            break;
        }
    } else if (m_state == State::Connecting || m_state == State::Greeting) {
        const QString base = ResText(1129);
        setLabel(m_label.size() >= base.size() + 5 || !m_label.startsWith(base) ? base : m_label + '.');
    }
    m_busy = false;
}

QString SmtpSession::outboxFolder() const
{
    return m_outboxFolder.isEmpty() ? AppFilePath(QStringLiteral("Outbox")) : m_outboxFolder;
}

void SmtpSession::ListOutbox()
{
    // The names alone: a list of 100,000 files through QDir holds a file
    // information record for each, some 700 bytes a file at its peak.
    m_outbox = outboxFolder() + QLatin1Char('/');
    mpPending = ListOutboxNames(m_outbox);
}

QString SmtpSession::serverName() const
{
    return QStringLiteral("%1, port %2").arg(m_server.server.host).arg(m_server.server.port);
}

void SmtpSession::ConnectServer()
{
    setLabel(ResText(1129));
    m_server = ReadMailServerSettings();
    if (!m_server.server.isValid()) {
        fail(ResText(1132) + QStringLiteral("\n\nNo mail server is set, or its name is not valid: see View > Options."));
        return;
    }
    // An unknown setting on the port for TLS from the first byte: the
    // server would wait for a handshake that never comes.
    if (m_server.security == SmtpSecurity::Automatic && m_server.server.port == mail::SmtpsPort)
        m_server.security = SmtpSecurity::Tls;
    if (!m_server.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_server.caFile, QSsl::Pem);
        if (extra.isEmpty()) {
            fail(QStringLiteral("The certificate file %1 named in the mail settings could not be read or holds "
                                "no certificate. Nothing was sent.")
                     .arg(m_server.caFile));
            return;
        }
        QSslConfiguration conf = sckSendMail.sslConfiguration();
        conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        sckSendMail.setSslConfiguration(conf);
    }
    if (!m_server.userName.isEmpty()) {
        const auto password = MailPassword::Get(m_server.userName, m_server.server.host);
        if (!password) {
            requestClose(); // the user cancelled: nothing sent, nothing to say
            return;
        }
        m_password = *password;
    }
    m_state = State::Connecting;
    m_replyTimer.start(timeouts().connect);
    if (m_server.security == SmtpSecurity::Tls)
        sckSendMail.connectToHostEncrypted(m_server.server.host, m_server.server.port);
    else
        sckSendMail.connectToHost(m_server.server.host, m_server.server.port);
}

void SmtpSession::writeNow(const QByteArray& bytes)
{
    // Handed to the connection at once rather than at the next turn of the
    // event loop: every command waits for its reply, so any delay or extra
    // work here is paid once per line. While the socket's own buffer is empty
    // the bytes go straight to the connection; what the system does not take
    // at once (a large data block on a slow link) is left to the socket to
    // send as the connection drains, and a failed connection is found by the
    // socket. An encrypted connection always goes through the socket.
    qsizetype sent = 0;
    const qintptr fd = sckSendMail.socketDescriptor();
    if (fd >= 0 && !m_tls && sckSendMail.mode() == QSslSocket::UnencryptedMode && sckSendMail.bytesToWrite() == 0) {
        while (sent < bytes.size()) {
            const ssize_t n = ::send(int(fd), bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full or failed: the socket takes over
        }
    }
    if (sent < bytes.size()) {
        sckSendMail.write(bytes.constData() + sent, bytes.size() - sent);
        sckSendMail.flush();
    }
}

void SmtpSession::SendLine(const QString& line) { writeNow(line.toUtf8() + "\r\n"); }

void SmtpSession::command(State next, const QByteArray& line, int timeoutMs)
{
    m_state = next;
    m_replyTimer.start(timeoutMs < 0 ? timeouts().command : timeoutMs);
    writeNow(line + "\r\n");
}

void SmtpSession::advance(State next, const QByteArray& line)
{
    if (!m_pipelining) {
        command(next, line);
        return;
    }
    m_state = next;
    m_replyTimer.start(timeouts().command);
}

bool SmtpSession::skipReply(const SmtpReply& r)
{
    if (m_skip == 0)
        return false;
    --m_skip;
    if (r.code == 354) {
        // DATA accepted although the message was decided (its member was
        // refused, a copy accepted). Nothing can stop a DATA but its data:
        // the copies get the message. A session being ended is dropped
        // instead; without the final "." nothing is delivered.
        if (m_endAfterSkip || m_skipData.isEmpty()) {
            if (!m_endAfterSkip)
                log(QStringLiteral("The server %1 asked for the data of a message it had refused; the session was "
                                   "ended and the unsent messages stay in the Outbox.")
                        .arg(serverName()));
            requestClose();
            return true;
        }
        m_skip = 1;
        m_replyTimer.start(timeouts().dataEnd);
        writeNow(m_skipData);
        m_skipData.clear();
        return true;
    }
    if (m_skip > 0)
        m_replyTimer.start(timeouts().command);
    else
        afterSkip();
    return true;
}

void SmtpSession::afterSkip()
{
    m_skipData.clear();
    if (m_endAfterSkip || m_cancelled)
        endSession();
    else
        SendNextMessage();
}

SmtpSession::Parse SmtpSession::parseMessage(const QByteArray& content, Message& m)
{
    if (content.trimmed().isEmpty())
        return Parse::Empty;
    if (!wellFormed(content))
        return Parse::Malformed;
    qsizetype pos = 0;
    bool data = false;
    while (pos < content.size() && !data) {
        qsizetype end = content.indexOf('\n', pos);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        QByteArray line = content.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = next;
        if (line == "DATA")
            data = true;
        else if (startsWithCommand(line, "MAIL FROM:") && m.mail.isEmpty())
            m.mail = line;
        else if (startsWithCommand(line, "RCPT TO:") && !m.mail.isEmpty())
            m.rcpts << line;
        else if (!line.isEmpty())
            return Parse::Malformed;
    }
    if (!data || m.mail.isEmpty() || m.rcpts.isEmpty())
        return Parse::Malformed;
    m.data = dataBlock(content.mid(pos));
    m.recipient = commandAddress(m.rcpts.first());
    m.subject = subjectOf(m.data);
    const qsizetype gt = m.mail.lastIndexOf('>');
    for (const QByteArray& param : m.mail.mid(gt + 1).split(' '))
        m.smtpUtf8 = m.smtpUtf8 || param.compare("SMTPUTF8", Qt::CaseInsensitive) == 0;
    return Parse::Ok;
}

void SmtpSession::log(const QString& entry)
{
    // Every entry about a message names its recipient and its subject.
    if (fileOpen())
        m_log += QStringLiteral("%1, \"%2\": ").arg(m_msg.recipient, m_msg.subject);
    m_log += entry + QStringLiteral("\r\n");
}

QString SmtpSession::replyText(const SmtpReply& r) const
{
    return (QString::number(r.code) + QLatin1Char(' ') + r.text).trimmed();
}

void SmtpSession::SendNextMessage()
{
    if (m_closed || m_state == State::Quit)
        return;
    SmtpSession& run = root();
    if (run.m_paused) {
        m_heldByPause = true;
        m_state = State::Idle;
        setLabel(QStringLiteral("Paused after message %1 of %2")
                     .arg(QLocale().toString(run.m_number), QLocale().toString(run.m_total)));
        return;
    }
    Message m;
    switch (claimNext(m, true)) {
    case Claim::Ready: startMessage(std::move(m), false); return;
    case Claim::Waiting: return;
    case Claim::None: endSession(); return;
    }
}

SmtpSession::Claim SmtpSession::claimNext(Message& out, bool mayWait)
{
    SmtpSession& run = root();
    if (!run.m_clock.isValid())
        run.m_clock.start();
    while (!run.mpPending.isEmpty() || takeRetry(mayWait)) {
        QString why;
        if (const qint64 wait = rateWait(&why)) {
            if (!mayWait)
                return Claim::None;
            m_state = State::Idle;
            setLabel(QStringLiteral("Waiting %1 s: %2").arg((wait + 999) / 1000).arg(why));
            m_retryTimer.start(int(qMin<qint64>(wait, 1000)));
            return Claim::Waiting;
        }
        const qint64 claimedAt = QDateTime::currentMSecsSinceEpoch();
        run.m_sendTimes << claimedAt;
        const QString name = run.mpPending.takeFirst();
        ++run.m_number;
        const QString original = run.m_outbox + name;
        // With several connections each file is claimed by a rename before
        // anything is sent: no other connection can take it, and a crash
        // leaves it under a name found at the next start. A lone connection
        // takes it from the run's list, which nothing else reads (the Outbox
        // lock keeps other senders out), and a crash leaves it under its own
        // name: the rename would cost a fifth of a message's time for nothing.
        const bool claim = !run.m_helpers.isEmpty();
        const QString claimed = claim ? run.m_outbox + claimPrefix() + name : original;
        if (claim && ::rename(QFile::encodeName(original).constData(), QFile::encodeName(claimed).constData()) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                --run.m_total; // removed meanwhile: nothing to send, nothing lost
                --run.m_number;
                continue;
            }
            m_log += QStringLiteral("%1: the file could not be claimed for sending (%2); it stays in the Outbox.\r\n")
                         .arg(name, QString::fromLocal8Bit(std::strerror(error)));
            continue;
        }
        // Given back its name on every way out below but sending.
        const auto release = [&] { giveBack(claimed, original); };
        QByteArray content;
        OpenFile file;
        if (const int error = readWholeFile(claimed, content, file)) {
            if (error == ENOENT && !claim) {
                --run.m_total; // removed meanwhile
                --run.m_number;
                continue;
            }
            release();
            m_log += QStringLiteral("%1: the file could not be read (%2); it stays in the Outbox.\r\n")
                         .arg(name, QString::fromLocal8Bit(std::strerror(error)));
            continue;
        }
        Message m;
        m.path = claimed;
        m.original = original;
        m.number = run.m_number;
        m.claimedAt = claimedAt;
        m.file = std::move(file);
        switch (parseMessage(content, m)) {
        case Parse::Empty:
            // Nothing to send: an empty file leaves the Outbox.
            if (OutboxTrash::Discard(claimed))
                --run.m_total;
            else
                release();
            --run.m_number;
            continue;
        case Parse::Malformed:
            // Left in the Outbox for the user to see; never half sent.
            release();
            m_log += QStringLiteral("%1: the message is incomplete and was not sent.\r\n").arg(name);
            continue;
        case Parse::Ok: break;
        }
        if (m.smtpUtf8 && !m_extensions.contains(QStringLiteral("SMTPUTF8"))) {
            release();
            m_log += QStringLiteral("%1, \"%2\": the server does not take international addresses (SMTPUTF8); "
                                    "the message stays in the Outbox.\r\n")
                         .arg(m.recipient, m.subject);
            continue;
        }
        out = std::move(m);
        return Claim::Ready;
    }
    return m_retryTimer.isActive() ? Claim::Waiting : Claim::None;
}

QByteArray SmtpSession::batchOf(const Message& m)
{
    QByteArray batch = "RSET\r\n" + m.mail + "\r\n";
    for (const QByteArray& rcpt : m.rcpts)
        batch += rcpt + "\r\n";
    batch += "DATA\r\n";
    return batch;
}

void SmtpSession::startMessage(Message&& m, bool batchSent)
{
    SmtpSession& run = root();
    m_msg = std::move(m);
    msMessageFile = m_msg.path;
    m_claimedFrom = m_msg.original;
    m_fileOpen = true;
    m_rcptIndex = 0;
    const int number = m_msg.number;
    QString label = QStringLiteral("Message %1 of %2").arg(QLocale().toString(number), QLocale().toString(run.m_total));
    // The time left at the pace so far, once there is a pace to go by.
    const qint64 ms = run.m_clock.elapsed();
    if (ms >= 2000 && number > 1) {
        const qint64 left = ms * (run.m_total - number + 1) / (number - 1) / 1000;
        label += left < 60 ? QStringLiteral(", about %1 s left").arg(qMax<qint64>(left, 1))
                           : QStringLiteral(", about %1 min left").arg((left + 59) / 60);
    }
    setLabel(label);
    emit run.progressChanged(number, run.m_total);
    if (m_pipelining) {
        m_batchLeft = 3 + int(m_msg.rcpts.size());
        m_state = State::Rset;
        m_replyTimer.start(timeouts().command);
        if (!batchSent)
            writeNow(batchOf(m_msg));
    } else {
        command(State::Rset, "RSET");
    }
}

int SmtpSession::dropNext()
{
    if (!m_hasNext)
        return 0;
    m_hasNext = false;
    giveBack(m_next.path, m_next.original);
    const int replies = 3 + int(m_next.rcpts.size());
    m_next = Message();
    return replies;
}

void SmtpSession::giveBack(const QString& claimed, const QString& original)
{
    if (claimed == original)
        return; // never renamed
    if (::rename(QFile::encodeName(claimed).constData(), QFile::encodeName(original).constData()))
        m_log += QStringLiteral("%1: the message could not be given back its name in the Outbox (%2); it is "
                                "sent again at the next Send All.\r\n")
                     .arg(QFileInfo(original).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
}

void SmtpSession::endSession()
{
    // A next message already sent behind the data stays in the Outbox; its
    // replies are taken before QUIT.
    m_skip += dropNext();
    if (m_batchLeft > 0 || m_skip > 0) {
        // Replies of the batch are still due: QUIT follows them.
        m_skip += m_batchLeft;
        m_batchLeft = 0;
        m_endAfterSkip = true;
        m_replyTimer.start(timeouts().command);
        return;
    }
    // QUIT is not waited for long: the session is over either way.
    command(State::Quit, "QUIT", timeouts().quit);
    timSendMail.stop();
}

void SmtpSession::closeFile(bool remove)
{
    if (!m_fileOpen)
        return;
    m_fileOpen = false;
    const QString name = QFileInfo(m_claimedFrom).fileName();
    if (remove && !OutboxTrash::DiscardOpen(msMessageFile, m_msg.file.release())) {
        m_log += QStringLiteral("%1: the message could not be removed from the Outbox.\r\n").arg(name);
        remove = false; // it stays: given back its name below
    }
    if (!remove)
        giveBack(msMessageFile, m_claimedFrom);
    m_msg = Message();
}

void SmtpSession::messageDone(bool remove, bool refused)
{
    if (remove)
        (refused ? m_refused : m_sent) += 1;
    else if (m_lastCode >= 400 && m_lastCode < 500 && m_lastCode != 421)
        root().scheduleRetry(m_claimedFrom);
    if (m_batchLeft > 0) {
        // Decided before the batch's last reply: the rest of its replies
        // are taken before anything else is sent.
        m_skip = m_batchLeft;
        m_batchLeft = 0;
        // Only a message refused for good may still reach its copies.
        m_skipData = remove ? m_msg.data : QByteArray();
        closeFile(remove);
        m_replyTimer.start(timeouts().command);
        return;
    }
    closeFile(remove);
    if (m_cancelled) {
        endSession();
    } else if (m_hasNext) {
        // Its batch followed the data: its replies come next.
        m_hasNext = false;
        startMessage(std::move(m_next), true);
        m_next = Message();
    } else {
        SendNextMessage();
    }
}

void SmtpSession::refuseSession(const QString& what, const SmtpReply& r)
{
    if (r.code >= 500)
        root().m_refusedForGood = true;
    log(QStringLiteral("The server %1 refused %2: %3. Nothing more was sent; the unsent messages stay in "
                       "the Outbox.")
            .arg(serverName(), what, replyText(r)));
    closeFile(false);
    endSession();
}

void SmtpSession::fail(const QString& text)
{
    if (m_closed || m_failing)
        return;
    m_failing = true;
    if (m_root) {
        // A further connection: its failure goes to the log, once the first
        // connection has not already said it in a box.
        if (!m_root->m_failing)
            log(text);
        requestClose();
        return;
    }
    // The connection and the open file are closed before the message shows,
    // so nothing happens behind it.
    closeSelf();
    prompt().inform(text, Prompt::Icon::Warning);
    finish();
}

void SmtpSession::onReadyRead()
{
    if (m_failing)
        return;
    const QByteArray data = sckSendMail.readAll();
    for (const SmtpReply& r : m_reader.feed(data)) {
        if (m_closed || m_reconnecting)
            return;
        onReply(r);
    }
}

void SmtpSession::onEncrypted()
{
    if (m_closed)
        return;
    m_tls = true;
    if (m_state == State::TlsHandshake) {
        // What the server said before TLS no longer counts.
        m_extensions.clear();
        m_authMechanisms.clear();
        const qsizetype at = msSender.indexOf('@');
        const QString domain = at >= 0 ? msSender.mid(at + 1) : msSender;
        command(State::Ehlo, "EHLO " + (domain.isEmpty() ? QStringLiteral("localhost") : domain).toUtf8());
    } else {
        m_state = State::Greeting; // TLS from the first byte: now the greeting
        m_replyTimer.start(timeouts().command);
    }
}

void SmtpSession::onSocketError()
{
    if (m_closed || m_failing || m_reconnecting)
        return;
    if (m_state == State::Quit) {
        requestClose(); // a server may close after QUIT without its 221
        return;
    }
    const QAbstractSocket::SocketError error = sckSendMail.error();
    const bool tlsFailed = !m_sslErrors.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError
                           || m_state == State::TlsHandshake
                           || (m_server.security == SmtpSecurity::Tls && !m_tls
                               && error == QAbstractSocket::RemoteHostClosedError);
    const QString reason = m_sslErrors.isEmpty() ? sckSendMail.errorString() : m_sslErrors.join(QStringLiteral("; "));
    QString text;
    if (tlsFailed) {
        text = QStringLiteral("The connection to %1 could not be secured: %2. Nothing was sent over it; the "
                              "messages stay in the Outbox.")
                   .arg(serverName(), reason);
        if (m_server.security == SmtpSecurity::Tls && m_sslErrors.isEmpty())
            text += QStringLiteral(" If this server expects STARTTLS (usually on port 587 or 25), choose STARTTLS "
                                   "under Security in View > Options.");
    } else {
        text = ResText(1132) + QStringLiteral("\n\n%1: %2").arg(serverName(), reason);
    }
    // Reported once the socket has finished with this signal; nothing else
    // is handled meanwhile.
    m_failing = true;
    m_replyTimer.stop();
    QTimer::singleShot(0, this, [this, text] {
        m_failing = false;
        fail(text);
    });
}

void SmtpSession::onTimeout()
{
    if (m_closed || m_failing)
        return;
    if (m_state == State::Quit) {
        requestClose();
        return;
    }
    if (m_cancelled && m_state == State::DataEnd) {
        log(QStringLiteral("the server did not confirm the message in time; it stays in the Outbox and may "
                           "have been delivered."));
        requestClose();
        return;
    }
    QString waitingFor;
    switch (m_state) {
    case State::Connecting: waitingFor = QStringLiteral("to the connection"); break;
    case State::Greeting: waitingFor = QStringLiteral("with its greeting"); break;
    case State::DataEnd: waitingFor = QStringLiteral("to the end of a message"); break;
    default: waitingFor = QStringLiteral("to a command"); break;
    }
    const int ms = m_replyTimer.interval();
    QString text = QStringLiteral("The mail server %1 did not answer %2 within %3 seconds. The session was "
                                  "ended; the unsent messages stay in the Outbox.")
                       .arg(serverName(), waitingFor)
                       .arg((ms + 999) / 1000);
    if (m_state == State::Greeting && !m_tls)
        text += QStringLiteral(" If the server expects TLS from the first byte (usually port 465), choose SSL/TLS "
                               "under Security in View > Options.");
    fail(text);
}

void SmtpSession::afterHello(const SmtpReply& r, bool extended)
{
    if (extended) {
        // Every line after the first names an extension and its parameters.
        for (qsizetype i = 1; i < r.lines.size(); ++i) {
            const QStringList words = r.lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            QString keyword = words[0].toUpper();
            QStringList params = words.mid(1);
            if (keyword.startsWith(QLatin1String("AUTH="))) { // an older form
                params << keyword.mid(5);
                keyword = QStringLiteral("AUTH");
            }
            m_extensions.insert(keyword);
            if (keyword == QLatin1String("AUTH"))
                for (const QString& p : params)
                    m_authMechanisms << p.toUpper();
        }
    }
    if (!m_tls) {
        const bool offered = m_extensions.contains(QStringLiteral("STARTTLS"));
        if (m_server.security == SmtpSecurity::StartTls && !offered) {
            fail(QStringLiteral("The mail server %1 does not offer STARTTLS, so the connection cannot be "
                                "encrypted. Nothing was sent; the messages stay in the Outbox.")
                     .arg(serverName()));
            return;
        }
        if (offered && m_server.security != SmtpSecurity::None) {
            command(State::StartTls, "STARTTLS");
            return;
        }
    }
    if (!m_server.userName.isEmpty()) {
        if (!m_tls && m_server.security != SmtpSecurity::None) {
            fail(QStringLiteral("The mail server %1 offers no encryption, and the password is not sent over an "
                                "unencrypted connection. Nothing was sent; the messages stay in the Outbox.")
                     .arg(serverName()));
            return;
        }
        startAuth();
        return;
    }
    mbHeloAccepted = true;
    m_pipelining = m_extensions.contains(QStringLiteral("PIPELINING"));
    SendNextMessage();
}

void SmtpSession::startAuth()
{
    const QByteArray user = m_server.userName.toUtf8();
    if (m_authMechanisms.contains(QStringLiteral("PLAIN"))) {
        const QByteArray token = (QByteArray(1, '\0') + user + '\0' + m_password.toUtf8()).toBase64();
        command(State::AuthPlain, "AUTH PLAIN " + token);
    } else if (m_authMechanisms.contains(QStringLiteral("LOGIN"))) {
        command(State::AuthLoginUser, "AUTH LOGIN");
    } else {
        fail(QStringLiteral("The mail server %1 does not offer a login with a password (AUTH PLAIN or LOGIN). "
                            "Nothing was sent; the messages stay in the Outbox.")
                 .arg(serverName()));
    }
}

void SmtpSession::onReply(const SmtpReply& r)
{
    if (!r.valid) {
        // Not an SMTP reply: the server cannot be talked to.
        log(QStringLiteral("The server %1 sent something that is not an SMTP reply: %2")
                .arg(serverName(), r.text.trimmed()));
        requestClose();
        return;
    }
    m_replyTimer.stop();
    const int code = r.code;
    m_lastCode = code;
    if (code != 421 && isThrottle(r))
        slowDown(fileOpen() ? m_msg.claimedAt : QDateTime::currentMSecsSinceEpoch());
    if (code != 421 && skipReply(r))
        return;
    if (m_batchLeft > 0)
        --m_batchLeft;
    if (m_state == State::Quit) {
        requestClose(); // 221, or anything else: the session is over
        return;
    }
    if (code == 421) {
        // The server is closing the connection; nothing more can be sent
        // over it.
        serverClosing(r);
        return;
    }
    const bool ok = isPositive(code);
    const bool permanent = code >= 500;
    // A reply the state does not expect (3xx where 2xx is due, or anything
    // below 200): an error that ends the session, keeping the file.
    const auto unexpected = [&] {
        log(QStringLiteral("The server %1 gave an unexpected reply: %2. The session was ended; the unsent "
                           "messages stay in the Outbox.")
                .arg(serverName(), replyText(r)));
        closeFile(false);
        endSession();
    };
    const QByteArray domain = [&] {
        const qsizetype at = msSender.indexOf('@');
        const QString d = at >= 0 ? msSender.mid(at + 1) : msSender;
        return (d.isEmpty() ? QStringLiteral("localhost") : d).toUtf8();
    }();

    switch (m_state) {
    case State::Greeting:
        if (ok) // 220, or any other 2xx
            command(State::Ehlo, "EHLO " + domain);
        else if (code >= 400)
            refuseSession(QStringLiteral("the connection"), r);
        else
            unexpected();
        break;
    case State::Ehlo:
        if (ok)
            afterHello(r, true);
        else if ((code == 500 || code == 502) && !m_tls)
            command(State::Helo, "HELO " + domain);
        else if (code >= 400)
            refuseSession(QStringLiteral("EHLO"), r);
        else
            unexpected();
        break;
    case State::Helo:
        if (ok)
            afterHello(r, false);
        else if (code >= 400)
            refuseSession(QStringLiteral("HELO"), r);
        else
            unexpected();
        break;
    case State::StartTls:
        if (ok) {
            m_state = State::TlsHandshake;
            m_replyTimer.start(timeouts().command);
            sckSendMail.startClientEncryption();
        } else {
            // Never on in clear text once encryption was asked for.
            fail(QStringLiteral("The mail server %1 refused STARTTLS: %2. Nothing was sent; the messages stay "
                                "in the Outbox.")
                     .arg(serverName(), replyText(r)));
        }
        break;
    case State::AuthLoginUser:
    case State::AuthLoginPassword:
        if (code == 334) {
            const bool user = m_state == State::AuthLoginUser;
            command(user ? State::AuthLoginPassword : State::AuthPlain,
                    (user ? m_server.userName : m_password).toUtf8().toBase64());
            break;
        }
        [[fallthrough]];
    case State::AuthPlain:
        if (ok) {
            mbHeloAccepted = true;
            m_pipelining = m_extensions.contains(QStringLiteral("PIPELINING"));
            SendNextMessage();
        } else if (code == 535) {
            // Wrong user name or password: the next attempt asks again.
            MailPassword::Forget(m_server.userName, m_server.server.host);
            fail(QStringLiteral("The mail server %1 did not accept the user name %2 with its password (%3). "
                                "Nothing was sent; the messages stay in the Outbox. Check the user name and the "
                                "password in View > Options.")
                     .arg(serverName(), m_server.userName, replyText(r)));
        } else if (code >= 400) {
            refuseSession(QStringLiteral("the login"), r);
        } else {
            unexpected();
        }
        break;
    case State::Rset:
        if (ok)
            advance(State::Mail, m_msg.mail);
        else if (code >= 400)
            refuseSession(QStringLiteral("RSET"), r);
        else
            unexpected();
        break;
    case State::Mail:
        if (ok)
            advance(State::RcptMember, m_msg.rcpts[0]);
        else if (permanent)
            refuseSession(QStringLiteral("the sender %1").arg(commandAddress(m_msg.mail)), r);
        else if (code >= 400) {
            log(replyText(r) + QStringLiteral(" (the message stays in the Outbox)"));
            messageDone(false, false);
        } else
            unexpected();
        break;
    case State::RcptMember:
    case State::RcptBcc:
        if (code >= 300 && code < 400) {
            unexpected();
            break;
        }
        if (m_state == State::RcptMember && !ok) {
            // The member's own address: a permanent refusal drops the message.
            log(replyText(r) + (permanent ? QString() : QStringLiteral(" (the message stays in the Outbox)")));
            messageDone(permanent, permanent);
            break;
        }
        if (!ok) // a copy refused: the member still gets the message
            log(QStringLiteral("the copy to %1 was refused: %2")
                    .arg(commandAddress(m_msg.rcpts[m_rcptIndex]), replyText(r)));
        if (++m_rcptIndex < m_msg.rcpts.size())
            advance(State::RcptBcc, m_msg.rcpts[m_rcptIndex]);
        else
            advance(State::Data, "DATA");
        break;
    case State::Data:
        if (code == 354) {
            // The data block goes out in one write; when the server
            // pipelines, the next message's batch goes with it, so a message
            // costs one round trip.
            m_state = State::DataEnd;
            m_replyTimer.start(m_cancelled ? timeouts().cancelConfirm : timeouts().dataEnd);
            Message next;
            if (m_pipelining && !m_cancelled && !root().m_paused && claimNext(next, false) == Claim::Ready) {
                m_next = std::move(next);
                m_hasNext = true;
                writeNow(m_msg.data + batchOf(m_next));
            } else {
                writeNow(m_msg.data);
            }
        } else if (code >= 400) {
            log(replyText(r) + QStringLiteral(" (the message stays in the Outbox)"));
            messageDone(false, false);
        } else {
            unexpected();
        }
        break;
    case State::DataEnd:
        if (ok) {
            messageDone(true, false);
        } else if (code >= 400) {
            log(replyText(r) + (permanent ? QString() : QStringLiteral(" (the message stays in the Outbox)")));
            messageDone(permanent, permanent);
        } else {
            unexpected();
        }
        break;
    case State::Idle:
    case State::Connecting:
    case State::TlsHandshake:
    case State::Quit:
        unexpected();
        break;
    }
}

void SmtpSession::pause()
{
    root().m_paused = true;
}

void SmtpSession::resume()
{
    SmtpSession& run = root();
    if (!run.m_paused)
        return;
    run.m_paused = false;
    QList<SmtpSession*> all{&run};
    all += run.m_helpers;
    for (SmtpSession* s : all)
        if (s->m_heldByPause && !s->m_closed) {
            s->m_heldByPause = false;
            s->SendNextMessage();
        }
}

void SmtpSession::cancel()
{
    for (SmtpSession* h : std::as_const(m_helpers))
        h->cancel();
    if (m_closed)
        return;
    if (m_state == State::DataEnd && !m_cancelled) {
        // The message may already be delivered: its reply decides whether
        // the file goes, so it is waited for, briefly.
        m_cancelled = true;
        setLabel(QStringLiteral("Waiting for the server to confirm the message..."), true);
        m_replyTimer.start(qMin(m_replyTimer.remainingTime() < 0 ? timeouts().cancelConfirm
                                                                 : m_replyTimer.remainingTime(),
                                timeouts().cancelConfirm));
        return;
    }
    const bool talking = sckSendMail.state() == QAbstractSocket::ConnectedState && m_state != State::Connecting
                         && m_state != State::TlsHandshake && m_state != State::Quit && !m_cancelled
                         && (m_state != State::Greeting);
    if (talking) {
        m_cancelled = true;
        closeFile(false);
        endSession();
    } else {
        requestClose();
    }
}

} // namespace vt
