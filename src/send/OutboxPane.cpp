#include "OutboxPane.h"

#include "MainLayout.h"
#include "texts/LocalizeForm.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>

namespace vt {
namespace {
int twipsPerPixel(const QWidget* w)
{
    const double dpi = w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0;
    return std::max(1, int(1440.0 / dpi + 0.5));
}
} // namespace

OutboxPane::OutboxPane(QWidget* parent) : PaneFrame(QStringLiteral("grpOutbox"), parent)
{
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
    lvOutbox->header()->setStretchLastSection(false);
    lvOutbox->header()->setSectionResizeMode(QHeaderView::Interactive);
    lvOutbox->header()->resizeSection(0, 180);
    lvOutbox->header()->resizeSection(1, 260);
    lvOutbox->header()->resizeSection(2, 140);
    setColumnTags(lvOutbox, {QStringLiteral("2180"), QStringLiteral("2181"), QStringLiteral("2182")});

    txtOutbox = new QPlainTextEdit(imgSplitter2);
    txtOutbox->setObjectName(QStringLiteral("txtOutbox"));
    txtOutbox->setReadOnly(true);

    const int tpp = twipsPerPixel(this);
    lvOutbox->setMinimumHeight(layout::MinOutboxList / tpp);
    txtOutbox->setMinimumHeight(1);
    imgSplitter2->addWidget(lvOutbox);
    imgSplitter2->addWidget(txtOutbox);
    // The list keeps its height when the pane grows or shrinks.
    imgSplitter2->setStretchFactor(0, 0);
    imgSplitter2->setStretchFactor(1, 1);
    setContent(imgSplitter2);

    connect(imgSplitter2, &QSplitter::splitterMoved, this, [this] { clampSplit(); });
}

int OutboxPane::splitTop() const
{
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
    if (m_wanted < 0 || h <= 0 || !imgSplitter2->isVisible())
        return;
    const int top = std::min(m_wanted, std::max(0, h - imgSplitter2->handleWidth() - 1));
    imgSplitter2->setSizes({top, std::max(1, h - top - imgSplitter2->handleWidth())});
    m_wanted = -1;
    clampSplit();
}

void OutboxPane::clampSplit()
{
    // At least 500 twips for the list, at most the main window's outer
    // height less 500 twips.
    const int tpp = twipsPerPixel(this);
    const QList<int> sizes = imgSplitter2->sizes();
    if (sizes.size() != 2)
        return;
    const int outer = window()->frameGeometry().height() * tpp;
    const int top = layout::ClampSplit2(sizes[0] * tpp, outer) / tpp;
    if (top != sizes[0])
        imgSplitter2->setSizes({top, std::max(1, sizes[0] + sizes[1] - top)});
}

void OutboxPane::resizeEvent(QResizeEvent* e)
{
    PaneFrame::resizeEvent(e);
    applySplit();
}

void OutboxPane::showEvent(QShowEvent* e)
{
    PaneFrame::showEvent(e);
    applySplit();
}

} // namespace vt
