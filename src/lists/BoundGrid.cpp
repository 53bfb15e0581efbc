/*
 * Binds a table view to a record-source control through a RecordsetModel and keeps the view's
 * current row and the record set's position in step both ways. The m_syncing flag stops each
 * direction from echoing back. followRecordset moves the view's current index without touching the
 * selection, and currentRowChanged moves the record set. forEachSelectedRow holds the flag while
 * it walks the set, so the grid does not follow those moves. OnMousePress hangs a press-forwarding
 * event filter on any widget.
 */
#include "BoundGrid.h"

#include "db/DataControl.h"
#include "db/RecordsetModel.h"
#include "platform/Error.h"
#include "platform/Prompt.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableView>
#include <algorithm>

namespace vt {

BoundGrid::BoundGrid(QTableView* view, DataControl* dat)
    : QObject(view), m_view(view), m_dat(dat), m_model(new RecordsetModel(this))
{
    // The model must be set before the connection at the end, because selectionModel() belongs to
    // the model set here.
    view->setModel(m_model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // Fixed row heights and no measuring of contents: a view over a million
    // rows asks only for the rows it shows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    // Columns are sized to the first rows' contents, never to the whole set.
    view->horizontalHeader()->setResizeContentsPrecision(50);
    // Connected before bindTo, so any reset that binding causes already fits the columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, &BoundGrid::fitColumns);
    m_model->bindTo(dat);
    connect(dat, &DataControl::moved, this, &BoundGrid::followRecordset);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) { currentRowChanged(cur.isValid() ? cur.row() : -1); });
}

void BoundGrid::fitColumns()
{
    if (m_model->columnCount() == 0)
        return;
    m_view->resizeColumnsToContents();
    // Caps each column at 32 average characters; with a 7-pixel average character a column is at
    // most 224 pixels wide.
    const int widest = m_view->fontMetrics().averageCharWidth() * 32;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_view->columnWidth(c) > widest)
            m_view->setColumnWidth(c, widest);
}

QList<int> BoundGrid::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model lists rows in selection order, not position order; sorting gives top to
    // bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool BoundGrid::forEachSelectedRow(const std::function<void()>& f)
{
    const QList<int> rows = selectedRows();
    const db::RecordsetPtr rs = m_dat->Recordset();
    if (rows.isEmpty() || !rs || !rs->isOpen())
        return false;
    // Restores the previous value even if f throws, and keeps followRecordset from moving the view
    // at each step.
    const QScopedValueRollback<bool> quiet(m_syncing, true);
    for (int row : rows) {
        try {
            // A grid row is the record set's absolute position. A row that no longer exists throws
            // and is skipped, and the set is left at the last row that was reached.
            rs->setAbsolutePosition(row);
        } catch (const VtError&) {
            continue;
        }
        f();
    }
    return true;
}

// The record set moved (or was opened): the grid's current row follows
// without changing the selection.
void BoundGrid::followRecordset()
{
    if (m_syncing)
        return;
    const db::RecordsetPtr rs = m_dat->Recordset();
    // Stays -1 when there is no open set or the position cannot be read, and the view is then left
    // alone.
    long pos = -1;
    try {
        if (rs && rs->isOpen())
            pos = rs->AbsolutePosition();
    } catch (const VtError&) {
    }
    m_syncing = true;
    // NoUpdate moves only the current index, so the selection survives. The column is kept, or
    // becomes 0 when there is no current index (column -1).
    if (pos >= 0 && pos < m_model->rowCount())
        m_view->selectionModel()->setCurrentIndex(
            m_model->index(int(pos), std::max(0, m_view->currentIndex().column())), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

// The user moved in the grid: the record set moves to that row.
void BoundGrid::currentRowChanged(int row)
{
    if (m_syncing || row < 0)
        return;
    const db::RecordsetPtr rs = m_dat->Recordset();
    if (!rs || !rs->isOpen())
        return;
    m_syncing = true;
    try {
        // Skips the move when the set is already there, so no needless move notice is raised.
        if (rs->AbsolutePosition() != row)
            rs->setAbsolutePosition(row);
    } catch (const VtError& e) {
        ShowError(e);
    }
    m_syncing = false;
}

namespace {
class PressFilter : public QObject {
public:
    using Fn = std::function<bool(const QPoint&, Qt::MouseButton, const QPoint&)>;
    // The filter is a child of w, so it is deleted with w.
    PressFilter(QWidget* w, Fn f) : QObject(w), m_f(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress)
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // Returning true swallows the press before w sees it.
        return m_f(me->position().toPoint(), me->button(), me->globalPosition().toPoint());
    }

private:
    Fn m_f;
};
} // namespace

void OnMousePress(QWidget* w, std::function<bool(const QPoint&, Qt::MouseButton, const QPoint&)> f)
{
    new PressFilter(w, std::move(f));
}

} // namespace vt
