/*
 * Tests the window's undo and redo: how menu captions lose their accelerator marks, one save point
 * followed by undo, redo and a new change, and what happens when a snapshot file is missing or
 * cannot be written. stateOf reads the Edit menu's Undo and Redo actions and the matching toolbar
 * buttons into one UndoState, and COMPARE_STATE checks caption, tooltip and both enabled flags in
 * one step. listNames and allKeys read the tree, so a test can tell the restored contents apart
 * from the node objects that were there before. The snapshots are the files Undo.vtd and Redo.vtd
 * under AppFilePath.
 */
#include "../common/TestMain.h"
#include "AppTestUtil.h"

#include "app/PaneFrame.h"
#include "platform/Prompt.h"
#include "workspace/UndoRedo.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QToolBar>

using namespace vt;
using apptest::ExplorerFixture;

namespace {
// caption is the Undo menu text and tip is the Undo button's tooltip; undo and redo are true only
// when the menu item and the toolbar button are both enabled.
struct UndoState {
    QString caption;
    bool undo;
    QString tip;
    bool redo;
};

// A disagreement only logs a warning, but the AND in the returned flags still makes it fail a
// COMPARE_STATE that expects true.
UndoState stateOf(frmMain& w)
{
    // Menu item and button must agree.
    QAction* undoButton = w.toolButton("Undo");
    QAction* redoButton = w.toolButton("Redo");
    if (undoButton->isEnabled() != w.mnuEditUndo->isEnabled() || redoButton->isEnabled() != w.mnuEditRedo->isEnabled())
        qWarning("menu and toolbar disagree");
    return {w.mnuEditUndo->text(), w.mnuEditUndo->isEnabled() && undoButton->isEnabled(), undoButton->toolTip(),
            w.mnuEditRedo->isEnabled() && redoButton->isEnabled()};
}

// Returns the texts of the direct children in tree order, so a comparison checks both names and
// order.
QStringList listNames(const Node* table)
{
    QStringList r;
    for (const auto& c : table->children)
        r << c->text;
    return r;
}

// Takes the first child of the last root, which in these tests is the table of the attached
// database; the roots and that root's children must not be empty.
Node* tableNode(Workspace& ws) { return ws.roots().back()->children.front().get(); }

// Collects the key of every node under every root. The walker is a std::function because the
// lambda calls itself through that variable.
QSet<QString> allKeys(const Workspace& ws)
{
    QSet<QString> keys;
    std::function<void(const Node*)> walk = [&](const Node* n) {
        keys.insert(n->key);
        for (const auto& c : n->children)
            walk(c.get());
    };
    for (const auto& r : ws.roots())
        walk(r.get());
    return keys;
}
} // namespace

// The do/while(0) makes the macro act as one statement after an if. Because QCOMPARE returns from
// the enclosing function on failure, the macro works only inside void test functions.
#define COMPARE_STATE(w, cap, u, t, r)                                                                                 \
    do {                                                                                                               \
        const UndoState s = stateOf(w);                                                                                \
        QCOMPARE(s.caption, QString(cap));                                                                             \
        QCOMPARE(s.undo, u);                                                                                           \
        QCOMPARE(s.tip, QString(t));                                                                                   \
        QCOMPARE(s.redo, r);                                                                                           \
    } while (0)

class UndoRedoTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a menu caption with the label expected once its accelerator marks and dots
    // are removed; the rows fix how "&&", dots inside the text and an empty caption are handled.
    void stripAccelerators_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::newRow("accelerator and dots") << "&Open Database..." << "Open Database";
        QTest::newRow("accelerator inside") << "New Mail &List" << "New Mail List";
        QTest::newRow("node text with dots") << "&Delete Mail...List..." << "Delete MailList...";
        QTest::newRow("only the first &") << "Rock && Roll" << "Rock & Roll";
        QTest::newRow("nothing to strip") << "Include" << "Include";
        QTest::newRow("empty") << "" << "";
    }
    void stripAccelerators()
    {
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QCOMPARE(StripAccelerators(caption), label);
    }

    void twoChangesUndoRedoAndANewChange()
    {
        ExplorerFixture f;
        ScriptedPrompt sp;
        frmMain& w = *f.win;
        Workspace& ws = w.workspace();
        // On a fresh window nothing can be undone: the caption reads "Can't Undo" while the
        // tooltip stays plain "Undo".
        COMPARE_STATE(w, "Can't Undo", false, "Undo", false);

        // Change 1: a second mail list.
        w.undoRedo().SaveUndoPoint(w.mnuTableNewMailList->text());
        // The save point is taken before the change, so the snapshot holds the state the undo goes
        // back to. The caption becomes "&Undo " plus the label with its marks removed, and the
        // tooltip is the same text without the "&".
        ws.addKindNode(f.table, kind::MailList(), "MailList2", std::make_unique<VTMailList>());
        COMPARE_STATE(w, "&Undo New Mail List", true, "Undo New Mail List", false);
        // Saving an undo point writes the snapshot to disk straight away.
        QVERIFY(QFile::exists(AppFilePath("Undo.vtd")));

        // Change 2: the first list goes.
        w.undoRedo().SaveUndoPoint(w.mnuEditDelete->text() + " MailList1");
        ws.removeNode(f.list);
        COMPARE_STATE(w, "&Undo Delete MailList1", true, "Undo Delete MailList1", false);
        QCOMPARE(listNames(tableNode(ws)), QStringList{"MailList2"});

        // Undo from the toolbar, after a right click on the tree: back to the
        // state after change 1, panes refreshed without a popup.
        QVERIFY(apptest::popupDuring([&] { f.click(f.table, Qt::RightButton); }).menu);
        // Keys from before the undo are kept so the test can show that the undo builds new nodes
        // rather than reusing the old ones.
        const QSet<QString> keysBefore = allKeys(ws);
        const apptest::Popup p = apptest::popupDuring([&] { w.toolButton("Undo")->trigger(); });
        QVERIFY(!p.menu);
        QCOMPARE(listNames(tableNode(ws)), (QStringList{"MailList1", "MailList2"}));
        // Only one step is kept each way: after undoing change 2, change 1 cannot be undone too,
        // so Undo is disabled and only Redo is offered.
        COMPARE_STATE(w, "Undo", false, "Undo", true);
        QVERIFY(QFile::exists(AppFilePath("Redo.vtd")));
        // The rebuilt tree selects what the attach selected and shows it.
        QCOMPARE(ws.selectedNode(), tableNode(ws));
        QCOMPARE(w.currentPane(), w.grpTable);
        QCOMPARE(w.lblTitle1->text(), QString("Table: People"));
        QVERIFY((allKeys(ws) & keysBefore).isEmpty());
        // Undo also clears any copied node, since that node belonged to the tree that was
        // replaced.
        QVERIFY(!ws.copiedNode());

        // Redo: the state before the undo, and nothing left to undo or redo.
        w.mnuEditRedo->trigger();
        QCOMPARE(listNames(tableNode(ws)), QStringList{"MailList2"});
        // This caption is "Undo" and not "Can't Undo", so a used and emptied history is told apart
        // from a fresh start.
        COMPARE_STATE(w, "Undo", false, "Undo", false);

        // A new change offers Undo again, and no Redo.
        w.undoRedo().SaveUndoPoint(w.mnuMailListRename->text());
        COMPARE_STATE(w, "&Undo Rename", true, "Undo Rename", false);
        // No prompt came up beyond those the ScriptedPrompt expected.
        QVERIFY(sp.unexpected().isEmpty());
    }

    void undoThenNewChangeDropsRedo()
    {
        ExplorerFixture f;
        UndoRedo& u = f.win->undoRedo();
        u.SaveUndoPoint("&Paste");
        u.Undo();
        QVERIFY(u.canRedo());
        // A new save point after an undo drops the redo step. Its caption "Insert Si&gnature"
        // loses the "&" and yields "&Undo Insert Signature".
        u.SaveUndoPoint("Insert Si&gnature");
        QVERIFY(u.canUndo());
        QVERIFY(!u.canRedo());
        QCOMPARE(u.undoCaption(), QString("&Undo Insert Signature"));
    }

    void failedSnapshotsLoseNothing()
    {
        ExplorerFixture f;
        ScriptedPrompt sp;
        frmMain& w = *f.win;
        const int nodes = w.workspace().nodeCount();

        // An undo snapshot that has vanished: reported, the workspace stays.
        w.undoRedo().SaveUndoPoint("&Paste");
        // Deleting the snapshot after the save point leaves Undo enabled but with nothing to load.
        QFile::remove(AppFilePath("Undo.vtd"));
        w.mnuEditUndo->trigger();
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(sp.texts().front().contains("Undo.vtd"));
        QCOMPARE(w.workspace().nodeCount(), nodes);
        QVERIFY(!w.mnuEditRedo->isEnabled());

        // A snapshot that cannot be written: reported, and nothing to undo,
        // so an older snapshot never passes for this change.
        sp.clear();
        // Creating a directory at the snapshot path makes the next write of that file fail.
        QVERIFY(QDir().mkpath(AppFilePath("Undo.vtd")));
        w.undoRedo().SaveUndoPoint("&Rename");
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(w.mnuEditUndo->text(), QString("Can't Undo"));
        QVERIFY(!w.mnuEditUndo->isEnabled());
    }
};

VT_TEST(UndoRedoTest)
#include "UndoRedoTest.moc"
