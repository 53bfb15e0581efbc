// File > New Database and File > Open Database through the Prompt seam, an
// Access file in the database pane and in a preview, and databases that are
// missing when a workspace is loaded.
#include "../common/TestMain.h"
#include "../common/MailListFixture.h"
#include "ProgramFixture.h"

#include "app/DatabasePane.h"
#include "db/DatabaseCommands.h"
#include "messages/MessageEditing.h"
#include "messages/frmPreview.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"
#include "workspace/WorkspaceFile.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextEdit>

using namespace vt;
using apptest::ProgramFixture;

namespace {

// The Northwind Access file from the shared fixtures, found relative to the source tree; tests
// that need it skip when it is absent.
QString nwind() { return vttest::sourceDir() + QStringLiteral("/../shared/fixtures/mdb/mdbtestdata/nwind.mdb"); }

// The Open Database filter in "label|pattern" pairs. The filter index given to answerFileKind
// counts these pairs from 1, so 1 is Access, 2 Excel, 3 dBase, 6 Lotus, 7 Text, 9 Excel Workbook
// and 10 OpenDocument.
const QString kFilter = QStringLiteral(
    "Access (*.mdb)|*.mdb|Excel (*.xls)|*.xls|dBase (*.dbf)|*.dbf|Paradox (*.db)|*.db|FoxPro (*.dbf)|*.dbf|Lotus "
    "1-2-3 (*.wk*)|*.wk*|Text (*.txt;*.csv;*.tab;*.asc)|*.txt;*.csv;*.tab;*.asc|Tarnomail (*.dbf)|*.dbf|"
    "Excel Workbook (*.xlsx)|*.xlsx|OpenDocument Spreadsheet (*.ods)|*.ods");

// The roots' texts, to see that a failed command left the tree as it was.
QStringList roots(Workspace& ws)
{
    // Each entry is a root's text followed by its child count, so a database with two tables reads
    // "/x/book.xls2".
    QStringList out;
    for (const auto& r : ws.roots())
        out << r->text + QString::number(r->children.size());
    return out;
}

} // namespace

// Each test builds its own ProgramFixture and ScriptedPrompt, so queued answers and recorded
// requests never carry over from one test to the next.
class DatabaseCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // PathDirectory drops the last path segment but keeps a lone root slash, so "/contacts.csv"
    // gives "/"; a name with no slash gives an empty string.
    void filterText()
    {
        QCOMPARE(OpenDatabaseFilter(), kFilter);
        QCOMPARE(PathDirectory("/data/texts/contacts.csv"), QString("/data/texts"));
        QCOMPARE(PathDirectory("/contacts.csv"), QString("/"));
        QCOMPARE(PathDirectory("contacts.csv"), QString());
    }

    // Open Database on an Access file: the dialog as asked, read-only by the
    // engine's word, the first table shown, and the notice said in the pane.
    void openAccessFile()
    {
        // Needs the shared fixtures beside the source tree; without them the test is skipped
        // rather than failed.
        if (!QFileInfo::exists(nwind()))
            QSKIP("The shared fixtures are not beside the source tree.");
        ProgramFixture f;
        ScriptedPrompt sp;
        // The queued answer picks nwind.mdb with filter entry 1 (Access) and leaves the read-only
        // box unticked, yet ReadOnly must still come out true.
        sp.answerFileKind(nwind(), 1, false);
        f.win->runCommand(Command::FileOpenDatabase);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        // Exactly one file request, and no other box, proves the command asked nothing beyond the
        // file dialog.
        QCOMPARE(sp.fileRequests().size(), size_t(1));
        const Prompt::FileRequest& r = sp.fileRequests().front();
        QCOMPARE(r.title, QString("Open Database"));
        QCOMPARE(r.filter, kFilter);
        QVERIFY(r.readOnlyBox);
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, nwind());
        QVERIFY(db->as<VTDatabase>()->ReadOnly);
        // A table name with an umlaut must be found, so non-ASCII names must survive from the
        // engine into the tree.
        QVERIFY(f.ws().FindChildNode(QStringLiteral("Umsätze"), db));
        QCOMPARE(f.ws().selectedNode(), db->children.front().get());
        QCOMPARE(f.win->currentPane(), f.win->pane(frmMain::PaneKind::Table));
        // A successful open leaves an undo point whose caption names the command.
        QVERIFY(f.win->undoRedo().canUndo());
        QCOMPARE(f.win->undoRedo().undoCaption(), QString("&Undo Open Database"));
        f.click(db);
        QCOMPARE(f.win->picDatabase->lblReadOnlyValue->text(), QString("Yes"));
        QCOMPARE(f.win->picDatabase->lblNotice->text(), ResText(1402));
        // The file dialog stays the only prompt; clicking the database must not raise a box.
        QVERIFY(sp.asked().size() == 1); // no box at any click
    }

    // A mail list on an Access table previews merged text, accents intact.
    void previewOnAccessTable()
    {
        if (!QFileInfo::exists(nwind()))
            QSKIP("The shared fixtures are not beside the source tree.");
        ProgramFixture f;
        ScriptedPrompt sp;
        sp.answerFileKind(nwind(), 1, false);
        f.win->runCommand(Command::FileOpenDatabase);
        Node* db = f.ws().roots().back().get();
        Node* customers = f.ws().FindChildNode("Customers", db);
        QVERIFY(customers);
        // ContactName serves as the address field so that the preview's To line can be merged from
        // it.
        customers->as<VTTable>()->EMailField = "ContactName";
        // Letter case ignored beyond ASCII too.
        Node* listNode = vttest::AddFilterList(f.ws(), customers, "Sweden", "City", 10, "Equal to", "luleå");
        auto msg = std::make_unique<VTMessage>();
        Node* msgNode = f.ws().addKindNode(listNode, kind::Message(), "Hello", std::move(msg));
        f.ws().setSelectedNode(msgNode);
        frmPreview w(f.win.get());
        // The four fields are the from, to, subject and body texts, and their bracketed names are
        // merged from the first record the list matches.
        MessageText text{"me@example.com", "[ContactName]", "For [CompanyName]", "[Address], [City]"};
        QVERIFY(w.load(f.ws(), text));
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        QCOMPARE(w.txtTo->text(), QStringLiteral("Christina Berglund"));
        QCOMPARE(w.txtSubject->text(), QStringLiteral("For Berglunds snabbköp"));
        // Only the start of the body is compared: the address field is merged before the city, and
        // accents must stay intact.
        QVERIFY(w.txtMessage->toPlainText().startsWith(QStringLiteral("Berguvsvägen  8, Luleå")));
    }

    // Cancel changes nothing and takes no undo point.
    void cancelChangesNothing_data()
    {
        // One row per command, both driven through the same cancel path.
        QTest::addColumn<bool>("newDatabase");
        QTest::newRow("New Database") << true;
        QTest::newRow("Open Database") << false;
    }
    void cancelChangesNothing()
    {
        QFETCH(bool, newDatabase);
        ProgramFixture f;
        const QStringList before = roots(f.ws());
        ScriptedPrompt sp;
        // An empty file name is how the scripted dialog answers Cancel.
        sp.answerFile(QString());
        f.win->runCommand(newDatabase ? Command::FileNewDatabase : Command::FileOpenDatabase);
        QVERIFY(sp.unexpected().isEmpty());
        // The file dialog is the only prompt; cancelling raises no further box.
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(roots(f.ws()), before);
        QVERIFY(!f.win->undoRedo().canUndo());
        // No undo file may be written, since taking an undo point would create one.
        QVERIFY(!QFile::exists(UndoRedo::undoFile()));
    }

    // The directory kinds give the engine the file's folder; a folder that
    // cannot be read says so and changes nothing.
    void directoryKinds()
    {
        ProgramFixture f;
        // The folder sits inside the fixture's program directory, so it is removed along with it.
        const QString dir = f.dir.file("texts");
        QDir().mkpath(dir);
        QVERIFY(vttest::writeAll(dir + "/contacts.csv", "Name,EMail\r\nAnn,ann@example.com\r\n"));
        ScriptedPrompt sp;
        // Filter entry 7 is the Text kind, which attaches the folder that holds the file and not
        // the file itself.
        sp.answerFileKind(dir + "/contacts.csv", 7, false);
        f.win->runCommand(Command::FileOpenDatabase);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        Node* db = f.ws().roots().back().get();
        // The database node carries the folder path, and its Connect names the Text kind.
        QCOMPARE(db->text, dir);
        QCOMPARE(db->as<VTDatabase>()->Connect, QString("Text"));
        QVERIFY(db->as<VTDatabase>()->ReadOnly);
        // The table is named after the file with its dot replaced by '#', so contacts.csv becomes
        // contacts#csv.
        QCOMPARE(db->children.front()->text, QString("contacts#csv"));
        // The column named EMail is taken as the table's address field without being asked.
        QCOMPARE(db->children.front()->as<VTTable>()->EMailField, QString("EMail"));

        const QStringList before = roots(f.ws());
        f.win->undoRedo().Undo(); // forget the undo point
        const QStringList afterUndo = roots(f.ws());
        // A folder kind whose file cannot be read says so, names the file and changes nothing.
        const QString lotus = f.dir.file("lotus");
        QDir().mkpath(lotus);
        QVERIFY(vttest::writeAll(lotus + "/people.wk4", "not a spreadsheet at all"));
        // clear drops the recorded requests and texts, so the indexes below count only the next
        // command's prompts.
        sp.clear();
        // Filter entry 6 is the Lotus kind; the Ok answers the error box that reading the junk
        // file raises.
        sp.answerFileKind(lotus + "/people.wk4", 6, false).answer(Prompt::Answer::Ok);
        f.win->runCommand(Command::FileOpenDatabase);
        // The error is expected as the second recorded text, after the file dialog; value() gives
        // an empty string when there are fewer texts, so the check fails rather than crashes.
        QVERIFY2(sp.texts().value(1).contains("people.wk4"), qPrintable(sp.texts().join('|')));
        // The tree must match the state after the undo, showing that the failed open attached
        // nothing.
        QCOMPARE(roots(f.ws()), afterUndo);
        Q_UNUSED(before);
    }

    // The spreadsheet entries: the file itself goes to the Excel kind, its
    // sheets become tables, and the pane says why it is read-only.
    void spreadsheetKinds_data()
    {
        // The three spreadsheet entries all lead to the same Excel kind, whatever the suffix.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("filterIndex");
        QTest::newRow("xls") << "xls" << 2;
        QTest::newRow("xlsx") << "xlsx" << 9;
        QTest::newRow("ods") << "ods" << 10;
    }
    void spreadsheetKinds()
    {
        QFETCH(QString, suffix);
        QFETCH(int, filterIndex);
        ProgramFixture f;
        const QString file = f.dir.file("book." + suffix);
        // The workbook is generated by a Python script; the test is skipped when python3 is
        // missing, fails or runs past 60 seconds.
        QProcess py;
        py.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
                 {vttest::sourceDir() + "/tests/db/sheets/make_sheets.py", suffix, file});
        if (!py.waitForFinished(60000) || py.exitCode() != 0)
            QSKIP(qPrintable("The workbook could not be written: " + py.readAllStandardError()));
        ScriptedPrompt sp;
        // The third argument leaves the read-only box unticked, yet the database must still come
        // out read-only.
        sp.answerFileKind(file, filterIndex, false);
        f.win->runCommand(Command::FileOpenDatabase);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, file);
        QCOMPARE(db->as<VTDatabase>()->Connect, QString("Excel 8.0"));
        QVERIFY(db->as<VTDatabase>()->ReadOnly);
        // The trailing "2" is the database's child count as roots() appends it, so the attached
        // file has two children.
        QCOMPARE(roots(f.ws()).last(), file + "2");
        // A sheet appears as a table named after the sheet with a '$' suffix.
        QCOMPARE(db->children.front()->text, QString("Contacts$"));
        QCOMPARE(db->children.front()->as<VTTable>()->EMailField, QString("EMail"));
        f.click(db);
        // Clicking the database shows a notice built from the resource text filled with "Excel",
        // which gives the reason it is read-only.
        QCOMPARE(f.win->picDatabase->lblNotice->text(), ResText(1405).arg("Excel"));

        // A mail list on the sheet: its criterion on a non-ASCII name, and
        // the preview merges the row's values.
        Node* contacts = db->children.front().get();
        // The criterion on the Name column is given in lower case while the sheet holds "Zoë
        // Ärger", so case folding must cover non-ASCII letters.
        Node* listNode = vttest::AddFilterList(f.ws(), contacts, "Zoe", "Name", 10, "Equal to", "zoë ärger");
        Node* msgNode = f.ws().addKindNode(listNode, kind::Message(), "Hello", std::make_unique<VTMessage>());
        f.ws().setSelectedNode(msgNode);
        frmPreview w(f.win.get());
        QVERIFY(w.load(f.ws(), MessageText{"me@example.com", "[EMail]", "Hi [Name]", "Joined [Joined], age [Age]"}));
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        QCOMPARE(w.txtTo->text(), QStringLiteral("zoe@example.com"));
        QCOMPARE(w.txtSubject->text(), QStringLiteral("Hi Zoë Ärger"));
        const QString body = w.txtMessage->toPlainText();
        // Only the year and the age are checked, because how the Joined date is written is not
        // fixed here.
        QVERIFY2(body.startsWith(QStringLiteral("Joined ")) && body.contains(QStringLiteral("2001, age 31")), qPrintable(body));
    }

    // Read-only box: a writable file attached read-only refuses record edits.
    void readOnlyBox()
    {
        ProgramFixture f;
        const QString file = f.dir.file("copy.mdb");
        // A copy of the default database is writable, so read-only can only come from the box.
        QVERIFY(vttest::copyFile(AppFilePath("Documents/Default.mdb"), file));
        ScriptedPrompt sp;
        // The third argument ticks the read-only box.
        sp.answerFileKind(file, 1, true);
        f.win->runCommand(Command::FileOpenDatabase);
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, file);
        QVERIFY(db->as<VTDatabase>()->ReadOnly);
        f.click(db);
        // The notice is the resource text for a database the user chose to open read-only, which
        // differs from the one shown when the engine forces read-only.
        QCOMPARE(f.win->picDatabase->lblNotice->text(), ResText(1401));
    }

    // New Database over an existing file replaces it with the template; a
    // file the engine cannot read is reported and attaches nothing.
    void newOverExistingAndFailures()
    {
        ProgramFixture f;
        const QString file = f.dir.file("new.mdb");
        // Junk bytes first, so the comparison below proves the file was replaced with the
        // template.
        QVERIFY(vttest::writeAll(file, "old contents"));
        ScriptedPrompt sp;
        sp.answerFile(file);
        f.win->runCommand(Command::FileNewDatabase);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('|')));
        const Prompt::FileRequest& r = sp.fileRequests().front();
        QCOMPARE(r.title, QString("New Database"));
        QCOMPARE(r.filter, QString("Access (*.mdb)|*.mdb"));
        QCOMPARE(r.defaultExtension, QString(".mdb"));
        // The new file must match the template byte for byte.
        QCOMPARE(vttest::readAll(file), vttest::readAll(AppFilePath("Templates/Default.mdb")));
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, file);
        // A new database is writable, and its undo caption names New Database.
        QVERIFY(!db->as<VTDatabase>()->ReadOnly);
        QCOMPARE(f.win->undoRedo().undoCaption(), QString("&Undo New Database"));

        const QString bad = f.dir.file("bad.mdb");
        QVERIFY(vttest::writeAll(bad, "not a database"));
        const QStringList before = roots(f.ws());
        sp.clear();
        // Filter entry 1 (Access) on a file the engine cannot read; the Ok answers the error box.
        sp.answerFileKind(bad, 1, false).answer(Prompt::Answer::Ok);
        f.win->runCommand(Command::FileOpenDatabase);
        // The error is the second recorded text, after the file dialog, and it quotes the full
        // path.
        QCOMPARE(sp.texts().value(1), "Unrecognized database format '" + bad + "'.");
        QCOMPARE(roots(f.ws()), before);
    }

    // A workspace whose only database is missing loads with everything kept,
    // saves unchanged, and loads again; the default workspace does not take
    // its place.
    void missingDatabaseKept()
    {
        // A whole profile in the order SaveWorkspace writes it: each child's section precedes its
        // parent's Count section, lines end in CRLF, and the message body is split into Message1
        // and Message2 joined by "..CrLf..".
        const QString vtd = QStringLiteral(
            "[General]\r\nVersion=1.1\r\n"
            "[Databases\\1]\r\nName=/nowhere/Contacts.mdb\r\nConnect=\r\nReadOnly=False\r\nODBC=False\r\n"
            "[Databases\\1\\Tables\\1]\r\nName=People\r\nEMailField=EMail\r\nIsQuery=False\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1]\r\nName=Friends\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions\\1]\r\nName=ann@example.com\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions]\r\nCount=1\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Exclusions]\r\nCount=0\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Filters\\1]\r\nPrevOp=Or\r\nFieldName=City\r\nFieldType=10\r\n"
            "Relation=Equal to\r\nValue=York\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Filters]\r\nCount=1\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1]\r\nName=Hello\r\nFrom=Me\r\nTo=[EMail]\r\n"
            "Subject=Hi\r\nMessage1=Dear [Name],..CrLf..\r\nMessage2=bye.\r\nLines=2\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1\\Attachments\\1]\r\nName=/tmp/a.pdf\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1\\Attachments]\r\nCount=1\r\n"
            "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages]\r\nCount=1\r\n"
            "[Databases\\1\\Tables\\1\\MailLists]\r\nCount=1\r\n"
            "[Databases\\1\\Tables]\r\nCount=1\r\n"
            "[Databases\\1\\Queries\\1]\r\nName=Adults\r\nEMailField=EMail\r\nIsQuery=True\r\n"
            "[Databases\\1\\Queries\\1\\MailLists]\r\nCount=0\r\n"
            "[Databases\\1\\Queries]\r\nCount=1\r\n"
            "[Databases]\r\nCount=1\r\n");
        ScriptedPrompt sp;
        // The Ok is queued before the fixture starts, because the missing database is reported
        // while the workspace loads.
        sp.answer(Prompt::Answer::Ok);
        // The callback writes the profile into the program directory before the window loads it.
        ProgramFixture f([&](vttest::ProgramDir& d) { vttest::writeAll(d.file("Veltrana.vtd"), vtd.toUtf8()); });
        // Exactly one box, naming the missing file, is raised for the whole load.
        QCOMPARE(sp.texts(), QStringList({"Could not find file '/nowhere/Contacts.mdb'."}));
        // Two roots mean the missing database was kept and no default workspace was loaded in its
        // place.
        QCOMPARE(f.ws().roots().size(), size_t(2)); // the Outbox and the database, no default workspace
        Node* db = f.ws().roots().back().get();
        QCOMPARE(db->text, QString("/nowhere/Contacts.mdb"));
        // The database stays in the tree, marked unavailable by its image and by the stored error
        // text.
        QCOMPARE(db->image, QString("UnavailableFolder"));
        QCOMPARE(db->as<VTDatabase>()->Unavailable, QString("Could not find file '/nowhere/Contacts.mdb'."));
        Node* msg = f.find(kind::Message(), "Hello");
        QVERIFY(msg);
        // The two body pieces joined back together: "Dear [Name],..CrLf.." plus "bye." gives "Dear
        // [Name],\r\nbye.".
        QCOMPARE(msg->as<VTMessage>()->Message.value_or(QString()), QString("Dear [Name],\r\nbye."));
        QVERIFY(f.find(kind::Query(), "Adults"));
        QCOMPARE(f.find(kind::MailList(), "Friends")->as<VTMailList>()->Inclusions.size(), size_t(1));
        f.click(db);
        QVERIFY(f.win->picDatabase->lblNotice->text().contains("Could not find file '/nowhere/Contacts.mdb'."));
        // Its table, list and message show their panes without a box; the
        // message stays editable (it needs no data).
        sp.clear();
        // Table, list and message panes must open without the database, raising no box.
        f.click(f.find(kind::Table(), "People"));
        f.click(f.find(kind::MailList(), "Friends"));
        f.click(msg);
        QCOMPARE(f.win->currentPane(), f.win->pane(frmMain::PaneKind::Message));
        QVERIFY2(sp.asked().empty(), qPrintable(sp.texts().join('|')));

        // Saving must reproduce the loaded text exactly, down to section order and line ends.
        f.win->mnuFileSave->trigger();
        const QByteArray saved = vttest::readAll(AppFilePath("Veltrana.vtd"));
        QCOMPARE(QString::fromUtf8(saved), vtd);

        // Loaded again, written again: the same file.
        Workspace again;
        sp.clear();
        sp.answer(Prompt::Answer::Ok);
        // The same attach routine on a fresh workspace meets the missing file again, so an Ok is
        // queued for its box.
        LoadWorkspace(again, AppFilePath("Veltrana.vtd"), f.win->attachRoutine());
        const QString second = f.dir.file("second.vtd");
        QVERIFY(SaveWorkspace(again, second));
        // The second save must equal the first, so a load followed by a save is stable.
        QCOMPARE(vttest::readAll(second), saved);
        // A No is queued for whatever box closing the window may raise.
        sp.answer(Prompt::Answer::No);
        f.win->close();
    }
};

VT_TEST(DatabaseCommandsTest)
#include "DatabaseCommandsTest.moc"
