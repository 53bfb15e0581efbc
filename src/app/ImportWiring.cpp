/*
 * Registers the import commands on the main window. The two text-import commands share one
 * handler. The three address-book importers each get an ImportCommandContext built when the
 * command runs. Every importer is given reshow, which repeats the click on the selected node so
 * the pane shows the imported data.
 */
#include "Program.h"

#include "db/DataControl.h"
#include "frmMain.h"
#include "import/ActImport.h"
#include "import/EudoraImport.h"
#include "import/VCardImport.h"
#include "import/frmTextImport.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"

#include <QAction>

namespace vt {

void InstallImports(frmMain& main)
{
    auto reshow = [&main] { main.nodeClick(main.workspace().selectedNode()); };
    auto importText = [&main, reshow] { ImportTextFileCommand(&main, *main.datTable, reshow); };
    main.setCommand(Command::FileImportText, importText);
    main.setCommand(Command::TableImportText, importText);

    // The context is built on each run, so the caption follows the menu item's current text
    // without its accelerator marks.
    auto context = [&main, reshow](QAction* item) {
        ImportCommandContext c;
        c.ws = &main.workspace();
        c.undo = &main.undoRedo();
        c.caption = StripAccelerators(item->text());
        c.reshow = reshow;
        return c;
    };
    // Where Eudora is not installed the user points at its address book, so
    // the item is always offered.
    main.setEudoraAvailable([] { return true; });
    main.setCommand(Command::FileImportEudora,
                    [&main, context] { ImportEudoraCommand(context(main.mnuFileImportEudora)); });
    main.setCommand(Command::FileImportVCard,
                    [&main, context] { ImportVCardCommand(context(main.mnuFileImportVCard)); });
    main.setCommand(Command::FileImportAct,
                    [&main, context] { ImportActCommand(context(main.mnuFileImportAct)); });
}

} // namespace vt
