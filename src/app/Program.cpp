/*
 * Gives the main window its attach routine, its table detach, its record-editability check and the
 * Options command, then runs each subsystem's install in a fixed order.
 */
#include "Program.h"

#include "frmMain.h"
#include "db/Attach.h"
#include "db/DataControl.h"
#include "db/DataBinding.h"
#include "platform/AppPath.h"
#include "platform/Wildcard.h"
#include "settings/frmOptions.h"

namespace vt {

void InstallProgram(frmMain& main)
{
    main.setAttachRoutine(MakeAttachRoutine(main.workspace()));
    // The detach empties the data control's recordset; the main window runs it before every node
    // click and when the panes are reset.
    main.setTableDetach([&main] { main.datTable->setRecordset(nullptr); });
    main.setRecordsEditable([&main] {
        return CanEditRecords(main.workspace().selected<VTDatabase>(1), main.datTable->Recordset().get());
    });
    main.setCommand(Command::ViewOptions, [&main] { ShowOptions(&main); });

    // InstallOutbox installs Edit > Delete only if no routine is set yet, and InstallEditCommands
    // runs after it, so any routine that install sets for that command replaces the Outbox one.
    InstallTablePane(main);
    InstallMailLists(main);
    InstallMessages(main);
    InstallOutbox(main);
    InstallImports(main);
    InstallSchedule(main);
    InstallDatabaseCommands(main);
    InstallEditCommands(main);
}

} // namespace vt
