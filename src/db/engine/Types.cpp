/*
 * Converts between the engine's field type codes and SQLite declared types, and converts values
 * between what SQLite stores and what each field type presents. FieldTypeOfDecl, FieldSizeOfDecl
 * and DeclOfFieldType map declared types to codes and back. FromStored and FromStoredCell turn a
 * stored value into the field type's QVariant, and ToStored goes the other way and throws VtError
 * when a value does not fit. Dates are kept as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" text and read
 * back as UTC QDateTimes. parseStoredForm reads that text quickly; ParseDateText falls back to
 * ISO, month-first, time-only and system-locale forms.
 */
#include "Types.h"

#include "Messages.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace vt::db {

namespace {

// Reduces a declared type to its upper-case name without the size part: " varchar( 64 ) " gives
// "VARCHAR", and "unsigned   tinyint" gives "UNSIGNED TINYINT" because simplified() collapses the
// inner blanks.
QString baseType(const QString& decl)
{
    QString t = decl.trimmed().toUpper();
    const qsizetype paren = t.indexOf('(');
    if (paren >= 0)
        t.truncate(paren);
    return t.simplified();
}

} // namespace

int FieldTypeOfDecl(const QString& declType)
{
    const QString t = baseType(declType);
    if (t.isEmpty())
        return dbText;
    // Keys are already upper case and simplified, so they must be written that way to match what
    // baseType returns.
    static const QHash<QString, int> exact = {
        {"BOOLEAN", dbBoolean},  {"BOOL", dbBoolean},        {"BIT", dbBoolean},
        {"YESNO", dbBoolean},    {"LOGICAL", dbBoolean},     {"BYTE", dbByte},
        {"TINYINT", dbByte},     {"UNSIGNED TINYINT", dbByte}, {"SMALLINT", dbInteger},
        {"SHORT", dbInteger},    {"INT2", dbInteger},        {"INTEGER", dbLong},
        {"INT", dbLong},         {"LONG", dbLong},           {"MEDIUMINT", dbLong},
        {"BIGINT", dbLong},      {"INT4", dbLong},           {"INT8", dbLong},
        {"COUNTER", dbLong},     {"AUTOINCREMENT", dbLong},  {"CURRENCY", dbCurrency},
        {"MONEY", dbCurrency},   {"SINGLE", dbSingle},       {"FLOAT4", dbSingle},
        {"REAL", dbDouble},      {"DOUBLE", dbDouble},       {"DOUBLE PRECISION", dbDouble},
        {"FLOAT", dbDouble},     {"FLOAT8", dbDouble},       {"NUMERIC", dbDouble},
        {"DECIMAL", dbDouble},   {"NUMBER", dbDouble},       {"DATE", dbDate},
        {"DATETIME", dbDate},    {"TIME", dbDate},           {"TIMESTAMP", dbDate},
        {"TEXT", dbText},        {"VARCHAR", dbText},        {"CHAR", dbText},
        {"CHARACTER", dbText},   {"NVARCHAR", dbText},       {"NCHAR", dbText},
        {"STRING", dbText},      {"VARYING CHARACTER", dbText}, {"NATIVE CHARACTER", dbText},
        {"MEMO", dbMemo},        {"LONGTEXT", dbMemo},       {"NOTE", dbMemo},
        {"CLOB", dbMemo},        {"LONGCHAR", dbMemo},       {"BINARY", dbBinary},
        {"VARBINARY", dbBinary}, {"BLOB", dbLongBinary},     {"LONGBINARY", dbLongBinary},
        {"OLEOBJECT", dbLongBinary}, {"IMAGE", dbLongBinary}, {"GENERAL", dbLongBinary},
    };
    const auto it = exact.constFind(t);
    if (it != exact.constEnd())
        return *it;
    // Otherwise SQLite's own affinity rules decide.
    if (t.contains("INT"))
        return dbLong;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT"))
        return dbText;
    if (t.contains("BLOB"))
        return dbLongBinary;
    if (t.contains("DATE") || t.contains("TIME"))
        return dbDate;
    return dbDouble;
}

int FieldSizeOfDecl(const QString& declType)
{
    // Only the first number after "(" is taken: "DECIMAL(10,2)" gives 10, and "TEXT" with no
    // parenthesis gives 0.
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = re.match(declType);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString DeclOfFieldType(int type, int size)
{
    switch (type) {
    case dbBoolean: return QStringLiteral("BOOLEAN");
    case dbByte: return QStringLiteral("BYTE");
    case dbInteger: return QStringLiteral("SMALLINT");
    case dbLong: return QStringLiteral("INTEGER");
    case dbCurrency: return QStringLiteral("CURRENCY");
    case dbSingle: return QStringLiteral("SINGLE");
    case dbDouble: return QStringLiteral("DOUBLE");
    case dbDate: return QStringLiteral("DATETIME");
    case dbBinary: return QStringLiteral("BINARY");
    case dbLongBinary: return QStringLiteral("LONGBINARY");
    case dbMemo: return QStringLiteral("MEMO");
    case dbText:
    // Unknown codes also fall here. Size 0 writes a bare "TEXT", which FieldSizeOfDecl reads back
    // as 0.
    default: return size > 0 ? QStringLiteral("TEXT(%1)").arg(size) : QStringLiteral("TEXT");
    }
}

QString DateToStored(const QDateTime& dt)
{
    const QTime t = dt.time();
    // Milliseconds are ignored both in this test and in the output. A time of 0:00:00.5 is
    // therefore written as the date alone, and 12:00:00.5 loses its fraction.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// The stored forms "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", read without the
// general parser: they are what every date value of a record set looks like.
// Works on UTF-8 bytes and on QChars alike. False when text is in neither form.
template <class Ch> int code(Ch c) { return int(c); }
// QChar cannot be cast to int directly, so this specialization reads its UTF-16 code unit instead.
template <> int code<QChar>(QChar c) { return c.unicode(); }

template <class Ch> bool parseStoredForm(const Ch* s, qsizetype n, QDateTime& out)
{
    // Length is checked before any index is read, so s[4], s[7] and the indexes used later stay
    // within the n characters.
    if ((n != 10 && n != 19) || code(s[4]) != '-' || code(s[7]) != '-')
        return false;
    auto digits = [&](qsizetype at, int count, int& v) {
        v = 0;
        for (int i = 0; i < count; ++i) {
            const int c = code(s[at + i]);
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, se = 0;
    if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d))
        return false;
    // A 19-character text must carry a blank at index 10 and colons at 13 and 16 with two-digit
    // fields between them. A "T" separator is rejected here and left to the ISO regex.
    if (n == 19
        && !(code(s[10]) == ' ' && code(s[13]) == ':' && code(s[16]) == ':' && digits(11, 2, h) && digits(14, 2, mi)
             && digits(17, 2, se)))
        return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, se);
    // Out-of-range parts such as month 13, day 31 of a 30-day month or hour 24 fail here rather
    // than wrapping into another day.
    if (!date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time, Qt::UTC);
    return true;
}

} // namespace

QDateTime ParseDateText(const QString& input)
{
    QDateTime stored;
    // Tried on the untrimmed input, so stored values skip the trim and the regexes. Text with
    // surrounding blanks fails here and is retried below after trimming.
    if (parseStoredForm(input.constData(), input.size(), stored))
        return stored;
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    // yyyy-mm-dd or yyyy/mm/dd, optional time (with "T" or blank).
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[T ]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?\\s*([AaPp][Mm])?)?$"));
    // m/d/yyyy or m-d-yy, optional time.
    static const QRegularExpression us(QStringLiteral(
        "^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{2}|\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?$"));
    // A time of day alone.
    static const QRegularExpression timeOnly(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?$"));
    // With AM/PM the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    // Hour 0 or 13 with a marker clears ok. Missing parts count as 0.
    auto makeTime = [](const QString& h, const QString& m, const QString& s, const QString& ampm, bool& ok) {
        int hh = h.isEmpty() ? 0 : h.toInt();
        const int mm = m.isEmpty() ? 0 : m.toInt();
        const int ss = s.isEmpty() ? 0 : s.toInt();
        if (!ampm.isEmpty()) {
            if (hh < 1 || hh > 12)
                ok = false;
            hh %= 12;
            if (ampm.startsWith('p', Qt::CaseInsensitive))
                hh += 12;
        }
        QTime t(hh, mm, ss);
        if (!t.isValid())
            ok = false;
        return t;
    };
    bool ok = true;
    if (auto m = iso.match(text); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime t = makeTime(m.captured(4), m.captured(5), m.captured(6), m.captured(7), ok);
        // A fractional second matched by the regex is dropped, and the date must be valid as well
        // as the time.
        return d.isValid() && ok ? QDateTime(d, t, Qt::UTC) : QDateTime();
    }
    if (auto m = us.match(text); m.hasMatch()) {
        int y = m.captured(3).toInt();
        // Two-digit years: 29 becomes 2029 and 30 becomes 1930. The first number is always taken
        // as the month.
        if (m.captured(3).size() == 2)
            y += y < 30 ? 2000 : 1900; // two-digit years as the engine reads them
        const QDate d(y, m.captured(1).toInt(), m.captured(2).toInt());
        const QTime t = makeTime(m.captured(4), m.captured(5), m.captured(6), m.captured(7), ok);
        return d.isValid() && ok ? QDateTime(d, t, Qt::UTC) : QDateTime();
    }
    if (auto m = timeOnly.match(text); m.hasMatch()) {
        const QTime t = makeTime(m.captured(1), m.captured(2), m.captured(3), m.captured(4), ok);
        // A bare time is placed on the fixed day given here, so it still yields a full QDateTime.
        return ok ? QDateTime(QDate(1899, 12, 30), t, Qt::UTC) : QDateTime();
    }
    const QLocale loc = QLocale::system();
    // Locale formats are tried in this order: short date-time, short date, long date-time, long
    // date. The first valid result wins.
    for (const QString& f : {loc.dateTimeFormat(QLocale::ShortFormat), loc.dateFormat(QLocale::ShortFormat),
                             loc.dateTimeFormat(QLocale::LongFormat), loc.dateFormat(QLocale::LongFormat)}) {
        QDateTime dt = loc.toDateTime(text, f);
        if (dt.isValid())
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    return {};
}

namespace {

bool parseNumber(const QString& s, double& out)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // The C locale is tried first so that "1.5" always reads as 1.5. Only if that fails is the
    // system locale tried, so a comma-decimal locale can read "1,5".
    out = QLocale::c().toDouble(t, &ok);
    if (!ok)
        out = QLocale::system().toDouble(t, &ok);
    // Infinite or NaN results are rejected, so callers never store them.
    return ok && std::isfinite(out);
}

double toNumber(const QVariant& v)
{
    switch (v.typeId()) {
    // True becomes -1, matching the flag value ToStored writes.
    case QMetaType::Bool: return v.toBool() ? -1 : 0;
    case QMetaType::QString: {
        double d;
        if (parseNumber(v.toString(), d))
            return d;
        const QString t = v.toString().trimmed();
        // Text that is not a number may still be a flag word: True or Yes gives -1, False or No
        // gives 0, and anything else throws a conversion error.
        if (t.compare("True", Qt::CaseInsensitive) == 0 || t.compare("Yes", Qt::CaseInsensitive) == 0)
            return -1;
        if (t.compare("False", Qt::CaseInsensitive) == 0 || t.compare("No", Qt::CaseInsensitive) == 0)
            return 0;
        throw VtError(msg::Conversion());
    }
    // Dates never convert to numbers.
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        throw VtError(msg::Conversion());
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw VtError(msg::Conversion());
        return d;
    }
    }
}

qint64 toWhole(const QVariant& v, qint64 lo, qint64 hi)
{
    // Integer variants are range-checked exactly, without passing through double.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt
        || v.typeId() == QMetaType::ULongLong) {
        const qint64 n = v.toLongLong();
        if (n < lo || n > hi)
            throw VtError(msg::Overflow());
        return n;
    }
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. For dbByte, 255.5 rounds to 256
    // and overflows, while -0.4 rounds to 0 and passes.
    const double d = std::nearbyint(toNumber(v)); // rounds half to even, as the engine does
    if (d < double(lo) || d > double(hi))
        throw VtError(msg::Overflow());
    return qint64(d);
}

bool textToBool(const QString& s, bool& out)
{
    const QString t = s.trimmed();
    // Words are matched case-insensitively after trimming. Any other text must parse as a number,
    // and a nonzero value means true, so "0.0" is false and "2" is true.
    for (const char* w : {"True", "Yes", "On"})
        if (t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return out = true, true;
    for (const char* w : {"False", "No", "Off"})
        if (t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return out = false, true;
    double d;
    if (parseNumber(t, d))
        return out = d != 0, true;
    return false;
}

QDateTime julianOrUnix(double d)
{
    // Numbers inside this range are read as Julian days converted to milliseconds since the Unix
    // epoch. Any other number is read as Unix seconds, with the fraction cut toward zero by the
    // cast.
    if (d >= 1721425.5 && d <= 5373484.5) { // a Julian day number, as SQLite's date functions keep it
        const qint64 ms = qint64(std::llround((d - 2440587.5) * 86400000.0));
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    return QDateTime::fromSecsSinceEpoch(qint64(d), Qt::UTC);
}

} // namespace

QVariant FromStored(int type, const QVariant& v)
{
    if (v.isNull())
        return QVariant();
    const int id = v.typeId();
    switch (type) {
    case dbBoolean:
        // Any nonzero stored number is true. Text that textToBool cannot read is returned
        // unchanged.
        if (id == QMetaType::LongLong || id == QMetaType::Double)
            return QVariant(v.toDouble() != 0);
        if (id == QMetaType::QString) {
            bool b;
            if (textToBool(v.toString(), b))
                return QVariant(b);
        }
        return v;
    case dbByte:
    case dbInteger:
    case dbLong:
        if (id == QMetaType::LongLong) {
            const qint64 n = v.toLongLong();
            // Values that fit an int are returned as int. Larger ones stay qint64, and a stored
            // double is returned as it is.
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return QVariant(int(n));
            return v;
        }
        return v;
    case dbSingle:
        if (id == QMetaType::LongLong || id == QMetaType::Double)
            return QVariant(float(v.toDouble()));
        return v;
    case dbCurrency:
    case dbDouble:
        if (id == QMetaType::LongLong)
            return QVariant(v.toDouble());
        return v;
    case dbDate:
        if (id == QMetaType::QString) {
            const QDateTime dt = ParseDateText(v.toString());
            // Text that cannot be parsed as a date is returned as the original text, not as null.
            return dt.isValid() ? QVariant(dt) : v;
        }
        if (id == QMetaType::LongLong || id == QMetaType::Double)
            return QVariant(julianOrUnix(v.toDouble()));
        return v;
    case dbText:
    case dbMemo:
        if (id == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(v.toByteArray()));
        // 0.1 gives "0.1", not "0.10000000000000001".
        if (id == QMetaType::Double) // the shortest text that reads back the same
            return QVariant(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
        return QVariant(v.toString());
    default:
        return v;
    }
}

// Text and integer cells of common types are converted here directly. Every other case builds one
// QVariant and goes through FromStored, so the results match. The bytes are copied into a QString
// or QByteArray, so the result outlives the row.
QVariant FromStoredCell(int type, const StoredCell& c)
{
    switch (c.storage) {
    case StoredCell::Null: return QVariant();
    case StoredCell::Text:
        switch (type) {
        case dbText:
        case dbMemo: return QVariant(QString::fromUtf8(c.bytes, c.size));
        case dbDate: {
            QDateTime dt;
            // Only the exact stored forms take this path. Any other date text falls through to
            // FromStored, which calls ParseDateText.
            if (parseStoredForm(c.bytes, c.size, dt))
                return QVariant(dt);
            break;
        }
        default: break;
        }
        return FromStored(type, QVariant(QString::fromUtf8(c.bytes, c.size)));
    case StoredCell::Integer:
        switch (type) {
        case dbByte:
        case dbInteger:
        case dbLong:
            if (c.integer >= std::numeric_limits<int>::min() && c.integer <= std::numeric_limits<int>::max())
                return QVariant(int(c.integer));
            // Too large for an int, so the full qint64 is returned, as FromStored does.
            return QVariant(c.integer);
        case dbBoolean: return QVariant(c.integer != 0);
        case dbCurrency:
        case dbDouble: return QVariant(double(c.integer));
        case dbText:
        case dbMemo: return QVariant(QString::number(c.integer));
        default: break;
        }
        return FromStored(type, QVariant(c.integer));
    case StoredCell::Real:
        if (type == dbDouble || type == dbCurrency)
            return QVariant(c.real);
        return FromStored(type, QVariant(c.real));
    case StoredCell::Blob: return FromStored(type, QVariant(QByteArray(c.bytes, c.size)));
    }
    return QVariant();
}

QVariant ToStored(int type, int size, const QVariant& v)
{
    // Both null and invalid variants store as NULL before any conversion can throw.
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (type) {
    case dbBoolean: {
        // Flags are stored as -1 for true and 0 for false. Text goes through textToBool, so "Yes"
        // and "1" store -1 and unreadable text throws.
        if (v.typeId() == QMetaType::Bool)
            return QVariant(qint64(v.toBool() ? -1 : 0));
        if (v.typeId() == QMetaType::QString) {
            bool b;
            if (!textToBool(v.toString(), b))
                throw VtError(msg::Conversion());
            return QVariant(qint64(b ? -1 : 0));
        }
        return QVariant(qint64(toNumber(v) != 0 ? -1 : 0));
    }
    // Ranges are inclusive. A qint64 outside them throws Overflow, and other values are rounded by
    // toWhole first.
    case dbByte: return QVariant(toWhole(v, 0, 255));
    case dbInteger: return QVariant(toWhole(v, -32768, 32767));
    case dbLong: return QVariant(toWhole(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case dbCurrency: {
        const double d = toNumber(v);
        if (std::fabs(d) > 922337203685477.0)
            throw VtError(msg::Overflow());
        // Rounded to four decimals, so 1.23456 stores 1.2346.
        return QVariant(std::round(d * 10000.0) / 10000.0);
    }
    case dbSingle: {
        const double d = toNumber(v);
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            throw VtError(msg::Overflow());
        // Rounded through float, but stored as a double.
        return QVariant(double(float(d)));
    }
    case dbDouble: return QVariant(toNumber(v));
    case dbDate: {
        // A QDate is stored at midnight and so becomes the date-only form. Numbers and other
        // variant types are not accepted as dates and throw.
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(DateToStored(v.toDateTime()));
        if (v.typeId() == QMetaType::QDate)
            return QVariant(DateToStored(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC)));
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = ParseDateText(v.toString());
            if (!dt.isValid())
                throw VtError(msg::Conversion());
            return QVariant(DateToStored(dt));
        }
        throw VtError(msg::Conversion());
    }
    case dbBinary:
    case dbLongBinary:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        // Any non-byte value is stored as the UTF-8 bytes of its text form.
        return QVariant(v.toString().toUtf8());
    case dbText:
    case dbMemo:
    default: {
        QString s;
        if (v.typeId() == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (v.typeId() == QMetaType::QDateTime)
            s = DateToStored(v.toDateTime());
        else
            s = v.toString();
        // Only dbText with a positive size is limited. A size-64 field rejects 65 characters, and
        // memo fields are never limited.
        if (type == dbText && size > 0 && s.size() > size)
            throw VtError(msg::TooSmall());
        return QVariant(s);
    }
    }
}

} // namespace vt::db
