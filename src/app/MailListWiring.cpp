#include "Program.h"

#include "PaneFrame.h"
#include "frmMain.h"
#include "lists/MailListPane.h"
#include "lists/MailLists.h"
#include "texts/ResText.h"

namespace vt {

// Creates the mail-list pane, passing it hooks into the main window for undo points, reselecting,
// its context menu and the bound database name. It then registers the New Mail List command, which
// acts on the selected table or query.
void InstallMailLists(frmMain& main)
{
    MailListPane::Hooks hooks;
    hooks.saveUndoPoint = [&main](const QString& caption) { main.undoRedo().SaveUndoPoint(caption); };
    hooks.nodeClick = [&main] { main.nodeClick(main.workspace().selectedNode()); };
    hooks.popupMenu = [&main](const QPoint& at) { main.popupMenu(main.mnuMailList, at); };
    hooks.boundDatabaseName = &main.BoundDatabaseName;
    auto* pane = new MailListPane(main.workspace(), main.datTable, std::move(hooks));
    main.grpMailList->setContent(pane);
    // The node argument is ignored. The pane shows the mail list of the current selection itself.
    main.grpMailList->setShowNode([pane](Node*) { pane->ShowMailList(); });

    // Table > New Mail List, Query > New Mail List and the table toolbar's button.
    main.setCommand(Command::TableNewMailList, [&main] {
        Workspace& ws = main.workspace();
        Node* table = ws.selectedNode();
        // The command does nothing unless the selection is a table or query node that also
        // converts to VTTable.
        if (!table || !(table->is(kind::Table()) || table->is(kind::Query())) || !table->as<VTTable>())
            return;
        // The undo point is saved before the list is added, so undoing removes it. The new list is
        // selected only when AddNewMailList returns one.
        main.undoRedo().SaveUndoPoint(ResText(2049));
        if (Node* list = AddNewMailList(ws, table))
            main.nodeClick(list);
    });
}

} // namespace vt
