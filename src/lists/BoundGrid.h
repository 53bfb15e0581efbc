#pragma once
// A read-only grid over a record-source control: the rows of its record set
// through a RecordsetModel (read lazily, so a large set opens at once), whole
// rows selected, several at a time, and the grid's current row kept in step
// with the record set's current record both ways.
#include <QList>
#include <QObject>
#include <functional>

class QPoint;
class QTableView;
class QWidget;

namespace vt {

class DataControl;
class RecordsetModel;

class BoundGrid : public QObject {
    Q_OBJECT
public:
    // Binds view (given its objectName by the caller) to dat.
    BoundGrid(QTableView* view, DataControl* dat);

    QTableView* view() const { return m_view; }
    RecordsetModel* model() const { return m_model; }
    // The selected rows in the grid's order (top to bottom).
    QList<int> selectedRows() const;

    // Calls f with the record set at each selected row in the grid's order;
    // the grid does not follow these moves (a selection may hold many rows).
    // False when no row is selected. Rows gone meanwhile are skipped.
    bool forEachSelectedRow(const std::function<void()>& f);

private:
    void followRecordset();
    void fitColumns();
    void currentRowChanged(int row);

    QTableView* m_view;
    DataControl* m_dat;
    RecordsetModel* m_model;
    bool m_syncing = false;
};

// Calls f with the press position (in w's coordinates), the button and the
// global position on every mouse press on w; the press goes on to w as usual
// unless f returns true.
void OnMousePress(QWidget* w, std::function<bool(const QPoint& pos, Qt::MouseButton button,
                                                 const QPoint& globalPos)> f);

} // namespace vt
