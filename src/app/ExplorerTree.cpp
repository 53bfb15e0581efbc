#include "ExplorerTree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vt {

ExplorerTree::ExplorerTree(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("tvTreeView"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // One column as wide as the widest label: a scroll bar only when needed.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

bool ExplorerTree::onExpandSign(const QModelIndex& index, const QPoint& pos) const
{
    // The expand sign sits left of the item's own rectangle.
    return index.isValid() && pos.x() < visualRect(index).left();
}

void ExplorerTree::mousePressEvent(QMouseEvent* e)
{
    m_lastButton = e->button();
    const QModelIndex idx = indexAt(e->position().toPoint());
    m_pressed = onExpandSign(idx, e->position().toPoint()) ? QModelIndex() : idx;
    m_mouseDown = true;
    if (e->button() == Qt::LeftButton) {
        QTreeView::mousePressEvent(e);
    } else if (m_pressed.isValid()) {
        setCurrentIndex(m_pressed);
    }
}

void ExplorerTree::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        QTreeView::mouseReleaseEvent(e);
    m_mouseDown = false;
    const QModelIndex idx = indexAt(e->position().toPoint());
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QModelIndex();
    if (pressed.isValid() && idx == pressed && e->button() == m_lastButton)
        emit nodeClicked(idx, e->button());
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
    m_keyNav = true;
    QTreeView::keyPressEvent(e);
    m_keyNav = false;
}

} // namespace vt
