#pragma once
// Mail lists for tests and benchmarks, made the way the filter dialog makes
// them.
#include "workspace/DataObjects.h"
#include "workspace/Workspace.h"

#include <memory>

namespace vttest {

// Adds under a table node a mail list of one filter row, "field relation
// value" (fieldType: the field's Jet type), and returns the list's node.
inline vt::Node* AddFilterList(vt::Workspace& ws, vt::Node* table, const QString& name, const QString& field,
                               int fieldType, const QString& relation, const QString& value)
{
    auto ml = std::make_unique<vt::VTMailList>();
    vt::VTFilter f;
    f.PrevOp = "Or";
    f.FieldName = field;
    f.FieldType = fieldType;
    f.Relation = relation;
    f.Value = value;
    ml->Filters.push_back(f);
    return ws.addKindNode(table, vt::kind::MailList(), name, std::move(ml));
}

// A list whose one filter (Age greater than 0) takes every row of the test
// tables.
inline vt::Node* AddAllMembersList(vt::Workspace& ws, vt::Node* table,
                                   const QString& name = QStringLiteral("MailList1"))
{
    return AddFilterList(ws, table, name, QStringLiteral("Age"), 4, QStringLiteral("Greater than"),
                         QStringLiteral("0"));
}

} // namespace vttest
