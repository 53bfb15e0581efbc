#pragma once
#include "Commands.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFile.h"

#include <QMainWindow>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;

namespace vt {

class DataControl;
class DatabasePane;
class ExplorerTree;
class ImageList;
class OutboxPane;
class PaneFrame;

// The main window, an explorer: the workspace tree on the left, one pane on
// the right for the selected node, the menu bar with one menu for the
// selected node's kind, the main toolbar with the kind toolbars on it, and
// the status bar.
//
// How other parts plug in:
//  - setCommand(Command, routine): the routine a menu item and its toolbar
//    button run (menus and toolbars are built here; commands elsewhere);
//  - pane(PaneKind): the frame of a pane; put the pane's widget into it with
//    PaneFrame::setContent and its fill routine with setShowNode (the node
//    click calls it for the clicked node of that kind);
//  - setTableDetach: detaches the table pane's record set before every node
//    click; setRecordsEditable: CanEditRecords for the table pane (File >
//    Import > Text File);
//  - undoRedo().SaveUndoPoint(caption) before a command changes the workspace;
//  - nodeClick(selected node) after a command has changed the tree;
//  - the menus and actions below are public: connect to a menu's aboutToShow
//    to set its items' enabling.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    enum class PaneKind { Database, Table, MailList, Message, Outbox, Attachment };

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The load sequence: texts, current pane, hidden commands, the web
    // browser, placement and layout, and the workspace from
    // AppFilePath("Veltrana.vtd").
    void load();

    Workspace& workspace() { return m_ws; }
    UndoRedo& undoRedo() { return m_undo; }
    // How databases named by the workspace and by snapshots are attached.
    void setAttachRoutine(AttachDatabaseFn f);
    const AttachDatabaseFn& attachRoutine() const { return m_attach; }
    // Send All of the Outbox (the same as setCommand(Command::OutboxSendAll)).
    void setSendAllRoutine(std::function<void()> f) { setCommand(Command::OutboxSendAll, std::move(f)); }

    void setCommand(Command c, std::function<void()> routine);
    bool hasCommand(Command c) const;
    // Runs a command's routine, whatever the enabled state of its menu item.
    void runCommand(Command c);

    // The node-click routine: refreshes the title, status, pane, menus and
    // toolbars for node. Never opens a popup menu (only a click on the tree
    // does).
    void nodeClick(Node* node);
    void UpdateNodeToolbars();
    void ShowDatabaseInfo();

    // Places the splitter between tree and pane at p twips, within the limits.
    void LayoutMainWindow(int p);
    // The splitter's position in twips (the tree's width), as last placed.
    int splitterTwips() const;

    PaneFrame* pane(PaneKind k) const { return m_panes[size_t(k)]; }
    PaneFrame* currentPane() const { return m_current; }
    void setTableDetach(std::function<void()> f) { m_tableDetach = std::move(f); }
    void setRecordsEditable(std::function<bool()> f) { m_recordsEditable = std::move(f); }
    void setEudoraAvailable(std::function<bool()> f) { m_eudoraAvailable = std::move(f); }

    // The web browser's command line (empty: none); shows or hides the Web
    // command.
    void setBrowserCommand(const QString& command);
    QString BrowserCommand() const { return m_browser; }

    // Opens menu as a popup at the global position, unless a menu is open.
    void popupMenu(QMenu* menu, const QPoint& globalPos);

    // File > Save: writes the workspace file whole and says "Data Saved".
    void fileSave();
    // The shutdown sequence; false when the user cancelled.
    bool shutdown();

    // Window placement in twips, as the settings store keeps it.
    static int twipsPerPixel();

    // A toolbar button by its key (after localization), or nullptr.
    QAction* toolButton(const QString& key) const;
    // The kind menu shown in the menu bar for a node kind.
    QMenu* kindMenu(const QString& kindTag) const;
    // The menu popped up for a node kind (a Query node pops up the Table menu).
    QMenu* popupMenuFor(const QString& kindTag) const;

    // The main record-source control: the table pane shows its record set, and
    // the mail list pane shows the members through it. It sits in the table
    // pane; the table pane's layout places it.
    DataControl* datTable = nullptr;
    // The database the main control was last bound to (UpdateDataControl).
    QString BoundDatabaseName;

    ExplorerTree* tvTreeView = nullptr;
    ImageList* imlTreeView = nullptr;
    QLabel* lblTitle0 = nullptr;
    QLabel* lblTitle1 = nullptr;
    QSplitter* imgSplitter = nullptr;
    QStackedWidget* panes = nullptr;
    DatabasePane* picDatabase = nullptr;
    PaneFrame* grpTable = nullptr;
    PaneFrame* grpMailList = nullptr;
    PaneFrame* grpMessage = nullptr;
    OutboxPane* grpOutbox = nullptr; // the Outbox pane's controls, in the frame pane(PaneKind::Outbox)
    PaneFrame* oleAttachment = nullptr;
    QStatusBar* sbStatusBar = nullptr;
    QLabel* sbPanel1 = nullptr;

    QToolBar* tbMain = nullptr;
    QToolBar* tbTable = nullptr;
    QToolBar* tbMailList = nullptr;
    QToolBar* tbMessage1 = nullptr;
    QToolBar* tbMessage2 = nullptr;
    QToolBar* tbOutbox = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileConnect = nullptr;
    QAction* mnuFileSave = nullptr;
    QMenu* mnuFileImport = nullptr;
    QAction* mnuFileImportEudora = nullptr;
    QAction* mnuFileImportOutlook = nullptr;
    QAction* mnuFileImportAct = nullptr;
    QAction* mnuFileImportText = nullptr;
    QAction* mnuFileImportVCard = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFilePrintSetup = nullptr;
    QAction* mnuFileExit = nullptr;

    QMenu* mnuEdit = nullptr;
    QAction* mnuEditUndo = nullptr;
    QAction* mnuEditRedo = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QAction* mnuEditDelete = nullptr;
    QAction* mnuEditSelectAll = nullptr;

    QMenu* mnuView = nullptr;
    QAction* mnuViewToolbar = nullptr;
    QAction* mnuViewStatusBar = nullptr;
    QAction* mnuViewOptions = nullptr;

    QMenu* mnuDatabase = nullptr;
    QAction* mnuDatabaseDelete = nullptr;

    QMenu* mnuTable = nullptr;
    QAction* mnuTableNewField = nullptr;
    QAction* mnuTableNewMailList = nullptr;
    QAction* mnuTableCheckEmail = nullptr;
    QAction* mnuTableImportText = nullptr;

    QMenu* mnuQuery = nullptr;
    QAction* mnuQueryNewMailList = nullptr;
    QAction* mnuQueryCheckEmail = nullptr;
    QAction* mnuQueryImportText = nullptr;

    QMenu* mnuField = nullptr;
    QAction* mnuFieldEMail = nullptr;
    QAction* mnuFieldDelete = nullptr;
    QAction* mnuFieldRename = nullptr;
    QAction* mnuFieldFind = nullptr;
    QAction* mnuFieldSortAsc = nullptr;
    QAction* mnuFieldSortDsc = nullptr;

    QMenu* mnuMailList = nullptr;
    QAction* mnuMailListNewMessage = nullptr;
    QAction* mnuMailListRename = nullptr;
    QAction* mnuMailListDelete = nullptr;

    QMenu* mnuMessage = nullptr;
    QAction* mnuMessageNewAttachment = nullptr;
    QAction* mnuMessageNewAttachmentSep = nullptr;
    QAction* mnuMessageRename = nullptr;
    QAction* mnuMessageRenameFromSubject = nullptr;
    QAction* mnuMessageDelete = nullptr;
    QAction* mnuMessageSend = nullptr;
    QAction* mnuMessagePreview = nullptr;
    QAction* mnuMessageSendTest = nullptr;
    QAction* mnuMessageSchedule = nullptr;
    QAction* mnuMessageInsertSignature = nullptr;

    QMenu* mnuAttachment = nullptr;
    QAction* mnuAttachmentOpen = nullptr;
    QAction* mnuAttachmentDelete = nullptr;

    QMenu* mnuOutbox = nullptr;
    QAction* mnuOutboxSendAll = nullptr;
    QAction* mnuOutboxDeleteAll = nullptr;

    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearch = nullptr;
    QAction* mnuHelpQuickStart = nullptr;
    QAction* mnuHelpWeb = nullptr;
    QAction* mnuHelpAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildTree();
    void buildPanes();
    void buildMenus();
    void buildToolbars();
    void connectCommands();
    void installOwnCommands();

    void treeNodeClicked(const QModelIndex& index, Qt::MouseButton button);
    void treeCurrentChanged(const QModelIndex& current);
    void treeCollapsed(const QModelIndex& index);
    void treeDoubleClicked(const QModelIndex& index);
    void runNodeClick(Node* node, bool fromRightPress);
    // Runs the node click for the selected node soon, unless the panes show it
    // already or a mouse button or a drag is still on the tree.
    void ensureNodeClick();
    void switchPane(PaneFrame* p);
    void showKindMenu(const QString& kindTag);
    void toolbarButtonClicked(QAction* button);

    void fileMenuOpening();
    void editMenuOpening();
    void editMenuClosed();
    void viewToolbar();
    void viewStatusBar();
    void showUndoState();
    void undoRebuilt();
    void filePrint();
    void filePrintSetup();
    void helpWeb();
    void helpAbout();

    void restorePlacement();
    void savePlacement();
    void showTreeState();
    void selectInView(Node* n);
    void resetPanes();
    PaneFrame* paneFor(const QString& kindTag) const;

    Workspace m_ws;
    UndoRedo m_undo;
    AttachDatabaseFn m_attach;
    bool m_workspaceUnread = false; // Veltrana.vtd exists but could not be read at start
    std::array<std::function<void()>, size_t(Command::Count)> m_commands;
    std::array<PaneFrame*, 6> m_panes{};
    PaneFrame* m_current = nullptr;
    std::function<void()> m_tableDetach;
    std::function<bool()> m_recordsEditable;
    std::function<bool()> m_eudoraAvailable;
    QString m_browser;
    QAction* m_webButton = nullptr;
    QAction* m_undoButton = nullptr;
    QAction* m_redoButton = nullptr;
    QAction* m_tbTableAction = nullptr; // the kind toolbars' places on tbMain
    QAction* m_tbMailListAction = nullptr;
    QAction* m_tbMessage1Action = nullptr;
    QAction* m_tbOutboxAction = nullptr;
    int m_split = 0;        // the splitter's position in twips, as last placed
    int m_programmatic = 0; // > 0 while the code moves the view's selection
    QString m_clickedKey;   // the node the last node click ran for
    bool m_clickQueued = false;
    bool m_closing = false;
};

} // namespace vt
