/*
 * Reads a workbook into sheets for the Excel kind. readWorkbook sends a file starting with the
 * eight bytes tested below to FreeXL, and otherwise tells .xlsx from .ods by content through
 * SheetKindOf. MemoryImages::open is given a key made of "Excel:" and the absolute path, a stamp
 * of the file, and a function that writes each sheet into the connection it receives as a table
 * through WriteSheetTable. Failures in every reader surface as VtError messages that name the file
 * as the caller gave it.
 */
#include "ExcelDriver.h"

#include "MemoryImages.h"
#include "Messages.h"
#include "SheetFiles.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace vt::db {
namespace {

struct XlsCloser {
    // Lets unique_ptr close the FreeXL handle on every way out of readXls, including each throw
    // below.
    void operator()(const void* h) const { freexl_close(h); }
};

std::vector<Sheet> readXls(const QString& path, const QString& name)
{
    const void* raw = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &raw);
    // The handle is owned before rc is checked, so a handle returned together with a failing code
    // is still closed.
    std::unique_ptr<const void, XlsCloser> h(raw);
    if (rc != FREEXL_OK || !raw)
        throw VtError(msg::Corrupt(name));
    unsigned int count = 0;
    // count is reused, first for the password state and then for the sheet count. A workbook that
    // FreeXL reports as protected gets its own message instead of Corrupt.
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &count) == FREEXL_OK && count == FREEXL_BIFF_OBFUSCATED)
        throw VtError(msg::CannotOpen(name, QStringLiteral("it is protected by a password.")));
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        throw VtError(msg::Corrupt(name));
    std::vector<Sheet> sheets;
    for (unsigned short i = 0; i < count; ++i) {
        Sheet s;
        const char* sheetName = nullptr;
        // A sheet that cannot be named, selected or sized makes the whole workbook Corrupt;
        // nothing partial is returned.
        if (freexl_get_worksheet_name(raw, i, &sheetName) != FREEXL_OK || !sheetName)
            throw VtError(msg::Corrupt(name));
        s.name = QString::fromUtf8(sheetName);
        unsigned int rows = 0;
        unsigned short cols = 0;
        // FreeXL reads dimensions and cells from the active worksheet, so each sheet is selected
        // before either is read.
        if (freexl_select_active_worksheet(raw, i) != FREEXL_OK
            || freexl_worksheet_dimensions(raw, &rows, &cols) != FREEXL_OK)
            throw VtError(msg::Corrupt(name));
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                // A cell FreeXL cannot read is left unset, and so is any type not listed below
                // (the default case), so empty cells produce no SheetCell.
                if (freexl_get_cell_value(raw, r, c, &v) != FREEXL_OK)
                    continue;
                SheetCell cell;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = SheetCell::Number;
                    // Integers are stored in the same number field as doubles.
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = SheetCell::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = SheetCell::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    cell.kind = SheetCell::Date;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    // A date whose time is midnight keeps only its date: "2001-05-04 00:00:00"
                    // loses its last 9 characters and becomes "2001-05-04".
                    if (cell.text.endsWith(QLatin1String(" 00:00:00")))
                        cell.text.chop(9);
                    break;
                case FREEXL_CELL_TIME:
                    // A time of day alone: on the day dates count from.
                    cell.kind = SheetCell::Date;
                    cell.text = QStringLiteral("1899-12-30 ") + QString::fromUtf8(v.value.text_value);
                    break;
                default: continue;
                }
                s.set(r, c, std::move(cell));
            }
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

std::vector<Sheet> readWorkbook(const QString& path, const QString& name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VtError(msg::CannotOpen(name, f.errorString() + '.'));
    // peek leaves the read position at 0, so readAll below still gets the whole file.
    const QByteArray head = f.peek(8);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // The file is closed before FreeXL opens the path itself.
        f.close();
        return readXls(path, name);
    }
    const QByteArray bytes = f.readAll();
    try {
        switch (SheetKindOf(bytes)) {
        case SheetFileKind::Xlsx: return ReadXlsx(bytes);
        case SheetFileKind::Ods: return ReadOds(bytes);
        default: break;
        }
    } catch (const VtError& e) {
        throw VtError(msg::CannotOpen(name, e.message()));
    }
    // The content is neither the FreeXL format, .xlsx nor .ods.
    throw VtError(msg::NotADatabase(name));
}

} // namespace

bool ExcelDriver::accepts(const OpenRequest& r) const
{
    // Accepts any connect kind starting with "Excel" in any letter case, but never when ODBC was
    // asked for.
    return !r.odbc && r.connectType.startsWith(QLatin1String("Excel"), Qt::CaseInsensitive);
}

ConnectionPtr ExcelDriver::open(const OpenRequest& r)
{
    const QFileInfo fi(r.name);
    // A directory or a missing path is refused before any reading.
    if (!fi.isFile())
        throw VtError(msg::NotADatabase(r.name));
    const QString path = fi.absoluteFilePath();
    // The key joins the kind with the absolute path, and FilesStamp of that one path goes with it.
    // Each sheet's table name comes from SheetTableName.
    return MemoryImages::open(QStringLiteral("Excel:") + path, FilesStamp({path}), r.name, [&](Connection& c) {
        for (const Sheet& s : readWorkbook(path, r.name))
            WriteSheetTable(s, SheetTableName(s.name), c);
    });
}

} // namespace vt::db
