#pragma once
// File > New Database and File > Open Database: a file dialog, an undo
// point, and the database attached (AddVTDatabase); failures are reported
// with ShowError and leave the tree as it was.
#include <QString>
#include <vector>

class QWidget;

namespace vt {

class UndoRedo;
class Workspace;

// The kinds of file Open Database offers, in the order of its filter.
struct DatabaseKind {
    QString entry;   // "Access (*.mdb)"
    QString pattern; // "*.mdb"
    QString connect; // the engine's connect string; empty for an Access file
    bool directory;  // the engine is given the file's folder, not the file
};
const std::vector<DatabaseKind>& OpenDatabaseKinds();
// The kind of a filter index (from 1); an index out of range is an Access file.
DatabaseKind OpenDatabaseKind(int filterIndex);
// The entries and patterns joined with "|", as the file dialog takes them.
QString OpenDatabaseFilter();

// The text before the last "/" of path ("/" for a file in the root folder);
// empty when there is none.
QString PathDirectory(const QString& path);

// New Database: asks for a file (asking before replacing one), copies
// Templates/Default.mdb over it, takes an undo point labelled caption and
// attaches it. True when a database was attached (it is then selected, or its
// first table or query is).
bool NewDatabase(Workspace& ws, UndoRedo& undo, const QString& caption);
// Open Database: asks for a file of one of the kinds, with the open-as-read-
// only box; takes an undo point labelled caption and attaches the file, or
// its folder for the kinds kept as folders.
bool OpenDatabase(Workspace& ws, UndoRedo& undo, const QString& caption);

// Connect Database: the dialog of ODBC data sources (frmConnect) over parent;
// takes an undo point labelled caption and attaches the chosen source. True
// when a source was attached.
bool ConnectDatabase(Workspace& ws, UndoRedo& undo, const QString& caption, QWidget* parent);
// Attaches the ODBC source of connect under name after an undo point; a
// failure (the source's message) is reported and leaves the tree as it was.
bool ConnectDatabase(Workspace& ws, UndoRedo& undo, const QString& caption, const QString& name,
                     const QString& connect, bool readOnly);

} // namespace vt
