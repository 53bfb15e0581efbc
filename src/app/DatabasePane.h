#pragma once
#include "PaneFrame.h"

class QLabel;

namespace vt {

// The database information pane (picDatabase): name, type and read-only state
// of the selected database, over a background picture; below them a notice
// for a read-only database (said here once, rather than at every refused
// edit) and for one that could not be opened.
class DatabasePane : public PaneFrame {
    Q_OBJECT
public:
    explicit DatabasePane(QWidget* parent = nullptr);

    // Fills the labels from a Database node and its VTDatabase; any other node
    // (or none) leaves them as they are.
    void ShowDatabaseInfo(Node* dbNode);
    void showNode(Node* node) override { ShowDatabaseInfo(node); }

    QLabel* lblName = nullptr;      // "Name:"
    QLabel* lblType = nullptr;      // "Type:"
    QLabel* lblReadOnly = nullptr;  // "Read Only:"
    QLabel* lblNameValue = nullptr;
    QLabel* lblTypeValue = nullptr;
    QLabel* lblReadOnlyValue = nullptr;
    // Why the database cannot be changed, or why it is not available.
    QLabel* lblNotice = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace vt
