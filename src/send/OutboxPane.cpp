/*
 * Shows the Outbox files in a list above a read-only view of the chosen file's text, with a label
 * naming its attachments below. FillOutboxList rebuilds the list from the folder, and each item
 * keeps its file path in column 0's UserRole data, which ShowOutboxBody and DeleteOutboxItems read
 * back. A wanted splitter top can be set before the pane has a size: setSplitTop stores it in
 * m_wanted, and applySplit uses it at the next resize or show. After that, clampSplit keeps the
 * list between its minimum and the window's height, both counted in twips.
 */
#include "OutboxPane.h"

#include "OutboxFile.h"
#include "OutboxList.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QLabel>
#include <QVBoxLayout>

namespace vt {
namespace {
// Twips per pixel, rounded and at least 1: at 96 dpi, 1440 / 96 = 15; a dpi of zero or less counts
// as 96.
int twipsPerPixel(const QWidget* w)
{
    const double dpi = w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    return std::max(1, int(1440.0 / dpi + 0.5));
}

// The Outbox splitter's top for a wanted position q (twips): at least the
// list's minimum, at most the window's outer height less that minimum (the
// lower limit wins in a very low window).
int clampTop(int q, int outerHeight)
{
    // Example with a minimum of 1000: outerHeight 3000 turns q 2500 into 2000 and q 500 into 1000;
    // with outerHeight 1500 the upper bound of 500 is below the minimum, and max returns 1000.
    q = std::min(q, outerHeight - OutboxPane::MinListTwips);
    return std::max(q, OutboxPane::MinListTwips);
}
} // namespace

OutboxPane::OutboxPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("outboxPane"));
    imgSplitter2 = new QSplitter(Qt::Vertical, this);
    imgSplitter2->setObjectName(QStringLiteral("imgSplitter2"));
    imgSplitter2->setChildrenCollapsible(false);

    lvOutbox = new QTreeWidget(imgSplitter2);
    lvOutbox->setObjectName(QStringLiteral("lvOutbox"));
    lvOutbox->setColumnCount(3);
    lvOutbox->setRootIsDecorated(false);
    lvOutbox->setUniformRowHeights(true);
    lvOutbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvOutbox->setAllColumnsShowFocus(true);
    lvOutbox->setAlternatingRowColors(true);
    // To keeps its width, Subject takes what the pane has to spare, Sent is
    // as wide as a date and time.
    QHeaderView* header = lvOutbox->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->resizeSection(0, 200);
    // The Sent column is as wide as a late date and time in the system's short format, plus 24
    // pixels.
    header->resizeSection(
        2, lvOutbox->fontMetrics().horizontalAdvance(
               QLocale::system().toString(QDateTime(QDate(2000, 12, 30), QTime(23, 59, 59)), QLocale::ShortFormat)) +
               24);
    setColumnTags(lvOutbox, {QStringLiteral("2180"), QStringLiteral("2181"), QStringLiteral("2182")});

    txtOutbox = new QPlainTextEdit(imgSplitter2);
    txtOutbox->setObjectName(QStringLiteral("txtOutbox"));
    txtOutbox->setReadOnly(true);

    const int tpp = twipsPerPixel(this);
    // The minimum is given in twips and turned into pixels once, at the dpi the pane has now.
    lvOutbox->setMinimumHeight(MinListTwips / tpp);
    // A minimum of 1 lets the text shrink to almost nothing, because children cannot collapse.
    txtOutbox->setMinimumHeight(1);
    imgSplitter2->addWidget(lvOutbox);
    imgSplitter2->addWidget(txtOutbox);
    // The list keeps its height when the pane grows or shrinks.
    imgSplitter2->setStretchFactor(0, 0);
    imgSplitter2->setStretchFactor(1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(imgSplitter2);
    // The attachments of the shown message, below its text.
    lblOutboxAttachments = new QLabel(this);
    lblOutboxAttachments->setObjectName(QStringLiteral("lblOutboxAttachments"));
    lblOutboxAttachments->setWordWrap(true);
    lblOutboxAttachments->setTextFormat(Qt::PlainText);
    lblOutboxAttachments->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblOutboxAttachments->setContentsMargins(4, 2, 4, 2);
    lblOutboxAttachments->hide();
    lay->addWidget(lblOutboxAttachments);

    // After each drag of the handle, the list is pulled back within its limits.
    connect(imgSplitter2, &QSplitter::splitterMoved, this, [this] { clampSplit(); });
    // A click on an item, or moving to it with the keys, shows its body.
    connect(lvOutbox, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowOutboxBody(item); });
}

int OutboxPane::FillOutboxList()
{
    // Send-all stays disabled unless a file is found; any file found enables it, even one later
    // left out of the list.
    if (m_sendAll)
        m_sendAll->setEnabled(false);
    lvOutbox->setUpdatesEnabled(false);
    {
        // Blocked so that clearing does not fire currentItemChanged and run ShowOutboxBody for
        // items being removed.
        const QSignalBlocker quiet(lvOutbox);
        lvOutbox->clear();
    }
    QList<QTreeWidgetItem*> items;
    const QLocale locale = QLocale::system();
    for (const QString& path : ListOutboxFiles(OutboxFolder())) {
        if (m_sendAll)
            m_sendAll->setEnabled(true);
        // A file that vanished or cannot be read is left out of the list.
        const std::optional<OutboxEntry> e = ReadOutboxEntry(path);
        // A file without a To display name is skipped too, so the count can be lower than the
        // number of files.
        if (!e || e->toName.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(
            QStringList{e->toName, e->subject, locale.toString(e->changed, QLocale::ShortFormat)});
        item->setData(0, Qt::UserRole, path);
        items << item;
    }
    lvOutbox->addTopLevelItems(items);
    lvOutbox->setUpdatesEnabled(true);
    txtOutbox->clear();
    lblOutboxAttachments->hide();
    // Listeners and the caller get the number of listed items, not of files.
    emit filled(int(items.size()));
    return int(items.size());
}

void OutboxPane::ShowOutboxBody(QTreeWidgetItem* item)
{
    txtOutbox->clear();
    lblOutboxAttachments->clear();
    lblOutboxAttachments->hide();
    // A null item, as when nothing is current, leaves the view and label empty.
    if (!item)
        return;
    const OutboxContent c = ReadOutboxContent(item->data(0, Qt::UserRole).toString());
    txtOutbox->setPlainText(c.text);
    if (!c.attachments.isEmpty()) {
        lblOutboxAttachments->setText(QStringLiteral("Attachments: ") + c.attachments.join(QStringLiteral(", ")));
        lblOutboxAttachments->show();
    }
}

void OutboxPane::DeleteAll()
{
    // Only Yes deletes, and it deletes every MSG file in the folder, including those the list left
    // out.
    if (prompt().ask(ResText(1156)) != Prompt::Answer::Yes)
        return;
    DeleteOutboxFiles(ListOutboxFiles(OutboxFolder()));
    FillOutboxList();
}

void OutboxPane::DeleteOutboxItems()
{
    const QList<QTreeWidgetItem*> selected = lvOutbox->selectedItems();
    if (selected.isEmpty())
        return;
    if (prompt().ask(ResText(1159)) != Prompt::Answer::Yes)
        return;
    QStringList paths;
    for (const QTreeWidgetItem* i : selected)
        paths << i->data(0, Qt::UserRole).toString();
    // The count of deleted files is not used; the list is rebuilt from the folder instead.
    DeleteOutboxFiles(paths);
    FillOutboxList();
}

int OutboxPane::splitTop() const
{
    // A height not yet applied is returned as set, so a value given before the pane is shown reads
    // back unchanged.
    if (m_wanted >= 0)
        return m_wanted;
    return imgSplitter2->sizes().value(0);
}

void OutboxPane::setSplitTop(int pixels)
{
    m_wanted = std::max(0, pixels);
    applySplit();
}

void OutboxPane::applySplit()
{
    const int h = imgSplitter2->height();
    // Nothing is applied without a visible splitter that has a height; m_wanted stays set, so a
    // later resize or show tries again.
    if (m_wanted < 0 || h <= 0 || !imgSplitter2->isVisible())
        return;
    // One pixel is kept for the text below the handle: with h 400, handle 5 and wanted 500, top is
    // 394 and the text gets 1.
    const int top = std::min(m_wanted, std::max(0, h - imgSplitter2->handleWidth() - 1));
    imgSplitter2->setSizes({top, std::max(1, h - top - imgSplitter2->handleWidth())});
    // Cleared once used, so later resizes do not override the user's drags.
    m_wanted = -1;
    clampSplit();
}

void OutboxPane::clampSplit()
{
    const int tpp = twipsPerPixel(this);
    const QList<int> sizes = imgSplitter2->sizes();
    if (sizes.size() != 2)
        return;
    // The window's outer height with its frame, in twips, to match the list's minimum in twips.
    const int outer = window()->frameGeometry().height() * tpp;
    // An unclamped top divides back to the same pixels, so setSizes runs only when clamping moved
    // it, and the total height is kept.
    const int top = clampTop(sizes[0] * tpp, outer) / tpp;
    if (top != sizes[0])
        imgSplitter2->setSizes({top, std::max(1, sizes[0] + sizes[1] - top)});
}

void OutboxPane::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Once the pane has a size, a pending split can be applied.
    applySplit();
}

void OutboxPane::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    applySplit();
}

} // namespace vt
