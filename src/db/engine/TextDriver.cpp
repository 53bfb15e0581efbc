/*
 * Loads a folder of delimited text files as tables of a database connection. TextDriver::open
 * lists the folder's text files and hands MemoryImages::open a loader that runs readTextFile on
 * each one. readTextFile maps the file, settles its encoding (UTF-8, with or without a BOM, else
 * Windows-1252) and its delimiter, and takes column names from the first record. It then scans the
 * data twice with DelimitedScanner: the first pass narrows each column's type from its values, a
 * CREATE TABLE follows, and the second pass binds and inserts every row through one prepared
 * statement. One MappedRelease serves both passes and is restarted between them, so pages already
 * read are handed back.
 */
#include "TextDriver.h"

#include "JetSql.h"
#include "MemoryImages.h"
#include "Messages.h"
#include "platform/Error.h"

#include <QDate>
#include <array>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace vt::db {

// ---- scanning -------------------------------------------------------------

DelimitedScanner::DelimitedScanner(const char* data, qsizetype size, char delimiter)
    : m_p(data), m_end(data + size), m_delim(delimiter)
{
}

// Reads one record into fields. Each view points into the scanned data or, for a quoted field with
// doubled quotes, into a string held in m_unquoted; both stay valid only until the next call,
// which clears them. A quoted field may hold the delimiter and line breaks. A trailing delimiter
// yields a trailing empty field, and an empty line yields one empty field. Returns false only when
// no bytes remain.
bool DelimitedScanner::next(std::vector<std::string_view>& fields)
{
    fields.clear();
    m_unquoted.clear();
    if (m_p >= m_end)
        return false;
    const char* p = m_p;
    const char* end = m_end;
    for (;;) {
        if (p < end && *p == '"') {
            const char* s = ++p;
            bool doubled = false;
            // The scan stops at a lone quote. A pair counts as one quote and does not end the
            // field, so v still holds both quotes of each pair until they are unquoted below.
            while (p < end) {
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        doubled = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            std::string_view v(s, size_t(p - s));
            // If the data ends inside a quoted field, the field runs to the end and there is no
            // closing quote to skip.
            if (p < end)
                ++p; // the closing quote
            // Anything between the closing quote and the separator is dropped.
            while (p < end && *p != m_delim && *p != '\n' && *p != '\r')
                ++p;
            if (doubled) {
                std::string& u = m_unquoted.emplace_back();
                u.reserve(v.size());
                // Keeps one quote of each pair, so a""b becomes a"b.
                for (size_t i = 0; i < v.size(); ++i) {
                    u += v[i];
                    if (v[i] == '"')
                        ++i;
                }
                v = u;
            }
            fields.push_back(v);
        } else {
            const char* s = p;
            while (p < end && *p != m_delim && *p != '\n' && *p != '\r')
                ++p;
            fields.emplace_back(s, size_t(p - s));
        }
        // A delimiter always means another field follows, even at a line end or at the end of the
        // data, so a,b, gives three fields.
        if (p < end && *p == m_delim) {
            ++p;
            continue;
        }
        // Accepts \r\n, a lone \n or a lone \r as the end of a record.
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        break;
    }
    m_p = p;
    return true;
}

// Counts tab, comma, semicolon and pipe outside quotes, in the first line only, and returns the
// most frequent. best starts at the comma and only a strictly higher count replaces it, so no
// candidates, or a tie with the comma, give a comma. For example, a;b;c,d has one comma and two
// semicolons, so it gives a semicolon.
char DetectDelimiter(const char* data, qsizetype size)
{
    const char candidates[] = {'\t', ',', ';', '|'};
    int counts[4] = {};
    bool quoted = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted)
            for (int k = 0; k < 4; ++k)
                counts[k] += c == candidates[k];
    }
    int best = 1;
    for (int k = 0; k < 4; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

// The last dot of the file name becomes '#', so data.csv gives the table data#csv, and a name
// without a dot is kept as it is.
QString TextTableName(const QString& fileName)
{
    QString n = fileName;
    const qsizetype dot = n.lastIndexOf('.');
    if (dot >= 0)
        n[dot] = '#';
    return n;
}

namespace {

// ---- values ---------------------------------------------------------------

std::string_view trimmed(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number in the 32-bit range, without a plus sign or a leading zero
// (a leading zero marks a code, such as a postcode, that must keep it).
bool wholeNumber(std::string_view v, qint64& out)
{
    // Allowing at most 10 digits keeps from_chars within qint64, and the range test rejects the
    // rest: 2147483648 passes the digit checks but fails the range. A lone 0 or -0 passes; 007 and
    // +5 do not.
    size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
    const size_t digits = v.size() - i;
    if (digits == 0 || digits > 10 || (digits > 1 && v[i] == '0'))
        return false;
    for (size_t k = i; k < v.size(); ++k)
        if (!isDigit(v[k]))
            return false;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && out >= -2147483648LL && out <= 2147483647LL;
}

// A number with a point for decimals and an optional exponent.
bool realNumber(std::string_view v, double& out)
{
    size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
    size_t digits = 0;
    while (i < v.size() && isDigit(v[i]))
        ++i, ++digits;
    // A leading zero is refused only when more integer digits follow and no decimal point does: 05
    // fails, while 0.5 and 00.5 pass.
    if (digits > 1 && v[v[0] == '-' ? 1 : 0] == '0' && (i == v.size() || v[i] != '.'))
        return false;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i, ++digits;
    }
    // Digits may come from either side of the point, so .5 and 5. pass, but a lone point or a lone
    // minus sign does not.
    if (digits == 0)
        return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+'))
            ++i;
        // An exponent needs at least one digit, so 1e and 1e+ fail.
        if (i == v.size() || !isDigit(v[i]))
            return false;
        while (i < v.size() && isDigit(v[i]))
            ++i;
    }
    if (i != v.size())
        return false;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc();
}

struct DateParts {
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
};

// Dates as year-month-day (with - or /) or month/day/year (with /, - or .),
// each with an optional time of day (h:mm or h:mm:ss, AM/PM allowed after
// the month/day/year form).
bool dateValue(std::string_view v, DateParts& out)
{
    size_t i = 0;
    // Reads at most maxDigits digits from i into n and advances i. It fails when fewer than
    // minDigits were read, and it stops at maxDigits, leaving any further digits for a later check
    // to reject.
    auto number = [&](int minDigits, int maxDigits, int& n) {
        const size_t s = i;
        n = 0;
        while (i < v.size() && isDigit(v[i]) && int(i - s) < maxDigits)
            n = n * 10 + (v[i++] - '0');
        return int(i - s) >= minDigits;
    };
    auto sep = [&](const char* allowed, char& used) {
        // The test on v[i] stops the terminating NUL of allowed, which strchr also finds, from
        // matching a NUL byte in the value.
        if (i < v.size() && std::strchr(allowed, v[i]) && v[i]) {
            used = v[i++];
            return true;
        }
        return false;
    };
    int a, b, c;
    char s1 = 0, s2 = 0;
    if (!number(1, 4, a) || !sep("-/.", s1) || !number(1, 2, b) || !sep("-/.", s2) || s1 != s2)
        return false;
    // The year-first branch needs digits at positions 2 and 3 and a first group of at least 100.
    // So 2024-03-05 gives year 2024, month 3, day 5, while 3/5/2024 goes to the month/day/year
    // branch.
    const size_t firstLen = v.size() > 4 && isDigit(v[3]) && isDigit(v[2]) ? 4 : 0;
    if (firstLen == 4 && a >= 100) { // year first
        // A point separator is accepted only in the month/day/year form.
        if (s1 == '.' || !number(1, 2, c))
            return false;
        out.y = a, out.m = b, out.d = c;
    } else {
        const size_t ys = i;
        // A three-digit year is refused. A two-digit year below 30 goes to the 2000s and any other
        // to the 1900s: 3/5/29 gives 2029 and 3/5/30 gives 1930.
        if (!number(2, 4, c) || i - ys == 3)
            return false;
        if (i - ys == 2)
            c += c < 30 ? 2000 : 1900;
        out.y = c, out.m = a, out.d = b;
    }
    out.h = out.mi = out.s = 0;
    if (i < v.size()) {
        // The time follows one or more spaces or T characters.
        if (v[i] != ' ' && v[i] != 'T')
            return false;
        while (i < v.size() && (v[i] == ' ' || v[i] == 'T'))
            ++i;
        char colon;
        if (!number(1, 2, out.h) || !sep(":", colon) || !number(2, 2, out.mi))
            return false;
        if (i < v.size() && v[i] == ':') {
            ++i;
            if (!number(2, 2, out.s))
                return false;
        }
        while (i < v.size() && v[i] == ' ')
            ++i;
        // An AM/PM suffix is taken, after either date form, when exactly two characters remain and
        // the second is M. The hour must be 1 to 12: 12 AM maps to 0, 12 PM to 12 and 1 PM to 13.
        if (i + 2 == v.size() && (v[i + 1] == 'M' || v[i + 1] == 'm')) {
            const char ap = char(v[i] | 0x20);
            if ((ap != 'a' && ap != 'p') || out.h < 1 || out.h > 12)
                return false;
            out.h = out.h % 12 + (ap == 'p' ? 12 : 0);
            i += 2;
        }
        if (i != v.size() || out.h > 23 || out.mi > 59 || out.s > 59)
            return false;
    }
    // Only the calendar check remains, so 2023-02-29 fails here even though every part is in
    // range.
    return QDate::isValid(out.y, out.m, out.d);
}

// The stored form of a date, into out (at least 20 bytes); its length.
int dateText(const DateParts& p, char* out)
{
    // A time of exactly midnight is dropped, so 2024-01-01 00:00 is stored as 2024-01-01. The
    // longer form is 19 characters plus the terminator, which fits 20 bytes because years have at
    // most four digits.
    if (p.h == 0 && p.mi == 0 && p.s == 0)
        return std::snprintf(out, 20, "%04d-%02d-%02d", p.y, p.m, p.d);
    return std::snprintf(out, 20, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.m, p.d, p.h, p.mi, p.s);
}

// Windows-1252 to UTF-8. The five unassigned bytes stand for the control
// characters of the same number, as the system's own conversion has them.
void cp1252ToUtf8(std::string_view in, std::string& out)
{
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // out is cleared first, so the same buffer can be reused from call to call.
    out.clear();
    for (const char ch : in) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes below 0x80 stay as they are, 0x80 to 0x9F go through the table, and 0xA0 and above
        // keep their value as the code point. Each result is then written as one to three UTF-8
        // bytes; for example, 0xE9 becomes U+00E9, written as C3 A9.
        const char16_t u = b < 0x80 ? b : (b < 0xA0 ? high[b - 0x80] : b);
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

// ---- one file -------------------------------------------------------------

// Gives the pages of a mapped file that have been read back to the system
// (they stay in its cache), so reading a large file does not hold all of it
// in this process's memory at once.
class MappedRelease {
public:
    MappedRelease(const char* base, bool mapped) : m_base(base), m_done(base), m_mapped(mapped) {}
    // Acts only on a mapping, and only once at least 16 MiB lie between the last released point
    // and p; it then releases whole pages below p. With 4096-byte pages, a p at offset 20,000,123
    // releases up to offset 19,996,672, the largest page multiple not past p, so m_done stays on a
    // page boundary of the base.
    void upTo(const char* p)
    {
        static const qsizetype page = sysconf(_SC_PAGESIZE);
        constexpr qsizetype kStep = 16 << 20;
        if (!m_mapped || p - m_done < kStep)
            return;
        const qsizetype end = (p - m_base) / page * page;
        madvise(const_cast<char*>(m_done), size_t(m_base + end - m_done), MADV_DONTNEED);
        m_done = m_base + end;
    }
    // Used before the second pass, which reads from the start again, so its pages are released
    // afresh as it advances.
    void restart() { m_done = m_base; }

private:
    const char* m_base;
    const char* m_done;
    bool m_mapped;
};

// The flags start true and only ever turn false, so one value that fails a test settles that
// column against it for the rest of the file.
struct ColumnGuess {
    bool any = false;      // a non-empty value was seen
    bool whole = true;     // every value so far a whole number
    bool number = true;    // ... a number
    bool date = true;      // ... a date
    qsizetype longest = 0; // characters of the longest value
};

// For UTF-8, counts the bytes that are not continuation bytes (10xxxxxx), so é (C3 A9) counts as
// one; Windows-1252 text has one character per byte.
qsizetype charCount(std::string_view v, bool utf8)
{
    if (!utf8)
        return qsizetype(v.size());
    qsizetype n = 0;
    for (const char c : v)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Builds the table named table on out from one file. It throws VtError when the file cannot be
// opened, and creates nothing when the file is empty or holds only a BOM.
void readTextFile(const QString& path, const QString& table, Connection& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VtError(msg::CannotOpen(path, f.errorString() + '.'));
    QByteArray copy;
    const char* data = nullptr;
    qsizetype size = f.size();
    if (size == 0)
        return; // no column names: no table
    // The file is mapped when possible. Otherwise it is read whole into copy, which then owns the
    // bytes for the rest of the function.
    uchar* mapped = f.map(0, size);
    if (mapped) {
        data = reinterpret_cast<const char*>(mapped);
    } else {
        copy = f.readAll();
        data = copy.constData();
        size = copy.size();
    }
    bool utf8 = true;
    // A UTF-8 BOM is skipped and settles the encoding. Otherwise the whole content is tested, and
    // content that is not valid UTF-8 is read as Windows-1252.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    } else {
        utf8 = QByteArrayView(data, size).isValidUtf8();
    }
    // The release works from the mapping's own base, not from data, which lies 3 bytes past it
    // after a BOM.
    MappedRelease release(reinterpret_cast<const char*>(mapped), mapped != nullptr);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The .csv and .tab suffixes fix the delimiter; any other suffix takes it from the first line.
    const char delim = suffix == QLatin1String("csv") ? ','
        : suffix == QLatin1String("tab")              ? '\t'
                                                      : DetectDelimiter(data, size);

    std::vector<std::string_view> fields;
    std::string conv;
    auto text = [&](std::string_view v) {
        if (utf8)
            return QString::fromUtf8(v.data(), qsizetype(v.size()));
        cp1252ToUtf8(v, conv);
        return QString::fromStdString(conv);
    };

    // The column names.
    DelimitedScanner head(data, size, delim);
    if (!head.next(fields))
        return;
    QStringList names;
    for (size_t i = 0; i < fields.size(); ++i) {
        QString n = text(fields[i]).trimmed();
        // A blank name becomes F plus its 1-based position. A name already taken, ignoring case,
        // gets the first free number appended, so Name followed by name gives Name and name1.
        if (n.isEmpty())
            n = QStringLiteral("F%1").arg(i + 1);
        const QString base = n;
        for (int k = 1; names.contains(n, Qt::CaseInsensitive); ++k)
            n = base + QString::number(k);
        names << n;
    }
    // The header fixes the column count: later fields past it are ignored, and missing fields read
    // as empty.
    const size_t ncol = size_t(names.size());

    // First pass: the type of each column.
    std::vector<ColumnGuess> guess(ncol);
    {
        DelimitedScanner sc(data, size, delim);
        sc.next(fields);
        qint64 whole;
        double real;
        DateParts date;
        while (sc.next(fields)) {
            for (size_t i = 0; i < ncol && i < fields.size(); ++i) {
                ColumnGuess& g = guess[i];
                // Empty fields leave the guess untouched. A field of only spaces is not empty, but
                // it trims to nothing and so fails every test.
                if (fields[i].empty())
                    continue;
                g.any = true;
                g.longest = std::max(g.longest, charCount(fields[i], utf8));
                const std::string_view t = trimmed(fields[i]);
                if (g.whole && !wholeNumber(t, whole))
                    g.whole = false;
                // realNumber is tried only once a value is not whole; the earlier whole values
                // need no check, because each of them also passes realNumber.
                if (g.number && !g.whole && !realNumber(t, real))
                    g.number = false;
                if (g.date && !dateValue(t, date))
                    g.date = false;
            }
            // Pages already scanned are handed back after every record, in steps of at least 16
            // MiB.
            release.upTo(sc.position());
        }
    }
    std::vector<int> types(ncol);
    QStringList defs, marks;
    for (size_t i = 0; i < ncol; ++i) {
        const ColumnGuess& g = guess[i];
        // The first test that held for every value wins, in this order. A column holding 12 and
        // 3.5 is double, a column holding 3/5/2024 and 12 is text, and a column with no values is
        // text.
        types[i] = !g.any ? dbText
            : g.whole     ? dbLong
            : g.number    ? dbDouble
            : g.date      ? dbDate
            : g.longest > 255 ? dbMemo
                              : dbText;
        defs << QuoteIdent(names[i]) + ' ' + DeclOfFieldType(types[i], types[i] == dbText ? 255 : 0);
        marks << QStringLiteral("?");
    }
    out.exec("CREATE TABLE " + QuoteIdent(table) + " (" + defs.join(", ") + ')');
    // One statement, with a placeholder per column, serves every row.
    auto ins = out.prepare("INSERT INTO " + QuoteIdent(table) + " VALUES (" + marks.join(',') + ')');

    // Second pass: the rows. Empty lines are no rows.
    release.restart();
    // Each column has its own buffer, so bytes bound for one column are not overwritten by a later
    // column of the same row before step runs. The 24 bytes cover the 20 that dateText writes.
    std::vector<std::array<char, 24>> dates(ncol);
    std::vector<std::string> converted(ncol);
    DelimitedScanner sc(data, size, delim);
    sc.next(fields);
    while (sc.next(fields)) {
        // An empty line scans as one empty field. In a single-column file this also skips rows
        // whose only value is empty.
        if (fields.size() == 1 && fields[0].empty())
            continue;
        for (size_t i = 0; i < ncol; ++i) {
            const int p = int(i) + 1;
            const std::string_view v = i < fields.size() ? fields[i] : std::string_view();
            // Empty or absent values become NULL in every column type.
            if (v.empty()) {
                ins->bindNull(p);
                continue;
            }
            const std::string_view t = trimmed(v);
            // Values are parsed again from the trimmed text. The first pass found that every
            // non-empty value of the column parses as its type, so the results go unchecked here.
            switch (types[i]) {
            case dbLong: {
                qint64 n = 0;
                wholeNumber(t, n);
                ins->bindInt64(p, n);
                break;
            }
            case dbDouble: {
                double d = 0;
                std::from_chars(t.data(), t.data() + t.size(), d);
                ins->bindDouble(p, d);
                break;
            }
            case dbDate: {
                DateParts parts;
                dateValue(t, parts);
                ins->bindUtf8(p, dates[i].data(), dateText(parts, dates[i].data()));
                break;
            }
            default:
                // Text and memo columns keep the untrimmed value, leading and trailing spaces
                // included.
                if (utf8) {
                    ins->bindUtf8(p, v.data(), qsizetype(v.size()));
                } else {
                    cp1252ToUtf8(v, converted[i]);
                    ins->bindUtf8(p, converted[i].data(), qsizetype(converted[i].size()));
                }
            }
        }
        ins->step();
        // reset readies the statement for the next row's bindings.
        ins->reset();
        release.upTo(sc.position());
    }
}

// Returns the regular files with the four text suffixes as absolute paths, sorted by name.
QStringList textFiles(const QString& dir)
{
    QStringList out;
    const QFileInfoList list = QDir(dir).entryInfoList(
        {QStringLiteral("*.txt"), QStringLiteral("*.csv"), QStringLiteral("*.tab"), QStringLiteral("*.asc")},
        QDir::Files, QDir::Name);
    for (const QFileInfo& fi : list)
        out << fi.absoluteFilePath();
    return out;
}

} // namespace

bool TextDriver::accepts(const OpenRequest& r) const
{
    // Takes only non-ODBC requests whose connect type is Text, in any letter case.
    return !r.odbc && r.connectType.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0;
}

// r.name must be a folder. MemoryImages::open gets a key made of Text: and the folder's absolute
// path, the FilesStamp of the listed files, and a loader that turns each listed file into one
// table on the connection it is given, named by TextTableName.
ConnectionPtr TextDriver::open(const OpenRequest& r)
{
    const QFileInfo fi(r.name);
    if (!fi.isDir())
        throw VtError(msg::NotAFolder(r.name));
    const QString dir = fi.absoluteFilePath();
    const QStringList files = textFiles(dir);
    return MemoryImages::open(QStringLiteral("Text:") + dir, FilesStamp(files), r.name, [&](Connection& c) {
        for (const QString& f : files)
            readTextFile(f, TextTableName(QFileInfo(f).fileName()), c);
    });
}

} // namespace vt::db
