#pragma once
// What the imports that make a new database share: the command's context,
// asking for the new database's file, and making it from a template.
#include <QString>
#include <functional>

namespace vt {

class UndoRedo;
class Workspace;

// What an import command needs of the main window.
struct ImportCommandContext {
    Workspace* ws = nullptr;
    UndoRedo* undo = nullptr;
    QString caption;               // the menu item's caption, for the undo point
    std::function<void()> reshow;  // shows the selected node again
};

// Asks for the new database's file with a save dialog (title, "Access
// (*.mdb)", proposing proposed); a name without an extension gets ".mdb".
// Empty when cancelled.
QString AskNewDatabaseFile(const QString& title, const QString& proposed);

// Closes every open database and puts a copy of the template
// AppFilePath("Templates/" + templateName) at target, replacing what is
// there. The copy is made under a temporary name and renamed into place.
// Throws VtError on failure.
void CopyTemplateDatabase(const QString& templateName, const QString& target);

// Puts the finished file temp in the place of target (an earlier file there
// is replaced); on failure temp is removed and VtError says why.
void ReplaceWithFinished(const QString& temp, const QString& target);

} // namespace vt
