// Preview and message generation over a table in a real PostgreSQL server
// (attached through ODBC): the members the list's criteria select on the
// server are merged, the others never are.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "../common/MailListFixture.h"
#include "../db/PgServer.h"

#include "db/Attach.h"
#include "db/DataControl.h"
#include "db/engine/OdbcDriver.h"
#include "db/engine/Recordset.h"
#include "messages/frmPreview.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "send/OutboxFile.h"
#include "send/frmSendSMTP.h"
#include "workspace/Workspace.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace vt;

class OdbcMergeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<pgtest::Server> m_pg;
    // Created only after the table is filled, before the database is attached and the setting
    // saved; the generation test lists the Outbox under AppFilePath, so the files it counts depend
    // on this directory.
    std::unique_ptr<vttest::ProgramDir> m_dir;
    Workspace m_ws;
    // Non-owning: addKindNode takes the unique_ptr, so the workspace holds the message and this
    // pointer only reads its fields later.
    VTMessage* m_msg = nullptr;

private slots:
    void initTestCase()
    {
        m_pg = std::make_unique<pgtest::Server>();
        // If the server cannot start, every test here is skipped rather than failed.
        if (!m_pg->ok())
            QSKIP(qPrintable("PostgreSQL cannot run here: " + m_pg->why()));
        bool ok = false;
        // The rows cover each case the list must tell apart: 'York', 'NEW YORK', 'Yorkton' and
        // 'york' all contain york in some letter case, Leeds does not, Bob's address is NULL, and
        // a quote is doubled inside the SQL literal.
        m_pg->psql("CREATE TABLE \"People\" (\"ID\" integer PRIMARY KEY, \"FirstName\" varchar(50),"
                   " \"EMail\" varchar(100), \"City\" varchar(50));"
                   "INSERT INTO \"People\" VALUES (1, 'Ann', 'ann@example.com', 'York'), (2, 'Bob', NULL, 'NEW YORK'),"
                   " (3, 'Cleo', 'cleo@example.com', 'Leeds'), (4, 'Dan O''Dell', 'dan@example.com', 'Yorkton'),"
                   " (5, 'Émile', 'emile@example.net', 'york')",
                   &ok);
        QVERIFY(ok);
        m_dir = std::make_unique<vttest::ProgramDir>(false);
        SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
        // After attaching, the People table must appear under the database node with EMail picked
        // as its address column; the filter list and the merge rely on that column.
        AddVTDatabase(m_ws, QStringLiteral("postgres"), false, m_pg->connectWithPassword(), true);
        Node* dbNode = m_ws.FindChildNode(QStringLiteral("postgres"), nullptr);
        QVERIFY(dbNode);
        Node* t = m_ws.FindChildNode(QStringLiteral("People"), dbNode);
        QVERIFY(t);
        QCOMPARE(t->as<VTTable>()->EMailField, QStringLiteral("EMail"));
        Node* ln = vttest::AddFilterList(m_ws, t, "MailList1", "City", 10, "Contains", "york");
        // Letter case ignored, as on a file.
        ln->as<VTMailList>()->AddExclusion(QStringLiteral("EMILE@example.net"));
        auto m = std::make_unique<VTMessage>();
        m_msg = m.get();
        m_msg->ToHdr = "[FirstName]";
        m_msg->Subject = "Hello [FirstName] in [City]";
        m_msg->Message = "Dear [FirstName],\r\nBye";
        // The message is selected because preview and generation are handed only the workspace.
        m_ws.setSelectedNode(m_ws.addKindNode(ln, kind::Message(), "Message1", std::move(m)));
    }
    void cleanupTestCase()
    {
        // Connections are closed before the server stops, so none outlives it.
        CloseAllDatabases();
        if (m_pg)
            m_pg->stop();
        db::ForgetPasswords();
    }

    void previewMergesServerRows()
    {
        // Records any prompt; the preview must finish without asking anything.
        ScriptedPrompt sp;
        frmPreview w;
        // Unset message fields are passed as empty strings.
        QVERIFY(w.load(m_ws, MessageText{QString(), m_msg->ToHdr.value_or(QString()), m_msg->Subject.value_or(QString()), m_msg->Message.value_or(QString())}));
        auto rs = w.datPreview->Recordset();
        QVERIFY(rs);
        // York and Yorkton; york is excluded, and so is Bob: his null address
        // makes the exclusion's test unknown, as on a database file.
        QCOMPARE(rs->RecordCount(), 2L);
        QCOMPARE(w.txtSubject->text(), QStringLiteral("Hello Ann in York"));
        QVERIFY(sp.asked().empty());
    }

    void generationMergesServerRows()
    {
        ScriptedPrompt sp;
        QString log;
        // Any error log generation shows is captured, and the test fails with its text.
        frmSendSMTP::setErrorLogShower([&](const QString& l) { log = l; });
        {
            frmSendSMTP w;
            w.session().bCreateMessages = true;
            w.session().bSendMessages = false;
            // Messages are only written to the Outbox, never sent.
            w.session().createMessages = [&] { CreateMessages(m_ws, w.session()); };
            // A guard: if the run never ends by itself, the window is closed after 60 s and the
            // checks below fail.
            QTimer::singleShot(60000, &w, [&w] { w.close(); });
            w.run();
        }
        // Cleared because the shower captures the local log by reference.
        frmSendSMTP::setErrorLogShower({});
        const QStringList files = ListOutboxFiles(AppFilePath("Outbox"));
        // One file for each merged member: Ann and Dan.
        QCOMPARE(files.size(), 2);
        QVERIFY2(log.isEmpty(), qPrintable(log));
        QString all;
        for (const QString& f : files)
            all += QString::fromUtf8(vttest::readAll(f));
        QVERIFY(all.contains("RCPT TO: <ann@example.com>"));
        // The quote doubled in SQL arrives as a single apostrophe.
        QVERIFY(all.contains("Subject: Hello Dan O'Dell in Yorkton"));
        // Cleo fails the city criterion and Émile is excluded, so neither address may appear.
        QVERIFY(!all.contains("cleo@") && !all.contains("emile@"));
    }
};

VT_TEST(OdbcMergeTest)
#include "OdbcMergeTest.moc"
