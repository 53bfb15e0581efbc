// veltrana-send against Postfix's smtp-sink on loopback, beside smtp-source
// in the same run: a database of 10,000 members (or the count given), one
// mail list and a message of about 2 KB; then, timed as processes,
//   veltrana-send generate PATH          (generation alone)
//   veltrana-send send                   (delivering those files)
//   veltrana-send generate PATH --send   (both, as a scheduled run does)
// and smtp-source -d -s 1 with as many messages of the size the files had.
// Needs Postfix's test tools (see bench/send/bench_send.cpp).
#include "../common/SmtpSink.h"
#include "../../tests/common/MailListFixture.h"
#include "db/Attach.h"
#include "platform/Settings.h"
#include "send/OutboxFile.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

using namespace vt;

namespace {
// Path fixed at build time; every timed run below starts this program as a separate process.
const QString kProgram = QStringLiteral(VT_PROGRAM_DIR "/veltrana-send");

using Sink = vtbench::SmtpSink;
using vtbench::freePort;

// Only the COMMIT's result decides success; the CREATE TABLE, BEGIN and each INSERT are run
// without checking, and all inserts share the one transaction opened by the first statement.
bool makeDb(const QString& path, int count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), City TEXT(50), "
                     "EMail TEXT(100), Age INTEGER); BEGIN;", nullptr, nullptr, nullptr);
    for (int i = 1; i <= count; ++i) {
        const QByteArray sql = QStringLiteral("INSERT INTO People VALUES (%1, 'P%1', 'City %1', 'p%1@example.com', 30);")
                                   .arg(i)
                                   .toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    const int rc = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// One child run: wall seconds from start to finish, exit code and trimmed standard error.
struct Timed {
    double seconds = 0;
    int code = -1;
    QString err;
};

// With an empty env the child keeps the inherited environment; standard input is the null device
// so the child never waits for input, and it gets up to 30 minutes to finish.
Timed run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(1800000);
    Timed r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    // The settings file is set before any SaveSetting, so these values and RemoteHost below land
    // in config/Veltrana/Veltrana.ini.
    setSettingsFile(config + "/Veltrana/Veltrana.ini");
    SaveSetting("Internet Mail", "EMail", "sales@example.org");
    SaveSetting("Internet Mail", "Security", "None");
    if (!makeDb(dir.filePath("people.db"), count)) {
        std::printf("the database could not be made\n");
        return 1;
    }
    {
        Workspace ws;
        AddVTDatabase(ws, dir.filePath("people.db"), false, "", false);
        // The first child of the last root is the People table of the database just attached.
        Node* t = ws.roots().back()->children.front().get();
        Node* ln = vttest::AddAllMembersList(ws, t);
        auto m = std::make_unique<VTMessage>();
        m->From = "Sales";
        m->ToHdr = "[FirstName]";
        m->Subject = "News for [FirstName]";
        QString body = "Dear [FirstName],\r\n";
        // Each pass adds 72 characters (70 x plus CRLF) to the 19-character greeting: 28 passes
        // reach 2035, a 29th reaches 2107, and the closing line makes 2125.
        while (body.size() < 2048)
            body += QString(70, 'x') + "\r\n";
        m->Message = body + "See you in [City].";
        ws.addKindNode(ln, kind::Message(), "Message1", std::move(m));
        // The workspace is saved into the folder later passed to --dir, and the block ends before
        // any child starts.
        SaveWorkspace(ws, dir.filePath("Veltrana.vtd"));
        CloseAllDatabases();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the children at the same config folder this process writes its settings into.
    env.insert("XDG_CONFIG_HOME", config);
    const QStringList base{"--dir", dir.path(), "--no-keyring", "--quiet"};
    // Database file, table, mail list and message, matching the names created above.
    const QString path = "people.db/People/MailList1/Message1";

    Sink sink;
    // Saved after the sink is up, so each child run is sent to the sink's own port.
    SaveSetting("Internet Mail", "RemoteHost", QStringLiteral("127.0.0.1:%1").arg(sink.port));
    const Timed gen = run(kProgram, base + QStringList{"generate", path}, env);
    const QStringList files = ListOutboxFiles(dir.filePath("Outbox"));
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    // Average size of the generated files; 2048 when none were made, so smtp-source still gets a
    // size.
    const qint64 size = files.isEmpty() ? 2048 : bytes / files.size();
    const Timed send = run(kProgram, base + QStringList{"send"}, env);
    const Timed both = run(kProgram, base + QStringList{"generate", path, "--send"}, env);
    // A failed run is reported with the first 300 characters of its error output, but its time is
    // still printed.
    for (const Timed* t : {&gen, &send, &both})
        if (t->code != 0)
            std::printf("warning: exit code %d: %s\n", t->code, qPrintable(t->err.left(300)));
    // The same count of messages of the same average size to the same sink, as the baseline.
    const Timed source = run("/usr/sbin/smtp-source",
                             {"-d", "-s", "1", "-m", QString::number(count), "-l", QString::number(size), "-f",
                              "sales@example.org", "-t", "ann@example.com",
                              QStringLiteral("127.0.0.1:%1").arg(sink.port)});
    std::printf("%d members, messages of %lld bytes, as processes:\n", count, static_cast<long long>(size));
    // Rate is members divided by seconds: 10,000 in 2.5 s prints 4000 msg/s.
    std::printf("  veltrana-send generate         %.3f s (%.0f msg/s)\n", gen.seconds, count / gen.seconds);
    std::printf("  veltrana-send send             %.3f s (%.0f msg/s)\n", send.seconds, count / send.seconds);
    std::printf("  veltrana-send generate --send  %.3f s (%.0f msg/s)\n", both.seconds, count / both.seconds);
    std::printf("  smtp-source -d -s 1            %.3f s (%.0f msg/s)\n", source.seconds, count / source.seconds);
    // A ratio above 1 means veltrana-send took longer than smtp-source.
    std::printf("  generate --send / smtp-source = %.2f; send / smtp-source = %.2f\n", both.seconds / source.seconds,
                send.seconds / source.seconds);
    return 0;
}
