/*
 * Starts the main window on a fresh program folder with fake databases, to check first start, the
 * questions asked on exit, window placement kept in twips, and saving the workspace file. Fixture
 * builds the window with a fake attach routine and a Send All routine that only counts. It then
 * can put a file in the Outbox, and it writes Undo and Redo files so a real exit can be seen to
 * remove them. ScriptedPrompt supplies the answers to the save and Outbox questions in the order
 * they are asked.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "../workspace/WorkspaceTestUtil.h"

#include "app/frmMain.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

using namespace vt;

namespace {
const QString kSave = "Do you wish to save your data?";
const QString kOutbox = "You have unsent messages in your Outbox.  Do you want to send them now?";

// Members are built in declaration order, so dir and dbs exist before win is constructed.
struct Fixture {
    vttest::ProgramDir dir;
    FakeDatabases dbs;
    frmMain win;
    int sendAllRuns = 0;
    Fixture(bool outboxFile)
    {
        // The default database is given a single table, Contacts, for the attach routine to find.
        dbs.tables[AppFilePath("Documents/Default.mdb")] = {"Contacts"};
        win.setAttachRoutine(dbs.routine(win.workspace()));
        // Send All is replaced by a counter, so the exit tests can see whether it ran without
        // sending anything.
        win.setSendAllRoutine([this] { ++sendAllRuns; });
        win.load();
        win.show();
        // The Outbox file is written after load; the exit question only needs it to be there when
        // the window closes.
        if (outboxFile)
            vttest::writeAll(AppFilePath("Outbox/MSG1.TMP"), "HELO x\r\n");
        // Undo and Redo files exist so the tests can check that only a real exit removes them.
        vttest::writeAll(AppFilePath("Undo.vtd"), "[General]\r\n");
        vttest::writeAll(AppFilePath("Redo.vtd"), "[General]\r\n");
    }
};
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsDefaultWorkspace()
    {
        Fixture f(false);
        QCOMPARE(f.win.objectName(), QString("frmMain"));
        QVERIFY(f.win.windowTitle().startsWith("Veltrana -- "));
        QTreeView* tree = f.win.findChild<QTreeView*>("tvTreeView");
        QVERIFY(tree);
        Workspace& ws = f.win.workspace();
        // Row 1 is the database; below it come its table, then MailList1, then Message1.
        QCOMPARE(ws.rowCount(), 2);
        const QModelIndex db = ws.index(1, 0);
        const QModelIndex table = ws.index(0, 0, db);
        const QModelIndex list = ws.index(0, 0, table);
        QCOMPARE(ws.data(list).toString(), QString("MailList1"));
        QCOMPARE(ws.data(ws.index(0, 0, list)).toString(), QString("Message1"));
        QVERIFY(tree->isExpanded(db) && tree->isExpanded(list));
        QVERIFY(!f.win.findChild<QMenuBar*>()->actions().isEmpty());
        QCOMPARE(f.win.mnuFile->title(), QString("&File"));
    }

    // Columns: whether an Outbox file exists, the answer to the save question, the answer to the
    // Outbox question or -1 when it must not be asked, whether the window closes, whether the
    // workspace file is written, and how often Send All runs.
    void exitQuestions_data()
    {
        QTest::addColumn<bool>("outboxFile");
        QTest::addColumn<int>("saveAnswer");
        QTest::addColumn<int>("outboxAnswer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("sendAllRuns");
        using A = Prompt::Answer;
        // Cancel on the save question ends the exit before the Outbox question is asked.
        QTest::newRow("cancel") << true << int(A::Cancel) << -1 << false << false << 0;
        QTest::newRow("no, outbox empty") << false << int(A::No) << -1 << true << false << 0;
        QTest::newRow("no, outbox no") << true << int(A::No) << int(A::No) << true << false << 0;
        QTest::newRow("yes, outbox yes") << true << int(A::Yes) << int(A::Yes) << true << true << 1;
    }
    void exitQuestions()
    {
        QFETCH(bool, outboxFile);
        QFETCH(int, saveAnswer);
        QFETCH(int, outboxAnswer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QFETCH(int, sendAllRuns);
        Fixture f(outboxFile);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer(saveAnswer));
        QStringList expected{kSave};
        // -1 means the Outbox question is not asked, so no answer is queued and only kSave is
        // expected.
        if (outboxAnswer >= 0) {
            sp.answer(Prompt::Answer(outboxAnswer));
            expected << kOutbox;
        }
        f.win.close();
        QCOMPARE(sp.texts(), expected);
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(f.win.isVisible(), !closed);
        QCOMPARE(QFile::exists(AppFilePath("Veltrana.vtd")), saved);
        QCOMPARE(f.sendAllRuns, sendAllRuns);
        // Settings and undo files are touched only when the program really ends.
        QCOMPARE(HasSetting("Settings", "MainWidth"), closed);
        QCOMPARE(HasSetting("Settings", "Split"), closed);
        QCOMPARE(QFile::exists(AppFilePath("Undo.vtd")), !closed);
        QCOMPARE(QFile::exists(AppFilePath("Redo.vtd")), !closed);
        if (saved)
            QCOMPARE(f.win.statusBar()->findChild<QLabel*>("sbPanel1")->text(), QString("Data Saved"));
    }

    void minimisedExitKeepsPlacement()
    {
        Fixture f(false);
        // A placement saved earlier must survive an exit from the minimised state, and no new size
        // is written.
        SaveSetting("Settings", "MainLeft", "4321");
        f.win.setWindowState(Qt::WindowMinimized);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::No);
        f.win.close();
        QCOMPARE(GetSetting("Settings", "MainLeft"), QString("4321"));
        QVERIFY(!HasSetting("Settings", "MainWidth"));
    }

    void placementRestoredInTwips()
    {
        vttest::ProgramDir dir;
        const int tpp = frmMain::twipsPerPixel();
        // Settings hold twips, so each pixel value is multiplied by twipsPerPixel(); if that is
        // 15, 800 pixels is stored as 12000.
        SaveSetting("Settings", "MainWidth", QString::number(800 * tpp));
        SaveSetting("Settings", "MainHeight", QString::number(600 * tpp));
        SaveSetting("Settings", "Split", QString::number(250 * tpp));
        frmMain win;
        win.load();
        QCOMPARE(win.size(), QSize(800, 600));
        win.show();
        // The splitter size is read only after show().
        QCOMPARE(win.imgSplitter->sizes().front(), 250);
    }

    void saveWritesWorkspaceFile()
    {
        Fixture f(false);
        f.win.mnuFileSave->trigger();
        const QByteArray bytes = vttest::readAll(AppFilePath("Veltrana.vtd"));
        // The file starts with the General section and its version line, with CRLF line ends.
        QVERIFY(bytes.startsWith("[General]\r\nVersion=1.1\r\n"));
        QVERIFY(bytes.contains("Name=MailList1"));
        QCOMPARE(f.win.mnuFileSave->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(f.win.mnuFileExit->shortcut(), QKeySequence("Ctrl+Q"));
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::No);
        f.win.close();
    }

    // A workspace file that could not be read at start is replaced only
    // when the user says so. (A folder in its place: not even root reads it.)
    void unreadableWorkspaceFileReplacedOnlyWhenAsked()
    {
        vttest::ProgramDir dir;
        const QString file = AppFilePath("Veltrana.vtd");
        // A folder at the file's path makes reading it fail.
        QVERIFY(QDir().mkpath(file));
        FakeDatabases dbs;
        dbs.tables[AppFilePath("Documents/Default.mdb")] = {"Contacts"};
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        frmMain win;
        win.setAttachRoutine(dbs.routine(win.workspace()));
        win.load();
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY(sp.texts()[0].startsWith("The workspace file " + file + " could not be read"));
        QCOMPARE(win.workspace().rowCount(), 1); // the Outbox alone
        const QString replace = "The workspace file " + file
            + " could not be read at start-up. Saving replaces it with the workspace shown now. Replace it?";
        sp.clear();
        sp.answer(Prompt::Answer::No);
        win.mnuFileSave->trigger();
        QCOMPARE(sp.texts(), QStringList{replace});
        // No leaves the folder where it is.
        QVERIFY(QFileInfo(file).isDir());
        // Yes: the save is tried (and here fails, reported).
        sp.clear();
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok);
        win.mnuFileSave->trigger();
        QCOMPARE(sp.texts().size(), 2);
        QCOMPARE(sp.texts()[0], replace);
        QVERIFY(sp.texts()[1].startsWith("The workspace could not be saved to " + file));
        QVERIFY(sp.unexpected().isEmpty());
        sp.clear();
        // No to the save question, so closing does not try the failing save again.
        sp.answer(Prompt::Answer::No);
        win.close();
    }
};

VT_TEST(StartupTest)
#include "StartupTest.moc"
