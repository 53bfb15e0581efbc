#include "SmtpSession.h"

#include "MimeText.h"
#include "OutboxFile.h"
#include "OutboxTrash.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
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
// few hundred microseconds of sending); false when it cannot be read.
bool readWholeFile(const QString& path, QByteArray& out)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.resize(16 * 1024);
    qsizetype size = 0;
    bool ok = true;
    while (true) {
        if (size == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + size, size_t(out.size() - size));
        if (n > 0)
            size += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            ok = n == 0;
            break;
        }
    }
    ::close(fd);
    out.truncate(ok ? size : 0);
    return ok;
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

} // namespace

SmtpSession::SmtpSession(QObject* parent) : QObject(parent)
{
    timSendMail.setInterval(500);
    connect(&timSendMail, &QTimer::timeout, this, &SmtpSession::tick);
    connect(&sckSendMail, &QTcpSocket::readyRead, this, &SmtpSession::onReadyRead);
    connect(&sckSendMail, &QTcpSocket::connected, this, [this] {
        // Commands are small writes answered one by one: without this each
        // waits for the peer's delayed acknowledgement.
        sckSendMail.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    // A server that closes the connection after QUIT without its 221 has
    // still ended the session; otherwise a lost connection is an error.
    auto lost = [this] {
        if (m_closed)
            return;
        if (m_quitSent)
            requestClose();
        else
            m_socketError = true;
    };
    connect(&sckSendMail, &QTcpSocket::errorOccurred, this, lost);
    connect(&sckSendMail, &QTcpSocket::disconnected, this, lost);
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
    m_label = text;
    emit labelChanged(text, repaintNow);
}

void SmtpSession::requestClose()
{
    if (m_closed)
        return;
    shutdown();
    emit closeRequested();
}

void SmtpSession::shutdown()
{
    if (m_closed)
        return;
    m_closed = true;
    timSendMail.stop();
    sckSendMail.abort();
    if (fileOpen())
        closeFile(false); // an unfinished file stays in the Outbox
    bCreateMessages = false;
    bSendMessages = false;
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
        ListOutbox();
        if (mpPending.isEmpty()) {
            requestClose();
        } else {
            mbConnectStarted = true;
            ConnectServer();
        }
    } else if (m_socketError) {
        timSendMail.stop();
        prompt().inform(ResText(1132), Prompt::Icon::Warning);
        requestClose();
    } else if (!mbHeloAccepted) {
        const QString base = ResText(1129);
        setLabel(m_label.size() >= base.size() + 5 || !m_label.startsWith(base) ? base : m_label + '.');
    } else if (!fileOpen()) {
        SendNextMessage();
    }
    m_busy = false;
}

void SmtpSession::ListOutbox() { mpPending = ListOutboxFiles(AppFilePath(QStringLiteral("Outbox"))); }

void SmtpSession::ConnectServer()
{
    setLabel(ResText(1129));
    const SmtpServer server = SplitRemoteHost(GetSetting(mail::InternetMail, mail::RemoteHost));
    if (!server.isValid()) {
        m_socketError = true;
        prompt().inform(ResText(1132), Prompt::Icon::Warning);
        requestClose();
        return;
    }
    sckSendMail.connectToHost(server.host, server.port);
}

void SmtpSession::writeNow(const QByteArray& bytes)
{
    // Handed to the connection at once rather than at the next turn of the
    // event loop: every command waits for its reply, so any delay or extra
    // work here is paid once per line. While the socket's own buffer is empty
    // the bytes go straight to the connection; what the system does not take
    // at once (a large data block on a slow link) is left to the socket to
    // send as the connection drains, and a failed connection is found by the
    // socket.
    qsizetype sent = 0;
    const qintptr fd = sckSendMail.socketDescriptor();
    if (fd >= 0 && sckSendMail.bytesToWrite() == 0) {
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

void SmtpSession::SendLine(const QString& line)
{
    writeNow(line.toUtf8() + "\r\n");
}

void SmtpSession::SendNextMessage()
{
    // "Sending Message" with one to five periods, one more per message.
    const QString base = ResText(1137);
    const QString& from = m_label.startsWith(base) ? m_label : base;
    setLabel(from.size() >= base.size() + 5 ? base : from + '.');
    if (m_closed || m_quitSent)
        return; // cancelled meanwhile
    while (!mpPending.isEmpty()) {
        msMessageFile = mpPending.takeFirst();
        if (!readWholeFile(msMessageFile, m_content))
            continue; // deleted meanwhile
        m_pos = 0;
        if (!wellFormed(m_content)) {
            // Left in the Outbox for the user to see; never half sent.
            m_log += QStringLiteral("%1: the message is incomplete and was not sent.\r\n")
                         .arg(QFileInfo(msMessageFile).fileName());
            m_content.clear();
            continue;
        }
        m_fileOpen = true;
        SendLine(QStringLiteral("RSET"));
        return;
    }
    timSendMail.stop();
    m_quitSent = true;
    SendLine(QStringLiteral("QUIT"));
}

void SmtpSession::closeFile(bool remove)
{
    if (!m_fileOpen)
        return;
    m_fileOpen = false;
    m_content.clear();
    m_pos = 0;
    if (remove && !OutboxTrash::Discard(msMessageFile))
        m_log += QStringLiteral("%1: the message could not be removed from the Outbox.\r\n")
                     .arg(QFileInfo(msMessageFile).fileName());
}

void SmtpSession::startNextNow()
{
    // The next file begins as soon as one is done; the tick is left for the
    // animation and the connection checks.
    if (!m_closed && mbHeloAccepted && !m_socketError && !m_quitSent)
        SendNextMessage();
}

void SmtpSession::onReadyRead()
{
    const QByteArray data = sckSendMail.readAll();
    for (const SmtpReply& r : m_reader.feed(data)) {
        if (m_closed)
            return;
        onReply(r);
    }
}

void SmtpSession::onReply(const SmtpReply& r)
{
    if (!r.valid) {
        // Not an SMTP reply: the server cannot be talked to.
        m_log += r.text.trimmed() + QStringLiteral("\r\n");
        requestClose();
        return;
    }
    const int code = r.code;
    if (code == 220) {
        const qsizetype at = msSender.indexOf('@');
        SendLine(QStringLiteral("HELO ") + (at >= 0 ? msSender.mid(at + 1) : msSender));
    } else if (code == 221) {
        requestClose();
    } else if (code == 250 || code == 251) {
        if (!mbHeloAccepted) {
            mbHeloAccepted = true;
            startNextNow();
        } else if (fileOpen() && !m_quitSent) {
            if (m_pos >= m_content.size()) {
                closeFile(true);
                startNextNow();
            } else {
                qsizetype end = m_content.indexOf('\n', m_pos);
                if (end < 0)
                    end = m_content.size();
                QByteArray line = m_content.mid(m_pos, end - m_pos);
                m_pos = end + 1;
                if (line.endsWith('\r'))
                    line.chop(1);
                writeNow(line + "\r\n");
            }
        }
    } else if (code == 354) {
        if (fileOpen()) {
            // The data block goes out in one write.
            writeNow(dataBlock(m_content.mid(m_pos)));
            m_pos = m_content.size();
        }
    } else if (code >= 400) {
        m_log += r.text.trimmed() + QStringLiteral("\r\n");
        // A permanent refusal drops the message; a temporary one leaves it in
        // the Outbox for a later Send All.
        const bool wasSending = fileOpen();
        closeFile(code >= 500);
        // 421: the server is closing the connection; nothing more can be sent.
        if (!mbHeloAccepted || code == 421)
            requestClose();
        else if (wasSending)
            startNextNow();
    }
}

void SmtpSession::cancel()
{
    if (!m_socketError && mbHeloAccepted && !m_quitSent) {
        timSendMail.stop();
        m_quitSent = true;
        SendLine(QStringLiteral("QUIT"));
    } else {
        requestClose();
    }
}

} // namespace vt
