#pragma once
// Eudora's address book (its nickname file "nndbase.txt") as a new database
// made from Templates/Eudora.mdb: one record per address line in its table
// EUDORA, the note lines' name, phone, fax and address added to them, and
// one mail list per nickname group whose filter rows select the members.
#include "ImportTarget.h"

#include <QString>

namespace vt {

// Appends one EUDORA record per address line of nicknameFile to the database
// at databasePath, then fills in the note lines. True when at least one
// record was added. Failures are shown with ShowError (and noted in
// *failed); records added before stay.
bool ImportEudoraAddresses(const QString& databasePath, const QString& nicknameFile, bool* failed = nullptr);

// Adds one mail list per group line of nicknameFile under the selected node
// (the new database's table), with one "Or NickName Equal to member" filter
// row per member; the selected node stays selected. Failures are shown with
// ShowError.
void ImportEudoraGroups(Workspace& ws, const QString& nicknameFile);

// The nickname file where Eudora keeps it; else the user chooses it. Empty
// when cancelled.
QString FindEudoraNicknameFile();

// File > Import > Eudora Address Book.
void ImportEudoraCommand(const ImportCommandContext& c);

} // namespace vt
