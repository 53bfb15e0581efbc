/*
 * Runs the command-line program veltrana-send as a separate process against a scratch program
 * directory and checks its output, exit codes and Outbox files. Fixture builds a SQLite database
 * of n people, a workspace file with a list of all of them holding one message that uses
 * [FirstName] and [City] placeholders, and a settings file the child reads through
 * XDG_CONFIG_HOME. The test writes the same file with SaveSetting, so settings changed after the
 * fixture is built still reach later runs. SmtpTestServer is the mail server, and recipients()
 * reads what it received. Some tests start the program under script(1) to give it a terminal.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "../common/MailListFixture.h"
#include "../send/SmtpTestServer.h"

#include "db/Attach.h"
#include "db/DataControl.h"
#include "messages/frmPreview.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "send/OutboxFile.h"
#include "send/OutboxLock.h"
#include "workspace/InitWorkspace.h"
#include "workspace/NodePaths.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFile.h"

#include <QElapsedTimer>
#include <QDir>
#include <QMap>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace vt;

namespace {
const QString kProgram = QStringLiteral(VT_PROGRAM_DIR "/veltrana-send");
// Database file, table, list and message, named to match what Fixture builds.
const QString kMessagePath = QStringLiteral("people.db/People/MailList1/Message1");

// Runs all the SQL statements inside one transaction and returns false if the open or the run
// fails.
bool makeDb(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const int rc = sqlite3_exec(db, ("BEGIN;" + sql + "COMMIT;").toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

QString people(int n)
{
    QString sql = "CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), City TEXT(50), EMail TEXT(100), "
                  "Age INTEGER);";
    for (int i = 1; i <= n; ++i)
        sql += QStringLiteral("INSERT INTO People VALUES (%1, 'P%1', 'City %1', 'p%1@example.com', 30);").arg(i);
    return sql;
}

// code stays -1 when the process timed out or did not exit normally.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// A program directory with a database of n people, a workspace file whose
// list selects all of them with one message, and settings of its own that
// the program run as a process reads too (XDG_CONFIG_HOME).
struct Fixture {
    vttest::ProgramDir dir{false};
    QString config;
    explicit Fixture(int n = 3, const QString& subject = "Hello [FirstName]")
    {
        config = dir.file("config");
        // The path lies under config, which environment() hands to the child as XDG_CONFIG_HOME,
        // so both processes use the same file.
        setSettingsFile(config + "/Veltrana/Veltrana.ini");
        SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
        SaveSetting("Internet Mail", "RetryWait", "0");
        QVERIFY(makeDb(dir.file("people.db"), people(n)));
        Workspace ws;
        AddVTDatabase(ws, dir.file("people.db"), false, "", false);
        // The first child of the database just attached, which is the People table.
        Node* t = ws.roots().back()->children.front().get();
        Node* ln = vttest::AddAllMembersList(ws, t);
        auto m = std::make_unique<VTMessage>();
        m->From = "Sales [FirstName]";
        m->ToHdr = "[FirstName]";
        m->Subject = subject;
        m->Message = "Dear [FirstName],\r\nsee you in [City].\r\nBye";
        ws.addKindNode(ln, kind::Message(), "Message1", std::move(m));
        QVERIFY(SaveWorkspace(ws, dir.file("Veltrana.vtd")));
        // The databases this process opened are closed before any child opens the same file.
        CloseAllDatabases();
    }

    // The child gets the test's environment with its own config directory and no DISPLAY or
    // WAYLAND_DISPLAY, so it runs without a display server.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    QStringList baseArgs() const { return {"--dir", dir.path(), "--no-keyring"}; }

    void start(QProcess& p, const QStringList& args) const
    {
        p.setProcessEnvironment(environment());
        // Standard input reads from the null device, so a program that tried to read a password
        // there would get end of file at once instead of hanging.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(kProgram, baseArgs() + args);
    }
    Run run(const QStringList& args) const
    {
        QProcess p;
        start(p, args);
        return finish(p);
    }
    // Waits up to 120 s; on a timeout it kills the process and returns code -1 with empty output,
    // and a crash also gives -1.
    static Run finish(QProcess& p)
    {
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QStringList outbox() const { return ListOutboxFiles(dir.file("Outbox")); }
};

// Gathers every rcpt_tos entry from every received message and sorts them, so the comparison
// ignores delivery order.
QStringList recipients(const SmtpTestServer& server)
{
    QStringList r;
    for (const QJsonObject& m : server.messages())
        for (const auto& to : m.value("rcpt_tos").toArray())
            r << to.toString();
    r.sort();
    return r;
}

QStringList expectedRecipients(int n)
{
    QStringList r;
    for (int i = 1; i <= n; ++i)
        r << QStringLiteral("p%1@example.com").arg(i);
    r.sort();
    return r;
}
} // namespace

class SendToolTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheDefaultWorkspace()
    {
        // The program directory as installed: the data files, no workspace
        // file yet. The program starts from the example database with a
        // list and a message, as the window does.
        vttest::ProgramDir dir(true);
        // Started without Fixture, so the child uses the test's own environment and settings.
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(kProgram, {"--dir", dir.path(), "--no-keyring", "list", "--members"});
        const Run r = Fixture::finish(p);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        // The same tree, loaded here.
        Workspace ws;
        // Loading the same workspace here gives the expected tree and member count to compare with
        // the child's listing.
        QVERIFY(InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws)));
        const Node* db = ws.roots().back().get();
        const Node* list = db->children.front()->children.front().get();
        QVERIFY(list->is(kind::MailList()));
        const Node* message = list->children.front().get();
        // setSelectedNode needs a non-const pointer; SelectedMessage then reads the message from
        // the selection.
        ws.setSelectedNode(const_cast<Node*>(message));
        const long members = CountMembers(*SelectedMessage(ws));
        QVERIFY(members > 0);
        CloseAllDatabases();
        // The first line gives the Outbox count, and each list line carries "\t<n> members" after
        // its path.
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QString("Outbox\t0 waiting"));
        QVERIFY2(lines.contains("Default.mdb"), qPrintable(r.out));
        QVERIFY2(lines.contains(NodePath(list) + QStringLiteral("\t%1 members").arg(members)), qPrintable(r.out));
        QVERIFY2(lines.contains(NodePath(message)), qPrintable(r.out));
        QVERIFY(NodePath(message).startsWith("Default.mdb/"));
    }

    void previewIsWhatThePreviewWindowMerges()
    {
        Fixture f(4);
        const Run r = f.run({"preview", kMessagePath, "--all"});
        QCOMPARE(r.code, 0);
        QVERIFY(f.outbox().isEmpty()); // nothing written
        // Each record's output starts with "--- ", so splitting on it gives one section per
        // person: four here.
        QStringList sections = r.out.split("--- ", Qt::SkipEmptyParts);
        QCOMPARE(sections.size(), 4);

        Workspace ws;
        QVERIFY(InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws)));
        QString error;
        Node* n = FindNodeByPath(ws, kMessagePath, &error);
        QVERIFY2(n, qPrintable(error));
        ws.setSelectedNode(n);
        frmPreview w;
        ScriptedPrompt sp;
        QVERIFY(w.load(ws, TextsOf(*n->as<VTMessage>())));
        for (int i = 0; i < 4; ++i) {
            // A section holds the preview window's record caption, the From, To and Subject lines,
            // a blank line and the body, and it must match the window's merge for the same record.
            const QString expected = w.datPreview->Caption() + "\nFrom: " + w.txtFrom->text() + "\nTo: " +
                                     w.txtTo->text() + "\nSubject: " + w.txtSubject->text() + "\n\n" +
                                     w.txtMessage->toPlainText();
            QCOMPARE(sections[i], expected);
            w.datPreview->moveNext();
        }
        // The CRLF breaks in the message come out as LF; the third record reads "Dear P3,\nsee you
        // in City 3.\nBye\n".
        QVERIFY(sections[2].contains("Dear P3,\nsee you in City 3.\nBye\n"));

        // One record, by its number.
        const Run one = f.run({"preview", kMessagePath, "--record", "2"});
        QCOMPARE(one.code, 0);
        QCOMPARE(one.out, "--- " + sections[1]);
        w.close();
        CloseAllDatabases();
    }

    void generateSendDeliversEveryMemberOnce()
    {
        Fixture f(25);
        SmtpTestServer server;
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        const Run r = f.run({"generate", kMessagePath, "--send", "--progress-every", "0"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(recipients(server), expectedRecipients(25));
        QVERIFY(f.outbox().isEmpty());
        // Without a terminal: plain lines, and the summary at the end.
        QVERIFY2(r.err.contains("Generating: 25 of 25 in "), qPrintable(r.err));
        QVERIFY2(r.err.contains("Sending: 25 of 25 in "), qPrintable(r.err));
        QVERIFY2(r.err.contains("25 sent"), qPrintable(r.err));
        // With standard error a pipe, the progress comes as plain lines without the carriage
        // returns used to redraw a line.
        QVERIFY(!r.err.contains('\r'));
        // Sending again finds nothing waiting.
        const Run again = f.run({"send"});
        QCOMPARE(again.code, 0);
        QCOMPARE(server.messages().size(), 25);
    }

    // The rows show the codes: 0 when all was delivered, 1 when mail is kept for a later try or
    // was not sent, 2 when the input or settings are rejected before anything is made, and 3 when
    // the server refused something for good. For example, a temporary refusal of p2 gives 1 and
    // one Outbox file left. waiting is the number of Outbox files afterwards.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("waiting"); // Outbox files afterwards
        const QStringList send{"generate", kMessagePath, "--send"};
        QTest::newRow("0 delivered") << QStringList{} << send << "Hi" << 0 << "3 sent" << 0;
        QTest::newRow("1 a member refused for now")
            << QStringList{"--tempfail-rcpt", "p2@example.com"} << send << "Hi" << 1 << "1 kept for later" << 1;
        QTest::newRow("1 connection lost")
            << QStringList{"--drop-in-data"} << send << "Hi" << 1 << "stay in the Outbox" << 3;
        QTest::newRow("2 bad path") << QStringList{} << QStringList{"generate", "people.db/People/Nope/Message1"}
                                    << "Hi" << 2 << "has nothing named \"Nope\"" << 0;
        QTest::newRow("2 not a message") << QStringList{} << QStringList{"preview", "people.db/People/MailList1"}
                                         << "Hi" << 2 << "is not a message" << 0;
        // Nickname is not a column of People, so the message cannot be merged and no file is made.
        QTest::newRow("2 unknown placeholder") << QStringList{} << send << "Hi [Nickname]" << 2 << "Nickname" << 0;
        QTest::newRow("2 bad usage") << QStringList{} << QStringList{"send", "--password", "x"} << "Hi" << 2
                                     << "never taken from the command line" << 0;
        QTest::newRow("3 the sender refused for good")
            << QStringList{"--fail", "MAIL=553 5.7.1 Sender address rejected"} << send << "Hi" << 3
            << "refused the sender" << 3;
        QTest::newRow("1 the sender refused for now")
            << QStringList{"--fail", "MAIL=451 4.3.0 Try again later"} << send << "Hi" << 1 << "stay in the Outbox"
            << 3;
        QTest::newRow("3 a member refused for good")
            << QStringList{"--refuse-rcpt", "p3@example.com"} << send << "Hi" << 3 << "1 refused" << 0;
    }
    void exitCodes()
    {
        QFETCH(QStringList, serverOptions);
        QFETCH(QStringList, args);
        QFETCH(QString, subject);
        QFETCH(int, code);
        QFETCH(QString, says);
        QFETCH(int, waiting);
        // The subject differs per row, so the unknown placeholder row can put [Nickname] into the
        // message.
        Fixture f(3, subject);
        SmtpTestServer server(serverOptions);
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        const Run r = f.run(args);
        QVERIFY2(r.code == code, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(f.outbox().size(), waiting);
    }

    void refusedWithoutSettings()
    {
        // No sender address, then no mail server: nothing is made.
        Fixture f;
        // Removing the sender setting is checked first; the RemoteHost setting is never set in
        // this test, so the second run stops on the missing server.
        DeleteSetting("Internet Mail", "EMail");
        Run r = f.run({"generate", kMessagePath, "--send"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("Your e-mail address is not set"), qPrintable(r.err));
        SaveSetting("Internet Mail", "EMail", "sales@example.org");
        r = f.run({"generate", kMessagePath, "--send"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("No mail server is set"), qPrintable(r.err));
        QVERIFY(f.outbox().isEmpty());
    }

    void earlierRunNeedsReplaceOrKeep()
    {
        Fixture f(3);
        QCOMPARE(f.run({"generate", kMessagePath}).code, 0);
        QCOMPARE(f.outbox().size(), 3);
        // With files from an earlier run still there, a plain generate stops with code 2, names
        // --replace, and leaves the three files alone.
        const Run again = f.run({"generate", kMessagePath});
        QCOMPARE(again.code, 2);
        QVERIFY2(again.err.contains("--replace"), qPrintable(again.err));
        QCOMPARE(f.outbox().size(), 3);
        const auto contents = [&f] {
            QByteArrayList r;
            for (const QString& file : f.outbox())
                r << vttest::readAll(file);
            return r;
        };
        const QByteArrayList before = contents();
        QCOMPARE(f.run({"generate", kMessagePath, "--keep"}).code, 0);
        // --keep leaves every existing file byte for byte as it was.
        QCOMPARE(contents(), before);
        QCOMPARE(f.run({"generate", kMessagePath, "--replace"}).code, 0);
        QCOMPARE(f.outbox().size(), 3);
        for (const QByteArray& file : contents()) // made again: new message ids
            QVERIFY(!before.contains(file));
    }

    void killedRunNeedsContinue()
    {
        // A generation killed part way: its members may have had the message,
        // so going on needs --continue (or --replace), and the continued run
        // makes exactly the members the killed one had not.
        const int members = 20000;
        Fixture f(members);
        QProcess p;
        f.start(p, {"generate", kMessagePath, "--quiet"});
        QVERIFY(p.waitForStarted());
        // Counts the MSG*.TMP files in the Outbox; the loop waits for 500 of them, for the process
        // to end or for 120 s, with qWait keeping events running.
        const auto written = [&f] {
            return QDir(f.dir.file("Outbox"), "MSG*.TMP", QDir::NoSort, QDir::Files).count();
        };
        QDeadlineTimer deadline(120000);
        while (p.state() == QProcess::Running && written() < 500 && !deadline.hasExpired())
            QTest::qWait(2);
        QVERIFY2(p.state() == QProcess::Running,
                 qPrintable("generation ended before it could be killed: " + p.readAllStandardError()));
        // A SIGKILL gives the program no chance to tidy up, so the Outbox is left as it would be
        // after a crash.
        p.kill(); // SIGKILL
        p.waitForFinished();
        const qsizetype killedAt = f.outbox().size();
        QVERIFY(killedAt < members);

        const Run refused = f.run({"generate", kMessagePath});
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.contains("--continue"), qPrintable(refused.err));
        QCOMPARE(f.outbox().size(), killedAt);

        const Run continued = f.run({"generate", kMessagePath, "--continue", "--quiet"});
        QVERIFY2(continued.code == 0, qPrintable(continued.err));
        QMap<QString, int> made;
        for (const QString& file : f.outbox()) {
            const QByteArray text = vttest::readAll(file);
            const qsizetype at = text.indexOf("RCPT TO: <");
            QVERIFY(at >= 0);
            ++made[QString::fromLatin1(text.mid(at + 10, text.indexOf('>', at) - at - 10))];
        }
        QCOMPARE(made.size(), members);
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        // Finished: a further run is the usual earlier-files case again.
        QCOMPARE(f.run({"generate", kMessagePath}).err.contains("--keep"), true);
    }

    void waitsForTheWindowsLock()
    {
        // A window is sending: the Outbox lock is held here while the
        // program runs.
        Fixture f(3);
        SmtpTestServer server;
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        QCOMPARE(f.run({"generate", kMessagePath}).code, 0);
        // The lock is taken in this process on the same Outbox folder the child uses.
        auto lock = std::make_unique<OutboxLock>(f.dir.file("Outbox"));
        QCOMPARE(lock->tryLock(), OutboxLock::Result::Taken);

        // Without --wait it stops at once, sending nothing.
        Run r = f.run({"send"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("being sent by another window"), qPrintable(r.err));
        QCOMPARE(server.messages().size(), 0);
        QCOMPARE(f.outbox().size(), 3);

        // With --wait it sends once the window has finished.
        QProcess p;
        f.start(p, {"send", "--wait", "30"});
        QVERIFY(p.waitForStarted());
        // While the lock is held for 1.5 s nothing is sent; releasing it lets the waiting child go
        // on within its 30-second limit.
        QTest::qWait(1500);
        QCOMPARE(server.messages().size(), 0);
        lock.reset();
        r = Fixture::finish(p);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.err.contains("waiting for it"));
        QCOMPARE(recipients(server), expectedRecipients(3));
        QVERIFY(f.outbox().isEmpty());
    }

    void progressOnATerminal()
    {
        // Under script(1) standard error is a terminal: one line redrawn
        // with a bar, the count, the rate and the time left.
        Fixture f(300);
        SmtpTestServer server;
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        QStringList args{kProgram};
        args << f.baseArgs() << "generate" << kMessagePath << "--send";
        QProcess p;
        p.setProcessEnvironment(f.environment());
        // script -q stays quiet, -e returns the child's exit code and -c runs the quoted command
        // line; the typescript goes to /dev/null, and the terminal output reaches this test on
        // script's standard output.
        p.start("script", {"-qec", ShellQuoted(args), "/dev/null"});
        const Run r = Fixture::finish(p);
        QVERIFY2(r.code == 0, qPrintable(r.out));
        // The final redraw must show a full bar of "#", 300/300, a rate that is a whole number or
        // has one decimal, and "0:00 left".
        QVERIFY2(r.out.contains(QRegularExpression("\rGenerating \\[#+\\] 300/300 +\\d+(\\.\\d)?/s +0:00 left")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression("\rSending \\[[#-]+\\] \\d+/300 ")), qPrintable(r.out));
        QVERIFY2(r.out.contains("300 sent"), qPrintable(r.out));
        QCOMPARE(server.messages().size(), 300);
    }

    void passwordSources_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("delivered");
        // A password file with mode 0600 is accepted and one with mode 0644 is refused with code
        // 2. A command's output is accepted, while a failing command or no source at all gives
        // code 2 with nothing delivered.
        QTest::newRow("file 0600") << "file600" << 0 << 2;
        QTest::newRow("file 0644 refused") << "file644" << 2 << 0;
        QTest::newRow("command") << "command" << 0 << 2;
        QTest::newRow("failing command") << "badcommand" << 2 << 0;
        QTest::newRow("none given") << "none" << 2 << 0;
    }
    void passwordSources()
    {
        QFETCH(QString, how);
        QFETCH(int, code);
        QFETCH(int, delivered);
        Fixture f(2);
        // The server demands STARTTLS and a login of ann with the password "s3cret pass", and its
        // CA file is given so the certificate can be checked.
        SmtpTestServer server({"--starttls", "--auth", "ann:s3cret pass"});
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        SaveSetting("Internet Mail", "Security", "STARTTLS");
        SaveSetting("Internet Mail", "UserName", "ann");
        SaveSetting("Internet Mail", "CACertificates", server.caFile());
        const QString file = f.dir.file("pw");
        // The file has a second line, and the 0600 row delivers only if just the first line is
        // used as the password.
        QVERIFY(vttest::writeAll(file, "s3cret pass\nsecond line\n"));
        QStringList args{"generate", kMessagePath, "--send"};
        if (how.startsWith("file")) {
            QFile::setPermissions(file, how == "file600" ? QFile::ReadOwner | QFile::WriteOwner
                                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                               QFile::ReadOther);
            args << "--password-file" << file;
        } else if (how == "command") {
            // The command runs through a shell, so the path is single-quoted and head prints only
            // the first line.
            args << "--password-command" << "head -n1 '" + file + "'";
        } else if (how == "badcommand") {
            // A command that exits with 4 and prints nothing counts as a failure.
            args << "--password-command" << "exit 4";
        }
        const Run r = f.run(args);
        QVERIFY2(r.code == code, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QCOMPARE(server.messages().size(), delivered);
        if (delivered)
            QCOMPARE(server.messages().front().value("login").toString(), QString("ann"));
        // The password never shows.
        QVERIFY(!r.err.contains("s3cret"));
        if (how == "file644")
            QVERIFY2(r.err.contains("mode 0644") && f.outbox().isEmpty(), qPrintable(r.err));
    }

    void passwordAskedOnTheTerminalWhenInteractive()
    {
        // Under script(1) standard input is a terminal: --interactive asks
        // there, without echo.
        Fixture f(2);
        SmtpTestServer server({"--starttls", "--auth", "ann:s3cret"});
        QVERIFY(server.port() > 0);
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        SaveSetting("Internet Mail", "Security", "STARTTLS");
        SaveSetting("Internet Mail", "UserName", "ann");
        SaveSetting("Internet Mail", "CACertificates", server.caFile());
        QStringList args{kProgram};
        args << f.baseArgs() << "generate" << kMessagePath << "--send" << "--interactive";
        QProcess p;
        p.setProcessEnvironment(f.environment());
        p.start("script", {"-qec", ShellQuoted(args), "/dev/null"});
        QVERIFY(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        QByteArray seen;
        // Reads the terminal output until the prompt shows up, for at most 60 s; the loop also
        // stops if no data arrives within one second.
        while (!seen.contains("Password of ann") && t.elapsed() < 60000 && p.waitForReadyRead(1000))
            seen += p.readAllStandardOutput();
        QVERIFY2(seen.contains("Password of ann for the mail server 127.0.0.1"), seen.constData());
        // "\r" is the Enter key on a terminal.
        p.write("s3cret\r");
        const Run r = Fixture::finish(p);
        QVERIFY2(r.code == 0, qPrintable(r.out));
        // Without echo the password shows up neither before nor after it was typed.
        QVERIFY(!(seen + r.out.toUtf8()).contains("s3cret"));
        QCOMPARE(server.messages().size(), 2);
    }

    void messageFoundByItsKeyAfterRenaming()
    {
        Fixture f(2);
        {
            Workspace ws;
            QVERIFY(InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws)));
            QString error;
            Node* n = FindNodeByPath(ws, kMessagePath, &error);
            QVERIFY(n);
            // The node is given a stable key before the rename, and the program can still find the
            // message by that key afterwards.
            const QString key = EnsureStableKey(n);
            ws.setNodeText(n, "Renamed/Message");
            QVERIFY(SaveWorkspace(ws, AppFilePath("Veltrana.vtd")));
            CloseAllDatabases();
            const Run list = f.run({"list"});
            // A "/" inside a name is written as "\/" in a path, and list adds "\tkey:" and the key
            // after the message path.
            QVERIFY2(list.out.contains("people.db/People/MailList1/Renamed\\/Message\tkey:" + key + '\n'),
                     qPrintable(list.out));
            const Run r = f.run({"generate", "key:" + key});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QCOMPARE(f.outbox().size(), 2);
            QCOMPARE(f.run({"preview", "people.db/People/MailList1/Renamed\\/Message"}).code, 0);
            // An unknown key ends with code 2, like a bad path.
            QCOMPARE(f.run({"preview", "key:nope"}).code, 2);
        }
    }

    void linksNoWidgets()
    {
        QProcess p;
        // ldd lists the shared libraries the program needs; Qt Core must be among them, while
        // Widgets and PrintSupport must not.
        p.start("ldd", {kProgram});
        QVERIFY(p.waitForFinished());
        const QString libs = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(libs.contains("libQt6Core"));
        QVERIFY2(!libs.contains("Widgets", Qt::CaseInsensitive), qPrintable(libs));
        QVERIFY2(!libs.contains("PrintSupport", Qt::CaseInsensitive), qPrintable(libs));
    }

    void helpSaysItAll()
    {
        QProcess p;
        p.start(kProgram, {"--help"});
        const Run r = Fixture::finish(p);
        QCOMPARE(r.code, 0);
        // "  3  " checks that the exit-code table in the help has a row for code 3.
        for (const char* word : {"list", "preview", "generate", "send", "--password-file", "--password-command",
                                 "Exit codes", "  3  "})
            QVERIFY2(r.out.contains(word), word);
        // The man page names every option --help names.
        const QString man = QString::fromUtf8(vttest::readAll(vttest::sourceDir() + "/data/veltrana-send.1"));
        // Every option named in --help must appear in the man page, where each hyphen is written
        // "\-"; for example "--password-file" is looked up as "\-\-password\-file".
        static const QRegularExpression option("--[a-z-]+");
        for (auto it = option.globalMatch(r.out); it.hasNext();) {
            QString o = it.next().captured();
            QVERIFY2(man.contains(QString(o).replace("-", "\\-")), qPrintable(o));
        }
    }

private:
    // Wraps every word in single quotes and writes each quote inside as '\''; for example it's
    // becomes 'it'\''s'. The result is passed to script -c as one command line.
    static QString ShellQuoted(const QStringList& args)
    {
        QStringList q;
        for (const QString& a : args)
            q << '\'' + QString(a).replace('\'', "'\\''") + '\'';
        return q.join(' ');
    }
};

VT_TEST(SendToolTest)
#include "SendToolTest.moc"
