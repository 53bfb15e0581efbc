#pragma once
// Starts tests/servers/smtp_server.py on a free loopback port and reads what
// it received.
#include "../common/TestUtil.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class SmtpTestServer {
public:
    explicit SmtpTestServer(const QStringList& options = {})
    {
        const QString script = vttest::sourceDir() + "/tests/servers/smtp_server.py";
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args = options;
        // A TLS server gets a certificate made for it, signed by a CA of its own.
        if (args.contains("--starttls") || args.contains("--implicit-tls"))
            args << "--tls-dir" << m_out.path() + "/tls";
        m_proc.start("/usr/bin/python3", QStringList{script, "--out", m_out.path(), "--lifetime", "90"} + args);
        if (!m_proc.waitForStarted(10000))
            return;
        while (m_port == 0 && m_proc.waitForReadyRead(15000)) {
            while (m_port == 0 && m_proc.canReadLine()) {
                const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
                else if (line.startsWith("CA "))
                    m_ca = line.mid(3);
            }
        }
    }
    ~SmtpTestServer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill(), m_proc.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QString outDir() const { return m_out.path(); }
    // The CA that signed the server's certificate (with --tls-dir).
    QString caFile() const { return m_ca; }
    QString remoteHost() const { return "127.0.0.1:" + QString::number(m_port); }
    // The messages received so far, in order of arrival.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> r;
        QDir d(m_out.path());
        for (const QString& f : d.entryList({"*.json"}, QDir::Files, QDir::Name))
            r << QJsonDocument::fromJson(vttest::readAll(d.filePath(f))).object();
        return r;
    }

    // The commands received, in order, as "NAME tls=0|1".
    QStringList commands() const
    {
        return QString::fromUtf8(vttest::readAll(m_out.path() + "/commands.txt")).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_out;
    QString m_ca;
    QProcess m_proc;
    int m_port = 0;
};
