#pragma once
// Today's spreadsheet files read from their bytes: Office Open XML workbooks
// (.xlsx) and OpenDocument spreadsheets (.ods), both ZIP archives of XML.
// Plain functions over bytes, so they can be driven by any caller; each
// throws VtError with why for a file that is not one or is damaged.
#include "Sheets.h"

#include <QByteArray>
#include <vector>

namespace vt::db {

enum class SheetFileKind { Unknown, Xls, Xlsx, Ods };

// The kind of spreadsheet a file is, by its first bytes and, for a ZIP
// archive, by what it holds.
SheetFileKind SheetKindOf(const QByteArray& bytes);

std::vector<Sheet> ReadXlsx(const QByteArray& bytes);
std::vector<Sheet> ReadOds(const QByteArray& bytes);

// Whether an Excel number format shows a date or a time.
bool IsDateFormat(int numFmtId, const QString& formatCode);

} // namespace vt::db
