#include "ExplorerTree.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMimeData>
#include <QMouseEvent>

namespace vt {

namespace {
// Labels are edited in a framed box a little wider than the label, so the
// user sees where the name is typed.
class LabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setFrame(true);
        return w;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        QRect r = editor->geometry();
        r.setWidth(std::max(r.width() + 24, 140));
        const int h = std::max(r.height(), editor->sizeHint().height());
        r.adjust(0, (r.height() - h) / 2, 0, (r.height() - h) / 2 + h - r.height());
        editor->setGeometry(r);
    }
};
} // namespace

ExplorerTree::ExplorerTree(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new LabelDelegate(this));
    setObjectName(QStringLiteral("tvTreeView"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Drags are started and judged here, not by the view's model machinery.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // One column as wide as the widest label: a scroll bar only when needed.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QString ExplorerTree::NodeMimeType() { return QStringLiteral("application/x-veltrana-node"); }

bool ExplorerTree::onExpandSign(const QModelIndex& index, const QPoint& pos) const
{
    // The expand sign sits left of the item's own rectangle.
    return index.isValid() && pos.x() < visualRect(index).left();
}

void ExplorerTree::mousePressEvent(QMouseEvent* e)
{
    m_lastButton = e->button();
    m_pressPos = e->position().toPoint();
    m_dragTried = false;
    const QModelIndex idx = indexAt(m_pressPos);
    m_pressed = onExpandSign(idx, m_pressPos) ? QModelIndex() : idx;
    m_mouseDown = true;
    if (e->button() == Qt::LeftButton) {
        QTreeView::mousePressEvent(e);
    } else if (m_pressed.isValid()) {
        setCurrentIndex(m_pressed);
    }
}

void ExplorerTree::mouseMoveEvent(QMouseEvent* e)
{
    // A button held on a node drags it (or tries to, once); the selection does
    // not sweep along under the pointer.
    if (m_mouseDown && m_pressed.isValid() && e->buttons() != Qt::NoButton) {
        if (!m_dragTried &&
            (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragTried = true;
            beginNodeDrag();
        }
        return;
    }
    QTreeView::mouseMoveEvent(e);
}

void ExplorerTree::beginNodeDrag()
{
    const QPersistentModelIndex source = m_pressed;
    if (!dragStart || !dragStart())
        return;
    emit nodeDragStarted();
    auto* data = new QMimeData;
    data->setData(NodeMimeType(), QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (source.isValid())
        drag->setPixmap(dragImage(source));
    m_dragging = true;
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_dragging = false;
    // The drag took the button's release.
    m_mouseDown = false;
    m_pressed = QModelIndex();
    emit dragEnded();
}

QPixmap ExplorerTree::dragImage(const QModelIndex& index) const
{
    // The node's icon and text, see-through, below and right of the pointer
    // so that the node under the pointer stays visible.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(font());
    const int iconSize = iconSizeFor();
    const int margin = 14;
    const QSize size(margin + iconSize + 4 + fm.horizontalAdvance(text) + 4, margin + std::max(iconSize, fm.height()));
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(0.75);
    const QRect body(margin, margin, size.width() - margin, size.height() - margin);
    p.fillRect(body, palette().color(QPalette::Highlight));
    icon.paint(&p, QRect(margin + 2, margin + (body.height() - iconSize) / 2, iconSize, iconSize));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.setFont(font());
    p.drawText(body.adjusted(iconSize + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return pm;
}

int ExplorerTree::iconSizeFor() const
{
    const QSize s = iconSize();
    return s.isValid() && s.height() > 0 ? s.height() : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
}

void ExplorerTree::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        QTreeView::mouseReleaseEvent(e);
    m_mouseDown = false;
    const QModelIndex idx = indexAt(e->position().toPoint());
    const QPersistentModelIndex pressed = m_pressed;
    const bool dragged = m_dragTried;
    m_pressed = QModelIndex();
    m_dragTried = false;
    if (!dragged && pressed.isValid() && idx == pressed && e->button() == m_lastButton)
        emit nodeClicked(idx, e->button());
    else
        emit releasedWithoutClick();
}

void ExplorerTree::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The view's own doubleClicked needs the press it remembers to be on the
    // same index, which a node click in between (a pane refilled, the view
    // scrolled) can spoil; the label under the pointer is what counts.
    const QModelIndex idx = indexAt(e->position().toPoint());
    const bool onLabel = idx.isValid() && !onExpandSign(idx, e->position().toPoint());
    QTreeView::mouseDoubleClickEvent(e);
    if (onLabel && e->button() == Qt::LeftButton)
        emit nodeDoubleClicked(idx);
}

void ExplorerTree::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F2 && e->modifiers() == Qt::NoModifier && state() != EditingState) {
        if (currentIndex().isValid())
            emit renameRequested(currentIndex());
        return;
    }
    m_keyNav = true;
    QTreeView::keyPressEvent(e);
    m_keyNav = false;
}

// --- Drops ---

bool ExplorerTree::offer(QDropEvent* e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid())
        return false;
    if (currentIndex() != idx)
        setCurrentIndex(idx);
    return dragOver && dragOver(idx, e->mimeData());
}

void ExplorerTree::dragEnterEvent(QDragEnterEvent* e)
{
    QTreeView::dragEnterEvent(e); // scrolling near the edges
    m_hovering = true;
    // The enter is taken so that moves follow; each move judges its node.
    if (e->mimeData()->hasFormat(NodeMimeType()) || e->mimeData()->hasUrls()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void ExplorerTree::dragMoveEvent(QDragMoveEvent* e)
{
    QTreeView::dragMoveEvent(e); // scrolling near the edges
    if (offer(e)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void ExplorerTree::endHover()
{
    stopAutoScroll();
    setState(NoState);
    m_hovering = false;
    emit dragEnded();
}

void ExplorerTree::dragLeaveEvent(QDragLeaveEvent* e)
{
    QTreeView::dragLeaveEvent(e);
    endHover();
}

void ExplorerTree::dropEvent(QDropEvent* e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) {
        if (currentIndex() != idx)
            setCurrentIndex(idx);
        if (drop)
            drop(idx, e->mimeData());
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
    endHover();
}

} // namespace vt
