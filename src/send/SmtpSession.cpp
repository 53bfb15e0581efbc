#include "SmtpSession.h"

#include "MimeText.h"
#include "OutboxFile.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"

#include <QFile>
#include <QFileInfo>

namespace vt {
namespace {

QList<QByteArray> fileLines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    if (content.endsWith('\n'))
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// A file that says DATA must end its data with a line "." and hold no other
// such line after DATA: otherwise the server would wait for the end of the
// data for ever, or take the rest of the file for commands.
bool wellFormed(const QByteArray& content)
{
    const QList<QByteArray> lines = fileLines(content);
    const qsizetype data = lines.indexOf("DATA");
    if (data < 0)
        return true;
    const qsizetype dot = lines.indexOf(".", data + 1);
    return dot == lines.size() - 1;
}

// The data block as the server must get it: every line ending in CR LF.
QByteArray dataBlock(const QByteArray& rest)
{
    if (rest.count('\n') == rest.count("\r\n") && (rest.isEmpty() || rest.endsWith('\n')))
        return rest;
    QByteArray out;
    out.reserve(rest.size() + 64);
    for (const QByteArray& l : fileLines(rest))
        out += l + "\r\n";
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
    connect(&sckSendMail, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (!m_closed)
            m_socketError = true;
    });
    connect(&sckSendMail, &QTcpSocket::disconnected, this, [this] {
        if (!m_closed)
            m_socketError = true;
    });
}

SmtpSession::~SmtpSession() { shutdown(); }

void SmtpSession::start()
{
    msSender = StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail));
    mbHeloAccepted = false;
    mbConnectStarted = false;
    timSendMail.start();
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

void SmtpSession::SendLine(const QString& line)
{
    sckSendMail.write(line.toUtf8() + "\r\n");
}

void SmtpSession::SendNextMessage()
{
    const QString base = ResText(1137);
    if (!m_label.startsWith(base))
        setLabel(base);
    setLabel(m_label.size() >= base.size() + 5 ? base : m_label + '.');
    if (m_closed || m_quitSent)
        return; // cancelled meanwhile
    while (!mpPending.isEmpty()) {
        msMessageFile = mpPending.takeFirst();
        QFile f(msMessageFile);
        if (!f.open(QIODevice::ReadOnly))
            continue; // deleted meanwhile
        m_content = f.readAll();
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
    if (remove && !QFile::remove(msMessageFile) && QFile::exists(msMessageFile))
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
                sckSendMail.write(line + "\r\n");
            }
        }
    } else if (code == 354) {
        if (fileOpen()) {
            // The data block goes out in one write.
            sckSendMail.write(dataBlock(m_content.mid(m_pos)));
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
