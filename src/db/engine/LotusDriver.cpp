/*
 * Reads Lotus and other libwps spreadsheets into in-memory tables. ReadLotus has libwps identify
 * the bytes, then rewinds and parses them, and SheetCollector turns the parser's callbacks into
 * Sheet objects. LotusDriver::open lists the folder's spreadsheet files and hands
 * MemoryImages::open a loader that runs readLotusFile on each file, which writes one table per
 * sheet through WriteSheetTable. SheetCollector keeps the current row, column, cell and text
 * between callbacks, so it relies on libwps nesting openSheet, openSheetRow and
 * openSheetCell/closeSheetCell in order. Failures in opening or parsing become VtError messages
 * naming the file.
 */
#include "LotusDriver.h"

#include "MemoryImages.h"
#include "Messages.h"
#include "platform/Error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <librevenge-stream/librevenge-stream.h>
#include <librevenge/librevenge.h>
#include <libwps/libwps.h>

namespace vt::db {
namespace {

// Collects the cells libwps reports into sheets. Text outside cells
// (headers, footers, comments, charts, frames) is left out.
class SheetCollector : public librevenge::RVNGSpreadsheetInterface {
public:
    // One Sheet per openSheet call, in document order; every stored cell goes into the last one.
    std::vector<Sheet> sheets;

    // The name comes from librevenge:sheet-name, else librevenge:name; with neither it stays
    // empty, and readLotusFile then names the sheet by a letter.
    void openSheet(const librevenge::RVNGPropertyList& p) override
    {
        Sheet s;
        if (const auto* n = p["librevenge:sheet-name"])
            s.name = QString::fromUtf8(n->getStr().cstr());
        else if (const auto* n2 = p["librevenge:name"])
            s.name = QString::fromUtf8(n2->getStr().cstr());
        sheets.push_back(std::move(s));
        // Starts at -1 so that a first row reported without an explicit index becomes row 0.
        m_row = -1;
    }
    void closeSheet() override {}
    void openSheetRow(const librevenge::RVNGPropertyList& p) override
    {
        // Rows are counted implicitly, but an explicit librevenge:row wins, so gaps are kept: rows
        // reported as 0 and then 5 make the next unnumbered row 6.
        ++m_row;
        if (const auto* r = p["librevenge:row"])
            m_row = r->getInt();
        m_col = -1;
    }
    void closeSheetRow() override
    {
        // Rows repeated without cells add nothing but their count.
        if (m_rowRepeat > 1)
            m_row += m_rowRepeat - 1;
        m_rowRepeat = 1;
    }
    void openSheetCell(const librevenge::RVNGPropertyList& p) override
    {
        m_inCell = true;
        m_text.clear();
        m_cell = SheetCell();
        // Columns work like rows: one past the previous cell unless librevenge:column gives the
        // index. The reset to -1 in openSheetRow makes the first unnumbered cell column 0.
        ++m_col;
        if (const auto* c = p["librevenge:column"])
            m_col = c->getInt();
        // A cell may carry its own row; otherwise it belongs to the current row.
        if (const auto* r = p["librevenge:row"])
            m_cellRow = r->getInt();
        else
            m_cellRow = m_row;
        const auto* type = p["librevenge:value-type"];
        // The value type is lowercased so the comparisons below ignore letter case; a missing type
        // gives an empty string.
        const QString t = type ? QString::fromUtf8(type->getStr().cstr()).toLower() : QString();
        const auto* year = p["librevenge:year"];
        // Date parts win over the value type. When the parts form no valid QDate (month 13, for
        // example), the kind stays Empty and closeSheetCell falls back to the cell's text.
        if (year && p["librevenge:month"] && p["librevenge:day"]) {
            const QDate d(year->getInt(), p["librevenge:month"]->getInt(), p["librevenge:day"]->getInt());
            if (d.isValid()) {
                m_cell.kind = SheetCell::Date;
                m_cell.text = d.toString(QStringLiteral("yyyy-MM-dd"));
                const int h = p["librevenge:hours"] ? p["librevenge:hours"]->getInt() : 0;
                const int m = p["librevenge:minutes"] ? p["librevenge:minutes"]->getInt() : 0;
                const int s = p["librevenge:seconds"] ? int(p["librevenge:seconds"]->getDouble()) : 0;
                // The time is appended only when some part is nonzero. For example, 2000-01-31
                // with 14, 5 and 9.7 seconds gives "2000-01-31 14:05:09", because the seconds are
                // truncated to an int.
                if (h || m || s)
                    m_cell.text += QStringLiteral(" %1:%2:%3")
                                       .arg(h, 2, 10, QChar('0'))
                                       .arg(m, 2, 10, QChar('0'))
                                       .arg(s, 2, 10, QChar('0'));
            }
        } else if (t == QLatin1String("boolean")) {
            if (const auto* v = p["librevenge:value"]) {
                m_cell.kind = SheetCell::Bool;
                // Booleans are stored as the number 1 or 0, so any nonzero value counts as true.
                m_cell.number = v->getDouble() != 0 ? 1 : 0;
            }
        } else if (t == QLatin1String("date") || t == QLatin1String("time")) {
            if (const auto* v = p["librevenge:value"]) {
                const QString d = SerialDateText(v->getDouble());
                // An empty result from SerialDateText leaves the cell Empty, so its displayed text
                // is used instead.
                if (!d.isEmpty()) {
                    m_cell.kind = SheetCell::Date;
                    m_cell.text = d;
                }
            }
        } else if (!t.isEmpty() && t != QLatin1String("string") && t != QLatin1String("text")) {
            if (const auto* v = p["librevenge:value"]) {
                m_cell.kind = SheetCell::Number;
                m_cell.number = v->getDouble();
            }
        }
    }
    void closeSheetCell() override
    {
        m_inCell = false;
        // Collected text is used only when no typed value was set, so a number's displayed form
        // never replaces the number.
        if (m_cell.kind == SheetCell::Empty && !m_text.isEmpty()) {
            m_cell.kind = SheetCell::Text;
            m_cell.text = m_text;
        }
        // Empty cells are not stored, and a cell reported before any openSheet is dropped.
        if (m_cell.kind != SheetCell::Empty && !sheets.empty())
            sheets.back().set(m_cellRow, m_col, std::move(m_cell));
    }
    void openParagraph(const librevenge::RVNGPropertyList&) override
    {
        // Paragraphs inside one cell are joined by a newline, without a leading newline before the
        // first.
        if (collecting() && !m_text.isEmpty())
            m_text += '\n';
    }
    void insertText(const librevenge::RVNGString& s) override
    {
        if (collecting())
            m_text += QString::fromUtf8(s.cstr());
    }
    void insertTab() override
    {
        if (collecting())
            m_text += '\t';
    }
    void insertSpace() override
    {
        if (collecting())
            m_text += ' ';
    }
    void insertLineBreak() override
    {
        if (collecting())
            m_text += '\n';
    }
    // Text that belongs to no cell.
    void openComment(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeComment() override { --m_skip; }
    void openHeader(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeHeader() override { --m_skip; }
    void openFooter(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeFooter() override { --m_skip; }
    void openTextBox(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeTextBox() override { --m_skip; }
    void openFrame(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeFrame() override { --m_skip; }
    void openChart(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeChart() override { --m_skip; }
    void openFootnote(const librevenge::RVNGPropertyList&) override { ++m_skip; }
    void closeFootnote() override { --m_skip; }

    // Everything else is layout and drawing, not data.
    void setDocumentMetaData(const librevenge::RVNGPropertyList&) override {}
    void startDocument(const librevenge::RVNGPropertyList&) override {}
    void endDocument() override {}
    void definePageStyle(const librevenge::RVNGPropertyList&) override {}
    void defineEmbeddedFont(const librevenge::RVNGPropertyList&) override {}
    void openPageSpan(const librevenge::RVNGPropertyList&) override {}
    void closePageSpan() override {}
    void defineSheetNumberingStyle(const librevenge::RVNGPropertyList&) override {}
    void defineChartStyle(const librevenge::RVNGPropertyList&) override {}
    void openChartTextObject(const librevenge::RVNGPropertyList&) override {}
    void closeChartTextObject() override {}
    void openChartPlotArea(const librevenge::RVNGPropertyList&) override {}
    void closeChartPlotArea() override {}
    void insertChartAxis(const librevenge::RVNGPropertyList&) override {}
    void openChartSerie(const librevenge::RVNGPropertyList&) override {}
    void closeChartSerie() override {}
    void defineParagraphStyle(const librevenge::RVNGPropertyList&) override {}
    void closeParagraph() override {}
    void defineCharacterStyle(const librevenge::RVNGPropertyList&) override {}
    void openSpan(const librevenge::RVNGPropertyList&) override {}
    void closeSpan() override {}
    void openLink(const librevenge::RVNGPropertyList&) override {}
    void closeLink() override {}
    void defineSectionStyle(const librevenge::RVNGPropertyList&) override {}
    void openSection(const librevenge::RVNGPropertyList&) override {}
    void closeSection() override {}
    void insertField(const librevenge::RVNGPropertyList&) override {}
    void openOrderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void openUnorderedListLevel(const librevenge::RVNGPropertyList&) override {}
    void closeOrderedListLevel() override {}
    void closeUnorderedListLevel() override {}
    void openListElement(const librevenge::RVNGPropertyList&) override {}
    void closeListElement() override {}
    void insertBinaryObject(const librevenge::RVNGPropertyList&) override {}
    void openTable(const librevenge::RVNGPropertyList&) override {}
    void openTableRow(const librevenge::RVNGPropertyList&) override {}
    void closeTableRow() override {}
    void openTableCell(const librevenge::RVNGPropertyList&) override {}
    void closeTableCell() override {}
    void insertCoveredTableCell(const librevenge::RVNGPropertyList&) override {}
    void closeTable() override {}
    void openGroup(const librevenge::RVNGPropertyList&) override {}
    void closeGroup() override {}
    void defineGraphicStyle(const librevenge::RVNGPropertyList&) override {}
    void drawRectangle(const librevenge::RVNGPropertyList&) override {}
    void drawEllipse(const librevenge::RVNGPropertyList&) override {}
    void drawPolygon(const librevenge::RVNGPropertyList&) override {}
    void drawPolyline(const librevenge::RVNGPropertyList&) override {}
    void drawPath(const librevenge::RVNGPropertyList&) override {}
    void drawConnector(const librevenge::RVNGPropertyList&) override {}
    void insertEquation(const librevenge::RVNGPropertyList&) override {}

private:
    // Text is gathered only inside a cell and outside every skipped block.
    bool collecting() const { return m_inCell && m_skip == 0; }
    // m_row is the current row, m_col the column of the current cell, and m_cellRow the row the
    // cell is stored at.
    qsizetype m_row = -1, m_col = -1, m_cellRow = 0, m_rowRepeat = 1;
    bool m_inCell = false;
    int m_skip = 0;
    SheetCell m_cell;
    QString m_text;
};

// Absolute paths of the folder's spreadsheet files, sorted by name ignoring case. This order
// decides the order in which tables are written.
QStringList lotusFiles(const QString& dir)
{
    QStringList out;
    const QFileInfoList list = QDir(dir).entryInfoList(
        {QStringLiteral("*.wk1"), QStringLiteral("*.wk3"), QStringLiteral("*.wk4"), QStringLiteral("*.wks")},
        QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : list)
        out << fi.absoluteFilePath();
    return out;
}

void readLotusFile(const QString& path, Connection& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VtError(msg::CannotOpen(path, f.errorString() + '.'));
    std::vector<Sheet> sheets;
    try {
        sheets = ReadLotus(f.readAll());
    } catch (const VtError& e) {
        throw VtError(msg::CannotOpen(path, e.message()));
    }
    // completeBaseName keeps inner dots: "q1.budget.wk4" gives "q1.budget".
    const QString base = QFileInfo(path).completeBaseName();
    for (size_t i = 0; i < sheets.size(); ++i) {
        QString table = base;
        if (sheets.size() > 1)
            table += '$' + (sheets[i].name.isEmpty() ? QString(QChar('A' + int(i % 26))) : sheets[i].name);
        WriteSheetTable(sheets[i], table, out);
    }
}

} // namespace

std::vector<Sheet> ReadLotus(const QByteArray& bytes)
{
    // The stream reads straight from bytes, which must stay alive while parsing.
    librevenge::RVNGStringStream input(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       unsigned(bytes.size()));
    libwps::WPSKind kind = libwps::WPS_TEXT;
    libwps::WPSCreator creator = libwps::WPS_MSWORKS;
    // These initial values are overwritten by isFileFormatSupported through its reference
    // parameters.
    bool needEncoding = false;
    const libwps::WPSConfidence c = libwps::WPSDocument::isFileFormatSupported(&input, kind, creator, needEncoding);
    // Refuses bytes that libwps cannot identify and files it identifies as something other than a
    // spreadsheet, such as a word-processor document.
    if (c == libwps::WPS_CONFIDENCE_NONE || kind != libwps::WPS_SPREADSHEET)
        throw VtError(QStringLiteral("it is not a spreadsheet this program reads."));
    SheetCollector sheets;
    // The format check reads from the stream, so it is rewound before parsing starts at the first
    // byte.
    input.seek(0, librevenge::RVNG_SEEK_SET);
    // No password or encoding is supplied, so a password-protected file ends in
    // WPS_ENCRYPTION_ERROR.
    const libwps::WPSResult r = libwps::WPSDocument::parse(&input, &sheets, "", "");
    switch (r) {
    case libwps::WPS_OK: break;
    case libwps::WPS_ENCRYPTION_ERROR: throw VtError(QStringLiteral("it is protected by a password."));
    // Every result other than success or encryption is reported as damage.
    default: throw VtError(QStringLiteral("it is damaged and cannot be read."));
    }
    return std::move(sheets.sheets);
}

bool LotusDriver::accepts(const OpenRequest& r) const
{
    // Matches any connect type that starts with "Lotus" in any letter case, such as "Lotus WK4",
    // unless the request goes through ODBC.
    return !r.odbc && r.connectType.startsWith(QLatin1String("Lotus"), Qt::CaseInsensitive);
}

ConnectionPtr LotusDriver::open(const OpenRequest& r)
{
    const QFileInfo fi(r.name);
    // The database name must be a folder; a single spreadsheet file is refused.
    if (!fi.isDir())
        throw VtError(msg::NotAFolder(r.name));
    const QString dir = fi.absoluteFilePath();
    const QStringList files = lotusFiles(dir);
    // The image is keyed by "Lotus:" plus the absolute folder path. The loader reads each listed
    // file into the connection c, and a failure in any file throws out of the loader.
    return MemoryImages::open(QStringLiteral("Lotus:") + dir, FilesStamp(files), r.name, [&](Connection& c) {
        for (const QString& f : files)
            readLotusFile(f, c);
    });
}

} // namespace vt::db
