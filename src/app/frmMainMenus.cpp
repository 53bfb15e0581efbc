// The main window's menu bar, kind menus and toolbars.
#include "frmMain.h"

#include "Icons.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace vt {
namespace {

// Toolbar buttons: text id (the button's tag, and so its key) -> command.
struct ButtonDef {
    int id;
    Command command;
    // Name passed to VtIcon, and appended to the toolbar's object name to make the button's object
    // name.
    const char* icon;
};

// Looked up both ways: by text number in buttonDef when the buttons are built, and by localized
// key in toolbarButtonClicked when one is pressed. Each number should appear once, since both
// lookups stop at the first row that matches.
constexpr ButtonDef kButtons[] = {
    {2137, Command::FileNewDatabase, "NewDatabase"},
    {2138, Command::FileOpenDatabase, "OpenDatabase"},
    {2139, Command::FileSave, "Save"},
    {2140, Command::FilePrint, "Print"},
    {2141, Command::EditCut, "Cut"},
    {2142, Command::EditCopy, "Copy"},
    {2143, Command::EditPaste, "Paste"},
    {2144, Command::EditDelete, "Delete"},
    {2145, Command::EditUndo, "Undo"},
    {2146, Command::EditRedo, "Redo"},
    {2147, Command::HelpContents, "Help"},
    {2148, Command::HelpWeb, "Web"},
    {2149, Command::TableNewMailList, "NewMailList"},
    {2150, Command::TableNewField, "NewField"},
    {2151, Command::FieldFind, "FindField"},
    {2152, Command::MailListNewMessage, "NewMessage"},
    {2153, Command::MessageSend, "Send"},
    {2154, Command::MessagePreview, "Preview"},
    {2155, Command::MessageSchedule, "Schedule"},
    {2156, Command::MessageNewAttachment, "NewAttachment"},
    {2157, Command::MessageInsertSignature, "InsertSignature"},
    {2189, Command::OutboxSendAll, "SendAll"},
};

// Linear search of kButtons; nullptr when the number has no row.
const ButtonDef* buttonDef(int id)
{
    for (const auto& b : kButtons)
        if (b.id == id)
            return &b;
    return nullptr;
}

// Makes a top-level menu whose caption is its text number as a string, named name and nameAction,
// and appends it to the bar. With collapsible separators, a separator left at either end or next
// to another (for example once items are hidden) is not drawn.
QMenu* addMenu(QWidget* owner, QMenuBar* bar, const char* name, int text)
{
    auto* m = new QMenu(QString::number(text), owner);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
    m->setSeparatorsCollapsible(true);
    bar->addMenu(m);
    return m;
}

} // namespace

// Builds every menu in bar order; the member pointers set here are what the rest of frmMain uses
// to enable, check or hide items. Each menu item runs its Command through runCommand, except the
// two View toggles, which call their own slots.
void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));

    // A menu item carries its text number as its caption until LocalizeForm.
    auto item = [this](QMenu* menu, const char* name, int text, Command c, const QKeySequence& key = {}) {
        // A shortcut is set only when one is given, so items built with the default empty key get
        // none.
        QAction* a = menu->addAction(QString::number(text));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The command is captured by value, so each action runs the Command it was built with.
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
        return a;
    };
    auto sep = [](QMenu* menu, const char* name) {
        // Separators are named so they can be found by object name later; the helper returns the
        // separator action.
        QAction* a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    mnuFile = addMenu(this, bar, "mnuFile", 2024);
    mnuFileNew = item(mnuFile, "mnuFileNew", 2025, Command::FileNewDatabase, QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen = item(mnuFile, "mnuFileOpen", 2026, Command::FileOpenDatabase, QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileConnect = item(mnuFile, "mnuFileConnect", 2027, Command::FileConnectDatabase);
    sep(mnuFile, "mnuFileSep1");
    mnuFileSave = item(mnuFile, "mnuFileSave", 2028, Command::FileSave, QKeySequence(Qt::CTRL | Qt::Key_S));
    sep(mnuFile, "mnuFileSep2");
    // Built by hand rather than with addMenu, since addMenu puts its menu on the bar; the caption
    // follows the same text-number rule.
    mnuFileImport = new QMenu(QStringLiteral("2169"), this);
    mnuFileImport->setObjectName(QStringLiteral("mnuFileImport"));
    mnuFile->addMenu(mnuFileImport);
    mnuFileImportEudora = item(mnuFileImport, "mnuFileImportEudora", 2170, Command::FileImportEudora);
    mnuFileImportOutlook = item(mnuFileImport, "mnuFileImportOutlook", 2171, Command::FileImportOutlook);
    mnuFileImportAct = item(mnuFileImport, "mnuFileImportAct", 2178, Command::FileImportAct);
    mnuFileImportText = item(mnuFileImport, "mnuFileImportText", 2175, Command::FileImportText);
    mnuFileImportVCard = item(mnuFileImport, "mnuFileImportVCard", 2400, Command::FileImportVCard);
    sep(mnuFile, "mnuFileSep3");
    mnuFilePrint = item(mnuFile, "mnuFilePrint", 2029, Command::FilePrint, QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFilePrintSetup = item(mnuFile, "mnuFilePrintSetup", 2030, Command::FilePrintSetup);
    sep(mnuFile, "mnuFileSep4");
    mnuFileExit = item(mnuFile, "mnuFileExit", 2031, Command::FileExit, QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuEdit = addMenu(this, bar, "mnuEdit", 2032);
    mnuEditUndo = item(mnuEdit, "mnuEditUndo", 2033, Command::EditUndo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuEditRedo = item(mnuEdit, "mnuEditRedo", 2034, Command::EditRedo);
    sep(mnuEdit, "mnuEditSep1");
    mnuEditCut = item(mnuEdit, "mnuEditCut", 2035, Command::EditCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = item(mnuEdit, "mnuEditCopy", 2036, Command::EditCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = item(mnuEdit, "mnuEditPaste", 2037, Command::EditPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuEditDelete = item(mnuEdit, "mnuEditDelete", 2038, Command::EditDelete, QKeySequence(Qt::Key_Delete));
    sep(mnuEdit, "mnuEditSep2");
    mnuEditSelectAll = item(mnuEdit, "mnuEditSelectAll", 2039, Command::EditSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));

    mnuView = addMenu(this, bar, "mnuView", 2040);
    // Checkable and checked at start, matching a toolbar and status bar that are shown. Triggering
    // calls viewToolbar or viewStatusBar instead of runCommand.
    mnuViewToolbar = mnuView->addAction(QStringLiteral("2041"));
    mnuViewToolbar->setObjectName(QStringLiteral("mnuViewToolbar"));
    mnuViewToolbar->setCheckable(true);
    mnuViewToolbar->setChecked(true);
    connect(mnuViewToolbar, &QAction::triggered, this, [this] { viewToolbar(); });
    mnuViewStatusBar = mnuView->addAction(QStringLiteral("2042"));
    mnuViewStatusBar->setObjectName(QStringLiteral("mnuViewStatusBar"));
    mnuViewStatusBar->setCheckable(true);
    mnuViewStatusBar->setChecked(true);
    connect(mnuViewStatusBar, &QAction::triggered, this, [this] { viewStatusBar(); });
    sep(mnuView, "mnuViewSep1");
    mnuViewOptions = item(mnuView, "mnuViewOptions", 2043, Command::ViewOptions);

    mnuDatabase = addMenu(this, bar, "mnuDatabase", 2044);
    // Text 2038 is shared by every Delete item in the kind menus, so they all carry the same
    // caption.
    mnuDatabaseDelete = item(mnuDatabase, "mnuDatabaseDelete", 2038, Command::DatabaseDelete);

    mnuTable = addMenu(this, bar, "mnuTable", 2046);
    mnuTableNewField = item(mnuTable, "mnuTableNewField", 2048, Command::TableNewField);
    sep(mnuTable, "mnuTableSep1");
    mnuTableNewMailList = item(mnuTable, "mnuTableNewMailList", 2049, Command::TableNewMailList);
    sep(mnuTable, "mnuTableSep2");
    mnuTableCheckEmail = item(mnuTable, "mnuTableCheckEmail", 2184, Command::TableCheckEmail);
    sep(mnuTable, "mnuTableSep3");
    mnuTableImportText = item(mnuTable, "mnuTableImportText", 2047, Command::TableImportText);

    mnuQuery = addMenu(this, bar, "mnuQuery", 2174);
    // The Query menu repeats the Table menu's New Mail List, Check Email and Import Text, under
    // its own object names but running the same commands.
    mnuQueryNewMailList = item(mnuQuery, "mnuQueryNewMailList", 2049, Command::TableNewMailList);
    sep(mnuQuery, "mnuQuerySep1");
    mnuQueryCheckEmail = item(mnuQuery, "mnuQueryCheckEmail", 2184, Command::TableCheckEmail);
    sep(mnuQuery, "mnuQuerySep2");
    mnuQueryImportText = item(mnuQuery, "mnuQueryImportText", 2047, Command::TableImportText);

    mnuField = addMenu(this, bar, "mnuField", 2050);
    mnuFieldEMail = item(mnuField, "mnuFieldEMail", 2051, Command::FieldEMail);
    // The only menu item made checkable apart from the View toggles.
    mnuFieldEMail->setCheckable(true);
    sep(mnuField, "mnuFieldSep1");
    mnuFieldDelete = item(mnuField, "mnuFieldDelete", 2038, Command::FieldDelete);
    mnuFieldRename = item(mnuField, "mnuFieldRename", 2053, Command::FieldRename);
    sep(mnuField, "mnuFieldSep2");
    mnuFieldFind = item(mnuField, "mnuFieldFind", 2054, Command::FieldFind);
    sep(mnuField, "mnuFieldSep3");
    mnuFieldSortAsc = item(mnuField, "mnuFieldSortAsc", 2055, Command::FieldSortAscending);
    mnuFieldSortDsc = item(mnuField, "mnuFieldSortDsc", 2056, Command::FieldSortDescending);

    mnuMailList = addMenu(this, bar, "mnuMailList", 2060);
    mnuMailListNewMessage = item(mnuMailList, "mnuMailListNewMessage", 2063, Command::MailListNewMessage);
    sep(mnuMailList, "mnuMailListSep1");
    mnuMailListRename = item(mnuMailList, "mnuMailListRename", 2061, Command::MailListRename);
    mnuMailListDelete = item(mnuMailList, "mnuMailListDelete", 2038, Command::MailListDelete);

    mnuMessage = addMenu(this, bar, "mnuMessage", 2064);
    mnuMessageNewAttachment = item(mnuMessage, "mnuMessageNewAttachment", 2071, Command::MessageNewAttachment);
    // Kept in a member, unlike the other separators, so the code can reach it directly.
    mnuMessageNewAttachmentSep = sep(mnuMessage, "mnuMessageSep0");
    mnuMessageRename = item(mnuMessage, "mnuMessageRename", 2061, Command::MessageRename);
    mnuMessageRenameFromSubject =
        item(mnuMessage, "mnuMessageRenameFromSubject", 2066, Command::MessageRenameFromSubject);
    mnuMessageDelete = item(mnuMessage, "mnuMessageDelete", 2038, Command::MessageDelete);
    sep(mnuMessage, "mnuMessageSep1");
    mnuMessageSend = item(mnuMessage, "mnuMessageSend", 2068, Command::MessageSend, QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuMessagePreview = item(mnuMessage, "mnuMessagePreview", 2069, Command::MessagePreview);
    mnuMessageSendTest = item(mnuMessage, "mnuMessageSendTest", 2500, Command::MessageSendTest);
    mnuMessageSchedule = item(mnuMessage, "mnuMessageSchedule", 2070, Command::MessageSchedule);
    sep(mnuMessage, "mnuMessageSep2");
    mnuMessageInsertSignature =
        item(mnuMessage, "mnuMessageInsertSignature", 2072, Command::MessageInsertSignature);
    // Starts disabled, like the Insert Signature toolbar button built in buildToolbars.
    mnuMessageInsertSignature->setEnabled(false);

    mnuAttachment = addMenu(this, bar, "mnuAttachment", 2073);
    mnuAttachmentOpen = item(mnuAttachment, "mnuAttachmentOpen", 2074, Command::AttachmentOpen);
    sep(mnuAttachment, "mnuAttachmentSep1");
    mnuAttachmentDelete = item(mnuAttachment, "mnuAttachmentDelete", 2038, Command::AttachmentDelete);

    mnuOutbox = addMenu(this, bar, "mnuOutbox", 2186);
    mnuOutboxSendAll = item(mnuOutbox, "mnuOutboxSendAll", 2187, Command::OutboxSendAll);
    sep(mnuOutbox, "mnuOutboxSep1");
    mnuOutboxDeleteAll = item(mnuOutbox, "mnuOutboxDeleteAll", 2188, Command::OutboxDeleteAll);

    mnuHelp = addMenu(this, bar, "mnuHelp", 2076);
    mnuHelpContents = item(mnuHelp, "mnuHelpContents", 2077, Command::HelpContents);
    mnuHelpSearch = item(mnuHelp, "mnuHelpSearch", 2078, Command::HelpSearch);
    mnuHelpQuickStart = item(mnuHelp, "mnuHelpQuickStart", 2079, Command::HelpQuickStart);
    sep(mnuHelp, "mnuHelpSep1");
    mnuHelpWeb = item(mnuHelp, "mnuHelpWeb", 2080, Command::HelpWeb);
    sep(mnuHelp, "mnuHelpSep2");
    mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", 2084, Command::HelpAbout);

    // Undo and Redo wait for the first change; Insert Signature for the body.
    mnuEditUndo->setEnabled(false);
    mnuEditRedo->setEnabled(false);

    // The kind menus appear one at a time, for the selected node; the Field
    // menu is the table pane's.
    for (QMenu* m : {mnuDatabase, mnuTable, mnuQuery, mnuField, mnuMailList, mnuMessage, mnuAttachment, mnuOutbox})
        m->menuAction()->setVisible(false);

    // The File and Edit menus are refreshed as they open; Edit also reports when it closes,
    // through editMenuClosed.
    connect(mnuFile, &QMenu::aboutToShow, this, &frmMain::fileMenuOpening);
    connect(mnuEdit, &QMenu::aboutToShow, this, &frmMain::editMenuOpening);
    connect(mnuEdit, &QMenu::aboutToHide, this, &frmMain::editMenuClosed);
}

// Builds the main toolbar and the kind toolbars, which sit inside the main toolbar as widgets. Any
// button press on any of these toolbars reaches toolbarButtonClicked, which maps it to a Command.
void frmMain::buildToolbars()
{
    // Every toolbar is fixed in place, icon-only at 22×22 and without a context menu; its
    // actionTriggered signal goes to toolbarButtonClicked.
    auto bar = [this](const char* name) {
        auto* tb = new QToolBar(this);
        tb->setObjectName(QString::fromLatin1(name));
        tb->setMovable(false);
        tb->setFloatable(false);
        tb->setIconSize(QSize(22, 22));
        tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
        tb->setContextMenuPolicy(Qt::PreventContextMenu);
        connect(tb, &QToolBar::actionTriggered, this, &frmMain::toolbarButtonClicked);
        return tb;
    };
    // A button carries its text number as its tag; LocalizeForm makes it the
    // button's key, description and tooltip.
    auto button = [](QToolBar* tb, int id) {
        // The object name is the toolbar's name plus the icon name: for example tbMain with Save
        // gives tbMainSave. The caption is left empty, since the tag set next carries the text.
        const ButtonDef* def = buttonDef(id);
        QAction* a = tb->addAction(VtIcon(QString::fromLatin1(def->icon)), QString());
        a->setObjectName(tb->objectName() + QString::fromLatin1(def->icon));
        setTag(a, id);
        return a;
    };

    tbMain = bar("tbMain");
    addToolBar(Qt::TopToolBarArea, tbMain);
    // Hiding its toggle action keeps the main toolbar from being offered as something the user can
    // switch off.
    tbMain->toggleViewAction()->setVisible(false);
    for (int id : {2137, 2138, 2139})
        button(tbMain, id);
    tbMain->addSeparator();
    button(tbMain, 2140);
    tbMain->addSeparator();
    for (int id : {2141, 2142, 2143, 2144})
        button(tbMain, id);
    tbMain->addSeparator();
    // Undo and Redo are kept in members and start disabled, like the menu's Undo and Redo.
    m_undoButton = button(tbMain, 2145);
    m_redoButton = button(tbMain, 2146);
    m_undoButton->setEnabled(false);
    m_redoButton->setEnabled(false);
    tbMain->addSeparator();
    button(tbMain, 2147);
    m_webButton = button(tbMain, 2148);
    // This named separator marks where the kind toolbars begin.
    tbMain->addSeparator()->setObjectName(QStringLiteral("tbMainKindSep"));

    // The kind toolbars sit on the main toolbar, one place for all of them.
    tbTable = bar("tbTable");
    for (int id : {2149, 2150, 2151})
        button(tbTable, id);
    tbMailList = bar("tbMailList");
    button(tbMailList, 2152);
    tbMessage1 = bar("tbMessage1");
    for (int id : {2153, 2154, 2155, 2156})
        button(tbMessage1, id);
    tbMessage2 = bar("tbMessage2");
    button(tbMessage2, 2157)->setEnabled(false);
    // tbMessage2 is nested inside tbMessage1, so it shows and hides along with tbMessage1's
    // action.
    tbMessage1->addWidget(tbMessage2);
    tbOutbox = bar("tbOutbox");
    button(tbOutbox, 2189);
    // The style sheet strips the frame, padding and margin of the nested toolbars so their buttons
    // line up with the main toolbar's own.
    for (QToolBar* t : {tbTable, tbMailList, tbMessage1, tbMessage2, tbOutbox})
        t->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; margin: 0px; }"));
    // addWidget returns the action that carries each kind toolbar's visibility. All four start
    // hidden, and the members let them be shown one at a time.
    m_tbTableAction = tbMain->addWidget(tbTable);
    m_tbMailListAction = tbMain->addWidget(tbMailList);
    m_tbMessage1Action = tbMain->addWidget(tbMessage1);
    m_tbOutboxAction = tbMain->addWidget(tbOutbox);
    for (QAction* a : {m_tbTableAction, m_tbMailListAction, m_tbMessage1Action, m_tbOutboxAction})
        a->setVisible(false);
}

// Finds the kButtons row whose localized text equals the button's key and runs that row's command.
// For example, a button tagged 2139 has the key ResText(2139), which matches the 2139 row, so
// FileSave runs. A key that is empty or matches no row does nothing.
void frmMain::toolbarButtonClicked(QAction* button)
{
    // The button's key names the command.
    const QString key = buttonKey(button);
    if (key.isEmpty())
        return;
    for (const auto& b : kButtons) {
        if (ResText(b.id) == key) {
            runCommand(b.command);
            return;
        }
    }
}

// Searches every QToolBar child, including the nested kind toolbars, and returns the first button
// with the given key; an empty key always gives nullptr.
QAction* frmMain::toolButton(const QString& key) const
{
    for (QToolBar* tb : findChildren<QToolBar*>())
        for (QAction* a : tb->actions())
            if (!key.isEmpty() && buttonKey(a) == key)
                return a;
    return nullptr;
}

} // namespace vt
