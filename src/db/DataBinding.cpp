/*
 * Binds the shared data control to a database node's source and decides when tables and records
 * may be edited. UpdateDataControl closes every database, sets each of the control's settings from
 * the node's VTDatabase, refreshes the control and writes the record caption. Engine errors during
 * the refresh leave the pane empty, but the call still returns true.
 */
#include "DataBinding.h"

#include "Attach.h"
#include "DataControl.h"
#include "platform/Error.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

namespace vt {

bool UpdateDataControl(Workspace& ws, DataControl& dat, const Node* pDBNode, const QString& recordSource,
                       QString* boundDatabaseName)
{
    if (!pDBNode)
        return false;
    const auto* pDB = dynamic_cast<const VTDatabase*>(ws.object(pDBNode->key));
    if (!pDB)
        return false;
    // Closing everything and dropping the record set first releases the previous source before the
    // new one opens.
    CloseAllDatabases();
    dat.setRecordset(nullptr);
    dat.setDatabaseName(pDBNode->text);
    dat.setConnect(pDB->Connect);
    dat.setReadOnly(pDB->ReadOnly);
    dat.setRecordsetType(db::dbOpenDynaset);
    dat.setRecordSource(recordSource);
    dat.setDefaultType(pDB->ODBC ? db::dbUseODBC : db::dbUseJet);
    dat.setExclusive(false);
    try {
        dat.Refresh();
    } catch (const VtError&) {
        // The pane stays empty.
    }
    try {
        dat.setCaption(RecordPositionText(ResText(1126), dat.Recordset().get()));
    } catch (const VtError&) {
    }
    if (boundDatabaseName)
        *boundDatabaseName = pDBNode->text;
    return true;
}

// Design changes need all of these: a writable, non-ODBC database, a real table rather than a
// query, and an updatable record set.
bool CanEditTable(const VTDatabase* pDB, const VTTable* pTable, const db::Recordset* rs)
{
    if (!pDB || pDB->ReadOnly || pDB->ODBC || !pTable || pTable->IsQuery || !rs)
        return false;
    return rs->Updatable();
}

// Unlike design changes, record edits are allowed on ODBC sources and on queries whenever the
// record set is updatable.
bool CanEditRecords(const VTDatabase* pDB, const db::Recordset* rs)
{
    if (!pDB || pDB->ReadOnly || !rs)
        return false;
    return rs->Updatable();
}

} // namespace vt
