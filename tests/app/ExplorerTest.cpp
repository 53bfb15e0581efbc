/*
 * Drives the main window over the fixture's workspace and checks the user interface around the
 * tree: a click selects a node, then switches the menu bar's kind menu, the title, the status bar,
 * the pane and the kind toolbar. A right click first selects the node and then pops up its menu.
 * Further tests cover the captions and visibility of every menu, the shortcuts, the toolbar
 * buttons and the commands they run, and how the Edit and File menus are enabled when they open.
 * Each test builds a fresh ExplorerFixture, so nodes, hooks and commands set in one test do not
 * reach the next.
 */
#include "../common/TestMain.h"
#include "AppTestUtil.h"

#include "app/DatabasePane.h"
#include "app/PaneFrame.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>

using namespace vt;
using apptest::ExplorerFixture;

namespace {
// Maps the names used in data rows to the fixture's nodes; an unknown name gives nullptr through
// QHash::value.
Node* nodeNamed(ExplorerFixture& f, const QString& which)
{
    const QHash<QString, Node*> m{{"outbox", f.outbox}, {"db", f.db},           {"table", f.table},
                                  {"query", f.query},   {"list", f.list},       {"message", f.message},
                                  {"attachment", f.attachment}};
    return m.value(which);
}

// Object names of the menu bar's visible menus, in menu bar order.
QStringList visibleMenus(frmMain& w)
{
    QStringList r;
    for (QAction* a : w.menuBar()->actions())
        if (a->isVisible() && a->menu())
            r << a->menu()->objectName();
    return r;
}

// Only the four kind toolbars are looked at; the main toolbar and tbMessage2 are left out.
QStringList visibleKindToolbars(frmMain& w)
{
    QStringList r;
    for (QToolBar* t : {w.tbTable, w.tbMailList, w.tbMessage1, w.tbOutbox})
        if (t->isVisibleTo(&w))
            r << t->objectName();
    return r;
}

// Visible items of a menu: captions, "-" for separators.
QStringList visibleItems(QMenu* m)
{
    QStringList r;
    for (QAction* a : m->actions())
        if (a->isVisible())
            r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
}
} // namespace

// Each test builds its own ExplorerFixture, a main window with a node of every kind.
class ExplorerTest : public QObject {
    Q_OBJECT
private slots:
    // Each row names the node to click, then the menu bar menu, popup, pane and toolbar it should
    // bring up, and the title; an empty toolbar means none of the kind toolbars is shown, and %dir
    // stands for the fixture's directory.
    void nodeClickByKind_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("toolbar");
        QTest::addColumn<QString>("title");
        QTest::newRow("Outbox") << "outbox" << "mnuOutbox" << "mnuOutbox" << "grpOutbox" << "tbOutbox" << "Outbox: Outbox";
        QTest::newRow("Database") << "db" << "mnuDatabase" << "mnuDatabase" << "picDatabase" << ""
                                  << "Database: %dir/Contacts.mdb";
        QTest::newRow("Table") << "table" << "mnuTable" << "mnuTable" << "grpTable" << "tbTable" << "Table: People";
        // A query shows its own menu in the menu bar, but a right click pops up the Table menu.
        QTest::newRow("Query pops up the Table menu")
            << "query" << "mnuQuery" << "mnuTable" << "grpTable" << "tbTable" << "Query: Active";
        QTest::newRow("MailList") << "list" << "mnuMailList" << "mnuMailList" << "grpMailList" << "tbMailList"
                                  << "MailList: MailList1";
        QTest::newRow("Message") << "message" << "mnuMessage" << "mnuMessage" << "grpMessage" << "tbMessage1"
                                 << "Message: Message1";
        QTest::newRow("Attachment") << "attachment" << "mnuAttachment" << "mnuAttachment" << "oleAttachment" << ""
                                    << "Attachment: %dir/notes.txt";
    }
    void nodeClickByKind()
    {
        QFETCH(QString, node);
        QFETCH(QString, menu);
        QFETCH(QString, popup);
        QFETCH(QString, pane);
        QFETCH(QString, toolbar);
        QFETCH(QString, title);
        ExplorerFixture f;
        // The directory is known only once the fixture exists, so it is put into the title here.
        title.replace("%dir", f.dir.path());
        ScriptedPrompt sp;
        Node* n = nodeNamed(f, node);

        f.click(n);
        QCOMPARE(f.win->workspace().selectedNode(), n);
        QCOMPARE(visibleMenus(*f.win), (QStringList{"mnuFile", "mnuEdit", "mnuView", menu, "mnuHelp"}));
        QCOMPARE(f.win->lblTitle1->text(), title);
        QCOMPARE(f.win->sbPanel1->text(), n->text);
        QCOMPARE(f.win->currentPane()->objectName(), pane);
        QCOMPARE(f.win->panes->currentWidget()->objectName(), pane);
        QVERIFY(f.win->currentPane()->isVisible());
        // QTRY_COMPARE retries until the toolbar visibility settles or the wait times out.
        QTRY_COMPARE(visibleKindToolbars(*f.win), toolbar.isEmpty() ? QStringList() : QStringList{toolbar});

        // A right click on another node first selects the node it hits.
        f.click(n == f.outbox ? f.db : f.outbox);
        const apptest::Popup p = apptest::popupDuring([&] { f.click(n, Qt::RightButton); });
        QVERIFY(p.menu);
        QCOMPARE(p.menu->objectName(), popup);
        QCOMPARE(f.win->workspace().selectedNode(), n);
        QCOMPARE(f.win->currentPane()->objectName(), pane);
        // Only the attachment popup has a default action, Open, which is set while the menu is
        // open.
        QCOMPARE(p.defaultAction, n == f.attachment ? f.win->mnuAttachmentOpen : nullptr);
        QVERIFY(sp.unexpected().isEmpty());
    }

    // The list's show hook and the table detach hook run on every click, but the pane is shown
    // only once, because both nodes are mail lists.
    void paneHooksRunOnEveryClickButPanesSwitchOnlyOnKindChange()
    {
        ExplorerFixture f;
        Node* list2 = f.win->workspace().addKindNode(f.table, kind::MailList(), "MailList2",
                                                     std::make_unique<VTMailList>());
        QList<Node*> shown;
        int detached = 0;
        f.win->grpMailList->setShowNode([&](Node* n) { shown << n; });
        f.win->setTableDetach([&] { ++detached; });
        int showEvents = 0;
        // Counts the Show events that reach the mail list pane.
        struct Counter : QObject {
            int* n;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Show)
                    ++*n;
                return false;
            }
        } counter;
        counter.n = &showEvents;
        f.win->grpMailList->installEventFilter(&counter);

        f.click(f.list);
        f.click(list2);
        QCOMPARE(shown, (QList<Node*>{f.list, list2}));
        // Two clicks yield two hook calls and two detaches but one Show event, so the pane was not
        // switched again.
        QCOMPARE(showEvents, 1);
        QCOMPARE(detached, 2);
        QCOMPARE(f.win->lblTitle1->text(), QString("MailList: MailList2"));
    }

    void databasePaneShowsTheDatabase_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("readOnlyText");
        // An empty Connect is shown as Access, and any other Connect is shown as it is.
        QTest::newRow("native file") << "" << false << "Access" << "No";
        QTest::newRow("dBase, read-only") << "dBase 5.0" << true << "dBase 5.0" << "Yes";
    }
    void databasePaneShowsTheDatabase()
    {
        QFETCH(QString, connect);
        QFETCH(bool, readOnly);
        QFETCH(QString, type);
        QFETCH(QString, readOnlyText);
        ExplorerFixture f;
        auto* db = f.db->as<VTDatabase>();
        db->Connect = connect;
        db->ReadOnly = readOnly;
        f.click(f.db);
        QCOMPARE(f.win->picDatabase->lblName->text(), QString("Name:"));
        QCOMPARE(f.win->picDatabase->lblType->text(), QString("Type:"));
        QCOMPARE(f.win->picDatabase->lblReadOnly->text(), QString("Read Only:"));
        QCOMPARE(f.win->picDatabase->lblNameValue->text(), f.db->text);
        QCOMPARE(f.win->picDatabase->lblTypeValue->text(), type);
        QCOMPARE(f.win->picDatabase->lblReadOnlyValue->text(), readOnlyText);
    }

    void keysAndCollapseAndDoubleClick()
    {
        ExplorerFixture f;
        int opened = 0;
        // The Open command is replaced by a counter, so no viewer is launched.
        f.win->setCommand(Command::AttachmentOpen, [&] { ++opened; });

        // Moving with the keys clicks the node reached.
        f.click(f.outbox);
        // The down arrow moves from the Outbox to the database and clicks it, switching the pane.
        QTest::keyClick(f.win->tvTreeView, Qt::Key_Down);
        QCOMPARE(f.win->workspace().selectedNode(), f.db);
        QCOMPARE(f.win->currentPane(), f.win->pane(frmMain::PaneKind::Database));

        // Collapsing a node above the selected one selects it and clicks it.
        f.click(f.message);
        // Collapsing the table hides the selected message, so the table becomes selected and its
        // pane is shown.
        f.win->tvTreeView->collapse(f.win->workspace().indexOf(f.table));
        QCOMPARE(f.win->workspace().selectedNode(), f.table);
        QCOMPARE(f.win->currentPane(), f.win->grpTable);
        QVERIFY(!f.table->expanded);

        // A double click opens only an attachment.
        f.win->tvTreeView->expandAll();
        // Only the double click on the attachment runs Open; the one on the message leaves the
        // count at 1.
        QTest::mouseDClick(f.win->tvTreeView->viewport(), Qt::LeftButton, {}, f.pointOf(f.attachment));
        QCOMPARE(opened, 1);
        QTest::mouseDClick(f.win->tvTreeView->viewport(), Qt::LeftButton, {}, f.pointOf(f.message));
        QCOMPARE(opened, 1);
    }

    void refreshByCommandNeverPopsUp()
    {
        ExplorerFixture f;
        QVERIFY(apptest::popupDuring([&] { f.click(f.list, Qt::RightButton); }).menu);
        // The tree remembers the right button from the last mouse click.
        QCOMPARE(f.win->tvTreeView->lastButton(), Qt::RightButton);
        // A programmatic nodeClick still shows the pane but opens no popup, even though the last
        // button was the right one.
        QVERIFY(!apptest::popupDuring([&] { f.win->nodeClick(f.list); }).menu);
        QCOMPARE(f.win->currentPane(), f.win->grpMailList);
    }

    void startUpShowsTheSelectedNode()
    {
        // The fixture's attach routine selected the first table while loading.
        ExplorerFixture f;
        // The loaded workspace selects the attached database's first table,
        // and the panes, menus and title show it.
        QCOMPARE(f.win->workspace().selectedNode(), f.table);
        // QTRY_COMPARE is used because the pane switch may happen after pending events.
        QTRY_COMPARE(f.win->currentPane(), f.win->grpTable);
        QCOMPARE(f.win->lblTitle1->text(), QString("Table: People"));
        QCOMPARE(visibleMenus(*f.win), (QStringList{"mnuFile", "mnuEdit", "mnuView", "mnuTable", "mnuHelp"}));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        // Each menu's visible captions in order, with "-" for separators; at start Undo reads
        // "Can't Undo".
        QTest::newRow("File") << "mnuFile"
                              << QStringList{"&New Database...", "&Open Database...", "&Connect Database...", "-", "&Save", "-",
                                             "&Import", "-",
                                             "&Print", "Print Set&up...", "-", "E&xit"};
        QTest::newRow("Import") << "mnuFileImport"
                                << QStringList{"&Eudora Address Book", "&Act! Database", "&Text File", "&vCard File..."};
        QTest::newRow("Edit") << "mnuEdit"
                              << QStringList{"Can't Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-",
                                             "Select &All"};
        QTest::newRow("View") << "mnuView" << QStringList{"&Toolbar", "Status &Bar", "-", "&Options"};
        QTest::newRow("Database") << "mnuDatabase" << QStringList{"&Delete"};
        QTest::newRow("Table") << "mnuTable"
                               << QStringList{"New &Field...", "-", "New Mail &List", "-", "&Check Email Addresses", "-",
                                              "&Import Text File..."};
        QTest::newRow("Query") << "mnuQuery"
                               << QStringList{"New Mail &List", "-", "&Check Email Addresses", "-",
                                              "&Import Text File..."};
        QTest::newRow("Field") << "mnuField"
                               << QStringList{"&EMail Field", "-", "&Delete", "&Rename...", "-", "&Find...", "-",
                                              "Sort &Ascending", "Sort De&scending"};
        QTest::newRow("Mail List") << "mnuMailList" << QStringList{"&New Message", "-", "&Rename", "&Delete"};
        QTest::newRow("Message") << "mnuMessage"
                                 << QStringList{"&Add Attachment...", "-", "&Rename", "Rename &From Subject", "&Delete",
                                                "-", "&Send", "&Preview", "Send Test...", "S&chedule...", "-",
                                                "Insert Si&gnature"};
        QTest::newRow("Attachment") << "mnuAttachment" << QStringList{"&Open", "-", "&Delete"};
        QTest::newRow("Outbox") << "mnuOutbox" << QStringList{"&Send All", "-", "&Delete All"};
        // Two separators follow each other in the Help menu, and both are visible.
        QTest::newRow("Help") << "mnuHelp"
                              << QStringList{"&Contents", "&Search For Help On...", "&Quick Start", "-", "-",
                                             "&About Veltrana..."};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        ExplorerFixture f;
        QMenu* m = f.win->findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(visibleItems(m), items);
    }

    void shortcutsAndStartStates()
    {
        ExplorerFixture f;
        frmMain& w = *f.win;
        const QList<std::pair<QAction*, QString>> keys{
            {w.mnuFileNew, "Ctrl+N"},  {w.mnuFileOpen, "Ctrl+O"},  {w.mnuFileSave, "Ctrl+S"},
            {w.mnuFilePrint, "Ctrl+P"}, {w.mnuFileExit, "Ctrl+Q"},  {w.mnuEditUndo, "Ctrl+Z"},
            {w.mnuEditCut, "Ctrl+X"},  {w.mnuEditCopy, "Ctrl+C"},  {w.mnuEditPaste, "Ctrl+V"},
            {w.mnuEditDelete, "Del"},  {w.mnuEditSelectAll, "Ctrl+A"}, {w.mnuMessageSend, "Ctrl+M"}};
        for (const auto& [a, k] : keys)
            QCOMPARE(a->shortcut(), QKeySequence(k));
        QVERIFY(!w.mnuEditUndo->isEnabled());
        QVERIFY(!w.mnuEditRedo->isEnabled());
        QVERIFY(!w.mnuMessageInsertSignature->isEnabled());
        QVERIFY(w.mnuViewToolbar->isChecked() && w.mnuViewStatusBar->isChecked());
        // The Field menu stays hidden until it is needed.
        QVERIFY(!w.mnuField->menuAction()->isVisible());
    }

    void toolbars()
    {
        ExplorerFixture f;
        // Button keys of the visible actions; actions without a key, such as separators, are
        // skipped.
        auto keys = [&](QToolBar* t) {
            QStringList r;
            for (QAction* a : t->actions())
                if (a->isVisible() && !buttonKey(a).isEmpty())
                    r << buttonKey(a);
            return r;
        };
        QCOMPARE(keys(f.win->tbMain), (QStringList{"New Database", "Open Database", "Save", "Print", "Cut", "Copy",
                                                   "Paste", "Delete", "Undo", "Redo", "Help"}));
        QCOMPARE(keys(f.win->tbTable), (QStringList{"New Mail List", "New Field"}));
        QCOMPARE(keys(f.win->tbMailList), (QStringList{"New Message"}));
        QCOMPARE(keys(f.win->tbMessage1), (QStringList{"Send", "Preview", "Schedule"}));
        QCOMPARE(keys(f.win->tbMessage2), (QStringList{"Insert Signature"}));
        QCOMPARE(keys(f.win->tbOutbox), (QStringList{"Send All"}));
        QCOMPARE(f.win->toolButton("Undo")->toolTip(), QString("Undo"));
        // Undo, Redo and Insert Signature start disabled.
        QVERIFY(!f.win->toolButton("Undo")->isEnabled() && !f.win->toolButton("Redo")->isEnabled());
        QVERIFY(!f.win->toolButton("Insert Signature")->isEnabled());
    }

    void buttonsRunTheirCommands_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("command");
        // A button is named after its key; the Command enum is stored as an int column.
        const QList<std::pair<QString, Command>> rows{
            {"New Database", Command::FileNewDatabase}, {"Open Database", Command::FileOpenDatabase},
            {"Save", Command::FileSave},               {"Print", Command::FilePrint},
            {"Cut", Command::EditCut},                 {"Copy", Command::EditCopy},
            {"Paste", Command::EditPaste},             {"Delete", Command::EditDelete},
            {"Help", Command::HelpContents},           {"New Mail List", Command::TableNewMailList},
            {"New Field", Command::TableNewField},     {"Find Field", Command::FieldFind},
            {"New Message", Command::MailListNewMessage}, {"Send", Command::MessageSend},
            {"Preview", Command::MessagePreview},      {"Send All", Command::OutboxSendAll}};
        for (const auto& [k, c] : rows)
            QTest::newRow(qPrintable(k)) << k << int(c);
    }
    void buttonsRunTheirCommands()
    {
        QFETCH(QString, key);
        QFETCH(int, command);
        ExplorerFixture f;
        QList<int> ran;
        // Every command is replaced by a recorder, so only the command the button triggers is
        // listed.
        for (int c = 0; c < int(Command::Count); ++c)
            f.win->setCommand(Command(c), [&ran, c] { ran << c; });
        // The button runs its command whatever the state of the menu item.
        for (QAction* a : f.win->findChildren<QAction*>())
            if (a->objectName().startsWith("mnu"))
                a->setEnabled(false);
        QAction* b = f.win->toolButton(key);
        QVERIFY(b);
        // Buttons hidden in the current state, such as Find Field, are made visible so they can be
        // triggered.
        b->setVisible(true);
        b->trigger();
        QCOMPARE(ran, QList<int>{command});
    }

    void menuItemsRunTheirCommands()
    {
        ExplorerFixture f;
        QList<int> ran;
        for (int c = 0; c < int(Command::Count); ++c)
            f.win->setCommand(Command(c), [&ran, c] { ran << c; });
        // The Query menu's items are the Table menu's commands.
        f.win->mnuQueryNewMailList->trigger();
        f.win->mnuTableNewMailList->trigger();
        f.win->mnuQueryImportText->trigger();
        f.win->mnuMessageSend->trigger();
        QCOMPARE(ran, (QList<int>{int(Command::TableNewMailList), int(Command::TableNewMailList),
                                  int(Command::TableImportText), int(Command::MessageSend)}));
    }

    void editMenuEnabling_data()
    {
        // tree puts the focus in the tree, box puts it in an edit box with nothing selected, and
        // selected puts it in the edit box with text selected.
        QTest::addColumn<QString>("focus"); // tree, box, selected
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("cutCopy");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("del");
        QTest::addColumn<bool>("selectAll");
        // With the focus in the tree, Copy and Cut take the selected node.
        QTest::newRow("tree") << "tree" << "text" << true << false << true << false;
        QTest::newRow("box, no selection, clipboard") << "box" << "text" << false << true << true << true;
        QTest::newRow("box, empty clipboard") << "box" << "" << false << false << true << true;
        QTest::newRow("box with selection") << "selected" << "" << true << false << true << true;
    }
    void editMenuEnabling()
    {
        QFETCH(QString, focus);
        QFETCH(QString, clipboard);
        QFETCH(bool, cutCopy);
        QFETCH(bool, paste);
        QFETCH(bool, del);
        QFETCH(bool, selectAll);
        ExplorerFixture f;
        // An edit box holding text serves as the message pane's content, so text-box focus cases
        // can be set up.
        auto* box = new QLineEdit("Dear [FirstName]");
        f.win->grpMessage->setContent(box);
        f.click(f.message);
        QGuiApplication::clipboard()->setText(clipboard);
        if (focus == "tree") {
            f.win->tvTreeView->setFocus();
        } else {
            box->setFocus();
            // Selecting the first four characters makes Cut and Copy apply to the box.
            if (focus == "selected")
                box->setSelection(0, 4);
        }
        QTRY_VERIFY(QApplication::focusWidget() == (focus == "tree" ? static_cast<QWidget*>(f.win->tvTreeView) : box));
        // Emitting aboutToShow runs the enabling logic without opening the menu.
        emit f.win->mnuEdit->aboutToShow();
        QCOMPARE(f.win->mnuEditCut->isEnabled(), cutCopy);
        QCOMPARE(f.win->mnuEditCopy->isEnabled(), cutCopy);
        QCOMPARE(f.win->mnuEditPaste->isEnabled(), paste);
        QCOMPARE(f.win->mnuEditDelete->isEnabled(), del);
        QCOMPARE(f.win->mnuEditSelectAll->isEnabled(), selectAll);
    }

    void fileMenuEnabling()
    {
        ExplorerFixture f;
        bool eudora = false, editable = false;
        // The Eudora import and record editing depend on these hooks, which the test turns on
        // between opens.
        f.win->setEudoraAvailable([&] { return eudora; });
        f.win->setRecordsEditable([&] { return editable; });
        auto open = [&] { emit f.win->mnuFile->aboutToShow(); };
        f.click(f.table);
        // With both hooks false, both import items are disabled even with a table selected.
        open();
        QVERIFY(!f.win->mnuFileImportEudora->isEnabled());
        QVERIFY(!f.win->mnuFileImportText->isEnabled());
        eudora = editable = true;
        open();
        QVERIFY(f.win->mnuFileImportEudora->isEnabled());
        QVERIFY(f.win->mnuFileImportText->isEnabled());
        f.click(f.list); // text import needs a table or query
        open();
        QVERIFY(!f.win->mnuFileImportText->isEnabled());
    }
};

VT_TEST(ExplorerTest)
#include "ExplorerTest.moc"
