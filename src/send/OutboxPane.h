#pragma once
#include <QWidget>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace vt {

// The Outbox pane's controls: the list of waiting messages (lvOutbox, columns
// To, Subject, Sent; an item's key, its file's full path, is kept in
// data(0, Qt::UserRole)), below it the body of the clicked one (txtOutbox),
// and between them the splitter imgSplitter2. The pane reads the Outbox files
// and deletes them; it never writes them.
//
// The list keeps at least 500 twips of height, and its top at most the main
// window's outer height less 500 twips; the main window keeps the splitter's
// position ("Split2") through splitTop and setSplitTop.
class OutboxPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinListTwips = 500;

    explicit OutboxPane(QWidget* parent = nullptr);

    // The splitter's top edge within the pane, in pixels. Set before the pane
    // has been laid out, it is applied when the pane first gets its size.
    int splitTop() const;
    void setSplitTop(int pixels);

    // The "Send All" button that FillOutboxList enables and disables.
    void setSendAllButton(QAction* button) { m_sendAll = button; }

    // Rebuilds the list from the Outbox folder: one item per file whose To
    // header has a display name (the others are not listed, though Send All
    // sends them), empties the body text, sets the Send All button and emits
    // filled with the number of items. Returns that number.
    int FillOutboxList();
    // Shows the body of item's file in txtOutbox.
    void ShowOutboxBody(QTreeWidgetItem* item);
    // Outbox > Delete All: asks, deletes every Outbox file, refills.
    void DeleteAll();
    // Delete: asks, deletes the files of the selected items, refills.
    void DeleteOutboxItems();

    QTreeWidget* lvOutbox = nullptr;
    QSplitter* imgSplitter2 = nullptr;
    QPlainTextEdit* txtOutbox = nullptr;
    QLabel* lblOutboxAttachments = nullptr; // hidden when the message has none

signals:
    // The list was refilled with count items (the title shows the count).
    void filled(int count);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void applySplit();
    void clampSplit();

    QAction* m_sendAll = nullptr;
    int m_wanted = -1; // pixels, until applied
};

} // namespace vt
