#pragma once
// The plain routines behind the mail list commands: the objects around a mail
// list node, the member and candidate statements, reading the current
// record's e-mail value, including and excluding it, and New Mail List.
#include <QString>

namespace vt {

class DataControl;
class VTDatabase;
class VTMailList;
class VTTable;
class Workspace;
struct Node;

namespace db {
class Recordset;
}

// A mail list node with its list, its table or query (the parent node) and
// its database (two levels up). valid() when all of them are there.
struct MailListContext {
    Node* listNode = nullptr;
    VTMailList* list = nullptr;
    Node* tableNode = nullptr;
    VTTable* table = nullptr;
    Node* dbNode = nullptr;
    VTDatabase* database = nullptr;
    bool valid() const { return list && table && dbNode && database; }
};
MailListContext MailListContextOf(Node* listNode);

// The member rows: select + " WHERE " + criteria + ";". Only meaningful for a
// non-empty criteria (an empty one selects nobody and runs no query).
QString MemberStatement(const QString& select, const QString& criteria);
// The candidates of the include dialog, the rows that are not members:
// select alone when criteria is empty, else select + " WHERE NOT (" + criteria + ")".
QString CandidateStatement(const QString& select, const QString& criteria);

// The current record's value of field as text; empty when there is no open
// record set, no current record, no such field, or the value is null.
QString CurrentFieldText(db::Recordset* rs, const QString& field);

// Adds the current record's value of emailField to the list's exclusions;
// nothing when the field name or the value is empty.
void ExcludeCurrentRecord(const QString& emailField, VTMailList& list, db::Recordset* rs);
// Adds the current record's value of the table's e-mail field to the list's
// inclusions; nothing when the value is empty.
void IncludeCurrentRecord(const VTTable& table, VTMailList& list, db::Recordset* rs);

// New Mail List on a table or query node: a child node named MailList1,
// MailList2, ... with a VTMailList holding the default filter row (when the
// setting allows it), made the selected node. nullptr (and nothing changed)
// when tableNode is not a table or query node with its VTTable.
Node* AddNewMailList(Workspace& ws, Node* tableNode);

// Binds a dialog's record-source control as the main control is bound: the
// database name, the database's connect string, read-only flag and engine
// type, an updatable dynaset over source, not exclusive; then re-opens it.
// False, with the engine's message in *error, when it cannot be opened (the
// control is then without a record set).
bool BindDataControl(DataControl& dat, const VTDatabase& database, const QString& databaseName,
                     const QString& source, QString* error = nullptr);

} // namespace vt
