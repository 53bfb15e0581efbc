#pragma once
// Shared by tests and benchmarks that generate a whole table.
#include "workspace/DataObjects.h"
#include "workspace/Workspace.h"

#include <memory>

namespace vttest {

// Adds under a table node a mail list whose one filter (Age greater than 0)
// takes every row of the test tables, and returns the list's node.
inline vt::Node* AddAllMembersList(vt::Workspace& ws, vt::Node* table,
                                   const QString& name = QStringLiteral("MailList1"))
{
    auto ml = std::make_unique<vt::VTMailList>();
    vt::VTFilter f;
    f.PrevOp = "Or";
    f.FieldName = "Age";
    f.FieldType = 4;
    f.Relation = "Greater than";
    f.Value = "0";
    ml->Filters.push_back(f);
    return ws.addKindNode(table, vt::kind::MailList(), name, std::move(ml));
}

} // namespace vttest
