#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace vt {

class BoundGrid;
class DataControl;
class VTDatabase;
class VTMailList;
class VTTable;

// The include dialog: the table's rows that are not members of the list; OK
// includes the selected rows (or the current one when none is selected).
class frmMailListAddIndividual : public QDialog {
    Q_OBJECT
public:
    explicit frmMailListAddIndividual(QWidget* owner = nullptr);

    // Set by the opener before load().
    const VTDatabase* pDB = nullptr;
    const VTTable* pTable = nullptr;
    VTMailList* pML = nullptr;
    QString DatabaseName;
    QString RecordSource;

    // Texts, then the candidate rows into datMailListAddIndividual; OK is
    // enabled only when there is at least one candidate. A failure to open
    // them leaves the grid empty and OK disabled, and shows the engine's
    // message below the grid.
    void load();

    // Includes the current candidate row's e-mail value in the list.
    void IncludeCurrentRecord();
    // OK: includes every selected row in the grid's order, or the current
    // row when none is selected, then closes.
    void ok();

    QLabel* lblMailListAddIndividual = nullptr;
    QTableView* dbgMailListAddIndividual = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    DataControl* datMailListAddIndividual = nullptr;
    QLabel* lblMailListAddIndividualError = nullptr;

    BoundGrid* grid() const { return m_grid; }

private:
    BoundGrid* m_grid = nullptr;
};

} // namespace vt
