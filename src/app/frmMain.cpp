/*
 * Builds the main window: the node tree on the left and a stack of panes on the right, each under
 * a title label, plus the status bar, menus and toolbars. Commands are routines held by Command
 * value. This window installs its own, other files add theirs, and then load() localizes the
 * window, restores its placement, reads the workspace file and clicks the selected node. Every
 * node click, whether from the mouse, the keys, a selection change, a collapse or an undo, goes
 * through runNodeClick. That method sets the titles, lets the kind's pane fill itself, shows the
 * kind's menu and toolbar, and switches the stack. m_programmatic counts code that moves the view
 * itself, so the view's signals do not write back into the workspace.
 */
#include "frmMain.h"

#include "Browser.h"
#include "DatabasePane.h"
#include "ExplorerTree.h"
#include "Icons.h"
#include "MainLayout.h"
#include "PaneFrame.h"
#include "PrintWindow.h"
#include "VersionInfo.h"
#include "db/DataControl.h"
#include "frmAbout.h"
#include "frmHelp.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/Wildcard.h"
#include "send/OutboxPane.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/InitWorkspace.h"
#include "workspace/NodeCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace vt {
namespace {
// Placement and splitter values are stored under this group, all in twips.
const QString kSettings = QStringLiteral("Settings");

// A stored value that is absent or not a whole number gives def. For example, " 1200 " reads as
// 1200 and "abc" reads as def.
int readTwips(const QString& key, int def)
{
    bool ok = false;
    const int v = GetSetting(kSettings, key, QString::number(def)).trimmed().toInt(&ok);
    return ok ? v : def;
}

QString helpFile() { return AppFilePath(QStringLiteral("Veltrana.hlp")); }

// Counts nesting of code that moves the view's selection itself.
struct Guard {
    int& n;
    // The count rises for the guard's lifetime, so nested guards stack and the count returns to
    // its earlier value on any exit.
    explicit Guard(int& c) : n(c) { ++n; }
    ~Guard() { --n; }
};
} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), m_undo(m_ws)
{
    setObjectName(QStringLiteral("frmMain"));
    InstallQtPrompt(); // questions show as dialogs over the window
    setTag(this, 2010);
    setWindowIcon(VtIcon(QStringLiteral("Veltrana")));
    setContextMenuPolicy(Qt::PreventContextMenu);

    // buildTree creates the panes stack that buildPanes fills, and the menus and toolbars come
    // after both.
    buildTree();
    buildPanes();

    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbPanel1 = new QLabel(sbStatusBar);
    sbPanel1->setObjectName(QStringLiteral("sbPanel1"));
    sbStatusBar->addWidget(sbPanel1, 1);
    setStatusBar(sbStatusBar);

    buildMenus();
    buildToolbars();
    installOwnCommands();

    // MinWindowWidth is in twips; dividing by twips per pixel gives pixels.
    setMinimumWidth(layout::MinWindowWidth / twipsPerPixel());

    // After undo or redo rebuilds the workspace, undoRebuilt brings the tree, panes and menus back
    // in step.
    m_undo.setRebuiltHandler([this] { undoRebuilt(); });
    connect(&m_undo, &UndoRedo::stateChanged, this, &frmMain::showUndoState);
}

frmMain::~frmMain()
{
    // The view goes first: it must not ask the model about nodes being freed.
    delete imgSplitter;
    imgSplitter = nullptr;
}

int frmMain::twipsPerPixel()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    // The result is rounded. 96 dpi gives 1440/96 = 15, 120 dpi gives 12, and 144 dpi gives 10. No
    // screen or a non-positive dpi counts as 96, and a result of 0, above 2880 dpi, falls back to
    // 15.
    const int t = int(1440.0 / (dpi > 0 ? dpi : 96.0) + 0.5);
    return t > 0 ? t : 15;
}

void frmMain::buildTree()
{
    const int tpp = twipsPerPixel();
    imgSplitter = new QSplitter(Qt::Horizontal, this);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setChildrenCollapsible(false);

    // Each column has its title above it, so the titles follow the splitter.
    auto column = [&](const char* name, QLabel*& title, const char* titleName) {
        auto* c = new QWidget(imgSplitter);
        c->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(c);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        title = new QLabel(c);
        title->setObjectName(QString::fromLatin1(titleName));
        // Title heights are kept in twips and converted to pixels at build time.
        title->setMinimumHeight(layout::TitleHeight / tpp);
        title->setMargin(2);
        // An Ignored width keeps a long title from widening its column, so the splitter alone sets
        // the width.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        l->addWidget(title);
        return std::pair{c, l};
    };
    auto [left, leftLayout] = column("picTreeColumn", lblTitle0, "lblTitle0");
    auto [right, rightLayout] = column("picPaneColumn", lblTitle1, "lblTitle1");
    setTag(lblTitle0, QStringLiteral(" 2158"));
    lblTitle0->setFrameShape(QFrame::Panel);
    lblTitle0->setFrameShadow(QFrame::Sunken);
    QFont bold = lblTitle1->font();
    bold.setBold(true);
    lblTitle1->setFont(bold);
    lblTitle1->setFrameShape(QFrame::Box);
    lblTitle1->setAutoFillBackground(true);
    QPalette pal = lblTitle1->palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
    pal.setColor(QPalette::WindowText, Qt::black);
    lblTitle1->setPalette(pal);

    tvTreeView = new ExplorerTree(left);
    // The workspace is the tree's model and holds the nodes the view shows.
    tvTreeView->setModel(&m_ws);
    leftLayout->addWidget(tvTreeView, 1);

    panes = new QStackedWidget(right);
    panes->setObjectName(QStringLiteral("panes"));
    rightLayout->addWidget(panes, 1);

    imgSplitter->addWidget(left);
    imgSplitter->addWidget(right);
    imgSplitter->setStretchFactor(0, 0);
    imgSplitter->setStretchFactor(1, 1);
    left->setMinimumWidth(layout::MinTreeWidth / tpp);
    right->setMinimumWidth((layout::MinPaneRoom - 140) / tpp);
    setCentralWidget(imgSplitter);

    imlTreeView = new ImageList(this);
    imlTreeView->setObjectName(QStringLiteral("imlTreeView"));
    for (auto [tag, icon] : {std::pair{1102, "ClosedFolder"}, std::pair{1101, "OpenFolder"}, std::pair{1003, "Table"},
                             std::pair{1005, "MailList"}, std::pair{1007, "Message"}, std::pair{1009, "Attachment"},
                             std::pair{1018, "Outbox"}})
        imlTreeView->add(QString::number(tag), VtIcon(QString::fromLatin1(icon)));
    // Not a text number: the key stays as it is when the window is localized.
    imlTreeView->add(QString(), VtIcon(QStringLiteral("UnavailableFolder")), QStringLiteral("UnavailableFolder"));
    // The model gets node icons by key through this routine.
    m_ws.setIconProvider([this](const QString& key) { return imlTreeView->icon(key); });

    connect(tvTreeView, &ExplorerTree::nodeClicked, this, &frmMain::treeNodeClicked);
    // A change of current index covers key moves; treeCurrentChanged decides whether it becomes a
    // click.
    connect(tvTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) { treeCurrentChanged(cur); });
    connect(tvTreeView, &QTreeView::collapsed, this, &frmMain::treeCollapsed);
    // Expansion is written into the node, so showTreeState and the handling of inserted rows can
    // restore it.
    connect(tvTreeView, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (Node* n = m_ws.nodeOf(i))
            n->expanded = true;
    });
    connect(tvTreeView, &ExplorerTree::nodeDoubleClicked, this, &frmMain::treeDoubleClicked);
    // Connections run in the order made, so the view moves to the new selection before the node
    // click is queued.
    connect(&m_ws, &Workspace::selectionChanged, this, &frmMain::selectInView);
    // The panes, menus and title follow every change of the selected node.
    connect(&m_ws, &Workspace::selectionChanged, this, &frmMain::ensureNodeClick);
    // A release without a click and the end of a drag ask again for the click that ensureNodeClick
    // put off while the mouse was down or dragging.
    connect(tvTreeView, &ExplorerTree::releasedWithoutClick, this, &frmMain::ensureNodeClick);
    connect(tvTreeView, &ExplorerTree::dragEnded, this, &frmMain::ensureNodeClick);
    connect(&m_ws, &QAbstractItemModel::modelReset, this, &frmMain::showTreeState);
    connect(&m_ws, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Under the guard, a collapse here only records the state, without moving the selection or
        // clicking.
        Guard g(m_programmatic);
        for (int r = first; r <= last; ++r) {
            const QModelIndex i = m_ws.index(r, 0, parent);
            if (Node* n = m_ws.nodeOf(i))
                tvTreeView->setExpanded(i, n->expanded);
        }
        // A child appears under a node that was created expanded.
        if (Node* p = m_ws.nodeOf(parent); p && p->expanded)
            tvTreeView->setExpanded(parent, true);
    });
    // Splitter moves are converted to twips, then clamped and stored in m_split by
    // LayoutMainWindow.
    connect(imgSplitter, &QSplitter::splitterMoved, this,
            [this](int pos, int) { LayoutMainWindow(pos * twipsPerPixel()); });
}

void frmMain::buildPanes()
{
    picDatabase = new DatabasePane(panes);
    grpTable = new PaneFrame(QStringLiteral("grpTable"), panes);
    // The data control is a child of the table frame but not its content; the table pane wiring
    // sets the content.
    datTable = new DataControl(grpTable);
    datTable->setObjectName(QStringLiteral("datTable"));
    grpMailList = new PaneFrame(QStringLiteral("grpMailList"), panes);
    grpMessage = new PaneFrame(QStringLiteral("grpMessage"), panes);
    auto* outboxFrame = new PaneFrame(QStringLiteral("grpOutbox"), panes);
    // The Outbox pane is its frame's content, so the frame owns it, and grpOutbox points at the
    // pane, not the frame.
    grpOutbox = new OutboxPane(outboxFrame);
    outboxFrame->setContent(grpOutbox);
    oleAttachment = new PaneFrame(QStringLiteral("oleAttachment"), panes);
    // m_panes keeps the frames in this order, and the stack receives its pages in the same order.
    m_panes = {picDatabase, grpTable, grpMailList, grpMessage, outboxFrame, oleAttachment};
    for (PaneFrame* p : m_panes) {
        p->setFrameShape(QFrame::StyledPanel);
        panes->addWidget(p);
    }
    // m_current must match the stack's page, since switchPane skips any pane equal to m_current.
    m_current = picDatabase;
    panes->setCurrentWidget(picDatabase);
}

void frmMain::installOwnCommands()
{
    setCommand(Command::FileSave, [this] { fileSave(); });
    setCommand(Command::FileExit, [this] { close(); });
    setCommand(Command::FilePrint, [this] { filePrint(); });
    setCommand(Command::FilePrintSetup, [this] { filePrintSetup(); });
    setCommand(Command::EditUndo, [this] { m_undo.Undo(); });
    setCommand(Command::EditRedo, [this] { m_undo.Redo(); });
    setCommand(Command::HelpContents, [this] { ShowHelp(this, helpFile(), HelpRequest::Contents); });
    setCommand(Command::HelpSearch, [this] { ShowHelp(this, helpFile(), HelpRequest::Search); });
    // Quick Start opens context topic 1 of the help file.
    setCommand(Command::HelpQuickStart, [this] { ShowHelp(this, helpFile(), HelpRequest::Topic, 1); });
    setCommand(Command::HelpWeb, [this] { helpWeb(); });
    setCommand(Command::HelpAbout, [this] { helpAbout(); });
}

void frmMain::setAttachRoutine(AttachDatabaseFn f)
{
    // The routine is kept for load() and also handed to undo and redo.
    m_attach = f;
    m_undo.setAttachRoutine(std::move(f));
}

// Routines are stored by the command's enum value, and setting one again replaces the earlier
// routine.
void frmMain::setCommand(Command c, std::function<void()> routine) { m_commands[size_t(c)] = std::move(routine); }

// An empty routine counts as not installed; InstallOutbox relies on this to leave Edit > Delete to
// a routine installed before it.
bool frmMain::hasCommand(Command c) const { return bool(m_commands[size_t(c)]); }

void frmMain::runCommand(Command c)
{
    // Copied: a command may replace its own routine.
    const std::function<void()> f = m_commands[size_t(c)];
    if (f)
        f();
}

// --- Load, placement ---

void frmMain::load()
{
    LocalizeForm(this);
    switchPane(picDatabase);

    // Commands that are not offered.
    mnuFileImportOutlook->setVisible(false);
    // The two tool buttons found by these text ids are hidden, and a button that is not found is
    // skipped.
    for (int id : {2156, 2151})
        if (QAction* b = toolButton(ResText(id)))
            b->setVisible(false);

    // The Web item and button are shown only when a browser command was found.
    setBrowserCommand(FindBrowser());
    // Placement is restored before the workspace loads and its selected node is clicked.
    restorePlacement();
    // A workspace file that could not be read is remembered, so fileSave asks before replacing it.
    m_workspaceUnread = !InitWorkspace(m_ws, AppFilePath(QStringLiteral("Veltrana.vtd")), m_attach);
    // The view takes on the loaded expansion and selection, and its guard keeps this from feeding
    // back.
    showTreeState();
    // The pane shows the node the loaded workspace selected.
    if (m_ws.selectedNode())
        nodeClick(m_ws.selectedNode());
}

void frmMain::restorePlacement()
{
    const int tpp = twipsPerPixel();
    // The defaults are in twips. At 15 twips per pixel, 1000 is 66 pixels from the left and top,
    // and 10000 by 6500 is 666 by 433 pixels.
    const int left = readTwips(QStringLiteral("MainLeft"), 1000);
    const int top = readTwips(QStringLiteral("MainTop"), 1000);
    const int width = readTwips(QStringLiteral("MainWidth"), 10000);
    const int height = readTwips(QStringLiteral("MainHeight"), 6500);
    move(left / tpp, top / tpp);
    // The width goes through ClampWindowWidth, and the height is kept to at least one pixel.
    resize(layout::ClampWindowWidth(width) / tpp, std::max(height / tpp, 1));
    // The splitter is set after the resize, so its clamping sees the new window width.
    LayoutMainWindow(readTwips(QStringLiteral("Split"), layout::DefaultSplit));
    // Split2 defaults to a third of the window height in twips. For example, a 433-pixel window at
    // 15 twips per pixel gives 433*15/3 = 2165 twips, which is 144 pixels; a negative value
    // becomes 0.
    const int split2 = readTwips(QStringLiteral("Split2"), this->height() * tpp / 3);
    grpOutbox->setSplitTop(std::max(0, split2) / tpp);
}

void frmMain::savePlacement()
{
    const int tpp = twipsPerPixel();
    // A maximised window writes its maximised placement.
    const QRect f = frameGeometry();
    const QRect g = geometry();
    // Left and top come from the frame geometry and the size from the client geometry, matching
    // move() and resize() in restorePlacement.
    SaveSetting(kSettings, QStringLiteral("MainLeft"), QString::number(f.left() * tpp));
    SaveSetting(kSettings, QStringLiteral("MainTop"), QString::number(f.top() * tpp));
    SaveSetting(kSettings, QStringLiteral("MainWidth"), QString::number(g.width() * tpp));
    SaveSetting(kSettings, QStringLiteral("MainHeight"), QString::number(g.height() * tpp));
    SaveSetting(kSettings, QStringLiteral("Split"), QString::number(splitterTwips()));
    // Both splits are saved in twips like the rest, and the next run converts them back with its
    // own twips per pixel.
    SaveSetting(kSettings, QStringLiteral("Split2"), QString::number(grpOutbox->splitTop() * tpp));
}

// m_split is the last clamped tree width in twips, and only LayoutMainWindow sets it.
int frmMain::splitterTwips() const { return m_split; }

// Takes a tree width in twips and clamps it against the outer window width. The tree then gets
// that width and the pane side the rest. For example, at 15 twips per pixel, 3000 twips gives a
// 200-pixel tree, so sizes of 180 and 600 become 200 and 580. While the splitter is hidden, or its
// sizes leave no room beyond the tree, the total comes from the window width less the handle.
void frmMain::LayoutMainWindow(int p)
{
    const int tpp = twipsPerPixel();
    const int outer = std::max(frameGeometry().width(), width()) * tpp;
    m_split = layout::ClampSplit(p, outer);
    const int tree = m_split / tpp;
    const QList<int> sizes = imgSplitter->sizes();
    int total = sizes.value(0) + sizes.value(1);
    if (total <= tree || !imgSplitter->isVisible())
        total = std::max(tree + 1, width() - imgSplitter->handleWidth());
    // When the sizes already match, they are not set again.
    if (sizes.value(0) == tree && sizes.value(0) + sizes.value(1) == total)
        return;
    // The pane side keeps at least one pixel.
    imgSplitter->setSizes({tree, std::max(1, total - tree)});
}

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // A minimized window is skipped, and so is a resize before buildTree has created the splitter.
    if (isMinimized() || !imgSplitter)
        return;
    // The outer width (frame included) never goes below 3000 twips.
    const int frame = std::max(0, frameGeometry().width() - width());
    // The client minimum is MinWindowWidth less the frame, and at least one pixel. For example,
    // 3000/15 = 200 pixels with a 16-pixel frame gives 184.
    const int minWidth = std::max(1, layout::MinWindowWidth / twipsPerPixel() - frame);
    if (minimumWidth() != minWidth)
        setMinimumWidth(minWidth);
    // The stored split is applied again and clamped for the new width.
    LayoutMainWindow(m_split);
}

// --- The tree ---

void frmMain::showTreeState()
{
    // Expansion is part of the model; the view follows it after a rebuild.
    Guard g(m_programmatic);
    // Children are handled before their parent, so a collapsed parent's view still holds the
    // children's states for its next expansion.
    std::function<void(const Node*)> apply = [&](const Node* n) {
        for (const auto& c : n->children)
            apply(c.get());
        tvTreeView->setExpanded(m_ws.indexOf(n), n->expanded);
    };
    for (const auto& r : m_ws.roots())
        apply(r.get());
    selectInView(m_ws.selectedNode());
}

void frmMain::selectInView(Node* n)
{
    Guard g(m_programmatic);
    const QModelIndex i = m_ws.indexOf(n);
    // setCurrentIndex runs only when the row differs. An invalid index, meaning nothing is
    // selected, clears the view's selection.
    if (tvTreeView->currentIndex() != i) {
        if (i.isValid())
            tvTreeView->setCurrentIndex(i);
        else
            tvTreeView->selectionModel()->clear();
    }
    if (i.isValid())
        tvTreeView->scrollTo(i);
    // The selected image of a node differs from its image.
    tvTreeView->viewport()->update();
}

void frmMain::treeCurrentChanged(const QModelIndex& current)
{
    Node* n = m_ws.nodeOf(current);
    // Under a guard the workspace already holds this node, so only user moves are written back.
    if (!m_programmatic)
        m_ws.setSelectedNode(n);
    // Moving with the keys clicks the node reached; the mouse clicks when its
    // button is released.
    if (!m_programmatic && tvTreeView->keyNavigating())
        runNodeClick(n, false);
}

void frmMain::treeNodeClicked(const QModelIndex& index, Qt::MouseButton button)
{
    Node* n = m_ws.nodeOf(index);
    // The click runs even for the node already selected, so clicking it again refills the pane; a
    // right press also pops up its menu.
    if (n && n != m_ws.selectedNode())
        m_ws.setSelectedNode(n);
    runNodeClick(n, button == Qt::RightButton);
}

void frmMain::treeCollapsed(const QModelIndex& index)
{
    Node* n = m_ws.nodeOf(index);
    if (!n)
        return;
    n->expanded = false;
    if (m_programmatic)
        return;
    // A selected node inside the collapsed one hands the selection to it.
    for (Node* s = m_ws.selectedNode(); s; s = s->parent) {
        if (s->parent == n) {
            m_ws.setSelectedNode(n);
            break;
        }
    }
    // The click runs even when the selection stays the same, so the pane is shown again.
    nodeClick(m_ws.selectedNode());
}

void frmMain::treeDoubleClicked(const QModelIndex& index)
{
    Node* n = m_ws.nodeOf(index);
    // Only a double click on the attachment that is already selected opens it.
    if (n && n == m_ws.selectedNode() && n->is(kind::Attachment()))
        runCommand(Command::AttachmentOpen);
}

// --- Node click ---

PaneFrame* frmMain::paneFor(const QString& tag) const
{
    // A tag with no pane gives nullptr, and runNodeClick then leaves the current pane showing.
    if (tag == kind::Outbox())
        return pane(PaneKind::Outbox);
    if (tag == kind::Database())
        return picDatabase;
    if (tag == kind::Table() || tag == kind::Query())
        return grpTable;
    if (tag == kind::MailList())
        return grpMailList;
    if (tag == kind::Message())
        return grpMessage;
    if (tag == kind::Attachment())
        return oleAttachment;
    return nullptr;
}

QMenu* frmMain::kindMenu(const QString& tag) const
{
    if (tag == kind::Outbox())
        return mnuOutbox;
    if (tag == kind::Database())
        return mnuDatabase;
    if (tag == kind::Table())
        return mnuTable;
    if (tag == kind::Query())
        return mnuQuery;
    if (tag == kind::MailList())
        return mnuMailList;
    if (tag == kind::Message())
        return mnuMessage;
    if (tag == kind::Attachment())
        return mnuAttachment;
    return nullptr;
}

QMenu* frmMain::popupMenuFor(const QString& tag) const
{
    // A query pops up the Table menu, while the menu bar shows the Query menu for it.
    return tag == kind::Query() ? mnuTable : kindMenu(tag);
}

void frmMain::nodeClick(Node* node) { runNodeClick(node, false); }

void frmMain::ensureNodeClick()
{
    // At most one click is pending; requests made before it runs are folded into it.
    if (m_clickQueued)
        return;
    m_clickQueued = true;
    // Queued: the selection also moves while rows are being removed, when the
    // tree must not be touched yet; and a command that changes the selection
    // usually runs the node click itself right after.
    QTimer::singleShot(0, this, [this] {
        m_clickQueued = false;
        if (tvTreeView->mouseDown() || tvTreeView->dragging())
            return; // the release or the end of the drag asks again
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            // A question in the middle of a command (a load reporting a
            // database it cannot open): the command is not done yet.
            QTimer::singleShot(50, this, &frmMain::ensureNodeClick);
            return;
        }
        Node* n = m_ws.selectedNode();
        // A node that was already clicked, by the same key, is not clicked again, so a command
        // that ran its own click gets no second one.
        if (n && n->key != m_clickedKey)
            runNodeClick(n, false);
    });
}

void frmMain::runNodeClick(Node* node, bool fromRightPress)
{
    if (!node)
        return;
    if (node != m_ws.selectedNode())
        m_ws.setSelectedNode(node);
    // ensureNodeClick compares against this key.
    m_clickedKey = node->key;

    lblTitle1->setText(node->tag + QStringLiteral(": ") + node->text);
    sbPanel1->setText(node->text);
    // The data control lets go of its recordset before any pane fills.
    if (m_tableDetach)
        m_tableDetach();

    PaneFrame* p = paneFor(node->tag);
    // The pane fills before the stack switches to it.
    if (p)
        p->showNode(node);
    showKindMenu(node->tag);
    if (p)
        switchPane(p);
    UpdateNodeToolbars();

    // The popup opens at the mouse after the pane, menus and toolbars have changed.
    if (fromRightPress)
        if (QMenu* m = popupMenuFor(node->tag))
            popupMenu(m, QCursor::pos());
}

void frmMain::switchPane(PaneFrame* p)
{
    if (!p || p == m_current)
        return;
    m_current = p;
    panes->setCurrentWidget(p);
}

void frmMain::showKindMenu(const QString& tag)
{
    QMenu* shown = kindMenu(tag);
    // Only the tag's own menu stays on the menu bar; an unknown or empty tag hides all seven.
    for (QMenu* m : {mnuOutbox, mnuDatabase, mnuTable, mnuQuery, mnuMailList, mnuMessage, mnuAttachment})
        m->menuAction()->setVisible(m == shown);
}

void frmMain::popupMenu(QMenu* menu, const QPoint& globalPos)
{
    // Nothing pops up while another popup is open.
    if (!menu || QApplication::activePopupWidget())
        return;
    if (menu == mnuAttachment)
        menu->setDefaultAction(mnuAttachmentOpen);
    menu->exec(globalPos);
    // exec blocks until the menu closes, so the Open default applies only to this popup.
    if (menu == mnuAttachment)
        menu->setDefaultAction(nullptr);
}

void frmMain::UpdateNodeToolbars()
{
    const Node* n = m_ws.selectedNode();
    // With nothing selected the toolbars keep their states, since resetPanes hides them itself.
    if (!n)
        return;
    m_tbMessage1Action->setVisible(n->is(kind::Message()));
    m_tbMailListAction->setVisible(n->is(kind::MailList()));
    m_tbTableAction->setVisible(n->is(kind::Table()) || n->is(kind::Query()));
    m_tbOutboxAction->setVisible(n->is(kind::Outbox()));
    tbMain->update();
}

void frmMain::ShowDatabaseInfo() { picDatabase->ShowDatabaseInfo(m_ws.selectedNode()); }

void frmMain::resetPanes()
{
    // Nothing is selected: no pane may go on showing objects that are gone.
    lblTitle1->clear();
    sbPanel1->clear();
    m_clickedKey.clear();
    // These labels are cleared here because no pane fill runs without a node.
    for (QLabel* l : {picDatabase->lblNameValue, picDatabase->lblTypeValue, picDatabase->lblReadOnlyValue,
                      picDatabase->lblNotice})
        l->clear();
    if (m_tableDetach)
        m_tableDetach();
    showKindMenu(QString());
    switchPane(picDatabase);
    for (QAction* a : {m_tbTableAction, m_tbMailListAction, m_tbMessage1Action, m_tbOutboxAction})
        a->setVisible(false);
}

void frmMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // The toolbars are checked again each time the window becomes active.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        UpdateNodeToolbars();
}

// --- Menus opening ---

void frmMain::fileMenuOpening()
{
    // The item needs its check routine to be installed and to return true.
    mnuFileImportEudora->setEnabled(m_eudoraAvailable && m_eudoraAvailable());
    const Node* n = m_ws.selectedNode();
    const bool table = n && (n->is(kind::Table()) || n->is(kind::Query()));
    // Import Text needs a selected table or query and records that the installed routine judges
    // editable.
    mnuFileImportText->setEnabled(table && m_recordsEditable && m_recordsEditable());
}

void frmMain::editMenuOpening()
{
    QWidget* f = QApplication::focusWidget();
    bool textBox = false;
    bool selected = false;
    if (auto* le = qobject_cast<QLineEdit*>(f)) {
        textBox = true;
        selected = le->hasSelectedText();
    } else if (auto* te = qobject_cast<QTextEdit*>(f)) {
        textBox = true;
        selected = te->textCursor().hasSelection();
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(f)) {
        textBox = true;
        selected = pe->textCursor().hasSelection();
    }
    // With the focus in the tree, Copy and Cut take the selected node and
    // Paste puts the copied one where the paste rules allow.
    Node* node = m_ws.selectedNode();
    // tree means the tree view itself holds the focus while a node is selected.
    const bool tree = !textBox && f == tvTreeView && node;
    const bool clipboard = !QGuiApplication::clipboard()->text().isEmpty();
    mnuEditCut->setEnabled(selected || tree);
    mnuEditCopy->setEnabled(selected || tree);
    // Paste is enabled for a text box when the clipboard holds text, or for the tree when CanPaste
    // allows the copied node with the selected one.
    mnuEditPaste->setEnabled((textBox && clipboard) || (tree && CanPaste(m_ws.copiedNode(), node)));
    // Delete is enabled with any selected node, whatever holds the focus; the installed command
    // decides what it deletes.
    mnuEditDelete->setEnabled(node != nullptr || selected);
    mnuEditSelectAll->setEnabled(textBox);
}

void frmMain::editMenuClosed()
{
    // The states above describe the moment the menu opened. The keys reach
    // the commands whatever they were; each command checks its own case.
    for (QAction* a : {mnuEditCut, mnuEditCopy, mnuEditPaste, mnuEditDelete, mnuEditSelectAll})
        a->setEnabled(true);
}

// --- View ---

void frmMain::viewToolbar()
{
    tbMain->setVisible(mnuViewToolbar->isChecked());
    // The split is laid out again for the changed room.
    LayoutMainWindow(splitterTwips());
}

void frmMain::viewStatusBar()
{
    sbStatusBar->setVisible(mnuViewStatusBar->isChecked());
    LayoutMainWindow(splitterTwips());
}

// --- Undo and redo ---

void frmMain::showUndoState()
{
    // The undo caption, tooltip and enabled states follow UndoRedo's stateChanged.
    mnuEditUndo->setText(m_undo.undoCaption());
    mnuEditUndo->setEnabled(m_undo.canUndo());
    m_undoButton->setToolTip(m_undo.undoToolTip());
    m_undoButton->setEnabled(m_undo.canUndo());
    mnuEditRedo->setEnabled(m_undo.canRedo());
    m_redoButton->setEnabled(m_undo.canRedo());
}

void frmMain::undoRebuilt()
{
    // After a rebuild the view takes the expansion and selection. The selected node is then
    // clicked, or, with nothing selected, the panes are emptied.
    showTreeState();
    tbMain->update();
    if (m_ws.selectedNode())
        nodeClick(m_ws.selectedNode());
    else
        resetPanes();
}

// --- Printing, help, web, about ---

void frmMain::filePrint()
{
    QString error;
    // Any failure, including having no printer, is shown with the text PrintWindowImage sets.
    if (!PrintWindowImage(this, sharedPrinter(), &error))
        ShowError(error);
}

void frmMain::filePrintSetup() { prompt().printSetup(); }

void frmMain::setBrowserCommand(const QString& command)
{
    m_browser = command;
    // An empty command, given when no browser was found, hides both the menu item and the button.
    mnuHelpWeb->setVisible(!command.isEmpty());
    m_webButton->setVisible(!command.isEmpty());
}

void frmMain::helpWeb()
{
    if (m_browser.isEmpty())
        return;
    QString error;
    if (!StartBrowser(m_browser, version::WebAddress(), &error))
        ShowError(error);
}

void frmMain::helpAbout()
{
    // The dialog lives on the stack and is gone once exec returns.
    frmAbout about(this);
    about.exec();
}

// --- Save and exit ---

void frmMain::fileSave()
{
    const QString file = AppFilePath(QStringLiteral("Veltrana.vtd"));
    // The file could not be read at start, so what is shown is not what it
    // holds: it is replaced only when the user says so.
    if (m_workspaceUnread
        && prompt().ask(QStringLiteral("The workspace file %1 could not be read at start-up. Saving replaces it with "
                                       "the workspace shown now. Replace it?")
                            .arg(file))
            != Prompt::Answer::Yes)
        return;
    QString error;
    if (!SaveWorkspace(m_ws, file, &error)) {
        ShowError(QStringLiteral("The workspace could not be saved to %1: %2").arg(file, error));
        return;
    }
    // After a successful save the file holds what is shown, so later saves no longer ask.
    m_workspaceUnread = false;
    sbPanel1->setText(ResText(1151));
}

bool frmMain::shutdown()
{
    // Yes saves first, No goes on without saving, and Cancel keeps the program running.
    switch (prompt().ask(ResText(1133), Prompt::Buttons::YesNoCancel)) {
    case Prompt::Answer::Yes:
        fileSave();
        break;
    case Prompt::Answer::Cancel:
        return false;
    default:
        break;
    }
    // Outbox files matching MSG*.TMP offer Send All before exit. The send's list refresh applies
    // only while the Outbox is selected.
    if (FileExists(AppFilePath(QStringLiteral("Outbox/MSG*.TMP")))) {
        if (prompt().ask(ResText(1157)) == Prompt::Answer::Yes)
            runCommand(Command::OutboxSendAll);
    }
    // A minimized window keeps the placement saved last time.
    if (!isMinimized())
        savePlacement();
    // Other windows of the program, the most recently opened first.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (*it != this && (*it)->isVisible())
            (*it)->close();
    // The undo and redo files are removed on every exit that is not cancelled.
    QFile::remove(UndoRedo::undoFile());
    QFile::remove(UndoRedo::redoFile());
    return true;
}

void frmMain::closeEvent(QCloseEvent* e)
{
    // m_closing lets any later close event be accepted at once, without asking again.
    if (m_closing || shutdown()) {
        m_closing = true;
        e->accept();
    } else {
        // Ignoring the event keeps the window open after Cancel.
        e->ignore();
    }
}

} // namespace vt
