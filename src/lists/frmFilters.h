#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vt {

class DataControl;
class VTDatabase;
class VTMailList;
class VTFilter;

// The filters dialog: edits the filter rows of a mail list. Every change goes
// to the list at once; there is no cancel (the opener takes one undo point
// before it opens).
class frmFilters : public QDialog {
    Q_OBJECT
public:
    explicit frmFilters(QWidget* owner = nullptr);

    // Set by the opener before load().
    VTMailList* pML = nullptr;
    const VTDatabase* pDB = nullptr;
    QString DatabaseName;
    QString SelectStatement;

    // Texts, the rows, the table's fields (through datFilters), relations and
    // join words. False when the table's rows cannot be opened: there are no
    // field names to offer, and the failure is reported.
    bool load();
    // load(), then the dialog modally; returns at once when load() failed.
    void run();

    // Rebuilds lvFilters from the list's rows.
    void RefreshFilterList();
    // Selects the first entry whose text equals text exactly; none leaves the
    // selection as it was.
    static void SelectComboText(QComboBox* box, const QString& text);

    // The commands, as their buttons run them.
    void add();
    void edit();
    void deleteRow();
    void deleteAll();
    // A press at pos (viewport coordinates) on lvFilters: the line at that
    // height, wherever along the line, becomes the selected line and fills
    // the boxes; below the last line the selection is cleared.
    void pressAt(const QPoint& pos);

    QComboBox* cbxFiltersAppendOp = nullptr;
    QComboBox* cbxFiltersField = nullptr;
    QComboBox* cbxFiltersRelation = nullptr;
    QLineEdit* txtValue = nullptr;
    QTreeWidget* lvFilters = nullptr;
    QPushButton* cmdFiltersAdd = nullptr;
    QPushButton* cmdFiltersEdit = nullptr;
    QPushButton* cmdFiltersDelete = nullptr;
    QPushButton* cmdFiltersDeleteAll = nullptr;
    QPushButton* cmdFiltersClose = nullptr;
    DataControl* datFilters = nullptr; // reads the table's field names and types; not shown

private:
    void linePressed(QTreeWidgetItem* line);
    VTFilter rowFromBoxes() const;
    void enableDeleteAll();
    int selectedLine() const;

    bool m_inCode = false; // the list view's selection is being set by this code
};

} // namespace vt
