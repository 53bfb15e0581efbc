#pragma once
#include "MailLists.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace vt {

class AddressCounter;
class BoundGrid;
namespace db {
class Recordset;
}
class DataControl;
class Workspace;

// The mail list pane: the members of the selected mail list in a grid over
// the main record-source control, or a label when it has none, and the
// buttons Include..., Exclude and Filter... beside it.
class MailListPane : public QWidget {
    Q_OBJECT
public:
    // What the pane needs of the main window.
    struct Hooks {
        // Takes an undo point labelled with a command's caption.
        std::function<void(const QString& caption)> saveUndoPoint;
        // Treats the selected node as clicked again (refreshes the panes).
        std::function<void()> nodeClick;
        // Pops up the Mail List menu at a global position.
        std::function<void(const QPoint& globalPos)> popupMenu;
        // The main window's record of the database the main control is bound to.
        QString* boundDatabaseName = nullptr;
    };

    // dat is the main record-source control (owned elsewhere).
    MailListPane(Workspace& ws, DataControl* dat, Hooks hooks, QWidget* parent = nullptr);
    ~MailListPane() override;

    // Shows the members of the selected mail list node: binds the main
    // control to the member rows when the list selects anybody. Calls made
    // while it runs are ignored.
    void ShowMailList();

    // The buttons' commands.
    void include();
    void exclude();
    void filter();

    QTableView* dbgMailList = nullptr;
    QLabel* lblMailListEmpty = nullptr;
    QLabel* lblMailListError = nullptr; // why the member rows could not be read
    QLabel* lblMailListCount = nullptr; // "12 members, 11 distinct addresses"
    QPushButton* cmdMailListAdd = nullptr;
    QPushButton* cmdMailListDelete = nullptr;
    QPushButton* cmdMailListFilter = nullptr;

    BoundGrid* grid() const { return m_grid; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void showEmpty();
    // Shows the member count at once and the distinct addresses once counted.
    void showCounts(const std::shared_ptr<db::Recordset>& rs, const QString& emailField);
    void countSome();
    // The selected list's context when its table has an e-mail field;
    // otherwise says so (message 1103) and gives nothing.
    std::optional<MailListContext> listWithEMailField() const;

    Workspace& m_ws;
    DataControl* m_dat;
    Hooks m_hooks;
    BoundGrid* m_grid = nullptr;
    bool m_showing = false; // ShowMailList is running
    std::unique_ptr<AddressCounter> m_counter; // counting the shown members' addresses
    QTimer* m_countTimer = nullptr;
};

// "12 members, 11 distinct addresses"; without the distinct count yet,
// "12 members, counting distinct addresses...".
QString MemberCountText(long members, std::optional<long> distinct);

} // namespace vt
