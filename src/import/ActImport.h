#pragma once
// An ACT! contact file (<base>.dbf, FoxPro format) and its e-mail file
// (<base>.edb beside it) as a new database <base>.mdb in the same folder: a
// copy of the contact table with an EMAIL field holding each contact's
// preferred address, attached to the workspace.
#include "ImportTarget.h"

#include <QString>

namespace vt {

// Builds <dir>/<base>.mdb from the contact file and attaches it; returns
// its path. The database is made under a temporary name and renamed into
// place only when the import succeeded, so a failure leaves an earlier
// <base>.mdb as it was. Throws VtError on failure.
QString ImportActDatabase(Workspace& ws, const QString& contactFile);

// File > Import > Act! Database.
void ImportActCommand(const ImportCommandContext& c);

} // namespace vt
