/*
 * Builds the table pane from the main window's menus and toolbar buttons, plugs the single-record
 * view's membership list into the mail-list routines, and installs the Field and Table commands.
 * The membership hooks look up the selected table or query again on each call and do nothing when
 * anything else is selected. Each field command builds a new FieldCommandContext when it runs, so
 * it sees the pane's current field at that moment. The Field, Table and Query menus work out their
 * item states each time they open.
 */
#include "Program.h"

#include "PaneFrame.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "db/FieldCommands.h"
#include "db/TablePane.h"
#include "frmMain.h"
#include "lists/CheckEmailCommand.h"
#include "lists/Membership.h"
#include "lists/frmErrorLog.h"
#include "workspace/UndoRedo.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

namespace vt {
namespace {

// Finds a toolbar action by object name and returns nullptr when none matches; the host then
// receives that null as its button.
QAction* tableButton(frmMain& main, const QString& name)
{
    for (QAction* a : main.tbTable->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// The membership list of the single-record view: the mail lists of the
// selected table or query with the current record's status in each.
void plugMembership(frmMain& main, TablePane* pane)
{
    SetupMembershipList(pane->lvTableViewSingleLists);
    // Gives the selected node only when it is a table or a query, and nullptr otherwise.
    auto tableNode = [&main]() -> Node* {
        Node* n = main.workspace().selectedNode();
        return n && (n->is(kind::Table()) || n->is(kind::Query())) ? n : nullptr;
    };
    // The hooks capture main by reference and pane by pointer, so both must outlive the pane's
    // membership member.
    MembershipHooks& h = pane->membership;
    h.fill = [&main, pane, tableNode] {
        if (Node* t = tableNode())
            FillMembershipList(main.workspace(), t, pane->recordset(), pane->lvTableViewSingleLists);
    };
    h.pressed = [&main, pane, tableNode](const QPoint& at) {
        if (Node* t = tableNode())
            MembershipLinePressed(main.workspace(), t, pane->recordset(), pane->lvTableViewSingleLists, at);
    };
    // This is the shared body of the three bulk buttons. The button's caption is passed along, and
    // the last routine lets ChangeMembershipInAll save an undo point under a caption it chooses.
    auto inAll = [&main, pane, tableNode](MembershipCommand c, QPushButton* button) {
        if (Node* t = tableNode())
            ChangeMembershipInAll(main.workspace(), t, pane->recordset(), pane->lvTableViewSingleLists, c,
                                  button->text(),
                                  [&main](const QString& caption) { main.undoRedo().SaveUndoPoint(caption); });
    };
    h.includeInAll = [inAll, pane] { inAll(MembershipCommand::IncludeInAll, pane->cmdTableViewSingleInclude); };
    h.excludeFromAll = [inAll, pane] { inAll(MembershipCommand::ExcludeFromAll, pane->cmdTableViewSingleExclude); };
    h.clearAll = [inAll, pane] { inAll(MembershipCommand::ClearAll, pane->cmdTableViewSingleClearAll); };
    // This hook is also handed to the field commands through their context.
    h.clearTableStatuses = [&main, tableNode] {
        if (Node* t = tableNode())
            ClearTableStatuses(main.workspace(), t);
    };
}

} // namespace

void InstallTablePane(frmMain& main)
{
    TablePaneHost host;
    host.fieldMenu = main.mnuField;
    host.fieldEMailItem = main.mnuFieldEMail;
    host.tableMenu = main.mnuTable;
    host.findFieldButton = tableButton(main, QStringLiteral("tbTableFindField"));
    host.newFieldButton = tableButton(main, QStringLiteral("tbTableNewField"));
    host.designItems = {main.mnuTableNewField, main.mnuFieldRename, main.mnuFieldDelete};
    host.popup = [&main](QMenu* m, const QPoint& at) { main.popupMenu(m, at); };
    host.emailFieldCommand = [&main] { main.runCommand(Command::FieldEMail); };
    // This is a pointer to the main window's member, so the pane reads the name as it is at each
    // use.
    host.boundDatabaseName = &main.BoundDatabaseName;

    // setContent makes the frame own the pane; the frame deletes it if other content replaces it.
    auto* pane = new TablePane(main.workspace(), main.datTable, host);
    main.grpTable->setContent(pane);
    // A node click on the table frame is forwarded to the pane itself.
    main.grpTable->setShowNode([pane](Node* n) { pane->showNode(n); });

    plugMembership(main, pane);

    // The context is built each time a command runs, so currentField is the pane's field at that
    // moment, not at install time.
    auto context = [&main, pane] {
        FieldCommandContext c;
        c.ws = &main.workspace();
        c.dat = main.datTable;
        c.currentField = pane->CurrentField;
        c.parent = &main;
        // reshow lets a command refresh the pane, menus and title by running a node click on the
        // selected node.
        c.reshow = [&main] { main.nodeClick(main.workspace().selectedNode()); };
        c.clearTableStatuses = pane->membership.clearTableStatuses;
        c.boundDatabaseName = &main.BoundDatabaseName;
        return c;
    };
    main.setCommand(Command::TableNewField, [context] { FieldNew(context()); });
    main.setCommand(Command::FieldEMail, [context] { FieldEMail(context()); });
    main.setCommand(Command::FieldDelete, [context] { FieldDelete(context()); });
    main.setCommand(Command::FieldRename, [context] { FieldRename(context()); });
    main.setCommand(Command::FieldFind, [context] { FieldFind(context()); });
    // The flag asks for descending order: false for Sort Ascending, true for Sort Descending.
    main.setCommand(Command::FieldSortAscending, [context] { FieldSort(context(), false); });
    main.setCommand(Command::FieldSortDescending, [context] { FieldSort(context(), true); });

    // The E-Mail item's check mark and enabled state are worked out each time the Field menu
    // opens, from the selected table, the recordset and the current field.
    QObject::connect(main.mnuField, &QMenu::aboutToShow, &main, [&main, pane] {
        const EMailItemState s = FieldEMailState(main.workspace().selected<VTTable>(),
                                                 main.datTable->Recordset().get(), pane->CurrentField);
        main.mnuFieldEMail->setChecked(s.checked);
        main.mnuFieldEMail->setEnabled(s.enabled);
    });
    // This is shared by the Table and Query menus. Import Text needs records that can be edited,
    // and Check Email needs a selected table with an email field named.
    auto tableMenuOpening = [&main] {
        const auto* table = main.workspace().selected<VTTable>();
        const bool records =
            CanEditRecords(main.workspace().selected<VTDatabase>(1), main.datTable->Recordset().get());
        const bool email = table && !table->EMailField.isEmpty();
        for (QAction* a : {main.mnuTableImportText, main.mnuQueryImportText})
            a->setEnabled(records);
        for (QAction* a : {main.mnuTableCheckEmail, main.mnuQueryCheckEmail})
            a->setEnabled(email);
    };
    QObject::connect(main.mnuTable, &QMenu::aboutToShow, &main, tableMenuOpening);
    QObject::connect(main.mnuQuery, &QMenu::aboutToShow, &main, tableMenuOpening);

    // One checker object serves every run of the command, through the shared pointer copied into
    // the routine.
    auto check = std::make_shared<CheckEmailCommand>(&main);
    main.setCommand(Command::TableCheckEmail, [&main, check] {
        // The menu item's text, with its accelerator marks taken out, is passed to the run.
        check->run(main.workspace().selected<VTTable>(), *main.datTable,
                   StripAccelerators(main.mnuTableCheckEmail->text()));
    });
}

} // namespace vt
