// A mail list on a dBase table: the folder opened with Open Database, its
// table previewed and its merged messages generated.
#include "../common/TestMain.h"
#include "../common/MailListFixture.h"
#include "ProgramFixture.h"

#include "app/DatabasePane.h"
#include "db/DatabaseCommands.h"
#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "messages/MessageEditing.h"
#include "messages/frmPreview.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "send/OutboxFile.h"
#include "send/frmSendSMTP.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

using namespace vt;
using apptest::ProgramFixture;

// Needs the FoxPro fixture folder beside the source tree, copies it into the program directory,
// and adds an address column before the window opens it.
class DbaseMailListTest : public QObject {
    Q_OBJECT

private slots:
    void previewAndGenerate()
    {
        const QString fixture = vttest::sourceDir() + QStringLiteral("/../shared/fixtures/dbf/foxprodb");
        if (!QFileInfo::exists(fixture))
            QSKIP("The shared fixtures are not beside the source tree.");
        ProgramFixture f;
        const QString dir = f.dir.file("contacts");
        QDir().mkpath(dir);
        // The table file and its companion file are both copied, and each copy is given owner read
        // and write, so the table can be edited even if the fixture files are read-only.
        for (const char* n : {"contacts.dbf", "contacts.FPT"}) {
            QVERIFY(vttest::copyFile(fixture + '/' + n, dir + '/' + n));
            QFile::setPermissions(dir + '/' + n, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        {
            // An address for each contact, written to the table first.
            db::DatabasePtr db = db::Engine().OpenDatabase(dir, 0, false, QStringLiteral("dBase 5.0"));
            auto def = db->TableDefs(QStringLiteral("contacts"));
            def->AppendField(def->CreateField(QStringLiteral("EMAIL"), db::dbText, 60));
            db::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("contacts"));
            for (; !rs->EOF_(); rs->MoveNext()) {
                rs->Edit();
                rs->Fields("EMAIL").setValue(rs->Fields("FIRST_NAME").Value().toString().toLower() + "@example.com");
                rs->Update();
            }
            // The database is closed before the window opens the same folder.
            db->Close();
        }

        ScriptedPrompt sp;
        // Filter entry 3 is the dBase kind; the folder holding the file is attached, and this time
        // it is writable.
        sp.answerFileKind(dir + "/contacts.dbf", 3, false);
        f.win->runCommand(Command::FileOpenDatabase);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, dir);
        QCOMPARE(db->as<VTDatabase>()->Connect, QString("dBase 5.0"));
        QVERIFY(!db->as<VTDatabase>()->ReadOnly);
        f.click(db);
        QCOMPARE(f.win->picDatabase->lblReadOnlyValue->text(), QString("No"));
        Node* contacts = f.ws().FindChildNode("contacts", db);
        QVERIFY(contacts);
        // The new EMAIL column is taken as the address field without being asked.
        QCOMPARE(contacts->as<VTTable>()->EMailField, QString("EMAIL"));

        // The list keeps the records whose STATE equals "wa", in lower case against the table's
        // values.
        Node* listNode = vttest::AddFilterList(f.ws(), contacts, "Washington", "STATE", 10, "Equal to", "wa");
        auto m = std::make_unique<VTMessage>();
        m->ToHdr = "[FIRST_NAME] [LAST_NAME]";
        m->Subject = "Hello [FIRST_NAME]";
        m->Message = "Dear [DEAR],\r\n[ADDRESS]\r\n[CITY]";
        Node* msgNode = f.ws().addKindNode(listNode, kind::Message(), "Hello", std::move(m));
        f.ws().setSelectedNode(msgNode);
        {
            frmPreview w(f.win.get());
            // The preview is given its own texts, so only its fields are checked here, not the
            // stored message.
            MessageText text{"me@example.com", "[FIRST_NAME] [LAST_NAME]", "Hello [FIRST_NAME]",
                             "Dear [DEAR],\r\n[CITY]"};
            QVERIFY(w.load(f.ws(), text));
            QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
            QCOMPARE(w.txtTo->text(), QStringLiteral("Nancy Davolio"));
            QCOMPARE(w.txtSubject->text(), QStringLiteral("Hello Nancy"));
            QVERIFY(w.txtMessage->toPlainText().startsWith(QStringLiteral("Dear Nancy,")));
        }

        // Generating messages reads the sender from this setting.
        SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
        {
            frmSendSMTP w;
            // Messages are only created into the Outbox and not sent; createMessages builds them
            // from the workspace.
            w.session().bCreateMessages = true;
            w.session().bSendMessages = false;
            w.session().createMessages = [&] { CreateMessages(f.ws(), w.session()); };
            // A 60 second timer closes the window so that a stalled run cannot hang the test.
            QTimer::singleShot(60000, &w, [&w] { w.close(); });
            w.run();
        }
        const QStringList files = ListOutboxFiles(AppFilePath("Outbox"));
        // At least two outbox files are expected, and each one must contain a recipient line.
        QVERIFY(files.size() >= 2);
        QString nancy;
        for (const QString& file : files) {
            const QString t = QString::fromUtf8(vttest::readAll(file));
            QVERIFY(t.contains("\r\nRCPT TO: <"));
            if (t.contains("RCPT TO: <nancy@example.com>"))
                nancy = t;
        }
        QVERIFY(nancy.contains("\r\nSubject: Hello Nancy\r\n"));
        // The ADDRESS value carries its own line break, so the merged body reads "507 - 20th Ave.
        // E.\r\nApt. 2A" before the city.
        QVERIFY(nancy.contains("Dear Nancy,\r\n507 - 20th Ave. E.\r\nApt. 2A\r\nSeattle"));
    }
};

VT_TEST(DbaseMailListTest)
#include "DbaseMailListTest.moc"
