#pragma once
// A vCard file as a new database made from Templates/VCard.mdb: one record
// per contact and e-mail address in its table Contacts (a contact without an
// address gives one record without one).
#include "ImportTarget.h"

#include <QString>

namespace vt {

// Writes the contacts of the vCard file vcfPath into the database at
// databasePath (made from the template). Returns the number of records
// written; throws VtError when a file cannot be read or written.
qint64 ImportVCardFile(const QString& vcfPath, const QString& databasePath);

// File > Import > vCard File...: asks for the file and the new database,
// imports, attaches the database and selects its table.
void ImportVCardCommand(const ImportCommandContext& c);

} // namespace vt
