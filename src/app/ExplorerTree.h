#pragma once
#include <QTreeView>
#include <functional>

class QMimeData;

namespace vt {

// The explorer tree (tvTreeView). Besides the view's own behaviour it tells
// which mouse button was pressed last, selects the node under the pointer on
// any press (so a right click selects what it hits), and reports a click on a
// node with either button once the button is released over the same node.
// A press on a node's expand sign only expands or collapses it.
//
// Dragging: a press on a node followed by a move beyond the drag distance,
// with any button, asks dragStart whether a node drag may begin; when it may,
// the node goes as a copy under the mime type NodeMimeType. Whatever is
// dragged over the tree (a node, or files from outside) is offered to
// dragOver with the node under the pointer, which becomes the current node
// (the selection follows the pointer); a drop goes to drop.
class ExplorerTree : public QTreeView {
    Q_OBJECT
public:
    explicit ExplorerTree(QWidget* parent = nullptr);

    static QString NodeMimeType();

    Qt::MouseButton lastButton() const { return m_lastButton; }
    // True while a mouse button is held on the tree.
    bool mouseDown() const { return m_mouseDown; }
    // True while a key press moves the current node.
    bool keyNavigating() const { return m_keyNav; }
    // True while a node's label is edited in place.
    bool editing() const { return state() == EditingState; }
    // True while something is dragged over the tree or a node drag runs.
    bool dragging() const { return m_dragging || m_hovering; }

    // The drag handlers; a missing one refuses.
    std::function<bool()> dragStart;
    std::function<bool(const QModelIndex& node, const QMimeData* data)> dragOver;
    std::function<void(const QModelIndex& node, const QMimeData* data)> drop;

signals:
    void nodeClicked(const QModelIndex& index, Qt::MouseButton button);
    // A double click with the left button on a node's label.
    void nodeDoubleClicked(const QModelIndex& index);
    // A mouse button released without a node click (released elsewhere, or
    // after a drag): the current node may have changed meanwhile.
    void releasedWithoutClick();
    // A node drag began (dragStart allowed it).
    void nodeDragStarted();
    // A drag over the tree ended, dropped or not.
    void dragEnded();
    // F2 on a node: rename it in place.
    void renameRequested(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool onExpandSign(const QModelIndex& index, const QPoint& pos) const;
    void beginNodeDrag();
    QPixmap dragImage(const QModelIndex& index) const;
    int iconSizeFor() const;
    bool offer(QDropEvent* e);
    void endHover();

    Qt::MouseButton m_lastButton = Qt::NoButton;
    bool m_mouseDown = false;
    bool m_keyNav = false;
    bool m_dragTried = false; // the held button has already tried a drag
    bool m_dragging = false;  // a node drag from this tree runs
    bool m_hovering = false;  // something is dragged over the tree
    QPoint m_pressPos;
    QPersistentModelIndex m_pressed;
};

} // namespace vt
