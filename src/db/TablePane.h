#pragma once
// The table pane: the records of the selected table or query, shown through
// the main record-source control in one of two views, the single-record view
// (a form of labelled fields for the current record, with the record buttons
// and the record's mail-list membership) and the grid (all records).
//
// The pane feeds the field the Field menu acts on (CurrentField) and shows
// the Field menu on the menu bar and the "Find Field" button while a field has
// the focus. Values typed into a box are converted to the field's type when
// the box is left and go into the record's edit buffer; the record is saved by
// the Update button and, as with any bound form, before the record set moves
// to another record or is closed.
#include "db/engine/Recordset.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableView;
class QTreeWidget;

namespace vt {

class DataControl;
class RecordsetModel;
class Workspace;
struct Node;

// What the pane reaches in the window around it. Every member may be missing.
struct TablePaneHost {
    QMenu* fieldMenu = nullptr;       // shown on the menu bar while a field has the focus; popup of the fields
    QAction* fieldEMailItem = nullptr; // the Field menu's default item when it pops up from a label
    QMenu* tableMenu = nullptr;       // popup of the pane's background
    QAction* findFieldButton = nullptr;
    QAction* newFieldButton = nullptr;
    QList<QAction*> designItems;      // New Field, Rename and Delete: enabled when the design may change
    std::function<void(QMenu*, const QPoint&)> popup; // opens a popup menu (unless one is open)
    std::function<void()> emailFieldCommand;           // the EMail Field command
    QString* boundDatabaseName = nullptr;               // the database the control was last bound to
};

// The routines of the membership list of the single-record view. Each one may
// be left empty; then its occasion does nothing.
struct MembershipHooks {
    // Refills lvTableViewSingleLists for the current record (FillMembershipList).
    std::function<void()> fill;
    // A mouse button pressed at a point of the list's viewport.
    std::function<void(const QPoint& viewportPos)> pressed;
    // The three buttons.
    std::function<void()> includeInAll;
    std::function<void()> excludeFromAll;
    std::function<void()> clearAll;
    // Empties the inclusions and exclusions of the selected table's mail lists
    // (ClearTableStatuses); used by the EMail Field and Delete field commands.
    std::function<void()> clearTableStatuses;
};

class TablePane : public QFrame {
    Q_OBJECT
public:
    static constexpr int SlotCount = 30;

    // dat is the main record-source control; the pane places it above its
    // views.
    TablePane(Workspace& ws, DataControl* dat, TablePaneHost host, QWidget* parent = nullptr);
    ~TablePane() override;

    // The node click of a Table or Query node: binds the control to the
    // node's rows and lays out the single-record view, a second time when the
    // node's database is not the one the control was bound to before; then
    // shows the view the option buttons choose.
    void showNode(Node* node);

    // Places the fields of the record set in the slots from the scroll bar's
    // value on (reset: from the first field, refilling the membership list,
    // opening an empty record set on a new record and updating the buttons).
    void LayoutSingleView(bool reset);
    // Enables the record buttons and the membership controls for the record
    // set's edit state.
    void UpdateRecordButtons();

    // Saves what was typed into the current record: the boxes changed and not
    // yet left are converted first. false (after reporting, when report) when
    // a box does not convert or the engine refuses the record.
    bool commitRecord(bool report = true);

    // The number of slots showing fields.
    int shownSlots() const { return m_shown; }
    // The field a slot is bound to (empty: none).
    QString slotField(int i) const;
    db::Recordset* recordset() const;

    // The field the Field commands act on (empty: none).
    QString CurrentField;
    MembershipHooks membership;

    QRadioButton* opbTableViewSingle = nullptr;
    QRadioButton* opbTableViewGrid = nullptr;
    DataControl* datTable = nullptr;
    QFrame* grpTableViewSingle = nullptr;
    QWidget* picTableViewSingleFields = nullptr; // the slots' area
    std::array<QLabel*, SlotCount> lblTableViewSingle{};
    std::array<QLineEdit*, SlotCount> edtTableViewSingle{};
    std::array<QCheckBox*, SlotCount> chkTableViewSingle{};
    QScrollBar* vscTableViewSingle = nullptr;
    QPushButton* cmdTableViewSingleAdd = nullptr;
    QPushButton* cmdTableViewSingleUpdate = nullptr;
    QPushButton* cmdTableViewSingleDelete = nullptr;
    QTreeWidget* lvTableViewSingleLists = nullptr;
    QPushButton* cmdTableViewSingleInclude = nullptr;
    QPushButton* cmdTableViewSingleExclude = nullptr;
    QPushButton* cmdTableViewSingleClearAll = nullptr;
    QTableView* dbgTable = nullptr;
    RecordsetModel* dbgTableModel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Slot {
        QString field;
        int type = 0;
        int size = 0;
    };

    void buildSingleView();
    void buildGrid();
    void viewSingle();
    void viewAll();
    void applyViewOption();
    bool tableSelected() const;
    bool recordsEditable() const;
    void setFieldMenuShown(bool shown);
    void fillMembership();

    void datMoved();
    void datBeforeChange(int action, bool* cancel);
    void datRecordsetChanged();

    int slotAt(QObject* o) const;
    int rowHeight() const;
    int slotTop(int i) const;
    void placeSlot(int i, int labelWidth);
    void unbindSlots();
    void refreshValues();
    void refreshSlot(int i);
    QVariant fieldValue(const QString& field) const;
    bool commitBoxes(bool report);
    bool writeBox(int i, bool report);
    void leaveBox(int i, const QString& field);
    void checkClicked(int i);
    void scrolled();
    void areaResized();
    void discardPending();

    void addRecord();
    void updateRecord();
    void deleteRecord();

    void gridHeaderClicked(int section);
    void gridCurrentChanged();
    void gridSelectionChanged();
    void syncGridRow();
    void fitGridColumns();

    Workspace& m_ws;
    TablePaneHost m_host;
    std::array<Slot, SlotCount> m_slots{};
    int m_shown = 0;
    int m_labelWidth = 0;
    int m_firstShown = 0;        // the scroll value the slots were laid out for
    bool m_dirty = false;        // the edit buffer holds values written by the view
    bool m_laying = false;
    bool m_gridHeadClick = false; // a header click: the next selection change keeps the Field menu
    int m_syncing = 0;
    bool m_columnsFitted = false;
};

} // namespace vt
