/*
 * Runs the program's databases on SQLite. It provides a Connection and Statement pair over one
 * sqlite3 handle, the open, create and in-memory entry points that make them, and the registry
 * that picks a driver for a file. A connection and every statement it prepares share one Handle,
 * so closing the connection clears the handle they all see, and later calls that check it throw
 * Closed. Every handle opened here gets the Jet collation and match function, so rewritten Jet SQL
 * keeps Jet's case-insensitive text and wildcard matching. SQLite failures become VtError messages
 * through errorText.
 */
#include "SqliteDriver.h"

#include "AccessDriver.h"
#include "OdbcDriver.h"
#include "TextDriver.h"
#include "ExcelDriver.h"
#include "ParadoxDriver.h"
#include "LotusDriver.h"
#include "DbfDriver.h"

#include "JetSql.h"
#include "Messages.h"
#include "Types.h"
#include "platform/Error.h"
#include "platform/Wildcard.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cctype>
#include <sqlite3.h>

namespace vt::db {

namespace {

// ---- Jet text semantics -------------------------------------------------

int jetNoCase(void*, int n1, const void* p1, int n2, const void* p2)
{
    // SQLite passes both texts as UTF-8 with their lengths and no terminating NUL. ASCII bytes are
    // compared with A to Z folded to lower case. At the first byte on either side that is not
    // ASCII, the rest of both texts is compared by Qt's case-insensitive comparison. The result is
    // only -1, 0 or 1: abc against ABD gives -1 at the third byte.
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    const int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if ((x | y) & 0x80) {
            // Beyond ASCII: compare the rest by Unicode case folding.
            const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a + i), n1 - i);
            const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b + i), n2 - i);
            const int c = sa.compare(sb, Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: ab before abc.
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// match(pattern, text): X MATCH Y calls it with (Y, X).
void jetMatch(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A NULL pattern or text makes the result NULL.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The UTF-16 text is fetched before its byte count, so the count is that of the UTF-16 form;
    // halving it gives the number of QChars.
    const void* p = sqlite3_value_text16(argv[0]);
    const int pn = sqlite3_value_bytes16(argv[0]) / 2;
    const void* t = sqlite3_value_text16(argv[1]);
    const int tn = sqlite3_value_bytes16(argv[1]) / 2;
    if (!p || !t) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // fromRawData does not copy: these strings point into SQLite's values and are used only before
    // the function returns.
    const QString pat = QString::fromRawData(static_cast<const QChar*>(p), pn);
    const QString text = QString::fromRawData(static_cast<const QChar*>(t), tn);
    sqlite3_result_int(ctx, WildcardMatch(text, pat, true) ? 1 : 0);
}

// ---- errors -------------------------------------------------------------

QString errorText(sqlite3* db, int rc, const QString& name)
{
    // Extended result codes are on, so the low byte gives the primary code: an extended busy code
    // maps like SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return msg::Locked(name);
    case SQLITE_NOTADB: return msg::NotADatabase(name);
    case SQLITE_CORRUPT: return msg::Corrupt(name);
    case SQLITE_READONLY: return msg::NotUpdatable();
    case SQLITE_CANTOPEN: return msg::CannotOpen(name, QString::fromUtf8(sqlite3_errstr(rc)) + '.');
    default: break;
    }
    // Any other code uses the library's message, with a capital first letter and a closing period,
    // to read like the program's own.
    QString m = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!m.isEmpty())
        m[0] = m[0].toUpper();
    if (!m.endsWith('.'))
        m += '.';
    return m;
}

// There is one per database handle, shared by the connection and each statement prepared on it; db
// becomes null when the connection closes.
struct Handle {
    sqlite3* db = nullptr;
    QString name;
    // Set when the database belongs to another connection (a shared
    // in-memory database): kept alive while this handle lives, never closed here.
    ConnectionPtr owner;
};
using HandlePtr = std::shared_ptr<Handle>;

class SqliteStatement : public Statement {
public:
    // The statement owns s and finalizes it on destruction. Holding m_h keeps the name and the
    // closed state readable after the connection object is gone.
    SqliteStatement(HandlePtr h, sqlite3_stmt* s) : m_h(std::move(h)), m_s(s) {}
    ~SqliteStatement() override { sqlite3_finalize(m_s); }

    // A Bool is bound as -1 for true and 0 for false, a date as text in the stored form, and any
    // other type as its string. SQLITE_TRANSIENT makes SQLite copy the local bytes before they go
    // out of scope.
    void bind(int i, const QVariant& v) override
    {
        live();
        int rc;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(m_s, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool: rc = sqlite3_bind_int64(m_s, i, v.toBool() ? -1 : 0); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar: rc = sqlite3_bind_int64(m_s, i, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(m_s, i, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(m_s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray b = DateToStored(v.toDateTime()).toUtf8();
                rc = sqlite3_bind_text64(m_s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            default: {
                const QByteArray b = v.toString().toUtf8();
                rc = sqlite3_bind_text64(m_s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            throw VtError(errorText(m_h->db, rc, m_h->name));
    }
    bool step() override
    {
        live();
        const int rc = sqlite3_step(m_s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // The message is read before reset, so it describes the failed step; the reset leaves the
        // statement ready to run again after the throw.
        const QString m = errorText(m_h->db, rc, m_h->name);
        sqlite3_reset(m_s);
        throw VtError(m);
    }
    void reset() override
    {
        // After close the handle may be gone, so reset is skipped.
        if (m_h->db)
            sqlite3_reset(m_s);
    }
    int columnCount() const override { return sqlite3_column_count(m_s); }
    QString columnName(int c) const override { return QString::fromUtf8(sqlite3_column_name(m_s, c)); }
    QString declType(int c) const override { return QString::fromUtf8(sqlite3_column_decltype(m_s, c)); }
    QString originTable(int c) const override { return QString::fromUtf8(sqlite3_column_table_name(m_s, c)); }
    QString originColumn(int c) const override { return QString::fromUtf8(sqlite3_column_origin_name(m_s, c)); }
    // Values come back as SQLite stored them, not by the declared column type: an integer in a
    // Double column returns qint64.
    QVariant value(int c) const override
    {
        switch (sqlite3_column_type(m_s, c)) {
        case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_s, c)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_s, c));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_s, c));
            return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_s, c)));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(m_s, c));
            return QVariant(QByteArray(p, sqlite3_column_bytes(m_s, c)));
        }
        default: return QVariant();
        }
    }
    qint64 int64(int c) const override { return sqlite3_column_int64(m_s, c); }
    // Fills count cells starting at column first. Text and blob cells point into the statement's
    // current row, so they stay valid only until the next step or reset.
    void cells(int first, int count, StoredCell* out) const override
    {
        for (int k = 0; k < count; ++k) {
            // The column's own value, read with the value functions: the
            // column functions add a lock and an error check per call.
            sqlite3_value* v = sqlite3_column_value(m_s, first + k);
            StoredCell& x = out[k];
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                x.storage = StoredCell::Integer;
                x.integer = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                x.storage = StoredCell::Real;
                x.real = sqlite3_value_double(v);
                break;
            case SQLITE_TEXT:
                // text before bytes: the length is then that of the UTF-8 form
                x.storage = StoredCell::Text;
                x.bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
                x.size = sqlite3_value_bytes(v);
                if (!x.bytes) // out of memory
                    throw VtError(errorText(m_h->db, SQLITE_NOMEM, m_h->name));
                break;
            case SQLITE_BLOB:
                x.storage = StoredCell::Blob;
                x.bytes = static_cast<const char*>(sqlite3_value_blob(v));
                x.size = sqlite3_value_bytes(v);
                break;
            default: x.storage = StoredCell::Null; break;
            }
        }
    }
    // These typed binds skip the QVariant dispatch of bind; check turns any failure code into a
    // VtError.
    void bindNull(int i) override { check(sqlite3_bind_null(m_s, i)); }
    void bindInt64(int i, qint64 v) override { check(sqlite3_bind_int64(m_s, i, v)); }
    void bindDouble(int i, double v) override { check(sqlite3_bind_double(m_s, i, v)); }
    void bindUtf8(int i, const char* text, qsizetype size) override
    {
        // SQLITE_STATIC binds the text without copying, so the caller must keep it alive until the
        // parameter is rebound or the statement is done with it.
        check(sqlite3_bind_text64(m_s, i, text, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8));
    }
    int parameterCount() const override { return sqlite3_bind_parameter_count(m_s); }
    bool readOnly() const override { return sqlite3_stmt_readonly(m_s) != 0; }

private:
    void live() const
    {
        if (!m_h->db)
            throw VtError(msg::Closed());
    }
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw VtError(errorText(m_h->db, rc, m_h->name));
    }
    HandlePtr m_h;
    sqlite3_stmt* m_s;
};

class SqliteConnection : public Connection {
public:
    // owner is set only by shareMemory; when it is set, the handle is not this connection's to
    // close.
    SqliteConnection(sqlite3* db, QString name, bool updatable, ConnectionPtr owner = {})
        : m_h(std::make_shared<Handle>()), m_updatable(updatable)
    {
        m_h->db = db;
        m_h->name = std::move(name);
        m_h->owner = std::move(owner);
    }
    sqlite3* raw() const { return m_h->db; }
    ~SqliteConnection() override { close(); }

    QString name() const override { return m_h->name; }
    bool isOpen() const override { return m_h->db != nullptr; }
    void close() override
    {
        if (!m_h->db)
            return;
        // sqlite3_close_v2 defers the real close while statements are unfinalized; clearing db
        // makes those statements throw Closed.
        if (!m_h->owner)
            sqlite3_close_v2(m_h->db); // statements still held finalize later
        m_h->db = nullptr;
    }
    // A connection is updatable only with the open-time flag, an open handle and a main database
    // that SQLite itself can write.
    bool updatable() const override { return m_updatable && m_h->db && !sqlite3_db_readonly(m_h->db, "main"); }

    std::unique_ptr<Statement> prepare(const QString& sql) override
    {
        live();
        const QByteArray u = sql.toUtf8();
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_h->db, u.constData(), int(u.size()), &s, &tail);
        if (rc != SQLITE_OK)
            throw VtError(errorText(m_h->db, rc, m_h->name));
        // Only semicolons and whitespace may follow the first statement. SELECT 1;; passes, while
        // SELECT 1; SELECT 2 throws SecondStatement, and so does a trailing comment.
        for (; tail && *tail; ++tail) {
            if (*tail == ';' || std::isspace(static_cast<unsigned char>(*tail)))
                continue;
            sqlite3_finalize(s);
            throw VtError(msg::SecondStatement());
        }
        // Text with no statement in it, such as spaces alone, prepares to a null statement.
        if (!s)
            throw VtError(msg::EmptyStatement());
        return std::make_unique<SqliteStatement>(m_h, s);
    }
    int exec(const QString& sql) override
    {
        auto st = prepare(sql);
        // The change count is taken around the whole run, and the difference is returned as an
        // int.
        const qint64 before = sqlite3_total_changes64(m_h->db);
        while (st->step()) {
        }
        return int(sqlite3_total_changes64(m_h->db) - before);
    }
    qint64 lastInsertRowId() const override { return m_h->db ? sqlite3_last_insert_rowid(m_h->db) : 0; }

    std::vector<CatalogEntry> catalog() override
    {
        live();
        QSet<QString> shadow;
        try {
            auto tl = prepare(QStringLiteral("PRAGMA main.table_list"));
            while (tl->step())
                if (tl->value(2).toString() == QLatin1String("shadow"))
                    shadow.insert(tl->value(1).toString());
        } catch (const VtError&) {
        }
        std::vector<CatalogEntry> out;
        auto st = prepare(QStringLiteral(
            "SELECT name, type, sql FROM main.sqlite_schema WHERE type IN ('table','view') ORDER BY rowid"));
        while (st->step()) {
            CatalogEntry e;
            e.name = st->value(0).toString();
            e.sql = st->value(2).toString();
            // A view is checked first, then the library's own sqlite_ tables, then shadow tables;
            // anything else keeps the entry's default kind.
            if (st->value(1).toString() == QLatin1String("view"))
                e.kind = CatalogEntry::View;
            else if (e.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                e.kind = CatalogEntry::System;
            else if (shadow.contains(e.name))
                e.kind = CatalogEntry::Hidden;
            out.push_back(e);
        }
        // Linked tables live in the temp schema, which the query above does not read, so they are
        // added here without SQL.
        for (const QString& l : m_links.keys())
            out.push_back(CatalogEntry{l, CatalogEntry::Table, {}});
        return out;
    }

    std::vector<ColumnInfo> columns(const QString& table) override
    {
        std::vector<ColumnInfo> out;
        // table_info returns cid, name, type, notnull, default and pk in that order; pk is nonzero
        // for each column of the primary key.
        auto st = prepare("PRAGMA table_info(" + QuoteIdent(table) + ")");
        while (st->step()) {
            ColumnInfo c;
            c.name = st->value(1).toString();
            c.declType = st->value(2).toString();
            c.notNull = st->int64(3) != 0;
            c.primaryKey = st->int64(5) != 0;
            out.push_back(c);
        }
        return out;
    }

    // Results are cached by case-folded table name. The empty string, meaning no key, is cached
    // too; link and unlink clear the entry.
    QString rowKey(const QString& table) override
    {
        const QString k = table.toCaseFolded();
        if (auto it = m_keys.constFind(k); it != m_keys.constEnd())
            return *it;
        QString key;
        // Linked tables never get a row key.
        if (!m_links.contains(table)) {
            QSet<QString> names;
            for (const ColumnInfo& c : columns(table))
                names.insert(c.name.toCaseFolded());
            // The first of rowid, _rowid_ and oid that no real column uses is tried, so a column
            // named rowid moves the choice to _rowid_. If that probe fails to prepare, as for a
            // table without row ids, the key stays empty and no other name is tried.
            for (const char* cand : {"rowid", "_rowid_", "oid"}) {
                if (names.contains(QLatin1String(cand)))
                    continue;
                try {
                    prepare(QStringLiteral("SELECT %1 FROM main.%2 LIMIT 0").arg(QLatin1String(cand), QuoteIdent(table)));
                    key = QLatin1String(cand);
                } catch (const VtError&) {
                }
                break;
            }
        }
        m_keys.insert(k, key);
        return key;
    }

    void link(const QString& name, Connection& source, const QString& sourceTable) override
    {
        live();
        // m_links is checked with the name as given, while cached keys use the case-folded name.
        if (m_links.contains(name))
            throw VtError("Table '" + name + "' already exists.");
        const QString path = source.attachPath();
        // A source backed by a file is attached and seen through a temporary view, so its rows are
        // read live rather than copied.
        if (!path.isEmpty()) {
            // Each link gets a new alias, vtlink1, vtlink2 and so on. The alias is a name and
            // cannot be a parameter, but the path is bound as one and so needs no quoting.
            const QString alias = QStringLiteral("vtlink%1").arg(++m_linkSerial);
            auto at = prepare("ATTACH DATABASE ? AS " + alias);
            at->bind(1, path);
            at->step();
            try {
                // The probe runs before the view is made, so a missing source table detaches the
                // alias again and is reported by its name.
                prepare("SELECT * FROM " + alias + '.' + QuoteIdent(sourceTable) + " LIMIT 0");
                exec("CREATE TEMP VIEW " + QuoteIdent(name) + " AS SELECT * FROM " + alias + '.' + QuoteIdent(sourceTable));
            } catch (const VtError&) {
                exec("DETACH DATABASE " + alias);
                throw VtError("Could not find the table '" + sourceTable + "' in '" + source.name() + "'.");
            }
            m_links.insert(name, alias);
            m_keys.remove(name.toCaseFolded());
            return;
        }
        // A source without a file: copy its rows into a temporary table.
        const auto cols = source.columns(sourceTable);
        if (cols.empty())
            throw VtError("Could not find the table '" + sourceTable + "' in '" + source.name() + "'.");
        QStringList defs, marks;
        for (const ColumnInfo& c : cols) {
            defs << QuoteIdent(c.name) + ' ' + c.declType;
            marks << QStringLiteral("?");
        }
        exec("CREATE TEMP TABLE " + QuoteIdent(name) + " (" + defs.join(", ") + ')');
        // The copy runs in one transaction; on any failure the half-filled temporary table is
        // dropped and the error is rethrown.
        begin();
        try {
            auto rd = source.prepare("SELECT * FROM " + QuoteIdent(sourceTable));
            auto wr = prepare("INSERT INTO temp." + QuoteIdent(name) + " VALUES (" + marks.join(',') + ')');
            while (rd->step()) {
                for (int i = 0; i < rd->columnCount(); ++i)
                    wr->bind(i + 1, rd->value(i));
                wr->step();
                wr->reset();
            }
            commit();
        } catch (...) {
            rollback();
            exec("DROP TABLE temp." + QuoteIdent(name));
            throw;
        }
        // An empty alias marks a copied table for unlink.
        m_links.insert(name, QString());
        m_keys.remove(name.toCaseFolded());
    }

    void unlink(const QString& name) override
    {
        const auto it = m_links.constFind(name);
        if (it == m_links.constEnd())
            throw VtError(msg::ItemNotFound(name));
        // A copied table is dropped; an attached one loses its view first and then its alias.
        if (it->isEmpty()) {
            exec("DROP TABLE temp." + QuoteIdent(name));
        } else {
            exec("DROP VIEW temp." + QuoteIdent(name));
            exec("DETACH DATABASE " + *it);
        }
        m_links.remove(name);
        m_keys.remove(name.toCaseFolded());
    }
    QStringList links() const override { return m_links.keys(); }

    void begin() override
    {
        // Transactions nest by count: only the outermost begin and commit send BEGIN and COMMIT,
        // so begin, begin, commit, commit runs one transaction.
        if (m_txDepth++ == 0)
            exec(QStringLiteral("BEGIN"));
    }
    void commit() override
    {
        if (m_txDepth > 0 && --m_txDepth == 0)
            exec(QStringLiteral("COMMIT"));
    }
    void rollback() override
    {
        // An inner rollback only lowers the count. The outermost one sends ROLLBACK only when
        // SQLite still has a transaction open, since some errors end it on their own.
        if (m_txDepth > 0 && --m_txDepth == 0 && m_h->db && !sqlite3_get_autocommit(m_h->db))
            exec(QStringLiteral("ROLLBACK"));
    }

    QString attachPath() const override
    {
        if (!m_h->db)
            return {};
        // For an in-memory database the file name is empty, which makes link copy its rows.
        const char* f = sqlite3_db_filename(m_h->db, "main");
        return f ? QString::fromUtf8(f) : QString();
    }

private:
    void live() const
    {
        if (!m_h->db)
            throw VtError(msg::Closed());
    }
    HandlePtr m_h;
    bool m_updatable;
    int m_txDepth = 0;
    int m_linkSerial = 0;
    QHash<QString, QString> m_links; // link name -> attached alias (empty: a copied table)
    QHash<QString, QString> m_keys;
};

sqlite3* openRaw(const QString& path, int flags, const QString& name)
{
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's per-connection locking, so each connection must be used by one thread
    // at a time. On failure the library may still return a handle, which is closed here.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString m = errorText(db, rc, name);
        sqlite3_close_v2(db);
        throw VtError(m);
    }
    // errorText masks these extended codes with 0xff. The busy timeout waits up to 1500 ms for
    // another process's lock before a busy failure is reported as Locked.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 1500);
    // Pages are read with read(), never through a memory mapping (whatever
    // the library's default): a file cut short by another program while
    // mapped would end the process with SIGBUS, where a short read gives a
    // "damaged" failure.
    sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    RegisterJetFunctions(db);
    return db;
}

// Reads the schema once so that a file that is no database, a damaged one or
// a locked one fails at open with a clear message.
void validate(sqlite3* db, const QString& name, const QString& path)
{
    sqlite3_stmt* s = nullptr;
    // count(*) on the schema makes SQLite read the header and the schema, which is where a wrong,
    // damaged or locked file first fails.
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_OK)
        throw VtError(errorText(db, rc, name));
    // A file cut short: fewer bytes than the pages the header counts.
    sqlite3_stmt* p = nullptr;
    qint64 pages = 0, pageSize = 0;
    if (sqlite3_prepare_v2(db, "SELECT page_count, page_size FROM pragma_page_count(), pragma_page_size()", -1, &p, nullptr)
            == SQLITE_OK
        && sqlite3_step(p) == SQLITE_ROW) {
        pages = sqlite3_column_int64(p, 0);
        pageSize = sqlite3_column_int64(p, 1);
    }
    sqlite3_finalize(p);
    const qint64 size = QFileInfo(path).size();
    if (pageSize > 0 && (size < pages * pageSize || size % pageSize != 0))
        throw VtError(msg::Corrupt(name));
}

} // namespace

void RegisterJetFunctions(sqlite3* db)
{
    // Statements name the collation by kJetCollation. The two-argument match function takes over
    // SQL's MATCH operator, so X MATCH Y runs the wildcard test.
    sqlite3_create_collation(db, kJetCollation, SQLITE_UTF8, nullptr, jetNoCase);
    sqlite3_create_function(db, "match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, jetMatch,
                            nullptr, nullptr);
}

bool SqliteDriver::isSqliteHeader(const QByteArray& head)
{
    // The 16 bytes include the NUL that ends the header string.
    return head.startsWith(QByteArray("SQLite format 3\0", 16));
}

bool IsJetHeader(const QByteArray& head)
{
    // The product name sits at offset 4, so a header needs at least 19 bytes.
    return head.size() >= 19
        && (head.mid(4, 15) == QByteArray("Standard Jet DB") || head.mid(4, 15) == QByteArray("Standard ACE DB"));
}

bool SqliteDriver::accepts(const OpenRequest& r) const
{
    // SQLite takes a file only when the request is not ODBC, names no connect type and starts with
    // the SQLite header.
    return !r.odbc && r.connectType.isEmpty() && isSqliteHeader(r.head);
}

ConnectionPtr SqliteDriver::open(const OpenRequest& r)
{
    const QFileInfo fi(r.name);
    const QString path = fi.absoluteFilePath();
    // Write access needs the file and, for the journal, its folder. A file
    // marked read-only (no write permission bit) counts as read-only even for
    // a process that could write it anyway (root).
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // If any condition fails, the file opens read-only and the connection reports itself not
    // updatable.
    const bool writable = !r.readOnly && fi.isWritable() && (fi.permissions() & anyWrite)
        && QFileInfo(fi.absolutePath()).isWritable();
    sqlite3* db = openRaw(path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, r.name);
    try {
        // Exclusive locking takes hold on first access, which validate then makes.
        if (r.exclusive)
            sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        validate(db, r.name, path);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return std::make_shared<SqliteConnection>(db, r.name, writable);
}

ConnectionPtr SqliteDriver::create(const QString& path)
{
    sqlite3* db = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    // Write the file's first page now, so the new file is a database at once.
    if (sqlite3_exec(db, "PRAGMA user_version=1; PRAGMA user_version=0;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString m = errorText(db, sqlite3_errcode(db), path);
        sqlite3_close_v2(db);
        throw VtError(m);
    }
    return std::make_shared<SqliteConnection>(db, path, true);
}

ConnectionPtr SqliteDriver::openMemory(const QString& name)
{
    sqlite3* db = openRaw(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, name);
    // The in-memory database is private and reported not updatable; other connections reach it
    // only through shareMemory.
    return std::make_shared<SqliteConnection>(db, name, false);
}

ConnectionPtr SqliteDriver::shareMemory(const ConnectionPtr& owner, const QString& name)
{
    // This works only on an open SqliteConnection. The new connection uses the same handle and
    // keeps owner alive through its Handle, while each connection keeps its own transaction count.
    auto* o = dynamic_cast<SqliteConnection*>(owner.get());
    if (!o || !o->raw())
        throw VtError(msg::Closed());
    return std::make_shared<SqliteConnection>(o->raw(), name, false, owner);
}

// ---- the driver registry ------------------------------------------------

namespace {
// The drivers for foreign formats come with the engine; more may be added.
std::vector<std::unique_ptr<Driver>>& added()
{
    // The list is built once, on first use; its order is the order in which choose tries the
    // drivers.
    static std::vector<std::unique_ptr<Driver>> d = [] {
        std::vector<std::unique_ptr<Driver>> v;
        v.push_back(std::make_unique<AccessDriver>());
        v.push_back(std::make_unique<TextDriver>());
        v.push_back(std::make_unique<ExcelDriver>());
        v.push_back(std::make_unique<ParadoxDriver>());
        v.push_back(std::make_unique<LotusDriver>());
        v.push_back(std::make_unique<OdbcDriver>());
        v.push_back(std::make_unique<DbfDriver>());
        return v;
    }();
    return d;
}
} // namespace

// Added drivers go after the built-in ones, so they are tried only when those decline.
void Drivers::add(std::unique_ptr<Driver> d) { added().push_back(std::move(d)); }

Driver& Drivers::native()
{
    static SqliteDriver d;
    return d;
}

// The first added driver that accepts wins, and SQLite itself is asked last. A request nobody
// accepts is reported as unsupported ODBC, then an unsupported connect type, then not a database.
Driver& Drivers::choose(const OpenRequest& r)
{
    for (auto& d : added())
        if (d->accepts(r))
            return *d;
    if (native().accepts(r))
        return native();
    if (r.odbc)
        throw VtError(msg::OdbcNotSupported());
    if (!r.connectType.isEmpty())
        throw VtError(msg::FormatNotSupported(r.connectType));
    throw VtError(msg::NotADatabase(r.name));
}

} // namespace vt::db
