/*
 * Builds a sheet's grid cell by cell and turns a finished grid into a database table. Readers call
 * Sheet::set for each cell they decode and SerialDateText to turn a spreadsheet day number into
 * the stored date form. WriteSheetTable then finds the header row, names and types each column
 * from the rows below it, creates the table on the connection and inserts the rows through one
 * prepared statement.
 */
#include "Sheets.h"

#include "JetSql.h"
#include "platform/Error.h"

#include <QDate>
#include <cmath>

namespace vt::db {

// Dropped cells are not counted. Every accepted call adds one to cells, so setting the same cell
// twice counts twice, and the limit is checked before the grid grows.
void Sheet::set(qsizetype row, qsizetype col, SheetCell cell)
{
    if (row < 0 || col < 0 || col >= kMaxColumns)
        return;
    if (++cells > kMaxCells)
        throw VtError(QStringLiteral("the sheet '%1' holds more than %2 cells.").arg(name).arg(kMaxCells));
    // The grid and each row grow only as far as needed, which is why rows can be ragged; cells
    // skipped over stay Empty.
    if (size_t(row) >= rows.size())
        rows.resize(size_t(row) + 1);
    auto& r = rows[size_t(row)];
    if (size_t(col) >= r.size())
        r.resize(size_t(col) + 1);
    r[size_t(col)] = std::move(cell);
}

QString SheetTableName(const QString& sheetName) { return sheetName + '$'; }

QString SerialDateText(double serial, bool date1904)
{
    // Shifting by 1462 days turns a 1904-based serial into the 1899-based one the rest of the
    // function uses.
    if (date1904)
        serial += 1462;
    // The bounds keep the result within the years 100 to 9999; NaN and infinities also give an
    // empty string.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        return {};
    qint64 day = qint64(std::floor(serial));
    // The fraction becomes whole seconds, rounded: serial 1.25 gives day 1 and 21600 seconds, that
    // is the base day plus one at 06:00:00.
    qint64 secs = std::llround((serial - double(day)) * 86400.0);
    // Rounding can reach a full day, as for 0.999999999, which then becomes the next day with no
    // time part.
    if (secs >= 86400) {
        secs -= 86400;
        ++day;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    if (!d.isValid())
        return {};
    QString s = d.toString(QStringLiteral("yyyy-MM-dd"));
    // Midnight is written as the date alone, the stored form without a time.
    if (secs != 0)
        s += QStringLiteral(" %1:%2:%3")
                 .arg(secs / 3600, 2, 10, QChar('0'))
                 .arg(secs / 60 % 60, 2, 10, QChar('0'))
                 .arg(secs % 60, 2, 10, QChar('0'));
    return s;
}

namespace {

// A cell as it shows when its column holds text.
QString shown(const SheetCell& c)
{
    switch (c.kind) {
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
    case SheetCell::Number: return QString::number(c.number, 'g', 15);
    case SheetCell::Bool: return c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case SheetCell::Empty: return {};
    default: return c.text;
    }
}

bool blankRow(const std::vector<SheetCell>& r)
{
    // A text cell holding the empty string counts as blank, like an Empty cell.
    for (const SheetCell& c : r)
        if (c.kind != SheetCell::Empty && !(c.kind == SheetCell::Text && c.text.isEmpty()))
            return false;
    return true;
}

} // namespace

void WriteSheetTable(const Sheet& sheet, const QString& table, Connection& out)
{
    // The header is the first row that has a value.
    size_t first = 0;
    while (first < sheet.rows.size() && blankRow(sheet.rows[first]))
        ++first;
    // A sheet with no value in any row creates no table.
    if (first == sheet.rows.size())
        return;
    // The width is the longest row from the header on, so a data row wider than the header gives
    // extra columns named by position.
    size_t width = 0;
    for (size_t r = first; r < sheet.rows.size(); ++r)
        width = std::max(width, sheet.rows[r].size());

    const auto& head = sheet.rows[first];
    struct Column {
        QString name;
        bool any = false, number = true, date = true, flag = true;
        qsizetype longest = 0;
        int type = dbText;
    };
    std::vector<Column> cols(width);
    QStringList used;
    for (size_t c = 0; c < width; ++c) {
        QString n = c < head.size() ? shown(head[c]).simplified() : QString();
        // Square brackets cannot stand in a name the SQL quotes.
        n.replace('[', '(').replace(']', ')');
        // A column without a header name gets its position counted from 1: the third column
        // becomes F3.
        if (n.isEmpty())
            n = QStringLiteral("F%1").arg(c + 1);
        const QString base = n;
        // Names are compared ignoring case, and a clash gets the first free number appended: Name,
        // name, name give Name, name1, name2.
        for (int k = 1; used.contains(n, Qt::CaseInsensitive); ++k)
            n = base + QString::number(k);
        used << n;
        cols[c].name = n;
    }
    for (size_t r = first + 1; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        for (size_t c = 0; c < row.size(); ++c) {
            const SheetCell& v = row[c];
            if (v.kind == SheetCell::Empty || (v.kind == SheetCell::Text && v.text.isEmpty()))
                continue;
            // cols has width entries and no row from the header on is longer than width, so c is
            // in range.
            Column& col = cols[c];
            // Each flag stays true only while every non-blank cell has that kind, so a column with
            // any value keeps at most one of number, date and flag.
            col.any = true;
            col.number &= v.kind == SheetCell::Number;
            col.date &= v.kind == SheetCell::Date;
            col.flag &= v.kind == SheetCell::Bool;
            // Only text can be longer than a text field holds.
            if (v.kind == SheetCell::Text)
                col.longest = std::max(col.longest, v.text.size());
        }
    }
    QStringList defs, marks;
    for (Column& col : cols) {
        // A column with no value below the header is text; text longer than 255 characters needs a
        // memo field.
        col.type = !col.any   ? dbText
            : col.number      ? dbDouble
            : col.date        ? dbDate
            : col.flag        ? dbBoolean
            : col.longest > 255 ? dbMemo
                                : dbText;
        defs << QuoteIdent(col.name) + ' ' + DeclOfFieldType(col.type, col.type == dbText ? 255 : 0);
        marks << QStringLiteral("?");
    }
    out.exec("CREATE TABLE " + QuoteIdent(table) + " (" + defs.join(", ") + ')');
    auto ins = out.prepare("INSERT INTO " + QuoteIdent(table) + " VALUES (" + marks.join(',') + ')');
    QByteArray utf8;
    for (size_t r = first + 1; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        // Blank rows are skipped here too, so a blank line inside the data leaves no empty record.
        if (blankRow(row))
            continue;
        for (size_t c = 0; c < width; ++c) {
            const int p = int(c) + 1;
            const SheetCell* v = c < row.size() ? &row[c] : nullptr;
            // Missing, Empty and empty-text cells all become NULL, whatever the column type.
            if (!v || v->kind == SheetCell::Empty || (v->kind == SheetCell::Text && v->text.isEmpty())) {
                ins->bindNull(p);
                continue;
            }
            switch (cols[c].type) {
            case dbDouble: ins->bindDouble(p, v->number); break;
            // Booleans are stored as -1 for true and 0 for false.
            case dbBoolean: ins->bindInt64(p, v->number != 0 ? -1 : 0); break;
            // Date and text columns take the cell as it shows; a date cell's text is already in
            // the stored form.
            default: ins->bind(p, QVariant(shown(*v)));
            }
        }
        // reset lets the same statement run again for the next row with fresh bindings.
        ins->step();
        ins->reset();
    }
}

} // namespace vt::db
