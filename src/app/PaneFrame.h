#pragma once
#include <QFrame>
#include <functional>

namespace vt {

struct Node;

// One pane of the main window's right-hand side (database information,
// table, mail list, message, Outbox, attachment view). The frame carries the
// pane's objectName; the pane's own controls go inside it with setContent,
// and showNode(node) fills it for the node that was clicked.
//
// Panes that live in lower libraries plug in without deriving from this
// class: they hand their widget to setContent and their fill routine to
// setShowNode.
class PaneFrame : public QFrame {
    Q_OBJECT
public:
    PaneFrame(const QString& objectName, QWidget* parent = nullptr);

    // Puts content into the frame, filling it (the frame takes ownership); a
    // previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // The routine that fills the pane for a clicked node.
    void setShowNode(std::function<void(Node*)> show) { m_show = std::move(show); }
    // Fills the pane for node (run by the node click).
    virtual void showNode(Node* node);

private:
    QWidget* m_content = nullptr;
    std::function<void(Node*)> m_show;
};

} // namespace vt
