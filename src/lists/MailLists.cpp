/*
 * Stateless helpers behind the mail list commands: finding a list's table and database by walking
 * up the node tree, wrapping criteria into member and candidate statements, reading the current
 * record's e-mail value, and binding a data control to a database. Callers pass in the workspace,
 * nodes, lists and record sets they act on.
 */
#include "MailLists.h"

#include "db/DataControl.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"
#include "workspace/Workspace.h"

namespace vt {

MailListContext MailListContextOf(Node* listNode)
{
    MailListContext c;
    // A null node gives an all-null context, which valid() rejects.
    if (!listNode)
        return c;
    c.listNode = listNode;
    c.list = listNode->as<VTMailList>();
    // A missing parent leaves the later fields null, which valid() reports.
    c.tableNode = listNode->parent;
    if (c.tableNode) {
        c.table = c.tableNode->as<VTTable>();
        c.dbNode = c.tableNode->parent;
        if (c.dbNode)
            c.database = c.dbNode->as<VTDatabase>();
    }
    return c;
}

QString MemberStatement(const QString& select, const QString& criteria)
{
    return select + QLatin1String(" WHERE ") + criteria + QLatin1Char(';');
}

QString CandidateStatement(const QString& select, const QString& criteria)
{
    if (criteria.isEmpty())
        return select;
    // The parentheses keep the whole criteria under NOT; without them "NOT a OR b" would negate
    // only a.
    return select + QLatin1String(" WHERE NOT (") + criteria + QLatin1Char(')');
}

QString CurrentFieldText(db::Recordset* rs, const QString& field)
{
    if (!rs || field.isEmpty())
        return {};
    try {
        // BOF or EOF means there is no current record, so no value can be read.
        if (!rs->isOpen() || rs->BOF() || rs->EOF_())
            return {};
        db::Field* f = rs->Fields().find(field);
        if (!f)
            return {};
        const QVariant v = f->Value();
        return v.isNull() ? QString() : v.toString();
    } catch (const VtError&) {
        // A deleted row or a closed set: no value.
        return {};
    }
}

void ExcludeCurrentRecord(const QString& emailField, VTMailList& list, db::Recordset* rs)
{
    if (emailField.isEmpty())
        return;
    // The value is read first; an empty one comes back for a null, missing field or no current
    // row.
    list.AddExclusion(CurrentFieldText(rs, emailField));
}

void IncludeCurrentRecord(const VTTable& table, VTMailList& list, db::Recordset* rs)
{
    list.AddInclusion(CurrentFieldText(rs, table.EMailField));
}

Node* AddNewMailList(Workspace& ws, Node* tableNode)
{
    if (!tableNode || !(tableNode->is(kind::Table()) || tableNode->is(kind::Query())))
        return nullptr;
    const VTTable* table = tableNode->as<VTTable>();
    if (!table)
        return nullptr;
    auto list = std::make_unique<VTMailList>();
    list->AddDefaultFilter(table->EMailField);
    const QString name = ws.UniqueNodeName(QStringLiteral("MailList"), tableNode);
    Node* n = ws.addKindNode(tableNode, kind::MailList(), name, std::move(list));
    ws.setSelectedNode(n);
    return n;
}

bool BindDataControl(DataControl& dat, const VTDatabase& database, const QString& databaseName,
                     const QString& source, QString* error)
{
    // The old set is dropped before the properties change, so a failed Refresh leaves the control
    // without a record set.
    dat.setRecordset(nullptr);
    dat.setDatabaseName(databaseName);
    dat.setConnect(database.Connect);
    dat.setReadOnly(database.ReadOnly);
    dat.setRecordsetType(db::dbOpenDynaset);
    dat.setRecordSource(source);
    // The engine type follows the database's ODBC flag.
    dat.setDefaultType(database.ODBC ? db::dbUseODBC : db::dbUseJet);
    dat.setExclusive(false);
    try {
        dat.Refresh();
        return true;
    } catch (const VtError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace vt
