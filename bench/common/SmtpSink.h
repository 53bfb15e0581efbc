#pragma once
// Postfix's smtp-sink on a free loopback port, for the benchmarks that send:
// it accepts every message and keeps none. Stopped with the object.
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

namespace vtbench {

inline int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct SmtpSink {
    QProcess proc;
    int port = freePort();
    SmtpSink()
    {
        proc.start("/usr/sbin/smtp-sink", {"-u", "nobody", QStringLiteral("127.0.0.1:%1").arg(port), "1000"});
        proc.waitForStarted();
        QThread::msleep(300);
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    ~SmtpSink()
    {
        proc.kill();
        proc.waitForFinished();
    }
    // The server's CPU time so far, in seconds.
    double cpu() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(proc.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> v = f.readAll().split(')').value(1).trimmed().split(' ');
        return (v.value(11).toDouble() + v.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
};

} // namespace vtbench
