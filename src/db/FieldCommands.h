#pragma once
// The commands on one field of the table shown in the table pane: add,
// delete, rename, make it the table's e-mail field, find a value in it, and
// sort the pane by it. Design changes go through the engine's table
// definitions with the pane's record set detached; the selected node is shown
// again afterwards, which binds the pane anew. No undo point is taken.
#include <QString>
#include <functional>

class QWidget;

namespace vt {

class DataControl;
class VTTable;
class Workspace;

namespace db {
class Recordset;
class TableDef;
} // namespace db

struct FieldCommandContext {
    Workspace* ws = nullptr;
    DataControl* dat = nullptr;        // the table pane's record-source control
    QString currentField;              // the field the command acts on (empty: none)
    QWidget* parent = nullptr;         // owner of the New Field dialog
    std::function<void()> reshow;      // shows the selected node again
    std::function<void()> clearTableStatuses; // empties the inclusions and exclusions of the table's lists
    QString* boundDatabaseName = nullptr;     // kept by the sort commands' binding
};

// "Field" followed by the smallest number from 1 up that gives a name the
// table does not have.
QString ProposeFieldName(const db::TableDef& def);

// New Field: the dialog with the proposed name, over the selected table.
void FieldNew(const FieldCommandContext& c);
// Delete: asks first; deleting the e-mail field empties the lists' inclusions
// and exclusions and the table's EMailField before the engine is asked.
void FieldDelete(const FieldCommandContext& c);
// Rename: asks for the new name.
void FieldRename(const FieldCommandContext& c);
// EMail Field: makes the current field the table's e-mail field, asking first
// when that clears the inclusions and exclusions of the table's mail lists.
void FieldEMail(const FieldCommandContext& c);
// Find: asks for a value (wildcards allowed) and moves to the first record
// whose field matches it. A value holding a single quote is refused with a
// message, as is a criterion the engine cannot run; the record stays.
void FieldFind(const FieldCommandContext& c);
// Sort Ascending / Descending: binds the pane to the table's rows ordered by
// the current field.
void FieldSort(const FieldCommandContext& c, bool descending);

// The state of the Field menu's "EMail Field" item: checked when the field is
// the table's e-mail field; enabled when the record set has a text field of
// that name.
struct EMailItemState {
    bool checked = false;
    bool enabled = false;
};
EMailItemState FieldEMailState(const VTTable* table, const db::Recordset* rs, const QString& currentField);

} // namespace vt
