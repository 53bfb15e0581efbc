#pragma once
#include <QTreeView>

namespace vt {

// The explorer tree (tvTreeView). Besides the view's own behaviour it tells
// which mouse button was pressed last, selects the node under the pointer on
// any press (so a right click selects what it hits), and reports a click on a
// node with either button once the button is released over the same node.
// A press on a node's expand sign only expands or collapses it.
class ExplorerTree : public QTreeView {
    Q_OBJECT
public:
    explicit ExplorerTree(QWidget* parent = nullptr);

    Qt::MouseButton lastButton() const { return m_lastButton; }
    // True while a mouse button is held on the tree.
    bool mouseDown() const { return m_mouseDown; }
    // True while a key press moves the current node.
    bool keyNavigating() const { return m_keyNav; }

signals:
    void nodeClicked(const QModelIndex& index, Qt::MouseButton button);
    // A double click with the left button on a node's label.
    void nodeDoubleClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool onExpandSign(const QModelIndex& index, const QPoint& pos) const;

    Qt::MouseButton m_lastButton = Qt::NoButton;
    bool m_mouseDown = false;
    bool m_keyNav = false;
    QPersistentModelIndex m_pressed;
};

} // namespace vt
