/*
 * Opens ODBC data sources as engine connections through the driver manager's wide-character API.
 * OdbcDriver::open splits the connect string, adds psqlODBC options, supplies a remembered or
 * asked-for password and connects. The resulting Link holds the connection handle and is shared by
 * one OdbcConnection and every OdbcStatement it prepares. Statements rewrite SQL for the server's
 * dialect, bind parameters when they execute, and copy each fetched row into cells of integers,
 * reals, text or bytes. A failure that the driver or its message marks as a lost connection sets
 * Link::broken, and the next prepare or catalog call reconnects first, which releases every
 * statement still open on the link.
 */
#include "OdbcDriver.h"

#include "JetSql.h"
#include "Messages.h"
#include "OdbcSql.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <set>

#include <sql.h>
#include <sqlext.h>

namespace vt::db {

namespace {

// The casts in W and FromW treat SQLWCHAR buffers as QString's UTF-16 data, which only holds when
// both units are two bytes wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC is expected to use 2-byte wide characters");

// Seconds before a login or a statement gives up with the source's message.
constexpr SQLULEN kLoginTimeout = 15;
// Besides bounding each statement, this value is also set as the connection timeout in
// driverConnect.
constexpr SQLULEN kQueryTimeout = 300;

// W points into the QString's own UTF-16 buffer without copying, so that QString must outlive the
// ODBC call that reads it; FromW copies exactly chars units and needs no terminator.
const SQLWCHAR* W(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }
QString FromW(const SQLWCHAR* p, qsizetype chars) { return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), chars); }

// The environment is allocated once, on first use, and declared for ODBC 3 behaviour; if
// allocation fails the null handle is kept, so every later call throws again instead of retrying.
SQLHENV environment()
{
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
            return SQLHENV(SQL_NULL_HENV);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    if (env == SQL_NULL_HENV)
        throw VtError(QStringLiteral("The ODBC driver manager could not be started."));
    return env;
}

// The diagnostics of a handle: the messages without the driver manager's and
// driver's bracketed prefixes, and the first SQLSTATE.
struct Diag {
    QString text;
    QString state;
};
// Only diagnostic record 1 is read, since the loop ends at rec < 2. Its text is cleaned in stages:
// "[unixODBC][Driver]ERROR: relation "t" does not exist" followed by ";", a newline and a driver
// line loses both bracketed tags, then "ERROR:", then everything from the semicolon, and finally
// gains a capital and a period: "Relation "t" does not exist."
Diag diagnostics(SQLSMALLINT type, SQLHANDLE h)
{
    Diag d;
    QStringList texts;
    // The first record is the source's own; later ones are the driver's echoes.
    for (SQLSMALLINT rec = 1; rec < 2; ++rec) {
        // Five SQLSTATE characters and a terminator; FromW below takes exactly the five.
        SQLWCHAR state[6] = {};
        SQLWCHAR text[2048];
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, h, rec, state, &native, text, SQLSMALLINT(std::size(text)), &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (d.state.isEmpty())
            d.state = FromW(state, 5);
        // len is the full message length and can exceed the buffer, so it is clamped to 2047 to
        // stay inside the buffer and off its terminator.
        QString t = FromW(text, std::min<qsizetype>(len, qsizetype(std::size(text)) - 1)).trimmed();
        // Strips each leading bracketed tag in turn; a "[" without a closing "]" stops the
        // stripping and leaves the rest as it is.
        while (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            if (close < 0)
                break;
            t = t.mid(close + 1).trimmed();
        }
        // psqlODBC puts the server's severity first.
        for (const char* sev : {"ERROR:", "FATAL:"})
            if (t.startsWith(QLatin1String(sev)))
                t = t.mid(int(std::strlen(sev))).trimmed();
        // psqlODBC adds its own line after the server's message.
        if (const qsizetype nl = t.indexOf(QLatin1String(";\n")); nl > 0)
            t.truncate(nl);
        // Repeated texts are dropped so that the joined message does not say the same thing twice.
        if (!t.isEmpty() && !texts.contains(t))
            texts << t;
    }
    d.text = texts.join(' ');
    // An empty diagnostic still yields a message, so callers never throw a VtError without text.
    if (d.text.isEmpty())
        d.text = QStringLiteral("The data source reported a failure.");
    if (!d.text.endsWith('.'))
        d.text += '.';
    if (!d.text.isEmpty())
        d.text[0] = d.text[0].toUpper();
    return d;
}

// SQLSTATE class 08 covers connection exceptions; the states 57P01 and HYT01 are counted as a
// dropped link too.
bool connectionLost(const QString& state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("HYT01");
}
// Class 28 is invalid authorization; driverConnect also treats a message that mentions "password"
// as a refused login.
bool loginRefused(const QString& state) { return state.startsWith(QLatin1String("28")); }

// ---- connect strings -----------------------------------------------------

// The parts of a connect string, without a leading "ODBC".
QStringList connectParts(const QString& connect)
{
    // Splits on semicolons outside braces, so a braced value may hold semicolons:
    // "ODBC;DSN=sales;PWD={a;b}" yields "ODBC", "DSN=sales" and "PWD={a;b}", and the filter below
    // then drops "ODBC" and every blank part.
    QStringList out;
    QString cur;
    bool brace = false;
    for (const QChar c : connect) {
        if (c == '{')
            brace = true;
        else if (c == '}')
            brace = false;
        if (c == ';' && !brace) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The text after the last semicolon is always added, even when empty; the trimming loop
    // discards it if blank.
    out << cur;
    QStringList parts;
    for (const QString& p : out) {
        const QString t = p.trimmed();
        if (t.isEmpty() || t.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
            continue;
        parts << t;
    }
    return parts;
}

// Keys compare trimmed and upper-cased, so " pwd =x" has the key PWD; a part without "=" is wholly
// its own key.
QString partKey(const QString& part) { return part.section('=', 0, 0).trimmed().toUpper(); }
QString partValue(const QString& part)
{
    // section('=', 1) keeps everything after the first "=", later "=" signs included, and one
    // surrounding pair of braces is removed: "PWD={a=b}" gives "a=b".
    QString v = part.section('=', 1).trimmed();
    if (v.startsWith('{') && v.endsWith('}'))
        v = v.mid(1, v.size() - 2);
    return v;
}
// The first part with a matching key wins; an absent key gives an empty string, which callers
// treat as not given.
QString valueOf(const QStringList& parts, const char* key)
{
    for (const QString& p : parts)
        if (partKey(p) == QLatin1String(key))
            return partValue(p);
    return {};
}
// Both spellings count as a password, both when WithoutPassword removes it and when
// OdbcDriver::open checks for one.
bool isPasswordKey(const QString& k) { return k == QLatin1String("PWD") || k == QLatin1String("PASSWORD"); }

// Guards the password cache, which TakePassword, ForgetPasswords and OdbcDriver::open all read or
// change.
QMutex g_lock;
// Passwords keyed by the connect string with its password removed, exactly as WithoutPassword
// makes it.
QHash<QString, QString>& passwords()
{
    static QHash<QString, QString> p;
    return p;
}
// The callback OdbcDriver::open calls to ask for a password after a refused login; while it is
// empty, nobody is asked.
PasswordQuestion& question()
{
    static PasswordQuestion q;
    return q;
}

// The driver a data source name uses, from odbc.ini.
QString driverOfSource(const QString& dsn)
{
    // Matches the DSN case-insensitively against the sources the driver manager lists and takes
    // the description reported for it; no match gives an empty string.
    for (const OdbcSource& s : OdbcDataSources())
        if (s.name.compare(dsn, Qt::CaseInsensitive) == 0)
            return s.description;
    return {};
}

// A substring test on the driver's name, so a name such as "PostgreSQL Unicode" matches as well as
// one containing "psql".
bool isPostgresDriver(const QString& driver)
{
    return driver.contains(QLatin1String("psql"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("postgres"), Qt::CaseInsensitive);
}

// ---- the connection -----------------------------------------------------

class OdbcStatement;

// The live ODBC connection, shared by the connection object and its statements.
struct Link {
    // Null once disconnected; OdbcConnection::isOpen and both live() checks test this handle.
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString name;
    QString connect; // what the driver is given, password included
    // Set by OdbcConnection::describe from the reported DBMS name; it selects the SQL translation
    // and how the last inserted key is fetched.
    ServerDialect dialect = ServerDialect::Generic;
    // Set when a failure looks like a lost connection; the next prepare or allocate reconnects
    // before doing anything else.
    bool broken = false;
    // Rows changed by the last statement that was not a query, handed back for "SELECT changes()"
    // on servers other than SQLite.
    SQLLEN changes = 0;
    qint64 insertedKey = 0; // the key of the row the last INSERT ... RETURNING added
    bool haveInsertedKey = false;
    // Raw pointers to the live statements, so that disconnect can free their handles; each
    // statement removes itself in release.
    std::set<OdbcStatement*> statements;
    // Filled from statement descriptions and column listings, and passed to TranslateForServer for
    // comparisons with True and False.
    QSet<QString> flags; // case-folded names of flag columns seen

    // Whether the connection is gone (the driver's word, or the failure's).
    bool lost(const Diag& d) const
    {
        // The driver's own dead-connection flag is asked first; otherwise the SQLSTATE decides,
        // and then the words of the message, as in a text holding both "connection" and
        // "terminated".
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (dbc != SQL_NULL_HDBC
            && SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
            return true;
        return connectionLost(d.state)
            || (d.text.contains(QLatin1String("connection"), Qt::CaseInsensitive)
                && (d.text.contains(QLatin1String("lost"), Qt::CaseInsensitive)
                    || d.text.contains(QLatin1String("terminat"), Qt::CaseInsensitive)
                    || d.text.contains(QLatin1String("closed"), Qt::CaseInsensitive)));
    }

    // Diagnostics are read before anything else touches the handle, since a later call on it would
    // replace them; a lost link is marked broken and reported with the source's name.
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h)
    {
        const Diag d = diagnostics(type, h);
        if (lost(d)) {
            broken = true;
            throw VtError("The connection to '" + name + "' was lost: " + d.text);
        }
        throw VtError(d.text);
    }
    void disconnect();
};
using LinkPtr = std::shared_ptr<Link>;

// SQL_BIT counts as an integer here, so flags are read through SQLGetData as whole numbers.
bool isIntegerType(SQLSMALLINT t)
{
    return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BIT;
}

// Maps an ODBC SQL type to the engine's field type. A type not listed, such as a character type,
// is judged by its size: 1 to 255, or an unknown size of 0, gives text and anything longer a memo,
// so a VARCHAR(50) is text and a VARCHAR(1000) a memo.
int fieldTypeOf(SQLSMALLINT t, SQLULEN size, const QString& typeName)
{
    switch (t) {
    case SQL_BIT: return dbBoolean;
    case SQL_TINYINT: return dbByte;
    case SQL_SMALLINT: return dbInteger;
    case SQL_INTEGER:
    case SQL_BIGINT: return dbLong;
    case SQL_REAL: return dbSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: return dbDouble;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP: return dbDate;
    case SQL_BINARY:
    case SQL_VARBINARY: return dbBinary;
    case SQL_LONGVARBINARY: return dbLongBinary;
    case SQL_GUID: return dbText;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        // PostgreSQL's unbounded "text" is the usual type of a name or an
        // address there: a text field, not a memo.
        return typeName.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0 ? dbText : dbMemo;
    default: return size > 0 && size <= 255 ? dbText : (size == 0 ? dbText : dbMemo);
    }
}

QString declOf(SQLSMALLINT t, SQLULEN size, const QString& typeName)
{
    const int f = fieldTypeOf(t, size, typeName);
    // Only a text field carries its length into the declaration, and only from 1 to 255: a
    // VARCHAR(50) passes 50, while an unsized text passes 0.
    return DeclOfFieldType(f, f == dbText && size > 0 && size <= 255 ? int(size) : 0);
}

// A prepared ODBC statement that executes on its first step and then fetches one row per step.
// Values given to bind wait in m_params until execution binds them, and each fetched row is copied
// into m_row, so value, int64 and cells read it without calling the driver.
class OdbcStatement : public Statement {
public:
    // Describes the result columns and counts the parameters once, up front; an expression column
    // has no base table, so its table and column stay empty.
    OdbcStatement(LinkPtr link, SQLHSTMT h, bool query, bool returnsKey = false)
        : m_link(std::move(link)), m_h(h), m_query(query), m_returnsKey(returnsKey)
    {
        SQLSMALLINT n = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(m_h, &n)))
            fail();
        SQLSMALLINT p = 0;
        // A driver that cannot count parameters leaves the list empty, and every bind then fails
        // as an invalid parameter number.
        if (SQL_SUCCEEDED(SQLNumParams(m_h, &p)))
            m_params.resize(size_t(p));
        m_cols.resize(size_t(n));
        for (SQLSMALLINT i = 0; i < n; ++i) {
            Col& c = m_cols[size_t(i)];
            SQLWCHAR name[512];
            SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeColW(m_h, SQLUSMALLINT(i + 1), name, SQLSMALLINT(std::size(name)), &len, &type,
                                               &size, &digits, &nullable)))
                fail();
            // len is the full name length and may exceed the buffer, so it is clamped to the 511
            // characters the buffer holds before its terminator.
            c.name = FromW(name, std::min<qsizetype>(len, 511));
            c.type = type;
            c.table = attribute(i + 1, SQL_DESC_BASE_TABLE_NAME);
            c.column = attribute(i + 1, SQL_DESC_BASE_COLUMN_NAME);
            const QString typeName = attribute(i + 1, SQL_DESC_TYPE_NAME);
            // Only a column of a table has a declared type; an expression is
            // typed by what it holds.
            c.decl = declOf(type, size, typeName);
            // A flag column seen here joins the link's set, so later statements translate True and
            // False against it.
            if (type == SQL_BIT)
                m_link->flags.insert(c.name.toCaseFolded());
        }
        // Listed last: a statement whose construction fails is never listed.
        m_link->statements.insert(this);
    }
    // Only the handle is released here; the Link lives on while any other owner holds it.
    ~OdbcStatement() override { release(); }

    // Frees the handle (before the connection goes).
    void release()
    {
        // release can run twice, from Link::disconnect and again from the destructor; the null
        // check and the set erase make the second call do nothing.
        if (m_h != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, m_h);
            m_h = SQL_NULL_HSTMT;
        }
        if (m_link)
            m_link->statements.erase(this);
    }

    void bind(int index, const QVariant& value) override
    {
        live();
        // Indexes start at 1: with two markers, bind(1, ...) and bind(2, ...) are valid, while
        // bind(0, ...) and bind(3, ...) throw.
        if (index < 1 || index > int(m_params.size()))
            throw VtError(QStringLiteral("Invalid parameter number."));
        // Only the value is stored; bindParameters converts it at execution, so a value bound
        // after reset takes effect on the next step.
        m_params[size_t(index - 1)].value = value;
    }

    bool step() override
    {
        live();
        // The first step after construction or reset executes; every later step only fetches.
        if (!m_executed) {
            // A cursor left open by an earlier run must be closed before the handle can execute
            // again.
            closeCursor();
            bindParameters();
            if (!m_query)
                m_link->haveInsertedKey = false;
            const SQLRETURN rc = SQLExecute(m_h);
            m_executed = true;
            // Execution may answer no data, as an UPDATE or DELETE that matches no row can; that
            // counts as zero changes.
            if (rc == SQL_NO_DATA) {
                m_link->changes = 0;
                return false;
            }
            if (!SQL_SUCCEEDED(rc))
                fail();
            m_open = true;
            if (m_returnsKey) {
                // INSERT ... RETURNING: the new row's key, no rows for the caller.
                m_link->haveInsertedKey = SQL_SUCCEEDED(SQLFetch(m_h));
                if (m_link->haveInsertedKey) {
                    readRow();
                    m_link->insertedKey = int64(0);
                }
                // The change count is set to 1 here instead of being asked of the driver.
                m_link->changes = 1;
                closeCursor();
                return false;
            }
            // A statement without result columns is done once executed, and its row count becomes
            // the link's change count; a negative count, which drivers give when they do not know
            // it, becomes 0.
            if (m_cols.empty()) {
                SQLLEN n = 0;
                SQLRowCount(m_h, &n);
                m_link->changes = n < 0 ? 0 : n;
                return false;
            }
        }
        // Once the end of the rows has closed the cursor, every further step returns false until
        // reset.
        if (!m_open)
            return false;
        const SQLRETURN rc = SQLFetch(m_h);
        if (rc == SQL_NO_DATA) {
            closeCursor();
            return false;
        }
        if (!SQL_SUCCEEDED(rc))
            fail();
        readRow();
        return true;
    }

    // Bound values stay in place; the next step binds them again and executes anew.
    void reset() override
    {
        if (m_h != SQL_NULL_HSTMT)
            closeCursor();
        m_executed = false;
    }
    int parameterCount() const override { return int(m_params.size()); }
    // Only statements that start with SELECT or VALUES are queries, as OdbcConnection::prepare
    // decides.
    bool readOnly() const override { return m_query; }
    int columnCount() const override { return int(m_cols.size()); }
    QString columnName(int c) const override { return m_cols.at(size_t(c)).name; }
    QString declType(int c) const override { return m_cols.at(size_t(c)).decl; }
    QString originTable(int c) const override { return m_cols.at(size_t(c)).table; }
    QString originColumn(int c) const override { return m_cols.at(size_t(c)).column; }
    // Text cells hold UTF-8 and are decoded here; a null cell gives an invalid QVariant.
    QVariant value(int c) const override
    {
        const Cell& x = m_row.at(size_t(c));
        switch (x.storage) {
        case StoredCell::Integer: return QVariant(x.integer);
        case StoredCell::Real: return QVariant(x.real);
        case StoredCell::Text: return QVariant(QString::fromUtf8(x.bytes));
        case StoredCell::Blob: return QVariant(x.bytes);
        default: return QVariant();
        }
    }
    // Text is parsed after trimming, and text that is not a whole number gives 0, as do null and
    // blob cells; a real is truncated toward zero, so 2.9 gives 2.
    qint64 int64(int c) const override
    {
        const Cell& x = m_row.at(size_t(c));
        switch (x.storage) {
        case StoredCell::Integer: return x.integer;
        case StoredCell::Real: return qint64(x.real);
        case StoredCell::Text: return x.bytes.trimmed().toLongLong();
        default: return 0;
        }
    }
    // The bytes pointers point into m_row, so they stay valid only until the next step or the
    // statement's destruction.
    void cells(int first, int count, StoredCell* out) const override
    {
        for (int k = 0; k < count; ++k) {
            const Cell& x = m_row.at(size_t(first + k));
            StoredCell& o = out[k];
            o.storage = x.storage;
            o.integer = x.integer;
            o.real = x.real;
            o.bytes = x.bytes.constData();
            o.size = x.bytes.size();
        }
    }

private:
    struct Col {
        QString name, decl, table, column;
        SQLSMALLINT type = SQL_VARCHAR;
    };
    // One fetched value in the form the engine stores it; bytes is used only for text and blobs.
    struct Cell {
        StoredCell::Storage storage = StoredCell::Null;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
    };
    // The buffers below must keep their addresses from SQLBindParameter until SQLExecute reads
    // them, which is why they live in the statement and not inside bindParameters.
    struct Param {
        QVariant value;
        // What is handed to the driver.
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        SQLLEN indicator = 0;
    };

    // len is in bytes, so it is halved to characters and clamped to 511, the buffer's room before
    // its terminator; a failing or unsupported attribute gives an empty string.
    QString attribute(int col, SQLUSMALLINT field) const
    {
        SQLWCHAR buf[512];
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLColAttributeW(m_h, SQLUSMALLINT(col), field, buf, sizeof buf, &len, nullptr)))
            return {};
        return FromW(buf, std::min<qsizetype>(len / qsizetype(sizeof(SQLWCHAR)), 511));
    }

    // A statement is dead once its handle has been freed, as Link::disconnect does during a
    // reconnect, or once the link has no connection; it then throws the engine's "Object invalid"
    // message.
    void live() const
    {
        if (m_h == SQL_NULL_HSTMT || !m_link || m_link->dbc == SQL_NULL_HDBC)
            throw VtError(msg::Closed());
    }
    // Failures go through the link, so that a lost connection is marked broken there.
    [[noreturn]] void fail() { m_link->fail(SQL_HANDLE_STMT, m_h); }

    // m_open tells whether a cursor exists, so SQL_CLOSE is sent only when there is one.
    void closeCursor()
    {
        if (m_open)
            SQLFreeStmt(m_h, SQL_CLOSE);
        m_open = false;
    }

    void bindParameters()
    {
        // Drops the previous run's bindings before the current values are bound.
        SQLFreeStmt(m_h, SQL_RESET_PARAMS);
        for (size_t i = 0; i < m_params.size(); ++i) {
            Param& p = m_params[i];
            const SQLUSMALLINT no = SQLUSMALLINT(i + 1);
            // The parameter's own type where the driver knows it: a flag
            // column takes 1/0, a date column its text form.
            SQLSMALLINT ptype = 0, digits = 0, nullable = 0;
            SQLULEN psize = 0;
            // A driver that cannot describe a parameter gives type 0, and each branch below then
            // picks the type from the value itself.
            if (!SQL_SUCCEEDED(SQLDescribeParam(m_h, no, &ptype, &psize, &digits, &nullable)))
                ptype = 0;
            const QVariant& v = p.value;
            SQLRETURN rc;
            const auto id = v.typeId();
            // A null binds as wide text of nominal size 1 with no buffer and a null indicator,
            // under the driver's type for the parameter when it gave one.
            if (v.isNull() || !v.isValid()) {
                p.indicator = SQL_NULL_DATA;
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_WCHAR, ptype ? ptype : SQL_WVARCHAR, 1, 0, nullptr,
                                      0, &p.indicator);
            } else if (ptype == SQL_BIT || id == QMetaType::Bool) {
                // A parameter of a flag column, or a boolean value, binds as 1 or 0: a number 2.5
                // given to a flag column becomes 1, and 0 becomes 0.
                p.integer = (id == QMetaType::Bool ? v.toBool() : v.toDouble() != 0) ? 1 : 0;
                p.indicator = 0;
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_SBIGINT, ptype ? ptype : SQL_BIT, 0, 0, &p.integer,
                                      0, &p.indicator);
            } else if (id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong
                       || id == QMetaType::ULongLong || id == QMetaType::Short || id == QMetaType::UShort) {
                p.integer = v.toLongLong();
                p.indicator = 0;
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_SBIGINT, ptype ? ptype : SQL_BIGINT, 0, 0,
                                      &p.integer, 0, &p.indicator);
            } else if (id == QMetaType::Double || id == QMetaType::Float) {
                p.real = v.toDouble();
                p.indicator = 0;
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_DOUBLE, ptype ? ptype : SQL_DOUBLE, 0, 0, &p.real,
                                      0, &p.indicator);
            } else if (id == QMetaType::QByteArray) {
                p.bytes = v.toByteArray();
                p.indicator = SQLLEN(p.bytes.size());
                // Binary data gets a column size of at least 1, so an empty array still binds with
                // a legal size while its indicator reports 0 bytes.
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_BINARY, ptype ? ptype : SQL_LONGVARBINARY,
                                      SQLULEN(std::max<qsizetype>(p.bytes.size(), 1)), 0, p.bytes.data(),
                                      SQLLEN(p.bytes.size()), &p.indicator);
            } else {
                // Every other value goes as UTF-16 text, a date-time in its stored text form; the
                // byte length is two per UTF-16 unit, so "abc" binds 6 bytes.
                QString text = id == QMetaType::QDateTime ? DateToStored(v.toDateTime()) : v.toString();
                p.bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                p.indicator = SQLLEN(p.bytes.size());
                // A date or time parameter gets column size 19, the length of "YYYY-MM-DD
                // hh:mm:ss"; other text uses its own length, at least 1.
                const bool temporal = ptype == SQL_TYPE_DATE || ptype == SQL_TYPE_TIMESTAMP || ptype == SQL_TYPE_TIME;
                rc = SQLBindParameter(m_h, no, SQL_PARAM_INPUT, SQL_C_WCHAR, ptype ? ptype : SQL_WVARCHAR,
                                      temporal ? 19 : SQLULEN(std::max<qsizetype>(text.size(), 1)), 0, p.bytes.data(),
                                      SQLLEN(p.bytes.size()), &p.indicator);
            }
            if (!SQL_SUCCEEDED(rc))
                fail();
        }
    }

    // Reads every column of the current row in order with SQLGetData, choosing the C type from the
    // column's ODBC type.
    void readRow()
    {
        m_row.resize(m_cols.size());
        for (size_t i = 0; i < m_cols.size(); ++i) {
            Cell& x = m_row[i];
            const SQLUSMALLINT no = SQLUSMALLINT(i + 1);
            const SQLSMALLINT t = m_cols[i].type;
            SQLLEN ind = 0;
            x.bytes.clear();
            if (isIntegerType(t)) {
                SQLBIGINT v = 0;
                if (!SQL_SUCCEEDED(SQLGetData(m_h, no, SQL_C_SBIGINT, &v, sizeof v, &ind)))
                    fail();
                x.storage = ind == SQL_NULL_DATA ? StoredCell::Null : StoredCell::Integer;
                // A true flag is stored as -1 and a false one as 0.
                x.integer = t == SQL_BIT ? (v ? -1 : 0) : v;
            } else if (t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE || t == SQL_DECIMAL || t == SQL_NUMERIC) {
                // Decimal and numeric columns are read as doubles too, so exact decimals come back
                // rounded to double precision.
                double v = 0;
                if (!SQL_SUCCEEDED(SQLGetData(m_h, no, SQL_C_DOUBLE, &v, sizeof v, &ind)))
                    fail();
                x.storage = ind == SQL_NULL_DATA ? StoredCell::Null : StoredCell::Real;
                x.real = v;
            } else if (t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY) {
                x.storage = readLong(no, SQL_C_BINARY, x.bytes) ? StoredCell::Blob : StoredCell::Null;
            } else {
                QByteArray wide;
                // Every remaining type, dates included, is read as wide text.
                if (!readLong(no, SQL_C_WCHAR, wide)) {
                    x.storage = StoredCell::Null;
                    continue;
                }
                QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.constData()), wide.size() / 2);
                const bool temporal = t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP || t == SQL_TYPE_DATE;
                if (temporal) {
                    // Fractions of a second are dropped; midnight is a date.
                    const qsizetype dot = s.indexOf('.', 10);
                    if (dot > 0)
                        s.truncate(dot);
                    if (s.endsWith(QLatin1String(" 00:00:00")))
                        s.chop(9);
                }
                x.storage = StoredCell::Text;
                x.bytes = s.toUtf8();
            }
        }
    }

    // Reads a value of any length in pieces; false when it is null.
    bool readLong(SQLUSMALLINT no, SQLSMALLINT ctype, QByteArray& out)
    {
        // For wide text the driver keeps the last two bytes of a full buffer for its terminator,
        // so a full piece carries 8190 data bytes; binary pieces use all 8192.
        const qsizetype term = ctype == SQL_C_WCHAR ? 2 : 0;
        char buf[8192];
        for (;;) {
            SQLLEN ind = 0;
            // Each call continues where the previous one stopped: a 10000-byte wide value comes
            // first as a piece with info and indicator 10000, of which 8190 bytes are kept, and
            // then as a final piece of 1810 bytes with plain success.
            const SQLRETURN rc = SQLGetData(m_h, no, ctype, buf, sizeof buf, &ind);
            // No data means the value has been read to its end, so what was appended so far
            // stands.
            if (rc == SQL_NO_DATA)
                return true;
            if (!SQL_SUCCEEDED(rc))
                fail();
            if (ind == SQL_NULL_DATA)
                return false;
            qsizetype got;
            // An unknown total, or one larger than the buffer can hold, means this piece filled
            // the buffer.
            if (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof buf) - term)
                got = qsizetype(sizeof buf) - term;
            else
                got = qsizetype(ind);
            out.append(buf, got);
            if (rc == SQL_SUCCESS)
                return true;
        }
    }

    LinkPtr m_link;
    SQLHSTMT m_h;
    bool m_query;
    bool m_returnsKey;
    // Switches the next step between executing and fetching; reset clears it.
    bool m_executed = false;
    bool m_open = false;
    std::vector<Col> m_cols;
    std::vector<Param> m_params;
    std::vector<Cell> m_row;
};

// The iterator is advanced before release, because release erases the statement from this same
// set; statements are freed, and their handles nulled, before the connection handle they belong
// to.
void Link::disconnect()
{
    for (auto it = statements.begin(); it != statements.end();) {
        OdbcStatement* s = *it++;
        s->release();
    }
    statements.clear();
    if (dbc != SQL_NULL_HDBC) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = SQL_NULL_HDBC;
    }
}

// Connects; throws VtError with the source's message, and tells through
// refused whether the source refused the login.
SQLHDBC driverConnect(const QString& connect, bool* refused)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        throw VtError(QStringLiteral("The ODBC driver manager could not make a connection."));
    // The login timeout bounds the connect itself; the connection timeout bounds other waits on
    // this connection.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeout), 0);
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(kQueryTimeout), 0);
    SQLWCHAR out[2048];
    SQLSMALLINT outLen = 0;
    // NOPROMPT keeps the driver from showing its own login dialog, so a missing password fails
    // here and OdbcDriver::open may ask instead; the completed string returned in out is not used.
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(W(connect)), SQL_NTS, out,
                                           SQLSMALLINT(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // Diagnostics are read before the handle is freed, since they are kept on it.
        const Diag d = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (refused)
            *refused = loginRefused(d.state) || d.text.contains(QLatin1String("password"), Qt::CaseInsensitive);
        throw VtError(d.text);
    }
    return dbc;
}

// len is in bytes, so it is halved and clamped to 255 characters; a failing query gives an empty
// string, so an unknown DBMS leaves the dialect Generic.
QString infoText(SQLHDBC dbc, SQLUSMALLINT what)
{
    SQLWCHAR buf[256];
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buf, sizeof buf, &len)))
        return {};
    return FromW(buf, std::min<qsizetype>(len / qsizetype(sizeof(SQLWCHAR)), 255));
}

// An engine connection over a shared Link; it caches the schema, the tables already described and
// their whole-number keys, and rebuilds the link when a failure has marked it broken.
class OdbcConnection : public Connection {
public:
    // describe runs in the constructor, so the dialect, read-only state, schema and flag columns
    // are known before the first prepare.
    OdbcConnection(LinkPtr link, bool readOnly) : m_link(std::move(link)), m_readOnly(readOnly)
    {
        describe();
    }
    // Closing disconnects the shared link, which also frees every statement still open on it.
    ~OdbcConnection() override { close(); }

    QString name() const override { return m_link->name; }
    bool isOpen() const override { return m_link->dbc != SQL_NULL_HDBC; }
    void close() override { m_link->disconnect(); }
    // A source that reports itself read-only is not updatable even when opened for writing.
    bool updatable() const override { return !m_readOnly && isOpen(); }

    std::unique_ptr<Statement> prepare(const QString& sql) override { return prepare(sql, true); }

    // retry allows one reconnect when preparing fails on a lost link; the second attempt passes
    // false, so it cannot repeat.
    std::unique_ptr<Statement> prepare(const QString& sql, bool retry)
    {
        live();
        // A link marked broken by an earlier failure is rebuilt before anything is prepared on it.
        if (m_link->broken)
            reconnect();
        QString text;
        // simplified collapses whitespace, so the pattern and the first-word test below see single
        // spaces.
        const QString trimmed = sql.simplified();
        bool returnsKey = false;
        QString source = sql;
        if (m_link->dialect == ServerDialect::PostgreSQL) {
            // The key of an added row comes back with the INSERT itself: a
            // key without a sequence has no lastval().
            static const QRegularExpression insert(QStringLiteral(R"(^INSERT\s+INTO\s+(\[[^\]]+\]|"[^"]+"))"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = insert.match(trimmed);
            if (m.hasMatch()) {
                // Strips the delimiters: both "INSERT INTO [Orders] ..." and INSERT INTO "Orders"
                // give the table Orders, and RETURNING is added only when rowKey finds a single
                // whole-number key for it.
                QString table = m.captured(1).mid(1);
                table.chop(1);
                const QString key = rowKey(table);
                if (!key.isEmpty()) {
                    source = sql + " RETURNING " + key;
                    returnsKey = true;
                }
            }
        }
        // Servers other than SQLite have no changes(), so the count kept on the link is returned
        // as a constant: after an UPDATE of 3 rows the query becomes "SELECT 3".
        if (trimmed.compare(QLatin1String("SELECT changes()"), Qt::CaseInsensitive) == 0
            && m_link->dialect != ServerDialect::SQLite)
            text = "SELECT " + QString::number(m_link->changes);
        else
            text = TranslateForServer(source, m_link->dialect, m_link->flags);
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_link->dbc, &h)))
            m_link->fail(SQL_HANDLE_DBC, m_link->dbc);
        // Each statement gives up after kQueryTimeout seconds.
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kQueryTimeout), 0);
        // The translated text is prepared, but a retry after reconnecting starts again from the
        // caller's sql.
        if (!SQL_SUCCEEDED(SQLPrepareW(h, const_cast<SQLWCHAR*>(W(text)), SQL_NTS))) {
            const Diag d = diagnostics(SQL_HANDLE_STMT, h);
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            if (m_link->lost(d)) {
                m_link->broken = true;
                if (retry) {
                    // Made again at once, so that this statement (the next
                    // bind of a pane) runs on a fresh connection.
                    reconnect();
                    return prepare(sql, false);
                }
                throw VtError("The connection to '" + m_link->name + "' was lost: " + d.text);
            }
            throw VtError(d.text);
        }
        // The first word decides readOnly: only SELECT and VALUES count as queries, so a statement
        // starting with WITH does not.
        const QString first = trimmed.section(' ', 0, 0).toUpper();
        const bool query = first == QLatin1String("SELECT") || first == QLatin1String("VALUES");
        // If the statement's constructor throws, its destructor never runs, so the handle is freed
        // here.
        try {
            return std::make_unique<OdbcStatement>(m_link, h, query, returnsKey);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
            throw;
        }
    }

    // The result is the link's change count after the last step: the row count of a plain change,
    // 1 for an INSERT with RETURNING, and 0 for a query.
    int exec(const QString& sql) override
    {
        auto st = prepare(sql);
        m_link->changes = 0;
        m_link->haveInsertedKey = false;
        while (st->step()) {
        }
        return int(m_link->changes);
    }

    // A key returned by INSERT ... RETURNING comes first; otherwise PostgreSQL and SQLite are
    // asked for their last key, and any other server, a closed link or a failing query gives 0.
    qint64 lastInsertRowId() const override
    {
        const char* q = m_link->dialect == ServerDialect::PostgreSQL ? "SELECT lastval()"
            : m_link->dialect == ServerDialect::SQLite                ? "SELECT last_insert_rowid()"
                                                                      : nullptr;
        if (m_link->haveInsertedKey)
            return m_link->insertedKey;
        if (!q || !isOpen())
            return 0;
        try {
            // prepare is not const, since it may reconnect, hence the cast.
            auto st = const_cast<OdbcConnection*>(this)->prepare(QLatin1String(q));
            return st->step() ? st->int64(0) : 0;
        } catch (const VtError&) {
            return 0;
        }
    }

    // Lists tables and views through SQLTables, whose columns 2, 3 and 4 hold the schema, name and
    // type. With a schema known, entries of other schemas are skipped, but an entry without a
    // schema is kept.
    std::vector<CatalogEntry> catalog() override
    {
        live();
        std::vector<CatalogEntry> out;
        SQLHSTMT h = allocate();
        const QString types = QStringLiteral("TABLE,VIEW");
        if (!SQL_SUCCEEDED(SQLTablesW(h, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(W(QStringLiteral("%"))), SQL_NTS,
                                      const_cast<SQLWCHAR*>(W(types)), SQL_NTS)))
            failOn(h);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            const QString schema = column(h, 2);
            if (!m_schema.isEmpty() && !schema.isEmpty() && schema != m_schema)
                continue;
            CatalogEntry e;
            e.name = column(h, 3);
            const QString type = column(h, 4).toUpper();
            // Any type containing VIEW counts as a view; every other type counts as a table.
            e.kind = type.contains(QLatin1String("VIEW")) ? CatalogEntry::View : CatalogEntry::Table;
            if (!e.name.isEmpty())
                out.push_back(e);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }

    // In the SQLColumns result, columns 4, 5, 6, 7 and 11 hold the name, ODBC data type, type
    // name, size and nullability, where 0 means NOT NULL.
    std::vector<ColumnInfo> columns(const QString& table) override
    {
        live();
        std::vector<ColumnInfo> out;
        // Keys are read before the column listing starts, since they use a statement of their own.
        const QSet<QString> keys = primaryKey(table);
        SQLHSTMT h = allocate();
        if (!SQL_SUCCEEDED(SQLColumnsW(h, nullptr, 0, schemaArg(), schemaLen(), const_cast<SQLWCHAR*>(W(table)),
                                       SQL_NTS, nullptr, 0)))
            failOn(h);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            ColumnInfo c;
            c.name = column(h, 4);
            const auto type = SQLSMALLINT(column(h, 5).toInt());
            const SQLULEN size = column(h, 7).toULongLong();
            c.declType = declOf(type, size, column(h, 6));
            c.notNull = column(h, 11) == QLatin1String("0");
            c.primaryKey = keys.contains(c.name);
            if (type == SQL_BIT)
                m_link->flags.insert(c.name.toCaseFolded());
            // A table gets a row key only when its key is one whole-number column that is not a
            // flag; a two-column key or a text key gives none.
            if (c.primaryKey && keys.size() == 1 && isIntegerType(type) && type != SQL_BIT)
                m_intKey.insert(table.toCaseFolded(), c.name);
            out.push_back(c);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }

    QString rowKey(const QString& table) override
    {
        // Each table is described at most once per connection, even when it has no whole-number
        // key, so a missing key costs no further catalog calls.
        const QString k = table.toCaseFolded();
        if (!m_described.contains(k)) {
            columns(table);
            m_described.insert(k);
        }
        const auto it = m_intKey.constFind(k);
        return it == m_intKey.constEnd() ? QString() : QuoteIdent(*it);
    }

    // Linked tables are not offered over ODBC: link always throws, and unlink and links have
    // nothing to act on.
    void link(const QString&, Connection&, const QString&) override
    {
        throw VtError(msg::NotSupported(QStringLiteral("Linking a table")));
    }
    void unlink(const QString&) override {}
    QStringList links() const override { return {}; }

    // Turning autocommit off opens the transaction; commit or rollback turns it back on.
    void begin() override
    {
        live();
        SQLSetConnectAttr(m_link->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
    void commit() override { endTransaction(SQL_COMMIT); }
    void rollback() override { endTransaction(SQL_ROLLBACK); }
    QString attachPath() const override { return {}; }

private:
    void live() const
    {
        if (!isOpen())
            throw VtError(msg::Closed());
    }
    // The order matters: the dialect must be known before readSchema prepares through it, and the
    // schema before the flag scan, which is limited to it. A failure while listing columns is
    // ignored, leaving the flags gathered so far.
    void describe()
    {
        const QString dbms = infoText(m_link->dbc, SQL_DBMS_NAME);
        if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
            m_link->dialect = ServerDialect::PostgreSQL;
        else if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
            m_link->dialect = ServerDialect::SQLite;
        if (infoText(m_link->dbc, SQL_DATA_SOURCE_READ_ONLY) == QLatin1String("Y"))
            m_readOnly = true;
        readSchema();
        // The flag columns, for comparisons with True and False.
        try {
            SQLHSTMT h = allocate();
            if (SQL_SUCCEEDED(SQLColumnsW(h, nullptr, 0, schemaArg(), schemaLen(), nullptr, 0, nullptr, 0)))
                while (SQL_SUCCEEDED(SQLFetch(h)))
                    if (SQLSMALLINT(column(h, 5).toInt()) == SQL_BIT)
                        m_link->flags.insert(column(h, 4).toCaseFolded());
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        } catch (const VtError&) {
        }
    }
    // current_schema() is asked only of PostgreSQL; elsewhere, or when the query fails, m_schema
    // stays empty and catalog calls cover every schema.
    void readSchema()
    {
        if (m_link->dialect == ServerDialect::PostgreSQL) {
            // Only the tables of the schema names resolve to.
            try {
                auto st = prepare(QStringLiteral("SELECT current_schema()"));
                if (st->step())
                    m_schema = st->value(0).toString();
            } catch (const VtError&) {
            }
        }
    }
    // Disconnecting first frees every statement on the link, so statements prepared before a
    // reconnect fail as closed afterwards. The stored connect string already holds any password,
    // so nobody is asked; a failure propagates and leaves the link without a connection.
    void reconnect()
    {
        m_link->disconnect();
        m_link->dbc = driverConnect(m_link->connect, nullptr);
        m_link->broken = false;
    }
    // Autocommit is restored before the result is checked, so even a failed commit leaves the
    // connection in autocommit mode.
    void endTransaction(SQLSMALLINT how)
    {
        live();
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_link->dbc, how);
        SQLSetConnectAttr(m_link->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (!SQL_SUCCEEDED(rc))
            m_link->fail(SQL_HANDLE_DBC, m_link->dbc);
    }
    // Catalog calls also rebuild a broken link before allocating.
    SQLHSTMT allocate()
    {
        if (m_link->broken)
            reconnect();
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_link->dbc, &h)))
            m_link->fail(SQL_HANDLE_DBC, m_link->dbc);
        return h;
    }
    // Like Link::fail, but frees the handle first and reports a lost link without the source's
    // name; broken is still set so the next call reconnects.
    [[noreturn]] void failOn(SQLHSTMT h)
    {
        const Diag d = diagnostics(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (m_link->lost(d))
            m_link->broken = true;
        throw VtError(d.text);
    }
    // Reads one column as wide text into 1024 units: indicator 40 gives 20 characters, and an
    // unknown or oversized length is cut to 1023; null or a failed read gives an empty string.
    static QString column(SQLHSTMT h, SQLUSMALLINT no)
    {
        SQLWCHAR buf[1024];
        SQLLEN ind = 0;
        if (!SQL_SUCCEEDED(SQLGetData(h, no, SQL_C_WCHAR, buf, sizeof buf, &ind)) || ind == SQL_NULL_DATA)
            return {};
        const qsizetype chars = ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf) ? 1023 : qsizetype(ind) / 2;
        return FromW(buf, chars);
    }
    // A null schema with length 0 means any schema; otherwise the name is passed with SQL_NTS as
    // its length.
    SQLWCHAR* schemaArg() const { return m_schema.isEmpty() ? nullptr : const_cast<SQLWCHAR*>(W(m_schema)); }
    SQLSMALLINT schemaLen() const { return m_schema.isEmpty() ? 0 : SQL_NTS; }
    // A table whose keys the driver cannot list gets an empty set, so none of its columns is
    // marked as key.
    QSet<QString> primaryKey(const QString& table)
    {
        QSet<QString> keys;
        SQLHSTMT h = allocate();
        if (SQL_SUCCEEDED(SQLPrimaryKeysW(h, nullptr, 0, schemaArg(), schemaLen(), const_cast<SQLWCHAR*>(W(table)),
                                          SQL_NTS)))
            while (SQL_SUCCEEDED(SQLFetch(h)))
                keys.insert(column(h, 4));
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return keys;
    }

    LinkPtr m_link;
    bool m_readOnly;
    // Empty unless PostgreSQL reported a current schema; when set, it narrows the table, column,
    // key and flag listings.
    QString m_schema;
    QHash<QString, QString> m_intKey; // case-folded table -> its whole-number key column
    // Case-folded names of the tables rowKey has already passed through columns.
    QSet<QString> m_described;
};

} // namespace

// ---- public --------------------------------------------------------------

std::vector<OdbcSource> OdbcDataSources()
{
    // Walks the driver manager's data source names, first then next, until a call fails or reports
    // no more; if the driver manager cannot start, the list is empty instead of an error.
    std::vector<OdbcSource> out;
    SQLHENV env;
    try {
        env = environment();
    } catch (const VtError&) {
        return out;
    }
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLWCHAR desc[512];
        SQLSMALLINT nl = 0, dl = 0;
        const SQLRETURN rc = SQLDataSourcesW(env, dir, name, SQLSMALLINT(std::size(name)), &nl, desc,
                                             SQLSMALLINT(std::size(desc)), &dl);
        if (!SQL_SUCCEEDED(rc))
            break;
        // Lengths are clamped to the buffers, so a long name or description is cut instead of read
        // past its end.
        out.push_back({FromW(name, std::min<qsizetype>(nl, SQL_MAX_DSN_LENGTH)), FromW(desc, std::min<qsizetype>(dl, 511))});
        dir = SQL_FETCH_NEXT;
    }
    return out;
}

// The ODBC marker is looked for with a plain split and put back in front when present:
// "ODBC;DSN=sales;UID=u;PWD={x}" gives "ODBC;DSN=sales;UID=u". The remaining parts are rejoined
// trimmed, and a braced password holding semicolons is removed whole.
QString WithoutPassword(const QString& connect)
{
    QStringList keep;
    bool odbc = false;
    for (const QString& p : connect.split(';')) {
        if (p.trimmed().compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
            odbc = true;
    }
    for (const QString& p : connectParts(connect))
        if (!isPasswordKey(partKey(p)))
            keep << p;
    return (odbc ? QStringLiteral("ODBC;") : QString()) + keep.join(';');
}

// Remembers the password under the password-less string it returns, so a later open of that string
// supplies it; with several password parts the last one is kept, and a string without one is
// returned stripped while nothing is stored.
QString TakePassword(const QString& connect)
{
    const QStringList parts = connectParts(connect);
    QString pwd;
    bool has = false;
    for (const QString& p : parts)
        if (isPasswordKey(partKey(p))) {
            pwd = partValue(p);
            has = true;
        }
    const QString rest = WithoutPassword(connect);
    if (has) {
        QMutexLocker l(&g_lock);
        passwords().insert(rest, pwd);
    }
    return rest;
}

void ForgetPasswords()
{
    QMutexLocker l(&g_lock);
    passwords().clear();
}

void SetPasswordQuestion(PasswordQuestion q) { question() = std::move(q); }

// A request is taken only when it is marked as ODBC.
bool OdbcDriver::accepts(const OpenRequest& r) const { return r.odbc; }

ConnectionPtr OdbcDriver::open(const OpenRequest& r)
{
    const QStringList parts = connectParts(r.connect);
    // An empty string, or one that is only "ODBC", has no parts to connect with.
    if (parts.isEmpty())
        throw VtError(QStringLiteral("The connect string names no ODBC data source."));
    const QString dsn = valueOf(parts, "DSN");
    const QString driver = valueOf(parts, "DRIVER");
    QStringList use = parts;
    // psqlODBC: flags as flags, and rows fetched from a server cursor in
    // blocks instead of the whole result at once.
    if (isPostgresDriver(driver.isEmpty() ? driverOfSource(dsn) : driver)) {
        // Each option is added only when the connect string does not set it already, so a caller's
        // own value wins.
        auto add = [&](const char* key, const char* value) {
            if (valueOf(use, key).isEmpty())
                use << QLatin1String(key) + '=' + QLatin1String(value);
        };
        add("BoolsAsChar", "0");
        add("UseDeclareFetch", "1");
        add("Fetch", "10000");
    }
    // The password-less string is the key of the password cache, as in TakePassword.
    const QString rest = WithoutPassword(r.connect);
    bool hasPassword = false;
    for (const QString& p : parts)
        hasPassword = hasPassword || isPasswordKey(partKey(p));
    // A remembered password is used only when the string gives none of its own; it is braced so
    // that a value with semicolons stays one part.
    if (!hasPassword) {
        QMutexLocker l(&g_lock);
        if (auto it = passwords().constFind(rest); it != passwords().constEnd())
            use << "PWD={" + *it + '}';
    }
    auto link = std::make_shared<Link>();
    // The name used in messages is the caller's name, else the DSN, else the DATABASE value.
    link->name = !r.name.isEmpty() ? r.name : (!dsn.isEmpty() ? dsn : valueOf(parts, "DATABASE"));
    link->connect = use.join(';');
    bool refused = false;
    try {
        link->dbc = driverConnect(link->connect, &refused);
    } catch (const VtError& e) {
        // The user is asked only when the login was refused, no password was given or remembered,
        // and a question callback is set; any other failure, or a cancelled question, reports the
        // first failure.
        bool knew = hasPassword;
        {
            QMutexLocker l(&g_lock);
            knew = knew || passwords().contains(rest);
        }
        if (!refused || knew || !question())
            throw VtError(msg::CannotOpen(link->name, e.message()));
        const std::optional<QString> pwd = question()(rest);
        if (!pwd)
            throw VtError(msg::CannotOpen(link->name, e.message()));
        // The second try appends the answered password to the same options; if it fails, the
        // failure is reported without asking again.
        link->connect = use.join(';') + ";PWD={" + *pwd + '}';
        try {
            link->dbc = driverConnect(link->connect, nullptr);
        } catch (const VtError& again) {
            throw VtError(msg::CannotOpen(link->name, again.message()));
        }
        QMutexLocker l(&g_lock);
        // Stored only after the connection succeeded, so a wrong answer is never remembered.
        passwords().insert(rest, *pwd);
    }
    return std::make_shared<OdbcConnection>(link, r.readOnly);
}

} // namespace vt::db
