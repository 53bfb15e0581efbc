/*
 * Opens a folder of dBase or FoxPro .dbf tables as an in-memory SQLite database and writes changes
 * back to the files. readFolder loads each table and its memo file, then adds temp triggers that
 * record changed tables in vt_dbf_changed and copy deleted rows into a per-table keep table. A
 * DbfConnection wraps a shared connection to that database: read-only statements pass through, and
 * changing ones run between begin and commit. The outermost commit calls flush, which rewrites
 * each changed table's file from its in-memory rows. Up to three folders stay cached and are
 * reused while their files' stamp and table count are unchanged.
 */
#include "DbfDriver.h"

#include "DbfFile.h"
#include "JetSql.h"
#include "MemoryImages.h"
#include "Messages.h"
#include "SqliteDriver.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <deque>

namespace vt::db {
namespace {

using namespace dbf;

struct TableFile {
    QString name;     // the table's name (the file's name without .dbf)
    int serial = 0;   // names its triggers and its table of deleted rows
    QString path;
    QString memoPath; // empty when the table has no memo fields
    // Set when the header names a memo kind but no such file was found; memoPath then holds the
    // name it would have, and writeTable refuses to write while memo fields remain.
    bool memoMissing = false;
    Header header;
    // Each key is 'b' (binary) or 't' (text) followed by the memo's bytes; writeTable hands the
    // map to the MemoWriter and takes it back after a write.
    std::unordered_map<std::string, quint32> memos; // memos in the memo file and their blocks
    // The records marked deleted when the table was read: written again after
    // the others (so they can still be recalled) while the layout is unchanged.
    QByteArray deleted;
};

// One folder read into an in-memory database, shared by the connections
// opened on it while its files are unchanged (or changed only through it).
struct Folder {
    // The absolute path, which open uses to find a cached folder.
    QString dir;
    // Taken after the read and after each flush, so the folder's own writes do not count as
    // outside changes.
    QByteArray stamp;
    // The in-memory database; each DbfConnection gets its own connection to it through
    // SqliteDriver::shareMemory.
    ConnectionPtr owner;
    std::vector<TableFile> tables;
    // SQLite's schema_version at the last read or flush; a different value tells flushTables that
    // columns may have changed.
    qint64 schemaVersion = 0;
    // Whether the folder was writable when it was read; DbfConnection::updatable requires it.
    bool writable = false;

    // Each table file and each non-empty memoPath, including a memo file that does not exist yet;
    // this is the list that gets stamped.
    QStringList paths() const
    {
        QStringList out;
        for (const TableFile& t : tables) {
            out << t.path;
            if (!t.memoPath.isEmpty())
                out << t.memoPath;
        }
        return out;
    }
};
using FolderPtr = std::shared_ptr<Folder>;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VtError(msg::CannotOpen(path, f.errorString() + '.'));
    return f.readAll();
}

QString fileError(const QString& path, const DbfError& e)
{
    return "The table '" + QFileInfo(path).fileName() + "' cannot be read: " + QString::fromStdString(e.what()) + '.';
}

qint64 schemaVersion(Connection& c)
{
    auto st = c.prepare(QStringLiteral("PRAGMA schema_version"));
    return st->step() ? st->int64(0) : 0;
}

// The memo file beside a table, whatever the letter case of its name.
QString memoFileOf(const QFileInfo& table, MemoKind kind, const QFileInfoList& all)
{
    // For "Orders.DBF" with a FoxPro memo it looks for "Orders.fpt", and "ORDERS.FPT" also
    // matches.
    const QString want = table.completeBaseName() + (kind == MemoKind::Fpt ? ".fpt" : ".dbt");
    for (const QFileInfo& fi : all)
        if (fi.fileName().compare(want, Qt::CaseInsensitive) == 0)
            return fi.absoluteFilePath();
    return {};
}

// Makes an SQL string literal by doubling quotes, so O'Brien becomes 'O''Brien'.
QString sqlText(const QString& s) { return '\'' + QString(s).replace('\'', QLatin1String("''")) + '\''; }

// Adds three temp triggers per table, named by the serial n so they stay unique. Each puts the
// table's name in vt_dbf_changed; OR IGNORE keeps one entry, as the name is its primary key.
void watch(Connection& c, const QString& table, int n)
{
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        c.exec(QStringLiteral("CREATE TEMP TRIGGER vt_dbf_%1_%2 AFTER %3 ON main.%4 BEGIN INSERT OR IGNORE INTO "
                              "vt_dbf_changed VALUES (%5); END")
                   .arg(QString::number(n), QString::fromLatin1(op).toLower(), QLatin1String(op), QuoteIdent(table),
                        sqlText(table)));
}

// Rows deleted in the in-memory table are kept in temp.vt_dbf_deleted_<serial>
// until the next write, which stores them marked deleted.
void keepDeleted(Connection& c, const TableFile& t)
{
    const QString keep = QStringLiteral("vt_dbf_deleted_%1").arg(t.serial);
    // The old trigger and table are dropped first, so calling this again after a layout change
    // rebuilds them with the current columns.
    c.exec("DROP TRIGGER IF EXISTS temp.vt_dbf_keep_" + QString::number(t.serial));
    c.exec("DROP TABLE IF EXISTS temp." + keep);
    // WHERE 0 copies the table's columns but none of its rows.
    c.exec("CREATE TEMP TABLE " + keep + " AS SELECT * FROM main." + QuoteIdent(t.name) + " WHERE 0");
    // The row is copied with "*", naming no column, so that columns can still be dropped.
    c.exec(QStringLiteral("CREATE TEMP TRIGGER vt_dbf_keep_%1 BEFORE DELETE ON main.%2 BEGIN INSERT INTO %3 SELECT * "
                          "FROM main.%2 WHERE rowid = OLD.rowid; END")
               .arg(QString::number(t.serial), QuoteIdent(t.name), keep));
}

// Loads one table: header, memo file, the records marked deleted, then the rows. The triggers are
// added only after the rows are inserted, so the initial load is neither marked as a change nor
// copied as deletions.
void readTable(TableFile& t, Connection& c, int n)
{
    const QByteArray bytes = readAll(t.path);
    QByteArray memoBytes;
    try {
        t.header = ParseHeader(bytes);
    } catch (const DbfError& e) {
        throw VtError(fileError(t.path, e));
    }
    if (!t.memoPath.isEmpty())
        memoBytes = readAll(t.memoPath);
    const MemoReader memo(t.header.memoKind(), memoBytes);
    t.deleted = DeletedRecords(t.header, bytes);

    QStringList defs, names, marks;
    for (const Field& f : t.header.fields) {
        // Hidden fields get no column; matchColumns and writeTable also skip them, pairing visible
        // fields with columns by position.
        if (f.hidden())
            continue;
        QString name = QString::fromLatin1(f.name);
        // Some files repeat a field name; the later ones get a number.
        for (int k = 1; names.contains(name, Qt::CaseInsensitive); ++k)
            name = QString::fromLatin1(f.name) + QString::number(k);
        names << name;
        const int type = JetType(t.header, f);
        // Only text fields pass their length as the declared size.
        defs << QuoteIdent(name) + ' ' + DeclOfFieldType(type, type == dbText ? f.length : 0);
        marks << QStringLiteral("?");
    }
    c.exec("CREATE TABLE " + QuoteIdent(t.name) + " (" + defs.join(", ") + ')');
    auto ins = c.prepare("INSERT INTO " + QuoteIdent(t.name) + " VALUES (" + marks.join(',') + ')');
    try {
        ReadRecords(
            t.header, bytes, memo,
            [&](const std::vector<QVariant>& values) {
                for (size_t i = 0; i < values.size(); ++i)
                    ins->bind(int(i) + 1, values[i]);
                ins->step();
                ins->reset();
            },
            [&](const QByteArray& data, bool binary, quint32 block) {
                // Keys each memo as in the memos field, with the block it was read from.
                t.memos.emplace(std::string(1, binary ? 'b' : 't') + data.toStdString(), block);
            });
    } catch (const DbfError& e) {
        throw VtError(fileError(t.path, e));
    }
    watch(c, t.name, n);
    // The serial must be set before keepDeleted, which names its table and trigger from it.
    t.serial = n;
    keepDeleted(c, t);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw VtError("The table '" + QFileInfo(path).fileName() + "' cannot be written: " + f.errorString() + '.');
}

// The table's fields made to match its columns after columns were added,
// dropped or renamed in the in-memory table.
void matchColumns(TableFile& t, Connection& c)
{
    // Walks the columns in order. A column keeps the visible field at the same position when their
    // names match case-insensitively; otherwise it takes a field of that name from anywhere, or
    // else a new field built from its declared type. For fields A, B, C with B dropped, A matches
    // at position 0, and C is found by name at position 1.
    std::vector<Field> fields;
    bool changed = false;
    const auto cols = c.columns(t.name);
    std::vector<const Field*> visible;
    for (const Field& f : t.header.fields)
        if (!f.hidden())
            visible.push_back(&f);
    for (size_t i = 0; i < cols.size(); ++i) {
        const QString& name = cols[i].name;
        if (i < visible.size() && QString::fromLatin1(visible[i]->name).compare(name, Qt::CaseInsensitive) == 0) {
            fields.push_back(*visible[i]);
            continue;
        }
        const Field* same = nullptr;
        for (const Field* f : visible)
            if (QString::fromLatin1(f->name).compare(name, Qt::CaseInsensitive) == 0)
                same = f;
        changed = true;
        try {
            fields.push_back(same ? *same
                                  : NewField(t.header, name, FieldTypeOfDecl(cols[i].declType),
                                             FieldSizeOfDecl(cols[i].declType)));
        } catch (const DbfError& e) {
            throw VtError("The field cannot be added to '" + QFileInfo(t.path).fileName()
                          + "': " + QString::fromStdString(e.what()) + '.');
        }
    }
    // When the last column is dropped, every column still matches its position, but 2 fields
    // against 3 visible ones counts as a change.
    if (!changed && fields.size() == visible.size())
        return;
    const MemoKind before = t.header.memoKind();
    t.header.fields = std::move(fields);
    t.deleted.clear(); // laid out for the old fields
    // The keep table copies rows with "*", so it has to be rebuilt with the new columns.
    keepDeleted(c, t);
    Relayout(t.header);
    // When a table gains its first memo field, its memo file is named beside it and is created on
    // the next write.
    if (before == MemoKind::None && t.header.memoKind() != MemoKind::None) {
        const QFileInfo fi(t.path);
        t.memoPath = fi.absolutePath() + '/' + fi.completeBaseName()
            + (t.header.memoKind() == MemoKind::Fpt ? ".fpt" : ".dbt");
        t.memoMissing = false;
    }
}

void writeTable(TableFile& t, Connection& c)
{
    // Memo values cannot be written without the memo file they belong in.
    if (t.memoMissing && t.header.hasMemoFields())
        throw VtError("The table '" + QFileInfo(t.path).fileName() + "' cannot be changed: its memo file is missing.");
    const MemoKind kind = t.header.memoKind();
    std::unique_ptr<MemoWriter> memo;
    if (kind != MemoKind::None) {
        // A memo file that does not exist yet starts empty.
        const QByteArray old = QFileInfo::exists(t.memoPath) ? readAll(t.memoPath) : QByteArray();
        memo = std::make_unique<MemoWriter>(kind, old, MemoReader(kind, old));
        memo->blocks() = t.memos;
    }
    // New records get the automatic numbers their fields are due, in the
    // in-memory table too, so a later write keeps them.
    {
        const auto cols = c.columns(t.name);
        size_t col = 0;
        for (Field& f : t.header.fields) {
            // col moves on only for visible fields, which keeps the position pairing with the
            // columns.
            if (f.hidden() || col >= cols.size())
                continue;
            const QString colName = cols[col++].name;
            if (!f.autoIncrement())
                continue;
            std::vector<qint64> rows;
            auto sel = c.prepare("SELECT rowid FROM main." + QuoteIdent(t.name) + " WHERE " + QuoteIdent(colName)
                                 + " IS NULL ORDER BY rowid");
            while (sel->step())
                rows.push_back(sel->int64(0));
            auto upd = c.prepare("UPDATE main." + QuoteIdent(t.name) + " SET " + QuoteIdent(colName)
                                 + " = ? WHERE rowid = ?");
            // Rows with NULL get numbers in rowid order. With nextValue 10 and step 0, two new
            // rows get 10 and 11, and nextValue becomes 12.
            for (const qint64 rowid : rows) {
                upd->bindInt64(1, f.nextValue());
                upd->bindInt64(2, rowid);
                upd->step();
                upd->reset();
                f.setNextValue(f.nextValue() + std::max(1, f.step()));
            }
        }
    }
    RecordEncoder enc(t.header);
    QByteArray body;
    quint32 count = 0;
    // Rows are written in rowid order, so records keep their order in the file.
    auto st = c.prepare("SELECT * FROM main." + QuoteIdent(t.name) + " ORDER BY rowid");
    std::vector<QVariant> values(size_t(st->columnCount()));
    try {
        while (st->step()) {
            for (int i = 0; i < st->columnCount(); ++i)
                values[size_t(i)] = st->value(i);
            body += enc.encode(values, memo.get());
            ++count;
        }
    } catch (const DbfError& e) {
        throw VtError("The change cannot be written to '" + QFileInfo(t.path).fileName()
                      + "': " + QString::fromStdString(e.what()) + '.');
    }
    // The records deleted before, then those deleted since the last write.
    QByteArray deleted = t.deleted;
    auto del = c.prepare(QStringLiteral("SELECT * FROM temp.vt_dbf_deleted_%1 ORDER BY rowid").arg(t.serial));
    while (del->step()) {
        // At most as many values as both statements have columns are copied.
        for (int i = 0; i < del->columnCount() && size_t(i) < values.size(); ++i)
            values[size_t(i)] = del->value(i);
        try {
            QByteArray rec = enc.encode(values, memo.get());
            // The first byte of a dBase record is its deletion flag, and '*' marks the record
            // deleted.
            rec[0] = '*';
            deleted += rec;
        } catch (const DbfError&) {
            // A deleted record that no longer fits is left out.
        }
    }
    body += deleted;
    // The count comes from the byte size: 150 bytes of deleted records at 50 bytes each adds 3.
    count += quint32(deleted.size() / t.header.recordLength);
    QByteArray file = EncodeHeader(t.header, count);
    file.reserve(file.size() + body.size() + 1);
    file += body;
    body.clear();
    // The dBase end-of-file byte.
    file += '\x1A';
    // The memo file first: the old table still reads right beside it.
    if (memo)
        writeFile(t.memoPath, memo->finish());
    writeFile(t.path, file);
    t.header.prefix = file.left(32);
    // The header length is read from bytes 8 and 9 as little-endian; 0x61 then 0x01 gives 353.
    t.header.headerLength = quint8(file[8]) | quint8(file[9]) << 8;
    t.header.records = count;
    if (memo)
        t.memos = std::move(memo->blocks());
    t.deleted = deleted;
    // These rows are now in t.deleted, so clearing them keeps the next write from adding them
    // twice.
    c.exec(QStringLiteral("DELETE FROM temp.vt_dbf_deleted_%1").arg(t.serial));
}

// Writes every table changed since the last call to its file.
void flushTables(Folder& f, Connection& c)
{
    const qint64 version = schemaVersion(c);
    // The catalog is checked only when the schema changed since the last read or flush.
    if (version != f.schemaVersion) {
        // Columns added (or dropped, renamed) change the tables' layouts.
        for (const CatalogEntry& e : c.catalog()) {
            if (e.kind != CatalogEntry::Table)
                continue;
            bool known = false;
            for (const TableFile& t : f.tables)
                known = known || t.name.compare(e.name, Qt::CaseInsensitive) == 0;
            // A table with no .dbf file of its own cannot be written.
            if (!known)
                throw VtError(msg::NotSupported(QStringLiteral("Creating a table")));
        }
        for (TableFile& t : f.tables) {
            const auto before = t.header.fields.size();
            matchColumns(t, c);
            // A change in the field count marks the table for rewriting even when no row changed.
            if (t.header.fields.size() != before)
                c.exec("INSERT OR IGNORE INTO temp.vt_dbf_changed VALUES (" + sqlText(t.name) + ')');
        }
    }
    QStringList changed;
    {
        auto st = c.prepare(QStringLiteral("SELECT name FROM temp.vt_dbf_changed"));
        while (st->step())
            changed << st->value(0).toString();
    }
    for (TableFile& t : f.tables)
        if (changed.contains(t.name))
            writeTable(t, c);
    // The list and the version are reset, and the files restamped, so this write does not later
    // look like an outside change.
    c.exec(QStringLiteral("DELETE FROM temp.vt_dbf_changed"));
    f.schemaVersion = schemaVersion(c);
    f.stamp = FilesStamp(f.paths());
}

// The same, and when it fails (the in-memory change is then undone) the
// tables' layouts are as before it.
void flush(Folder& f, Connection& c)
{
    struct Layout {
        Header header;
        QByteArray deleted;
        QString memoPath;
        bool memoMissing;
    };
    // A snapshot of each table's layout, restored below if any table fails to write.
    std::vector<Layout> before;
    for (const TableFile& t : f.tables)
        before.push_back({t.header, t.deleted, t.memoPath, t.memoMissing});
    try {
        flushTables(f, c);
    } catch (...) {
        for (size_t i = 0; i < before.size(); ++i) {
            f.tables[i].header = std::move(before[i].header);
            f.tables[i].deleted = std::move(before[i].deleted);
            f.tables[i].memoPath = before[i].memoPath;
            f.tables[i].memoMissing = before[i].memoMissing;
        }
        throw;
    }
}

// Declared ahead because WriteStatement holds a DbfConnection reference and calls its methods.
class DbfConnection;

// A statement that changes the tables: when it has run, the change goes to
// the files (or, inside a transaction, at its commit).
class WriteStatement : public Statement {
public:
    WriteStatement(std::unique_ptr<Statement> inner, DbfConnection& conn) : m_s(std::move(inner)), m_c(conn) {}
    ~WriteStatement() override;
    void bind(int index, const QVariant& value) override { m_s->bind(index, value); }
    bool step() override;
    void reset() override;
    int parameterCount() const override { return m_s->parameterCount(); }
    bool readOnly() const override { return false; }
    int columnCount() const override { return m_s->columnCount(); }
    QString columnName(int col) const override { return m_s->columnName(col); }
    QString declType(int col) const override { return m_s->declType(col); }
    QString originTable(int col) const override { return m_s->originTable(col); }
    QString originColumn(int col) const override { return m_s->originColumn(col); }
    QVariant value(int col) const override { return m_s->value(col); }
    qint64 int64(int col) const override { return m_s->int64(col); }
    void cells(int first, int count, StoredCell* out) const override { m_s->cells(first, count, out); }
    void bindNull(int index) override { m_s->bindNull(index); }
    void bindInt64(int index, qint64 v) override { m_s->bindInt64(index, v); }
    void bindDouble(int index, double v) override { m_s->bindDouble(index, v); }
    void bindUtf8(int index, const char* text, qsizetype size) override { m_s->bindUtf8(index, text, size); }

private:
    void finish();
    std::unique_ptr<Statement> m_s;
    DbfConnection& m_c;
    // Whether step has opened a transaction that finish or the destructor has not yet ended.
    bool m_running = false;
};

class DbfConnection : public Connection {
public:
    DbfConnection(FolderPtr folder, ConnectionPtr inner, bool readOnly)
        : m_f(std::move(folder)), m_c(std::move(inner)), m_readOnly(readOnly)
    {
    }
    QString name() const override { return m_c->name(); }
    bool isOpen() const override { return m_c->isOpen(); }
    void close() override
    {
        // Every open level is rolled back before the inner connection closes.
        while (m_tx > 0)
            rollback();
        m_c->close();
    }
    bool updatable() const override { return !m_readOnly && m_f->writable && m_c->isOpen(); }

    std::unique_ptr<Statement> prepare(const QString& sql) override
    {
        auto st = m_c->prepare(sql);
        // Read-only statements are returned unwrapped; changing ones are wrapped so that running
        // them writes the files.
        if (st->readOnly())
            return st;
        if (!updatable())
            throw VtError(msg::NotUpdatable());
        return std::make_unique<WriteStatement>(std::move(st), *this);
    }
    int exec(const QString& sql) override
    {
        auto st = m_c->prepare(sql);
        if (st->readOnly())
            return m_c->exec(sql);
        if (!updatable())
            throw VtError(msg::NotUpdatable());
        // The statement was prepared only to test whether it is read-only.
        st.reset();
        int n = 0;
        change([&] { n = m_c->exec(sql); });
        return n;
    }
    qint64 lastInsertRowId() const override { return m_c->lastInsertRowId(); }
    std::vector<CatalogEntry> catalog() override { return m_c->catalog(); }
    std::vector<ColumnInfo> columns(const QString& table) override { return m_c->columns(table); }
    QString rowKey(const QString& table) override { return m_c->rowKey(table); }
    void link(const QString& name, Connection& source, const QString& sourceTable) override
    {
        throw VtError(msg::NotSupported(QStringLiteral("Linking a table")));
    }
    void unlink(const QString& name) override { throw VtError(msg::ItemNotFound(name)); }
    QStringList links() const override { return {}; }

    void begin() override
    {
        m_c->begin();
        ++m_tx;
    }
    void commit() override
    {
        // Only the outermost commit flushes. With two begins, the first commit takes m_tx from 2
        // to 1 without writing, and the second flushes at m_tx 1.
        if (m_tx == 0)
            return;
        if (m_tx == 1) {
            try {
                flush(*m_f, *m_c);
            } catch (...) {
                // If the flush fails, the in-memory change is rolled back, which also lowers m_tx.
                rollback();
                throw;
            }
        }
        --m_tx;
        m_c->commit();
    }
    void rollback() override
    {
        if (m_tx == 0)
            return;
        --m_tx;
        m_c->rollback();
        // When the last level is rolled back, the list of changed tables is cleared so nothing
        // rolled back is written later.
        if (m_tx == 0 && m_c->isOpen())
            m_c->exec(QStringLiteral("DELETE FROM temp.vt_dbf_changed"));
    }
    QString attachPath() const override { return {}; }

    // Runs a change; outside a transaction it is written to the files at
    // once, and undone in the in-memory tables when that fails.
    template <class F>
    void change(F&& f)
    {
        begin();
        try {
            f();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }
    bool inTransaction() const { return m_tx > 0; }

private:
    FolderPtr m_f;
    ConnectionPtr m_c;
    bool m_readOnly;
    int m_tx = 0;
};

bool WriteStatement::step()
{
    if (!m_running) {
        // The first step opens a transaction, so everything the statement does is flushed once.
        m_c.begin();
        m_running = true;
    }
    bool row = false;
    try {
        row = m_s->step();
    } catch (...) {
        m_running = false;
        m_c.rollback();
        throw;
    }
    // Running out of rows ends the statement and commits, which writes the files outside an outer
    // transaction.
    if (!row)
        finish();
    return row;
}

void WriteStatement::reset()
{
    m_s->reset();
    // A statement reset before it ran out of rows still commits what it did.
    if (m_running)
        finish();
}

void WriteStatement::finish()
{
    m_running = false;
    m_c.commit();
}

WriteStatement::~WriteStatement()
{
    // A change stopped half-way is undone.
    if (m_running && m_c.isOpen())
        m_c.rollback();
}

// The most recently opened folders, newest first; open keeps at most three.
std::deque<FolderPtr>& folders()
{
    static std::deque<FolderPtr> d;
    return d;
}

FolderPtr readFolder(const QString& dir, const QString& name)
{
    auto f = std::make_shared<Folder>();
    f->dir = dir;
    // Files are taken in name order, so when "a.dbf" and "A.DBF" both exist, only the first one
    // listed is kept.
    const QFileInfoList all = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& fi : all) {
        if (fi.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
            continue;
        TableFile t;
        t.name = fi.completeBaseName();
        t.path = fi.absoluteFilePath();
        bool dup = false;
        for (const TableFile& o : f->tables)
            dup = dup || o.name.compare(t.name, Qt::CaseInsensitive) == 0;
        if (!dup)
            f->tables.push_back(std::move(t));
    }
    f->owner = SqliteDriver::openMemory(name);
    Connection& c = *f->owner;
    // Created outside the load transaction, before any table's triggers refer to it.
    c.exec(QStringLiteral("CREATE TEMP TABLE vt_dbf_changed (name TEXT PRIMARY KEY)"));
    // The whole folder loads in one transaction, and any failure rolls all of it back.
    c.begin();
    try {
        int n = 0;
        for (TableFile& t : f->tables) {
            // The memo file is found from the header's kind.
            QFile in(t.path);
            if (!in.open(QIODevice::ReadOnly))
                throw VtError(msg::CannotOpen(t.path, in.errorString() + '.'));
            try {
                // Only the first 64 KiB is parsed, to learn the memo kind before readTable reads
                // the whole file.
                const MemoKind kind = ParseHeader(in.read(65536)).memoKind();
                if (kind != MemoKind::None) {
                    t.memoPath = memoFileOf(QFileInfo(t.path), kind, all);
                    t.memoMissing = t.memoPath.isEmpty();
                    if (t.memoMissing) {
                        const QFileInfo fi(t.path);
                        t.memoPath = fi.absolutePath() + '/' + fi.completeBaseName()
                            + (kind == MemoKind::Fpt ? ".fpt" : ".dbt");
                    }
                }
            } catch (const DbfError& e) {
                throw VtError(fileError(t.path, e));
            }
            // n gives each table its serial: 0, 1, 2 in load order.
            readTable(t, c, n++);
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
    f->schemaVersion = schemaVersion(c);
    f->stamp = FilesStamp(f->paths());
    const QFileInfo di(dir);
    f->writable = di.isWritable();
    return f;
}

} // namespace

bool DbfDriver::accepts(const OpenRequest& r) const
{
    return !r.odbc
        && (r.connectType.startsWith(QLatin1String("dBase"), Qt::CaseInsensitive)
            || r.connectType.startsWith(QLatin1String("FoxPro"), Qt::CaseInsensitive));
}

ConnectionPtr DbfDriver::open(const OpenRequest& r)
{
    const QFileInfo fi(r.name);
    // The name must be a folder; each .dbf file in it becomes one table.
    if (!fi.isDir())
        throw VtError(msg::NotAFolder(r.name));
    const QString dir = fi.absoluteFilePath();
    auto& d = folders();
    FolderPtr folder;
    for (auto it = d.begin(); it != d.end(); ++it) {
        if ((*it)->dir != dir)
            continue;
        FolderPtr f = *it;
        // The entry is removed from the cache either way; it is put back at the front below only
        // when it can be reused.
        d.erase(it);
        // The folder's tables as they are now: the same files unchanged, and no new ones.
        QStringList now;
        for (const QFileInfo& e : QDir(dir).entryInfoList(QDir::Files, QDir::Name))
            if (e.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
                now << e.absoluteFilePath();
        // The folder is reused only when the stamp of its known files is unchanged and the number
        // of .dbf files is the same.
        bool same = FilesStamp(f->paths()) == f->stamp && size_t(now.size()) == f->tables.size();
        if (same)
            folder = f;
        break;
    }
    if (!folder)
        folder = readFolder(dir, r.name);
    d.push_front(folder);
    // Folders dropped from the cache stay alive while connections still hold them.
    while (d.size() > 3)
        d.pop_back();
    // Each connection gets its own connection to the folder's shared in-memory database.
    return std::make_shared<DbfConnection>(folder, SqliteDriver::shareMemory(folder->owner, r.name), r.readOnly);
}

} // namespace vt::db
