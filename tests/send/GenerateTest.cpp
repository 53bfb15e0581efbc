/*
 * Tests that turn a selected message template into one Outbox file per list member, then send
 * those files. Each test builds a Fixture: a program folder, a SQLite People table, and a
 * workspace holding an all-members list with a merge-field message selected. Generation runs
 * either through the frmSendSMTP window (generate), which also returns the error log, or without a
 * window through GenerateOutboxFiles and a silent sink (generateQuietly). The crash-and-continue
 * tests run this same executable again as a child, which initTestCase recognises by environment
 * variables, and kill it once enough Outbox files exist. Sending tests point RemoteHost at an
 * SmtpTestServer and check the parsed messages it returns as JSON, while ScriptedPrompt answers
 * and records every dialog.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "../common/MailListFixture.h"
#include "SmtpTestServer.h"

#include "db/Attach.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "db/engine/Recordset.h"
#include "lists/DistinctAddresses.h"
#include "lists/MailListPane.h"
#include "send/GenerationRecord.h"
#include "send/OutboxFile.h"
#include "send/OutboxList.h"
#include "send/SendCommands.h"
#include "send/TestSend.h"
#include "send/frmSendSMTP.h"
#include "workspace/InitWorkspace.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace vt;

namespace {
// Opens or creates the SQLite file at path and runs all the statements in sql through
// sqlite3_exec. Returns true only when both the open and the exec succeed. It also changes an
// existing database between runs, as in deleting a member ahead of a continuation.
bool makeDb(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // sqlite3_exec runs the semicolon-separated statements in order and stops at the first error.
    // No callback is passed because nothing is read back.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    // The handle is closed before the workspace opens the same file.
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// A workspace over one table with a list (row "Age > 0") and a message under
// it, the message selected.
struct Fixture {
    // Each Fixture owns a fresh program folder; its people.db, settings and Outbox are used unless
    // programDir names another folder.
    vttest::ProgramDir dir{false};
    Workspace ws;
    // These point into nodes that ws owns, so they stay valid only while ws lives. Tests edit the
    // message, table and list through them before generating.
    VTMessage* msg = nullptr;
    VTMailList* list = nullptr;
    VTTable* table = nullptr;
    // programDir: the folder of another Fixture (its table, settings and
    // Outbox), for a child process generating into it.
    explicit Fixture(const QString& sql, const QString& programDir = {})
    {
        // A child fixture opens the parent's people.db, so both processes merge the same rows.
        const QString path = (programDir.isEmpty() ? dir.path() : programDir) + "/people.db";
        // Only the parent saves the sender and creates the database. The child switches program
        // folder and settings file so that AppFilePath("Outbox") and the settings resolve to the
        // parent's.
        if (programDir.isEmpty()) {
            SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
            // On failure QVERIFY returns from the constructor early, which leaves msg, list and
            // table null.
            QVERIFY(makeDb(path, sql));
        } else {
            setProgramDir(programDir);
            setSettingsFile(programDir + "/settings.ini");
        }
        AddVTDatabase(ws, path, false, "", false);
        // Takes the first child of the newest root as the table, which holds because every schema
        // here creates the single table People.
        Node* t = ws.roots().back()->children.front().get();
        table = t->as<VTTable>();
        // Every seeded row has Age 30, so all rows pass the list's filter. The refusals test
        // raises Filters[0].Value to 100 to leave no members.
        Node* ln = vttest::AddAllMembersList(ws, t);
        list = ln->as<VTMailList>();
        auto m = std::make_unique<VTMessage>();
        msg = m.get();
        // The From display name is not merged: the tests expect "Sales [FirstName]" verbatim in
        // the From header.
        msg->From = "Sales [FirstName]";
        msg->ToHdr = "[FirstName]";
        // The lower-case placeholder still merges ("Hello P1" in the files), so field names match
        // regardless of case. ContinueQuestionText is compared against this unmerged text.
        msg->Subject = "Hello [firstname]";
        // The ".dot line" checks dot-stuffing: in the Outbox file it becomes "..dot line" ahead of
        // the closing "\r\n.\r\n".
        msg->Message = "Dear [FirstName],\r\n.dot line\r\nBye";
        // The message is added under the list node and selected, because SelectedMessage and
        // CreateMessages both work from the selection.
        ws.setSelectedNode(ws.addKindNode(ln, kind::Message(), "Message1", std::move(m)));
    }
    // Generates (and sends when asked) and returns the error log.
    QString generate(bool andSend = false)
    {
        QString log;
        // The shower captures log by reference, so it is cleared at the end of generate before log
        // goes out of scope.
        frmSendSMTP::setErrorLogShower([&](const QString& l) { log = l; });
        {
            // The window lives in its own scope so it is destroyed before the shower is reset.
            frmSendSMTP w;
            w.session().bCreateMessages = true;
            w.session().bSendMessages = andSend;
            // Creation is wired to CreateMessages on this fixture's workspace, filling the
            // window's own session.
            w.session().createMessages = [&] { CreateMessages(ws, w.session()); };
            // A guard that closes the window after 60 s. With w as the context object, Qt drops
            // the timer once w is destroyed, so it never fires into a later test.
            QTimer::singleShot(60000, &w, [&w] { w.close(); });
            w.run();
        }
        frmSendSMTP::setErrorLogShower({});
        return log;
    }
    // Resolves the Outbox through AppFilePath, so it follows whichever program folder is current.
    QStringList files() const { return ListOutboxFiles(AppFilePath("Outbox")); }
};

// Discards progress and log lines, so generateQuietly never yields the error log; tests that check
// the log use Fixture::generate.
class QuietSink : public GenerationSink {
public:
    void progress(int, int, const QString&) override {}
    void log(const QString&) override {}
};

// Generates the fixture's message without a window; the result.
GenerationResult generateQuietly(Fixture& f, bool continuing)
{
    QuietSink sink;
    // With no selected message, a default-constructed GenerationResult is returned and nothing is
    // generated.
    const std::optional<MessageSource> s = SelectedMessage(f.ws);
    // The envelope sender is passed directly rather than read from settings. continuing asks the
    // generator to resume from the message's saved generation mark.
    return s ? GenerateOutboxFiles(*s, TextsOf(*s->msg), "sales@example.org", sink, continuing) : GenerationResult{};
}

// How many Outbox files each recipient has.
QMap<QString, int> recipients(const QStringList& files)
{
    // Counts by the first RCPT line of each file. A Bcc RCPT follows it and is not counted, so a
    // recipient seen twice means two files.
    QMap<QString, int> r;
    for (const QString& file : files) {
        const QByteArray t = vttest::readAll(file);
        const qsizetype at = t.indexOf("RCPT TO: <") + 10;
        r[QString::fromUtf8(t.mid(at, t.indexOf('>', at) - at))] += 1;
    }
    return r;
}

// A generation of the fixture's folder in a child process (this program run
// again), killed once at least `files` Outbox files exist.
void killGenerationAt(Fixture& f, int files, int markMs, bool continuing)
{
    // A failing QVERIFY or QCOMPARE here returns only from this helper; the calling test records
    // the failure and carries on.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A non-empty VT_GENERATE_CHILD sends the child's initTestCase into generation mode in the
    // parent's folder. VT_GENERATE_MARK_MS sets its mark interval.
    env.insert("VT_GENERATE_CHILD", f.dir.path());
    env.insert("VT_GENERATE_MARK_MS", QString::number(markMs));
    // Only the presence of this variable is tested in the child, not its value.
    if (continuing)
        env.insert("VT_GENERATE_CONTINUE", "1");
    child.setProcessEnvironment(env);
    // The child's stderr reaches this process's stderr so its messages stay visible; its stdout is
    // dropped.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    // Runs this same executable; its initTestCase never returns to the test functions, because it
    // ends with _Exit.
    child.start(QCoreApplication::applicationFilePath(), {"GenerateTest"});
    QVERIFY(child.waitForStarted());
    QDeadlineTimer deadline(120000);
    // Busy-polls, waiting 1 ms per round, until at least files Outbox files exist, the child ends
    // by itself, or 120 s pass.
    while (f.files().size() < files && !child.waitForFinished(1) && !deadline.hasExpired()) {
    }
    // If generation had finished before reaching the count, the child would have exited and this
    // check fails.
    QCOMPARE(child.state(), QProcess::Running); // not finished on its own
    // The kill gives the child no chance to finish a file or update its mark, which is the crash
    // these tests continue from.
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished());
    // CrashExit separates a kill from the child's own _Exit(3), which Qt reports as NormalExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// n members made in one statement; those at nullAt have no address.
QString manyPeople(int n, const QList<int>& nullAt = {})
{
    // The list starts with "0", so the IN list is never empty, and 0 matches no row because IDs
    // start at 1.
    QStringList nulls{"0"};
    for (int i : nullAt)
        nulls << QString::number(i);
    return QStringLiteral("CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), EMail TEXT(100), "
                          "Age INTEGER); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO People SELECT i, 'P' || i, CASE WHEN i IN (%2) THEN NULL ELSE 'p' || i || "
                          "'@example.com' END, 30 FROM n;")
        .arg(n)
        .arg(nulls.join(','));
}

// Produces the same rows as manyPeople with one INSERT per member, for small tables.
QString people(int n, const QList<int>& nullAt)
{
    QString sql = "CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), EMail TEXT(100), Age INTEGER);";
    for (int i = 1; i <= n; ++i) {
        const QString mail = nullAt.contains(i) ? "NULL" : QStringLiteral("'p%1@example.com'").arg(i);
        sql += QStringLiteral("INSERT INTO People VALUES (%1, 'P%1', %2, 30);").arg(i).arg(mail);
    }
    return sql;
}
} // namespace

class GenerateTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function. In a normal run VT_GENERATE_CHILD is unset and it returns
    // at once.
    void initTestCase()
    {
        // Run again by killGenerationAt: generate into its folder until killed.
        const QString childDir = qEnvironmentVariable("VT_GENERATE_CHILD");
        if (childDir.isEmpty())
            return;
        // Row values are 2, which marks progress very often, and 3600000, which in practice leaves
        // only the first mark.
        GenerationRecord::setMarkInterval(qEnvironmentVariableIntValue("VT_GENERATE_MARK_MS"));
        // The empty SQL is unused, because with a program folder given the fixture opens the
        // parent's existing database.
        Fixture f({}, childDir);
        ScriptedPrompt sp;
        generateQuietly(f, qEnvironmentVariableIsSet("VT_GENERATE_CONTINUE"));
        // _Exit skips destructors, atexit handlers and the test run. If generation ends before the
        // kill, the parent sees NormalExit with code 3 and fails.
        std::_Exit(3); // finished: the parent expects a kill
    }

    void killedRunContinues_data()
    {
        // The mark interval in milliseconds, used by both children and the final in-process run.
        QTest::addColumn<int>("markMs");
        QTest::addColumn<bool>("sentBetween"); // the files were sent (Send All) before continuing
        QTest::newRow("marks every 2 ms") << 2 << false;
        QTest::newRow("no mark after the first") << 3600000 << false;
        QTest::newRow("sent between the runs") << 3600000 << true;
    }
    void killedRunContinues()
    {
        // A run killed part way, its continuation killed too, and continued
        // to the end: every member with an address has exactly one file,
        // whether the files were covered by a mark or found after it.
        QFETCH(int, markMs);
        QFETCH(bool, sentBetween);
        // IDs 7, 2500 and 3999 have no address, so 4000 - 3 = 3997 recipients must each end with
        // exactly one file.
        const int members = 4000;
        Fixture f(manyPeople(members, {7, 2500, 3999}));
        ScriptedPrompt sp;
        const QString outbox = AppFilePath("Outbox");
        // The first child starts fresh (not continuing) and is killed after at least 300 files.
        killGenerationAt(f, 300, markMs, false);
        // The mark is read under the selected message's key, the same key the child used for the
        // same workspace shape.
        const std::optional<GenerationMark> first = LoadGenerationMark(outbox, MessageKey(*SelectedMessage(f.ws)));
        QVERIFY(first);
        const qsizetype afterFirst = f.files().size();
        // The upper bound proves the run was cut short rather than completed.
        QVERIFY(afterFirst >= 300 && afterFirst < members - 3);
        // With an hour between marks only the initial mark exists (reached 0), so every file
        // already made must be found in the Outbox, not trusted from the mark.
        if (markMs > 1000)
            QCOMPARE(first->reached, 0L);
        // The second child continues from the first run's mark and is killed again after at least
        // 300 more files.
        killGenerationAt(f, int(afterFirst) + 300, markMs, true);
        QVERIFY(LoadGenerationMark(outbox, first->messageKey));
        QVERIFY(f.files().size() > afterFirst);
        QMap<QString, int> got;
        // When sentBetween is set, got holds the recipients whose files the simulated Send All
        // removed, so the final tally covers both batches.
        if (sentBetween) {
            // What Send All does first; then the files are gone.
            SettleGenerationMarks(outbox);
            got = recipients(f.files());
            // The number of files deleted equals the number of distinct recipients only when no
            // recipient had two files so far.
            QCOMPARE(DeleteOutboxFiles(f.files()), int(got.size()));
        }

        // The in-process run uses the row's interval, and 1000 is restored afterwards for later
        // tests in this process.
        GenerationRecord::setMarkInterval(markMs);
        const GenerationResult r = generateQuietly(f, true);
        GenerationRecord::setMarkInterval(1000);
        QVERIFY(r.completed);
        const QMap<QString, int> now = recipients(f.files());
        for (auto it = now.begin(); it != now.end(); ++it)
            got[it.key()] += it.value();
        // 3997 distinct addresses, with each count checked to be exactly 1 on the next lines: no
        // member was skipped or made twice across three runs.
        QCOMPARE(got.size(), members - 3);
        for (auto it = got.begin(); it != got.end(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        // p7 has no address and is never made, and p4000, the last member, shows that the final
        // run reached the end.
        QVERIFY(!got.contains("p7@example.com") && got.contains("p4000@example.com"));
        QVERIFY(!LoadGenerationMark(outbox, first->messageKey)); // done: no record left
        QVERIFY(sp.asked().empty());
    }

    void changedListIsNotContinued()
    {
        // A member removed ahead of where the run stopped: continuing would
        // shift every later member, so nothing is made and the record stays.
        Fixture f(manyPeople(4000));
        ScriptedPrompt sp;
        // 2 ms marks make the recorded position advance past the start, which the next check
        // relies on.
        killGenerationAt(f, 600, 2, false);
        const QString key = MessageKey(*SelectedMessage(f.ws));
        const std::optional<GenerationMark> mark = LoadGenerationMark(AppFilePath("Outbox"), key);
        QVERIFY(mark && mark->reached > 1);
        // Removes ID 1, which lies before the recorded position, so the member at each later
        // position would differ.
        QVERIFY(makeDb(f.dir.file("people.db"), "DELETE FROM People WHERE ID = 1;"));
        const qsizetype before = f.files().size();
        // The continuation is refused: it does not complete, writes no file, asks one question and
        // keeps the mark for a later decision.
        QVERIFY(!generateQuietly(f, true).completed);
        QCOMPARE(f.files().size(), before);
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(sp.asked()[0].text.startsWith("The members of the mail list are no longer those of the Send"));
        QVERIFY(LoadGenerationMark(AppFilePath("Outbox"), key));
    }

    void sendAsksToContinue_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes continues") << int(Prompt::Answer::Yes);
        QTest::newRow("No starts over") << int(Prompt::Answer::No);
        QTest::newRow("Cancel") << int(Prompt::Answer::Cancel);
    }
    void sendAsksToContinue()
    {
        // Message > Send after a killed run: continue, start over or stop.
        Fixture f(manyPeople(4000));
        // The test counts the Outbox afterwards and expects all 4000 files there, and expects the
        // continue question as the first prompt.
        SaveSetting("General", "AskBeforeSend", "False");
        SaveSetting("General", "SendImmediate", "False");
        killGenerationAt(f, 300, 2, false);
        const QStringList before = f.files();
        QFETCH(int, answer);
        ScriptedPrompt sp;
        // The answer is scripted before the command runs, because the command asks synchronously.
        sp.answer(Prompt::Answer(answer));
        SendMessageCommand(nullptr, f.ws);
        QVERIFY(!sp.asked().empty());
        // The question names the unmerged subject and the number of files already in the Outbox.
        QCOMPARE(sp.asked()[0].text, ContinueQuestionText("Hello [firstname]", int(before.size())));
        QCOMPARE(sp.asked()[0].buttons, Prompt::Buttons::YesNoCancel);
        const QStringList after = f.files();
        const QString key = MessageKey(*SelectedMessage(f.ws));
        // Cancel leaves both the files and the mark as they were.
        if (Prompt::Answer(answer) == Prompt::Answer::Cancel) {
            QCOMPARE(after.size(), before.size());
            QVERIFY(LoadGenerationMark(AppFilePath("Outbox"), key));
            return;
        }
        const QMap<QString, int> got = recipients(after);
        // 4000 files for 4000 distinct recipients means both Yes and No end with no duplicate; No
        // replaces the earlier files rather than adding to them.
        QCOMPARE(got.size(), 4000);
        QCOMPARE(after.size(), 4000);
        QVERIFY(!LoadGenerationMark(AppFilePath("Outbox"), key));
        // Continuing keeps the files made before.
        if (Prompt::Answer(answer) == Prompt::Answer::Yes)
            for (const QString& file : before)
                QVERIFY(after.contains(file));
    }

    void oneFilePerMemberWithAddress()
    {
        // Members 5, 60 and 120 have NULL addresses, so 120 - 3 = 117 files, and the log names
        // each skipped record with its merged To and Subject.
        Fixture f(people(120, {5, 60, 120}));
        SaveSetting("General", "BCC", "Boss <boss@example.org>");
        ScriptedPrompt sp;
        const QString log = f.generate();
        QVERIFY(sp.asked().empty());
        QCOMPARE(f.files().size(), 117);
        QCOMPARE(log, QString("Record 5 of 120 : The EMail field is empty (To \"P5\", Subject \"Hello P5\")\r\n"
                              "Record 60 of 120 : The EMail field is empty (To \"P60\", Subject \"Hello P60\")\r\n"
                              "Record 120 of 120 : The EMail field is empty (To \"P120\", Subject \"Hello P120\")\r\n"));
        // Every file carries the Bcc in its envelope and nowhere else.
        QString text;
        for (const QString& file : f.files()) {
            const QString t = QString::fromUtf8(vttest::readAll(file));
            // The Bcc appears only as a second RCPT just before DATA.
            QVERIFY(t.contains("\r\nRCPT TO: <boss@example.org>\r\nDATA\r\n"));
            // Exactly one "boss@" per file: there is no Bcc header, so the message never shows its
            // blind recipient.
            QCOMPARE(t.count("boss@"), 1);
            if (t.contains("RCPT TO: <p1@example.com>"))
                text = t;
        }
        // One file, read back: envelope, merged fields, From as typed.
        QVERIFY(text.startsWith("MAIL FROM: <sales@example.org>\r\nRCPT TO: <p1@example.com>\r\n"
                                "RCPT TO: <boss@example.org>\r\nDATA\r\nTo: \"P1\"<p1@example.com>\r\n"
                                "From: \"Sales [FirstName]\"<sales@example.org>\r\n"));
        QVERIFY(text.contains("\r\nSubject: Hello P1\r\n"));
        // The body ends with CRLF and then the lone-dot line that ends DATA.
        QVERIFY(text.endsWith("\r\n\r\nDear P1,\r\n..dot line\r\nBye\r\n.\r\n"));
    }

    void addressesAsSentOrLogged()
    {
        // Usable addresses get a file each (the display name around one
        // stripped, blanks around one trimmed, a non-ASCII domain in its IDNA
        // form); empty, broken and overlong ones are logged, naming the
        // member and the subject, and get none.
        Fixture f(QString::fromUtf8(
            "CREATE TABLE People (FirstName TEXT(50), EMail TEXT(300), Age INTEGER);"
            "INSERT INTO People VALUES ('Ann', 'Ann Smith <ann@example.com>', 30);"
            "INSERT INTO People VALUES ('Eve', '', 30);"
            "INSERT INTO People VALUES ('Bo', '  bo@example.com ', 30);"
            "INSERT INTO People VALUES ('Cy', 'cy@bücher.de', 30);"
            "INSERT INTO People VALUES ('Di', 'dï@example.com', 30);"
            "INSERT INTO People VALUES ('Ed', 'ed' || char(7) || '@example.com', 30);"
            "INSERT INTO People VALUES ('Fay', '   ', 30);"
            "INSERT INTO People VALUES ('Gus', replace(hex(zeroblob(130)), '0', 'g') || '@example.com', 30);"));
        ScriptedPrompt sp;
        const QString log = f.generate();
        QVERIFY(sp.asked().empty());
        QStringList all;
        for (const QString& file : f.files())
            all << QString::fromUtf8(vttest::readAll(file));
        // Four files, for Ann, Bo, Cy and Di. Eve and Fay (blank after trimming), Ed (BEL
        // character) and Gus are logged instead.
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.filter("MAIL FROM: <sales@example.org>\r\nRCPT TO: <ann@example.com>\r\n").size(), 1);
        QCOMPARE(all.filter("To: \"Ann\"<ann@example.com>\r\n").size(), 1);
        QCOMPARE(all.filter("RCPT TO: <bo@example.com>\r\n").size(), 1);
        // Only the domain is converted to IDNA, so this file needs no SMTPUTF8.
        QCOMPARE(all.filter("RCPT TO: <cy@xn--bcher-kva.de>\r\n").size(), 1);
        // A non-ASCII local part cannot be converted, so its MAIL FROM line carries the SMTPUTF8
        // parameter.
        QCOMPARE(all.filter(QString::fromUtf8("MAIL FROM: <sales@example.org> SMTPUTF8\r\nRCPT TO: <dï@example.com>\r\n"))
                     .size(),
                 1);
        // Only Di's file carries SMTPUTF8; the others stay plain ASCII.
        QCOMPARE(all.filter(" SMTPUTF8").size(), 1);
        // Gus's address is 130 zero bytes in hex, that is 260 "g" characters plus "@example.com",
        // 272 in all, so it exceeds 254.
        QCOMPARE(log, QString("Record 2 of 8 : The EMail field is empty (To \"Eve\", Subject \"Hello Eve\")\r\n"
                              "Record 6 of 8 : The e-mail address holds control characters (To \"Ed\", Subject \"Hello Ed\")\r\n"
                              "Record 7 of 8 : The EMail field is empty (To \"Fay\", Subject \"Hello Fay\")\r\n"
                              "Record 8 of 8 : The e-mail address is longer than 254 characters (To \"Gus\", Subject "
                              "\"Hello Gus\")\r\n"));
    }

    void mailAsTheServerParsesIt()
    {
        // Non-ASCII names and text, quotes in a name, a display name around
        // the address, lines starting with dots and a Bcc, through a real
        // server whose mail parser reads them back.
        SmtpTestServer server;
        Fixture f(QString::fromUtf8(
            "CREATE TABLE People (FirstName TEXT(50), LastName TEXT(50), EMail TEXT(100), Age INTEGER);"
            "INSERT INTO People VALUES ('Zoë', 'Ærø', 'Zoë Ærø <zoe@example.com>', 30);"
            "INSERT INTO People VALUES ('Ann \"Red\"', 'Smith', 'ann@example.com', 40);"));
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        SaveSetting("General", "BCC", "Boss <boss@example.org>");
        f.msg->From = QString::fromUtf8("Bürö [FirstName]");
        f.msg->ToHdr = "[FirstName] [LastName]";
        f.msg->Subject = QString::fromUtf8("Grüße, [FirstName]!");
        f.msg->Message = "Dear [FirstName],\r\n.dot\r\n.\r\nBye";
        ScriptedPrompt sp;
        // An empty log with sending on means every message went out. The empty Outbox afterwards
        // shows that sent files are removed.
        QCOMPARE(f.generate(true), QString());
        QVERIFY(sp.asked().empty());
        QVERIFY(f.files().isEmpty());

        QMap<QString, QJsonObject> byRecipient;
        for (const QJsonObject& m : server.messages())
            byRecipient[m["rcpt_tos"].toArray()[0].toString()] = m;
        QCOMPARE(byRecipient.keys(), (QStringList{"ann@example.com", "zoe@example.com"}));
        struct Want {
            QString address, to, subject, body;
            bool qp;
        };
        // Zoë's body holds non-ASCII text, so it is quoted-printable. Ann's is plain ASCII and has
        // no Content-Transfer-Encoding header, and the quotes in her name are escaped inside the
        // quoted display name.
        const Want wants[] = {
            {"zoe@example.com", QString::fromUtf8("Zoë Ærø <zoe@example.com>"), QString::fromUtf8("Grüße, Zoë!"),
             QString::fromUtf8("Dear Zoë,\r\n.dot\r\n.\r\nBye\r\n"), true},
            {"ann@example.com", "\"Ann \\\"Red\\\" Smith\" <ann@example.com>", QString::fromUtf8("Grüße, Ann \"Red\"!"),
             "Dear Ann \"Red\",\r\n.dot\r\n.\r\nBye\r\n", false},
        };
        for (const Want& w : wants) {
            const QJsonObject m = byRecipient[w.address];
            const QJsonObject h = m["headers"].toObject();
            QCOMPARE(m["defects"].toArray(), QJsonArray());
            QCOMPARE(m["mail_from"].toString(), QString("sales@example.org"));
            QCOMPARE(m["rcpt_tos"].toArray(), (QJsonArray{w.address, "boss@example.org"}));
            QVERIFY(!m["header_names"].toArray().contains("Bcc"));
            QVERIFY(!m["raw_body"].toString().contains("boss@"));
            QCOMPARE(h["To"].toString(), w.to);
            QCOMPARE(h["From"].toString(), QString::fromUtf8("\"Bürö [FirstName]\" <sales@example.org>"));
            QCOMPARE(h["Subject"].toString(), w.subject);
            QCOMPARE(m["body"].toString(), w.body);
            QCOMPARE(h["Content-Transfer-Encoding"].toString(), w.qp ? QString("quoted-printable") : QString());
            QCOMPARE(h["Content-Type"].toString(), QString("text/plain; charset=\"UTF-8\""));
            QVERIFY(QDateTime::fromString(h["Date"].toString(), Qt::RFC2822Date).isValid());
            QVERIFY(h["Message-ID"].toString().endsWith("@example.org>"));
        }
        // Each message gets its own Message-ID even though both come from one template.
        QVERIFY(byRecipient["zoe@example.com"]["headers"].toObject()["Message-ID"] !=
                byRecipient["ann@example.com"]["headers"].toObject()["Message-ID"]);
    }

    void attachmentsArriveAsTheyWereWhenMade()
    {
        // A text file with a long non-ASCII name (RFC 2231 sections) and a
        // binary file holding NUL, CR LF and "." lines; both are changed after
        // the Outbox files are made, which must not change what is sent.
        SmtpTestServer server;
        Fixture f(people(2, {}));
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        const QString textName = QString::fromUtf8("Jahresübersicht für alle Mitglieder – endgültige Fassung.txt");
        const QByteArray text = QString::fromUtf8("Grüße\r\n.\r\nZeile zwei\n").toUtf8();
        QByteArray binary;
        // (i * 37) & 0xff, with 37 odd, covers all 256 byte values every 256 bytes.
        for (int i = 0; i < 5000; ++i)
            binary += char((i * 37) & 0xff);
        // The explicit length of 7 keeps the two NUL bytes, which a plain C-string constructor
        // would cut off.
        binary += QByteArray("\r\n.\r\n\0\0", 7);
        const QString textPath = f.dir.file(textName);
        const QString binaryPath = f.dir.file("data.bin");
        QVERIFY(vttest::writeAll(textPath, text));
        QVERIFY(vttest::writeAll(binaryPath, binary));
        Node* message = f.ws.selectedNode();
        f.ws.addKindNode(message, kind::Attachment(), textPath);
        f.ws.addKindNode(message, kind::Attachment(), binaryPath);
        ScriptedPrompt sp;
        QCOMPARE(f.generate(false), QString());
        QCOMPARE(f.files().size(), 2);
        // The Outbox pane's reading: the text part and the attachments' names.
        const OutboxContent shown = ReadOutboxContent(f.files().front());
        QVERIFY(shown.text.startsWith("Dear P"));
        QCOMPARE(shown.attachments, (QStringList{textName, "data.bin"}));
        // Overwriting the text and deleting the binary means the later send can succeed only from
        // content already embedded in the Outbox files.
        QVERIFY(vttest::writeAll(textPath, "changed"));
        QVERIFY(QFile::remove(binaryPath));

        frmSendSMTP::setErrorLogShower([](const QString&) {});
        {
            frmSendSMTP w;
            // This window only sends the files already in the Outbox; it is given no
            // createMessages callback.
            w.session().bSendMessages = true;
            QTimer::singleShot(60000, &w, [&w] { w.close(); });
            w.run();
        }
        frmSendSMTP::setErrorLogShower({});
        QVERIFY(sp.asked().empty());
        const auto received = server.messages();
        QCOMPARE(received.size(), 2);
        for (const QJsonObject& m : received) {
            QCOMPARE(m["strict_error"].toString(), QString());
            QCOMPARE(m["defects"].toArray(), QJsonArray());
            QVERIFY(m["headers"].toObject()["Content-Type"].toString().startsWith("multipart/mixed"));
            const QString who = m["rcpt_tos"].toArray()[0].toString().section('@', 0, 0).toUpper();
            QCOMPARE(m["body"].toString(), "Dear " + who + ",\r\n.dot line\r\nBye\r\n");
            const QJsonArray parts = m["attachments"].toArray();
            QCOMPARE(parts.size(), 2);
            struct Want {
                QString name, type;
                QByteArray data;
            };
            const Want wants[] = {{textName, "text/plain", text}, {"data.bin", "application/octet-stream", binary}};
            for (int i = 0; i < 2; ++i) {
                const QJsonObject p = parts[i].toObject();
                QCOMPARE(p["filename"].toString(), wants[i].name);
                QCOMPARE(p["content_type"].toString(), wants[i].type);
                // The attachment arrives byte for byte as it was when the Outbox file was made,
                // not as it is now.
                QCOMPARE(QByteArray::fromBase64(p["data"].toString().toLatin1()), wants[i].data);
                QCOMPARE(p["defects"].toArray(), QJsonArray());
            }
        }
    }

    void attachmentThatCannotBeReadStopsGeneration_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sendAttachments");
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("missing, attachments off") << "missing" << false;
    }
    void attachmentThatCannotBeReadStopsGeneration()
    {
        QFETCH(QString, kind);
        QFETCH(bool, sendAttachments);
        Fixture f(people(3, {}));
        // With attachments off the unreadable attachment is ignored; with them on it must stop
        // generation.
        SaveSetting("General", "SendAttachments", sendAttachments ? "True" : "False");
        QVERIFY(vttest::writeAll(f.dir.file("fine.txt"), "fine"));
        const QString bad = f.dir.file(kind == "folder" ? "sub" : "gone.pdf");
        if (kind == "folder")
            QVERIFY(QDir().mkpath(bad));
        Node* message = f.ws.selectedNode();
        f.ws.addKindNode(message, kind::Attachment(), f.dir.file("fine.txt"));
        f.ws.addKindNode(message, kind::Attachment(), bad);
        ScriptedPrompt sp;
        // The error box is answered Ok.
        if (sendAttachments)
            sp.answer(Prompt::Answer::Ok);
        f.generate(false);
        QVERIFY(sp.unexpected().isEmpty());
        if (!sendAttachments) {
            // Text only, as before attachments were sent.
            QCOMPARE(f.files().size(), 3);
            // Without attachments, a file is plain text with no multipart structure.
            QVERIFY(!vttest::readAll(f.files().front()).contains("multipart"));
            return;
        }
        // One message naming the bad path, and no files at all: generation stops before writing,
        // even though the other attachment is readable.
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY2(sp.texts().front().contains(bad), qPrintable(sp.texts().front()));
        QVERIFY(f.files().isEmpty());
    }

    void unsubscribeHeadersMergedPerMember()
    {
        SmtpTestServer server;
        Fixture f("CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), EMail TEXT(100), Age INTEGER);"
                  "INSERT INTO People VALUES (7, 'Ann & Bo', 'ann@example.com', 30);"
                  "INSERT INTO People VALUES (8, 'Cy', 'cy@example.com', 30);");
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        // [ID] merges per member, and the space in the subject is percent-encoded in the mailto
        // URI.
        SaveSetting("Unsubscribe", "MailTo", "leave@example.org?subject=Leave [ID]");
        // Merged values are percent-encoded inside the URL: "Ann & Bo" becomes Ann%20%26%20Bo.
        SaveSetting("Unsubscribe", "URL", "https://example.org/u?id=[ID]&n=[FirstName]");
        // [Unsubscribe] in the body merges to the member's unsubscribe URL.
        f.msg->Message = "Hello [FirstName|Friend].\r\nNo more mail: [Unsubscribe]";
        ScriptedPrompt sp;
        QCOMPARE(f.generate(true), QString());
        QVERIFY(sp.asked().empty());
        QMap<QString, QJsonObject> byRecipient;
        for (const QJsonObject& m : server.messages())
            byRecipient[m["rcpt_tos"].toArray()[0].toString()] = m;
        QCOMPARE(byRecipient.size(), 2);
        const struct {
            QString address, id, name, url;
        } wants[] = {{"ann@example.com", "7", "Ann & Bo", "https://example.org/u?id=7&n=Ann%20%26%20Bo"},
                     {"cy@example.com", "8", "Cy", "https://example.org/u?id=8&n=Cy"}};
        for (const auto& w : wants) {
            const QJsonObject m = byRecipient[w.address];
            const QJsonObject h = m["headers"].toObject();
            QCOMPARE(m["strict_error"].toString(), QString());
            QCOMPARE(m["defects"].toArray(), QJsonArray());
            QCOMPARE(h["List-Unsubscribe"].toString(),
                     "<mailto:leave@example.org?subject=Leave%20" + w.id + ">, <" + w.url + ">");
            // An https URL adds the One-Click post header.
            QCOMPARE(h["List-Unsubscribe-Post"].toString(), QString("List-Unsubscribe=One-Click"));
            QCOMPARE(m["body"].toString(), "Hello " + w.name + ".\r\nNo more mail: " + w.url + "\r\n");
        }

        // A web address that is not https offers no one-click unsubscribing;
        // without addresses there are no such headers at all.
        SaveSetting("Unsubscribe", "MailTo", "");
        SaveSetting("Unsubscribe", "URL", "http://example.org/u?id=[ID]");
        f.msg->Message = "Hi";
        // The earlier sending emptied the Outbox, so these are this run's two files and front() is
        // one of them.
        QCOMPARE(f.generate(false), QString());
        QByteArray head = vttest::readAll(f.files().front());
        QVERIFY(head.contains("\r\nList-Unsubscribe: <http://example.org/u?id="));
        QVERIFY(!head.contains("List-Unsubscribe-Post"));
        // Clears both files so the next run's front() is a fresh file.
        QVERIFY(DeleteOutboxFiles(f.files()) == 2);
        SaveSetting("Unsubscribe", "URL", "");
        QCOMPARE(f.generate(false), QString());
        QVERIFY(!vttest::readAll(f.files().front()).contains("List-Unsubscribe"));
    }

    void eachAddressOnce()
    {
        SmtpTestServer server;
        Fixture f("CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), EMail TEXT(100), Age INTEGER);"
                  "INSERT INTO People VALUES (1, 'Ann', 'ann@example.com', 30);"
                  "INSERT INTO People VALUES (2, 'Bo', 'bo@example.com', 30);"
                  "INSERT INTO People VALUES (3, 'Annie', 'Ann Smith <ANN@Example.COM>', 30);"
                  "INSERT INTO People VALUES (4, 'Bob', '  bo@example.com ', 30);"
                  "INSERT INTO People VALUES (5, 'Cy', 'cy@example.com', 30);");
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        ScriptedPrompt sp;
        const QString log = f.generate(true);
        QVERIFY(sp.asked().empty());
        QCOMPARE(log, QString("Record 3 of 5 : duplicate of record 1 (To \"Annie\", Subject \"Hello Annie\")\r\n"
                              "Record 4 of 5 : duplicate of record 2 (To \"Bob\", Subject \"Hello Bob\")\r\n"));
        QStringList to, subjects;
        for (const QJsonObject& m : server.messages()) {
            to << m["rcpt_tos"].toArray()[0].toString();
            subjects << m["headers"].toObject()["Subject"].toString();
        }
        to.sort();
        subjects.sort();
        QCOMPARE(to, (QStringList{"ann@example.com", "bo@example.com", "cy@example.com"}));
        QCOMPARE(subjects, (QStringList{"Hello Ann", "Hello Bo", "Hello Cy"}));

        // The mail list pane's figures.
        const std::optional<MessageSource> s = SelectedMessage(f.ws);
        QVERIFY(s);
        db::DatabasePtr db = openMembersDatabase(*s);
        {
            const db::RecordsetPtr rs = db->OpenRecordset(membersSql(*s->list, *s->table), db::dbOpenDynaset);
            // The cursor is put on the last record to check that counting does not move it.
            rs->MoveLast();
            AddressCounter counter(rs, "email");
            // Counting 2 records per step over 5 members gives More, More, Done (2 + 2 + 1).
            QCOMPARE(counter.step(2), AddressCounter::Step::More);
            QCOMPARE(counter.step(2), AddressCounter::Step::More);
            QCOMPARE(counter.step(2), AddressCounter::Step::Done);
            // Position 4 is still the last of the 5 records (0-based), where MoveLast left it.
            QCOMPARE(rs->AbsolutePosition(), 4L); // the current record stays
            QCOMPARE(MemberCountText(counter.counts().members, counter.counts().distinct),
                     QString("5 members, 3 distinct addresses"));
        }
        // Closed after the inner scope, so the recordset is released before its database.
        db->Close();
    }

    void testSendGoesToTheSenderOnly()
    {
        SmtpTestServer server;
        Fixture f(people(4, {}));
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        SaveSetting("General", "BCC", "boss@example.org");
        // A file of the list waits in the Outbox; the test leaves it alone.
        OutboxMessage waiting;
        waiting.sender = "sales@example.org";
        waiting.recipient = "waiting@example.com";
        waiting.toText = "Waiting";
        waiting.subject = "Waiting";
        waiting.body = "still here";
        // The file is written straight to the Outbox so the test can check that a test send
        // neither removes nor changes it.
        const QString waitingFile = OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(waiting));
        const QByteArray waitingText = vttest::readAll(waitingFile);
        QVERIFY(vttest::writeAll(f.dir.file("note.txt"), "note"));
        f.ws.addKindNode(f.ws.selectedNode(), kind::Attachment(), f.dir.file("note.txt"));

        struct Case {
            // Position 2 in the preview is the third member, P3; from the menu the first member,
            // P1, is used.
            long position; // in the preview; -1 from the menu
            std::optional<QString> typed;
            QString to, member;
        };
        const Case cases[] = {{2, QString("sales@example.org"), "sales@example.org", "P3"},
                              {-1, QString("Me <me@example.net>"), "me@example.net", "P1"}};
        int seen = 0;
        for (const Case& c : cases) {
            ScriptedPrompt sp;
            // The typed address may carry a display name; only the address part is the recipient.
            sp.answerInput(c.typed).answer(Prompt::Answer::Ok);
            frmSendSMTP::setErrorLogShower([](const QString&) {});
            SendTestCommand(nullptr, f.ws, {}, c.position);
            frmSendSMTP::setErrorLogShower({});
            QVERIFY(sp.unexpected().isEmpty());
            QCOMPARE(sp.asked().front().kind, ScriptedPrompt::Kind::Input);
            QCOMPARE(sp.texts().back(), "The test message was sent to " + c.to + ".");
            const auto received = server.messages();
            QCOMPARE(received.size(), ++seen);
            const QJsonObject m = received.back();
            const QJsonObject h = m["headers"].toObject();
            QCOMPARE(m["strict_error"].toString(), QString());
            // Only the typed address is a recipient, although a Bcc is set.
            QCOMPARE(m["rcpt_tos"].toArray(), QJsonArray{c.to});
            QCOMPARE(m["mail_from"].toString(), QString("sales@example.org"));
            QCOMPARE(h["To"].toString(), c.member + " <" + c.to + ">");
            // The test subject gets the "[Test] " prefix and keeps the chosen member's merged
            // values.
            QCOMPARE(h["Subject"].toString(), "[Test] Hello " + c.member);
            QCOMPARE(m["body"].toString(), "Dear " + c.member + ",\r\n.dot line\r\nBye\r\n");
            QCOMPARE(m["attachments"].toArray().size(), 1);
        }
        // Cancelled: nothing is sent.
        {
            ScriptedPrompt sp;
            sp.answerInput(std::nullopt);
            SendTestCommand(nullptr, f.ws, {}, -1);
            QVERIFY(sp.unexpected().isEmpty());
        }
        QCOMPARE(server.messages().size(), seen);
        // The waiting file is the only one left and its bytes are unchanged.
        QCOMPARE(f.files(), QStringList{waitingFile});
        QCOMPARE(vttest::readAll(waitingFile), waitingText);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing placeholder") << "body" << "The field, Missing, does not exist in the database.";
        QTest::newRow("no e-mail field") << "nofield" << "The EMail field was not defined in the table.";
        QTest::newRow("no criteria") << "nocriteria" << "The mail list does not contain any recepients.";
        QTest::newRow("no members") << "nomembers" << "The mail list does not contain any recepients.";
        QTest::newRow("e-mail field gone") << "wrongfield"
                                           << "The Email Address field, Mail, does not exist in the database.";
    }
    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        // Each row changes one thing before generating; the only prompt shown must be that row's
        // message, and no file may be written.
        Fixture f(people(3, {}));
        if (change == "body")
            f.msg->Message = "Hi [Missing]";
        else if (change == "nofield")
            f.table->EMailField.clear();
        else if (change == "nocriteria")
            f.list->Filters.clear();
        else if (change == "nomembers")
            f.list->Filters[0].Value = "100";
        else if (change == "wrongfield")
            f.table->EMailField = "Mail";
        ScriptedPrompt sp;
        // Each refusal shows one message box, answered Ok.
        sp.answer(Prompt::Answer::Ok);
        f.generate();
        QCOMPARE(sp.texts(), QStringList{message});
        QVERIFY(f.files().isEmpty());
    }

    void writeFailureStopsGeneration()
    {
        // The files are written on a thread of their own; its failure still
        // ends generation with the reason.
        Fixture f(people(50, {}));
        // A plain file at the Outbox path blocks the folder the writer needs.
        QVERIFY(vttest::writeAll(AppFilePath("Outbox"), "a file where the folder should be"));
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        f.generate(true);
        // Exactly one message, naming the Outbox folder, even though sending was also requested.
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY2(sp.texts()[0].startsWith("The Outbox folder "), qPrintable(sp.texts()[0]));
        // The file standing in the folder's place is left untouched.
        QCOMPARE(vttest::readAll(AppFilePath("Outbox")), QByteArray("a file where the folder should be"));
    }

    void roadOfOneMessage()
    {
        // The default workspace on the shipped database, sent for real.
        SmtpTestServer server;
        vttest::ProgramDir dir(true);
        SaveSetting("Internet Mail", "Name", "Sales Office");
        SaveSetting("Internet Mail", "EMail", "sales@example.org");
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        Workspace ws;
        // Loads the shipped Veltrana.vtd from the program folder, attaching its databases through
        // MakeAttachRoutine.
        InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws));
        // The shipped default message is reached through the second root, following the first
        // child at each of three levels.
        Node* msgNode = ws.roots().at(1)->children.at(0)->children.at(0)->children.at(0).get();
        VTMessage* msg = msgNode->as<VTMessage>();
        QVERIFY(msg);
        msg->Subject = "News for [FirstName]";
        msg->Message = "Dear [FirstName] [LastName],\r\nsee you in [City].";
        ws.setSelectedNode(msgNode);
        ScriptedPrompt sp;
        {
            frmSendSMTP w;
            w.session().bCreateMessages = true;
            w.session().bSendMessages = true;
            w.session().createMessages = [&] { CreateMessages(ws, w.session()); };
            frmSendSMTP::setErrorLogShower([](const QString&) {});
            QTimer::singleShot(60000, &w, [&w] { w.close(); });
            w.run();
        }
        frmSendSMTP::setErrorLogShower({});
        const auto received = server.messages();
        QVERIFY(received.size() > 30);
        bool foundAda = false;
        for (const auto& m : received) {
            // Name and EMail from settings combine into every From header, because the shipped
            // message sets no From name of its own.
            QCOMPARE(m["headers"].toObject()["From"].toString(), QString("Sales Office <sales@example.org>"));
            if (m["rcpt_tos"].toArray()[0].toString() == "ada.albers@example.com") {
                foundAda = true;
                QCOMPARE(m["headers"].toObject()["Subject"].toString(), QString("News for Ada"));
                // Ada Albers in Bergen comes from the shipped data, so this checks merging of
                // three fields from real rows.
                QCOMPARE(m["body"].toString(), QString("Dear Ada Albers,\r\nsee you in Bergen.\r\n"));
            }
        }
        QVERIFY(foundAda);
        // After sending, every generated file has left the Outbox.
        QVERIFY(ListOutboxFiles(AppFilePath("Outbox")).isEmpty());
    }
};

VT_TEST(GenerateTest)
#include "GenerateTest.moc"
