/*
 * Reads spreadsheet files held in memory: SheetKindOf tells the format from the leading bytes and
 * the ZIP parts present, and ReadXlsx and ReadOds turn an Office Open XML or OpenDocument archive
 * into Sheets of typed cells. Both open the bytes through Archive, which unpacks parts straight
 * from the buffer. The large parts (sheet data, shared strings, ODS content) are streamed through
 * ZipEntry into a QXmlStreamReader, while small parts are read whole under a size cap. For XLSX
 * the workbook, its relationships, the shared strings and the styles are read first, because each
 * sheet's cells refer to them by index. Failures are thrown as VtError with text naming the part.
 */
#include "SheetFiles.h"

#include "platform/Error.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <zip.h>

namespace vt::db {
namespace {

// An entry larger than this is refused rather than unpacked (a ZIP bomb
// would otherwise take all memory).
constexpr zip_uint64_t kMaxEntry = zip_uint64_t(1) << 30;
// The most rows a sheet has in today's spreadsheet programs.
constexpr qsizetype kMaxRows = 1048576;

// Uses zip_discard rather than a close that writes, since the archive is opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// One entry of an archive, unpacked as it is read, so that a large sheet is
// never held in memory whole (nor, decoded, by the XML reader).
class ZipEntry : public QIODevice {
public:
    // Owns the libzip file handle and closes it on destruction. It reads through the archive's
    // handle, so callers keep the Archive alive for the entry's whole life, as ReadXlsx and
    // ReadOds do.
    explicit ZipEntry(zip_file_t* f) : m_file(f) { open(QIODevice::ReadOnly); }
    ~ZipEntry() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    // Returns -1 both at end of data and on a libzip error, and QIODevice treats either as the
    // end. m_failed separates the two, so the caller can tell a cut-off entry from a complete one
    // after parsing.
    qint64 readData(char* data, qint64 max) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(max));
        if (n < 0)
            m_failed = true;
        return n <= 0 ? -1 : qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    bool m_failed = false;
};

class Archive {
public:
    // The buffer source does not take ownership of the bytes (last flag 0), which is why m_bytes
    // holds them. On success zip_open_from_source owns src, so the source is freed here only when
    // the open fails. A failed open leaves m_zip empty and isOpen false rather than throwing.
    explicit Archive(const QByteArray& bytes) : m_bytes(bytes)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &err);
        if (src) {
            m_zip.reset(zip_open_from_source(src, ZIP_RDONLY, &err));
            if (!m_zip)
                zip_source_free(src);
        }
        zip_error_fini(&err);
    }
    bool isOpen() const { return bool(m_zip); }
    bool has(const QString& name) const
    {
        // Flags 0 make the name match exact, so part names are case-sensitive.
        return m_zip && zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0) >= 0;
    }
    // The entry to read as it unpacks; null when it is missing. Throws when
    // it cannot be unpacked.
    std::unique_ptr<ZipEntry> stream(const QString& name) const
    {
        if (!m_zip)
            return nullptr;
        const zip_int64_t i = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
        if (i < 0)
            return nullptr;
        zip_file_t* f = zip_fopen_index(m_zip.get(), zip_uint64_t(i), 0);
        if (!f)
            throw VtError(QStringLiteral("the part '%1' cannot be unpacked.").arg(name));
        return std::make_unique<ZipEntry>(f);
    }
    // The entry's bytes; empty when it is missing. Throws when it cannot be
    // unpacked.
    QByteArray read(const QString& name) const
    {
        if (!m_zip)
            return {};
        const zip_int64_t i = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
        if (i < 0)
            return {};
        // The stated uncompressed size is checked against kMaxEntry before the buffer is
        // allocated. The read must then return exactly that many bytes; a short or failed read
        // throws instead of returning partial data.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || st.size > kMaxEntry)
            throw VtError(QStringLiteral("the part '%1' is too large or damaged.").arg(name));
        zip_file_t* f = zip_fopen_index(m_zip.get(), zip_uint64_t(i), 0);
        if (!f)
            throw VtError(QStringLiteral("the part '%1' cannot be unpacked.").arg(name));
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        if (n < 0 || zip_uint64_t(n) != st.size)
            throw VtError(QStringLiteral("the part '%1' cannot be unpacked.").arg(name));
        return out;
    }

private:
    QByteArray m_bytes; // libzip reads from it: kept while the archive is open
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// A premature end (input cut off, or an empty part) gets its own message, so truncation is told
// apart from malformed markup.
void checkXml(const QXmlStreamReader& x, const QString& part)
{
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw VtError(QStringLiteral("the part '%1' is not well-formed XML (line %2: %3).")
                          .arg(part)
                          .arg(x.lineNumber())
                          .arg(x.errorString()));
    if (x.hasError())
        throw VtError(QStringLiteral("the part '%1' ends early.").arg(part));
}

// ---- Office Open XML -------------------------------------------------------

// "BC12" gives column 54 and row 11 (both from 0); false when it is no reference.
bool cellRef(QStringView r, qsizetype& row, qsizetype& col)
{
    // Up to four letters are taken as a base-26 column with A=1: for BC, c = 2*26 + 3 = 55, giving
    // col 54, and a fifth letter then fails the digit test. The digits must run to the end, and
    // the running number is checked against kMaxRows before each further digit, so a long run is
    // refused early. Nothing is written to row or col unless the whole reference parses.
    qsizetype i = 0, c = 0, n = 0;
    while (i < r.size() && r[i].isLetter() && i < 4) {
        c = c * 26 + (r[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i == r.size())
        return false;
    for (; i < r.size(); ++i) {
        if (!r[i].isDigit() || n > kMaxRows)
            return false;
        n = n * 10 + r[i].digitValue();
    }
    if (n < 1)
        return false;
    row = n - 1;
    col = c - 1;
    return true;
}

// The text of a string item (<si> or <is>): its <t> elements, rich text runs
// included, phonetic runs left out. The reader stands on the item's start.
QString stringItem(QXmlStreamReader& x)
{
    // depth counts the item's own start and any nested elements other than <t> and <rPh>. Those
    // two are consumed whole by readElementText and skipCurrentElement, so their end tags never
    // reach the loop, which stops at the item's own end tag.
    QString s;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) {
                x.skipCurrentElement();
            } else if (x.name() == QLatin1String("t")) {
                s += x.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                ++depth;
            }
        } else if (x.isEndElement()) {
            --depth;
        }
    }
    return s;
}

// The part a relationship target names, relative to base's folder or absolute.
QString partPath(const QString& baseFolder, QString target)
{
    // A leading slash means a path from the archive root. Otherwise the target is joined to the
    // base folder and folded: with base xl/, ../media/a.png becomes media/a.png and
    // worksheets/./s.xml becomes xl/worksheets/s.xml. A .. above the root is dropped, as are empty
    // segments.
    if (target.startsWith('/'))
        return target.mid(1);
    QString path = baseFolder + target;
    // Fold "x/../"
    QStringList out;
    for (const QString& seg : path.split('/')) {
        if (seg == QLatin1String(".."))
        {
            if (!out.isEmpty())
                out.removeLast();
        } else if (seg != QLatin1String(".") && !seg.isEmpty()) {
            out << seg;
        }
    }
    return out.join('/');
}

void readXlsxSheet(QIODevice* xml, const QString& part, const std::vector<QString>& shared,
                   const std::vector<bool>& dateStyles, bool date1904, Sheet& sheet)
{
    // Sheet data is walked row by row and cell by cell without building a tree. row and col carry
    // the last position, so rows and cells without an r attribute follow the previous one.
    QXmlStreamReader x(xml);
    qsizetype row = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            bool ok = false;
            const qsizetype r = x.attributes().value(QLatin1String("r")).toLongLong(&ok);
            // A missing or out-of-range r makes this row the one after the previous, so a first
            // row without r is row 0.
            row = ok && r >= 1 && r <= kMaxRows ? r - 1 : row + 1;
            qsizetype col = -1;
            // The cells of the row.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == QLatin1String("row"))
                    break;
                if (!x.isStartElement() || x.name() != QLatin1String("c"))
                    continue;
                const QXmlStreamAttributes a = x.attributes();
                // Without a usable r the cell takes the next column in the current row. cellRef
                // changes rr and cc only on success, and col follows cc either way, so later
                // unlabelled cells continue from here.
                qsizetype rr = row, cc = col + 1;
                if (!cellRef(a.value(QLatin1String("r")), rr, cc))
                    rr = row;
                col = cc;
                const QStringView t = a.value(QLatin1String("t"));
                // A missing s reads as style 0.
                const qsizetype style = a.value(QLatin1String("s")).toLongLong();
                QString value;
                bool hasValue = false;
                SheetCell cell;
                // <v>, <is> or <f>
                while (!x.atEnd()) {
                    // Reads the cell's children up to its end tag. <v> keeps the raw text for the
                    // t-based decoding below, <is> gives inline text at once, and <f> and anything
                    // else are skipped.
                    x.readNext();
                    if (x.isEndElement() && x.name() == QLatin1String("c"))
                        break;
                    if (!x.isStartElement())
                        continue;
                    if (x.name() == QLatin1String("v")) {
                        value = x.readElementText();
                        hasValue = true;
                    } else if (x.name() == QLatin1String("is")) {
                        cell.kind = SheetCell::Text;
                        cell.text = stringItem(x);
                    } else {
                        x.skipCurrentElement();
                    }
                }
                if (hasValue) {
                    if (t == QLatin1String("s")) {
                        const qsizetype i = value.toLongLong();
                        // A shared-string index outside the table leaves the cell empty, so it is
                        // not stored.
                        if (i >= 0 && size_t(i) < shared.size()) {
                            cell.kind = SheetCell::Text;
                            cell.text = shared[size_t(i)];
                        }
                    } else if (t == QLatin1String("str") || t == QLatin1String("inlineStr")) {
                        cell.kind = SheetCell::Text;
                        cell.text = value;
                    } else if (t == QLatin1String("b")) {
                        cell.kind = SheetCell::Bool;
                        cell.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
                    } else if (t == QLatin1String("d")) {
                        // An ISO date and time.
                        const QString v = value.trimmed();
                        cell.kind = SheetCell::Date;
                        // The date is the first ten characters and the time the eight after the
                        // separator: YYYY-MM-DDThh:mm:ssZ becomes YYYY-MM-DD hh:mm:ss. A midnight
                        // time is then dropped, leaving the date alone.
                        cell.text = v.left(10) + (v.size() > 10 ? ' ' + v.mid(11, 8) : QString());
                        if (cell.text.endsWith(QLatin1String(" 00:00:00")))
                            cell.text.chop(9);
                    } else if (t == QLatin1String("e")) {
                        // An error value (#N/A, #DIV/0!) is no value.
                    } else {
                        bool ok = false;
                        const double d = value.toDouble(&ok);
                        if (ok) {
                            // A number (no t, or any other t) becomes a date only when its style
                            // is a date style and SerialDateText gives text for it; otherwise it
                            // stays a number. Text that does not parse as a number leaves the cell
                            // empty.
                            const bool isDate = style >= 0 && size_t(style) < dateStyles.size() && dateStyles[size_t(style)];
                            const QString dt = isDate ? SerialDateText(d, date1904) : QString();
                            if (!dt.isEmpty()) {
                                cell.kind = SheetCell::Date;
                                cell.text = dt;
                            } else {
                                cell.kind = SheetCell::Number;
                                cell.number = d;
                            }
                        }
                    }
                }
                // Empty cells are not stored, so a sheet holds only cells that carry a value.
                if (cell.kind != SheetCell::Empty)
                    sheet.set(rr, cc, std::move(cell));
            }
        }
    }
    // Checked after the walk, so a sheet cut off mid-way throws instead of returning the rows read
    // so far.
    checkXml(x, part);
}

// ---- OpenDocument ----------------------------------------------------------

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// The text of a cell's paragraphs; the reader stands on the cell's start.
// Comments (annotations) are left out.
QString odsCellText(QXmlStreamReader& x)
{
    // Each <p> or <h> after the first starts a new line. <s> adds its c count of spaces: a missing
    // count gives one, and counts are clamped to 1000. Tabs and line breaks add their characters.
    // Character data is taken only inside a child element (depth above 1), so whitespace between
    // the cell's own children is ignored; the loop ends on the cell's end tag.
    QString s;
    int paragraphs = 0;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("annotation")) {
                x.skipCurrentElement();
                continue;
            }
            ++depth;
            if (n == QLatin1String("p") || n == QLatin1String("h")) {
                if (paragraphs++ > 0)
                    s += '\n';
            } else if (n == QLatin1String("s")) {
                const int c = x.attributes().value(kTextNs, QLatin1String("c")).toInt();
                s += QString(std::clamp(c, 1, 1000), ' ');
            } else if (n == QLatin1String("tab")) {
                s += '\t';
            } else if (n == QLatin1String("line-break")) {
                s += '\n';
            }
        } else if (x.isEndElement()) {
            --depth;
        } else if (x.isCharacters() && depth > 1) {
            s += x.text();
        }
    }
    return s;
}

// "PT10H30M05S" in the stored form of a time of day.
QString odsTime(QStringView v)
{
    // Only the part after T is read, so any day count before it is ignored. Digits gather until a
    // unit letter assigns them: PT10H30M05S gives 10, 30 and 5, a serial of (36000 + 1800 + 5) /
    // 86400, about 0.4376 of a day. Without a T the result is empty and odsCell leaves the cell
    // empty.
    int h = 0, m = 0;
    double sec = 0;
    qsizetype i = v.indexOf('T');
    if (i < 0)
        return {};
    QString num;
    for (++i; i < v.size(); ++i) {
        const QChar ch = v[i];
        if (ch.isDigit() || ch == '.') {
            num += ch;
            continue;
        }
        if (ch == 'H')
            h = num.toInt();
        else if (ch == 'M')
            m = num.toInt();
        else if (ch == 'S')
            sec = num.toDouble();
        num.clear();
    }
    const double serial = (h * 3600.0 + m * 60.0 + sec) / 86400.0;
    const QString t = SerialDateText(serial);
    // When SerialDateText gives ten characters, a midnight time is appended so the text still has
    // a time part.
    return t.size() == 10 ? t + QStringLiteral(" 00:00:00") : t;
}

SheetCell odsCell(QXmlStreamReader& x)
{
    // Chooses by office:value-type. Every branch leaves the reader on the cell's end tag, the
    // string branch through odsCellText and the others through skipCurrentElement, which
    // readOdsTable relies on. A cell without a known value type, such as an empty one, stays
    // Empty.
    const QXmlStreamAttributes a = x.attributes();
    const QStringView type = a.value(kOfficeNs, QLatin1String("value-type"));
    SheetCell cell;
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        bool ok = false;
        cell.number = a.value(kOfficeNs, QLatin1String("value")).toDouble(&ok);
        if (ok)
            cell.kind = SheetCell::Number;
        x.skipCurrentElement();
    } else if (type == QLatin1String("date")) {
        const QString v = a.value(kOfficeNs, QLatin1String("date-value")).toString();
        cell.kind = SheetCell::Date;
        // The time is appended only when it is not midnight.
        cell.text = v.left(10);
        if (v.size() > 10 && v.mid(11, 8) != QLatin1String("00:00:00"))
            cell.text += ' ' + v.mid(11, 8);
        x.skipCurrentElement();
    } else if (type == QLatin1String("time")) {
        cell.text = odsTime(a.value(kOfficeNs, QLatin1String("time-value")));
        cell.kind = cell.text.isEmpty() ? SheetCell::Empty : SheetCell::Date;
        x.skipCurrentElement();
    } else if (type == QLatin1String("boolean")) {
        cell.kind = SheetCell::Bool;
        cell.number = a.value(kOfficeNs, QLatin1String("boolean-value")) == QLatin1String("true") ? 1 : 0;
        x.skipCurrentElement();
    } else if (type == QLatin1String("string")) {
        const QStringView sv = a.value(kOfficeNs, QLatin1String("string-value"));
        // A non-empty office:string-value wins over the paragraph text. The paragraphs are still
        // read, so the reader moves past the cell.
        const QString own = sv.toString();
        cell.text = odsCellText(x);
        if (!own.isEmpty())
            cell.text = own;
        cell.kind = SheetCell::Text;
    } else {
        x.skipCurrentElement();
    }
    return cell;
}

void readOdsTable(QXmlStreamReader& x, Sheet& sheet)
{
    // Starts on the table's start tag. depth counts the table and any row groups entered, so their
    // end tags balance and the table's own end tag ends the loop. Other children, such as column
    // definitions, are skipped whole.
    qsizetype row = 0;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        x.readNext();
        if (x.isEndElement()) {
            --depth;
            continue;
        }
        if (!x.isStartElement())
            continue;
        if (x.name() != QLatin1String("table-row")) {
            // Row groups and header rows hold rows; anything else is skipped.
            if (x.name() == QLatin1String("table-row-group") || x.name() == QLatin1String("table-header-rows")
                || x.name() == QLatin1String("table-rows"))
                ++depth;
            else
                x.skipCurrentElement();
            continue;
        }
        const qsizetype rowRepeat =
            std::max<qsizetype>(1, x.attributes().value(kTableNs, QLatin1String("number-rows-repeated")).toLongLong());
        std::vector<std::pair<qsizetype, SheetCell>> cells;
        qsizetype col = 0;
        // The first end tag met is the row's, since cells are consumed whole by odsCell and other
        // children are skipped.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement())
                break; // the row's end
            if (!x.isStartElement())
                continue;
            const bool cellElem = x.name() == QLatin1String("table-cell") || x.name() == QLatin1String("covered-table-cell");
            if (!cellElem) {
                x.skipCurrentElement();
                continue;
            }
            // A cell repeated n times fills n columns, capped at kMaxColumns. A repeated empty
            // cell only moves col, so long blank runs take no memory.
            const qsizetype repeat = std::max<qsizetype>(
                1, x.attributes().value(kTableNs, QLatin1String("number-columns-repeated")).toLongLong());
            SheetCell cell = odsCell(x);
            if (cell.kind != SheetCell::Empty)
                for (qsizetype k = 0; k < repeat && col + k < kMaxColumns; ++k)
                    cells.emplace_back(col + k, cell);
            col = std::min(col + repeat, kMaxColumns);
        }
        // A row repeated k times receives the same cells k times, up to kMaxRows: a row repeated 3
        // times with one value in column 2 sets (row, 2), (row+1, 2) and (row+2, 2). A row with no
        // cells only advances row, so a blank row repeated to the sheet's end stores nothing.
        if (!cells.empty())
            for (qsizetype k = 0; k < rowRepeat && row + k < kMaxRows; ++k)
                for (const auto& [c, v] : cells)
                    sheet.set(row + k, c, v);
        row = std::min(row + rowRepeat, kMaxRows);
    }
}

} // namespace

SheetFileKind SheetKindOf(const QByteArray& bytes)
{
    // The leading bytes alone decide Xls, without opening the file. ZIP data is opened and told
    // apart by which part it holds, the workbook part checked first. An archive that cannot be
    // opened has neither part and gives Unknown.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return SheetFileKind::Xls;
    if (!bytes.startsWith("PK\x03\x04"))
        return SheetFileKind::Unknown;
    Archive z(bytes);
    if (z.has(QStringLiteral("xl/workbook.xml")))
        return SheetFileKind::Xlsx;
    if (z.has(QStringLiteral("content.xml")))
        return SheetFileKind::Ods;
    return SheetFileKind::Unknown;
}

bool IsDateFormat(int id, const QString& code)
{
    // Built-in format ids in these ranges count as dates whatever the code says. Otherwise the
    // code is scanned to its first section's end, passing over quoted text. A backslash,
    // underscore or asterisk skips the next character, and a bracket counts only as elapsed time
    // ([h], [mm], [ss]), so [Red] says nothing. Any other d, m, y, h or s makes a date: General
    // gives false, yyyy-mm-dd and h:mm give true, and "day"0 gives false.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // Only the first section counts (positive numbers); quoted text, escaped
    // characters and bracketed parts other than elapsed time say nothing.
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const qsizetype e = code.indexOf(']', i);
            if (e < 0)
                return false;
            const QString inner = code.mid(i + 1, e - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                return true;
            i = e;
        } else if (c == ';') {
            return false;
        } else {
            const char l = char(c.toLower().unicode());
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's')
                return true;
        }
    }
    return false;
}

std::vector<Sheet> ReadXlsx(const QByteArray& bytes)
{
    // Reads in dependency order: first the workbook for sheet names, relationship ids and the 1904
    // flag. Then come the relationships mapping ids to parts, the shared strings and the date
    // styles. Each sheet is streamed only after that.
    Archive z(bytes);
    if (!z.isOpen())
        throw VtError(QStringLiteral("it is not a ZIP archive."));
    const QString wbPart = QStringLiteral("xl/workbook.xml");
    const QByteArray wb = z.read(wbPart);
    if (wb.isEmpty())
        throw VtError(QStringLiteral("it holds no workbook."));

    // The sheets, in the workbook's order, and how dates count.
    struct Entry {
        QString name, rel;
    };
    std::vector<Entry> entries;
    // Passed to SerialDateText for every serial date in the workbook's sheets.
    bool date1904 = false;
    {
        QXmlStreamReader x(wb);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const QStringView d = x.attributes().value(QLatin1String("date1904"));
                date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            } else if (x.name() == QLatin1String("sheet")) {
                QString rel;
                // The relationship id is matched by local name alone, so the attribute is found
                // whatever prefix its namespace has.
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rel = a.value().toString();
                entries.push_back({x.attributes().value(QLatin1String("name")).toString(), rel});
            }
        }
        checkXml(x, wbPart);
    }
    QHash<QString, QString> targets;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        // A missing relationships part reads as empty and gives no targets; each sheet then comes
        // back named but empty.
        QXmlStreamReader x(z.read(part));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               partPath(QStringLiteral("xl/"), x.attributes().value(QLatin1String("Target")).toString()));
        }
    }
    std::vector<QString> shared;
    {
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        const auto in = z.stream(part);
        QXmlStreamReader x(in.get());
        while (in && !x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                shared.push_back(stringItem(x));
        }
        // An absent shared-strings part gives a null stream, reads nothing and is not checked.
        if (!shared.empty())
            checkXml(x, part);
    }
    std::vector<bool> dateStyles;
    {
        QXmlStreamReader x(z.read(QStringLiteral("xl/styles.xml")));
        QHash<int, QString> formats;
        // Only <xf> inside <cellXfs> are collected, so dateStyles[i] answers for a cell with s =
        // i. A <numFmt> must come before the <xf> that uses it to be seen. A custom format's code
        // is looked up by id; a built-in id finds an empty code.
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt"))
                    formats.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                   x.attributes().value(QLatin1String("formatCode")).toString());
                else if (x.name() == QLatin1String("cellXfs"))
                    inXfs = true;
                else if (inXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyles.push_back(IsDateFormat(id, formats.value(id)));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            }
        }
    }
    std::vector<Sheet> sheets;
    for (const Entry& e : entries) {
        const QString part = targets.value(e.rel);
        Sheet s;
        s.name = e.name;
        // A sheet whose relationship has no target, or whose part is absent, is kept empty so the
        // sheet list still matches the workbook.
        if (auto xml = part.isEmpty() ? nullptr : z.stream(part)) {
            readXlsxSheet(xml.get(), part, shared, dateStyles, date1904, s);
            // A libzip read failure ends the stream like end of data; this check reports it even
            // when the XML read so far ended without error.
            if (xml->failed())
                throw VtError(QStringLiteral("the part '%1' cannot be unpacked.").arg(part));
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

std::vector<Sheet> ReadOds(const QByteArray& bytes)
{
    Archive z(bytes);
    if (!z.isOpen())
        throw VtError(QStringLiteral("it is not a ZIP archive."));
    const QString part = QStringLiteral("content.xml");
    // All sheets come from one streamed content part. Each table element, matched by namespace as
    // well as name, becomes one sheet in document order, and readOdsTable consumes it up to its
    // end tag.
    const auto xml = z.stream(part);
    if (!xml)
        throw VtError(QStringLiteral("it holds no spreadsheet content."));
    std::vector<Sheet> sheets;
    QXmlStreamReader x(xml.get());
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("table") && x.namespaceUri() == kTableNs) {
            Sheet s;
            s.name = x.attributes().value(kTableNs, QLatin1String("name")).toString();
            readOdsTable(x, s);
            sheets.push_back(std::move(s));
        }
    }
    checkXml(x, part);
    if (xml->failed())
        throw VtError(QStringLiteral("the part '%1' cannot be unpacked.").arg(part));
    return sheets;
}

} // namespace vt::db
