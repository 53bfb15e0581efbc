// Delivers 10,000 Outbox files through the send window over one connection to
// Postfix's smtp-sink on loopback (which offers PIPELINING), then over four
// connections, and times the same number of messages of the same size sent by
// smtp-source -d -s 1 and -d -s 4 (-d: one connection per session, as the
// window does) and by a Python smtplib loop. Then
// the same files once more over TLS from the first byte ("SSL/TLS"): stunnel
// in front of smtp-sink, with a certificate made here and trusted through the
// CA setting, so the figure holds the encryption and the one extra hop.
// Run it plainly and under "taskset -c 1" (client and server on one core).
// Arguments: the number of messages (default 10,000), then "window" for the
// send window's runs alone (for profiling) or "memory" for one run over one
// connection with the peak memory of the sending (for 100,000 files), or
// "pair R": R rounds of one connection against smtp-source -d -s 1, side by
// side, with the medians (the fairest comparison on a loaded machine).
// The Outbox files are synced to the disk first, as generation leaves them.
// Needs Postfix's test tools, without a configured mail system, and stunnel:
//   echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
//   DEBIAN_FRONTEND=noninteractive apt-get install -y postfix stunnel4
#include "../common/SmtpSink.h"
#include "platform/AppPath.h"
#include "platform/Settings.h"
#include "send/OutboxFile.h"
#include "send/OutboxTrash.h"
#include "send/frmSendSMTP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace vt;

namespace {
using Sink = vtbench::SmtpSink;
using vtbench::freePort;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A CA and a server certificate for 127.0.0.1 that it signs; the CA's path.
QString makeCertificates(const QString& dir)
{
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start("openssl", args);
        p.waitForFinished(60000);
    };
    QFile ext(dir + "/server.ext");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj",
         "/CN=Bench CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
    run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.pem", "-days", "1", "-extfile", "server.ext"});
    return dir + "/ca.pem";
}

// stunnel taking TLS on a free port and passing the clear text to port.
struct TlsFront {
    QProcess proc;
    int port = freePort();
    TlsFront(const QString& dir, int target)
    {
        QFile conf(dir + "/stunnel.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral("foreground = yes\npid =\n[smtps]\naccept = 127.0.0.1:%1\nconnect = 127.0.0.1:%2\n"
                                  "cert = %3/server.pem\nkey = %3/server.key\n")
                       .arg(port)
                       .arg(target)
                       .arg(dir)
                       .toUtf8());
        conf.close();
        proc.start("stunnel4", {dir + "/stunnel.conf"});
        proc.waitForStarted();
        QThread::msleep(500);
    }
    ~TlsFront()
    {
        proc.kill();
        proc.waitForFinished();
    }
};

// Sends the Outbox through the send window; seconds taken.
double sendAll()
{
    QElapsedTimer t;
    t.start();
    {
        frmSendSMTP w;
        w.session().bSendMessages = true;
        w.run();
    }
    return t.nsecsElapsed() / 1e9;
}

// A line of /proc/self/status ("VmHWM"), in kB.
long statusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

QByteArray loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

double timeCommand(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(600000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return t.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    // "window" as second argument: only the send window (for profiling).
    const bool windowOnly = argc > 2 && QByteArray(argv[2]) == "window";
    const bool memoryOnly = argc > 2 && QByteArray(argv[2]) == "memory";
    std::printf("load average at start: %s\n", loadAverage().constData());
    QTemporaryDir dir;
    setProgramDir(dir.path());
    setSettingsFile(dir.path() + "/settings.ini");
    SaveSetting("Internet Mail", "EMail", "sales@example.org");
    SaveSetting("Internet Mail", "Security", "None");
    frmSendSMTP::setSummaryPause(0);

    QString body;
    while (body.size() < 2048)
        body += QString(70, 'x') + "\r\n";
    qint64 bytes = 0;
    const auto generate = [&] {
        bytes = 0;
        OutboxWriter w(AppFilePath("Outbox"));
        for (int i = 0; i < count; ++i) {
            OutboxMessage m;
            m.sender = "sales@example.org";
            m.recipient = "ann@example.com";
            m.toText = "Ann";
            m.fromText = "Sales";
            m.subject = "bench";
            m.body = body;
            const QByteArray f = OutboxFileText(m);
            bytes += f.size();
            w.write(f);
        }
        // As generation does; the send then does not run beside the writeback.
        w.sync();
    };
    generate();

    if (argc > 2 && QByteArray(argv[2]) == "pair") {
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        std::vector<double> window, source, ratio;
        for (int round = 0; round < rounds; ++round) {
            if (round > 0)
                generate();
            OutboxTrash::Drain();
            double ours = 0, theirs = 0;
            {
                Sink sink;
                SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(sink.port));
                ours = sendAll();
            }
            OutboxTrash::Drain();
            {
                Sink sink;
                theirs = timeCommand("/usr/sbin/smtp-source",
                                     {"-d", "-s", "1", "-m", QString::number(count), "-l", QString::number(bytes / count),
                                      "-f", "sales@example.org", "-t", "ann@example.com",
                                      QStringLiteral("127.0.0.1:%1").arg(sink.port)});
            }
            window.push_back(ours);
            source.push_back(theirs);
            ratio.push_back(ours / theirs);
            std::printf("round %d: send window %.3f s, smtp-source -d -s 1 %.3f s, ratio %.2f (load %s)\n", round + 1,
                        ours, theirs, ours / theirs, loadAverage().constData());
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        std::printf("median of %d: send window %.3f s, smtp-source -d -s 1 %.3f s, ratio %.2f; load at the end: %s\n",
                    rounds, median(window), median(source), median(ratio), loadAverage().constData());
        return 0;
    }

    if (memoryOnly) {
        Sink sink;
        SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(sink.port));
        const long before = statusKb("VmRSS:");
        // The peak from here on: generation's own is left out.
        QFile reset("/proc/self/clear_refs");
        const bool resetOk = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        const double t = sendAll();
        std::printf("%d messages over one connection: %.3f s; memory before sending %ld kB, peak while sending "
                    "%ld kB%s\n",
                    count, t, before, statusKb("VmHWM:"), resetOk ? "" : " (peak since start: no reset)");
        QElapsedTimer d;
        d.start();
        OutboxTrash::Drain();
        std::printf("deleting the sent files went on %.3f s; load average at the end: %s\n", d.nsecsElapsed() / 1e9,
                    loadAverage().constData());
        return 0;
    }

    double ours = 0, oursCpu = 0, sinkCpu = 0, drain = 0;
    {
        Sink sink;
        SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(sink.port));
        frmSendSMTP::setErrorLogShower([](const QString& log) { std::printf("error log: %s\n", qPrintable(log.left(200))); });
        const double cpu0 = cpuSeconds();
        ours = sendAll();
        oursCpu = cpuSeconds() - cpu0;
        sinkCpu = sink.cpu();
        // Sent files leave the Outbox at once and are deleted in the
        // background at idle priority; how long that goes on afterwards:
        QElapsedTimer d;
        d.start();
        OutboxTrash::Drain();
        drain = d.nsecsElapsed() / 1e9;
        const int left = ListOutboxFiles(AppFilePath("Outbox")).size();
        if (left)
            std::printf("warning: %d files left in the Outbox\n", left);
    }
    std::printf("%d messages: send window %.3f s (%.0f msg/s), %.3f s of CPU, smtp-sink %.2f s of CPU; "
                "deleting the sent files went on %.3f s after the window closed\n",
                count, ours, count / ours, oursCpu, sinkCpu, drain);
    double ours4 = 0;
    {
        generate();
        OutboxTrash::Drain();
        Sink sink;
        SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(sink.port));
        SaveSetting("Internet Mail", "Connections", "4");
        ours4 = sendAll();
        SaveSetting("Internet Mail", "Connections", "");
        OutboxTrash::Drain();
        const int left = ListOutboxFiles(AppFilePath("Outbox")).size();
        if (left)
            std::printf("warning: %d files left in the Outbox after 4 connections\n", left);
    }
    std::printf("%d messages over 4 connections: send window %.3f s (%.0f msg/s)\n", count, ours4, count / ours4);
    double tls = 0, tlsCpu = 0;
    {
        const QString ca = makeCertificates(dir.path());
        generate();
        OutboxTrash::Drain();
        Sink sink;
        TlsFront front(dir.path(), sink.port);
        SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(front.port));
        SaveSetting("Internet Mail", "Security", "SSL/TLS");
        SaveSetting("Internet Mail", "CACertificates", ca);
        const double cpu0 = cpuSeconds();
        tls = sendAll();
        tlsCpu = cpuSeconds() - cpu0;
        OutboxTrash::Drain();
        const int left = ListOutboxFiles(AppFilePath("Outbox")).size();
        if (left)
            std::printf("warning: %d files left in the Outbox after TLS\n", left);
    }
    std::printf("%d messages over SSL/TLS (stunnel in front of smtp-sink): send window %.3f s (%.0f msg/s), "
                "%.3f s of CPU; TLS / plain = %.2f\n",
                count, tls, count / tls, tlsCpu, tls / ours);
    if (windowOnly)
        return 0;
    double source = 0, source4 = 0, python = 0;
    for (double* figure : {&source, &source4}) {
        Sink sink;
        *figure = timeCommand("/usr/sbin/smtp-source",
                              {"-d", "-s", figure == &source ? "1" : "4", "-m", QString::number(count), "-l",
                               QString::number(bytes / count), "-f", "sales@example.org", "-t", "ann@example.com",
                               QStringLiteral("127.0.0.1:%1").arg(sink.port)});
    }
    {
        Sink sink;
        QString out;
        timeCommand("/usr/bin/python3",
                    {QStringLiteral(VT_BENCH_DIR) + "/smtplib_loop.py", "127.0.0.1", QString::number(sink.port),
                     QString::number(count), QString::number(bytes / count)},
                    &out);
        python = out.toDouble();
    }
    std::printf("%d messages of %lld bytes: send window %.3f s (%.0f msg/s), smtp-source -d -s 1 %.3f s (%.0f msg/s), "
                "python smtplib %.3f s (%.0f msg/s); window / smtp-source = %.2f\n",
                count, static_cast<long long>(bytes / count), ours, count / ours, source, count / source, python,
                count / python, ours / source);
    std::printf("4 connections: send window %.3f s, smtp-source -d -s 4 %.3f s; window / smtp-source = %.2f\n", ours4,
                source4, ours4 / source4);
    std::printf("load average at the end: %s\n", loadAverage().constData());
    return 0;
}
