#pragma once
// Spreadsheets (Excel, OpenDocument and Lotus files) read as grids of typed
// cells, and a grid made into a table: the first row holds the column names,
// each column is typed from its cells, and rows without a value are left out.
#include "Driver.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vt::db {

struct SheetCell {
    enum Kind : std::uint8_t { Empty, Number, Text, Date, Bool };
    Kind kind = Empty;
    double number = 0; // Number; Bool as 0 or 1
    QString text;      // Text; Date in the stored form ("yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss")
};

struct Sheet {
    QString name;
    std::vector<std::vector<SheetCell>> rows; // rows may be shorter than the widest
    qsizetype cells = 0; // cells set so far
    // Sets the cell at row, col (both from 0), growing the grid as needed.
    // Cells beyond kMaxColumns are dropped; throws VtError past kMaxCells.
    void set(qsizetype row, qsizetype col, SheetCell cell);
};

// The widest sheet read: the number of columns of today's spreadsheets.
constexpr qsizetype kMaxColumns = 16384;
// The most cells a sheet may hold: a few repeated cells of a small file
// can stand for billions, which would take all memory.
constexpr qsizetype kMaxCells = 10'000'000;

// The table of a sheet, as its kind names it: Excel's "Sheet1$".
QString SheetTableName(const QString& sheetName);

// Writes the sheet into out as table (nothing when the sheet has no cells).
// A column whose cells are all numbers is a Double, all dates a Date, all
// flags a Boolean; any other mix is text, each value as it shows, so no value
// is lost.
void WriteSheetTable(const Sheet& sheet, const QString& table, Connection& out);

// A serial day number (days since 30 December 1899 with the time of day as
// the fraction; from 1 January 1904 when date1904) in the stored form; empty
// outside the years 100 to 9999.
QString SerialDateText(double serial, bool date1904 = false);

} // namespace vt::db
