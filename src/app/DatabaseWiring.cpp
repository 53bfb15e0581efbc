#include "Program.h"

#include "db/DatabaseCommands.h"
#include "frmMain.h"

#include <QAction>

namespace vt {

void InstallDatabaseCommands(frmMain& main)
{
    // Both show the node the attach selected: the new database's first table
    // or query, or the database itself.
    main.setCommand(Command::FileNewDatabase, [&main] {
        if (NewDatabase(main.workspace(), main.undoRedo(), main.mnuFileNew->text()))
            main.nodeClick(main.workspace().selectedNode());
    });
    main.setCommand(Command::FileOpenDatabase, [&main] {
        if (OpenDatabase(main.workspace(), main.undoRedo(), main.mnuFileOpen->text()))
            main.nodeClick(main.workspace().selectedNode());
    });
    main.setCommand(Command::FileConnectDatabase, [&main] {
        if (ConnectDatabase(main.workspace(), main.undoRedo(), main.mnuFileConnect->text(), &main))
            main.nodeClick(main.workspace().selectedNode());
    });
}

} // namespace vt
