#pragma once
#include "PaneFrame.h"

class QPlainTextEdit;
class QSplitter;
class QTreeWidget;

namespace vt {

// The Outbox pane (grpOutbox): the list of waiting messages (lvOutbox, columns
// To, Subject, Sent), below it the body of the clicked one (txtOutbox), and
// between them the splitter imgSplitter2. The list keeps at least 500 twips
// of height; the splitter's top is kept in twips by the main window
// ("Split2").
class OutboxPane : public PaneFrame {
    Q_OBJECT
public:
    explicit OutboxPane(QWidget* parent = nullptr);

    // The splitter's top edge within the pane, in pixels. Set before the pane
    // has been laid out, it is applied when the pane first gets its size.
    int splitTop() const;
    void setSplitTop(int pixels);

    QTreeWidget* lvOutbox = nullptr;
    QSplitter* imgSplitter2 = nullptr;
    QPlainTextEdit* txtOutbox = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void applySplit();
    void clampSplit();

    int m_wanted = -1; // pixels, until applied
};

} // namespace vt
