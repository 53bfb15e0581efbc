/*
 * Runs a Jet SELECT through the connection and serves its rows as a record set with a current
 * position, find, bookmarks and, for a single keyed table, editing. When init finds a table with a
 * row key (keyed), each position maps to a key in m_keys and rows are fetched by key; otherwise
 * rows are read from the whole query by offset. Rows are cached in pages of kPage rows, at most
 * kMaxPages at once, and the opening scan may keep encoded rows in m_arena so a first read needs
 * no query. Listeners may cancel a move or change beforehand and hear of moves, row changes and
 * closing. An edit runs AddNew or Edit, then Field::setValue, then Update or CancelUpdate.
 */
#include "Recordset.h"

#include "JetSql.h"
#include "Messages.h"
#include "platform/Error.h"

#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vt::db {

namespace {
// A copy of the listeners to call, so one may remove itself meanwhile; kept
// on the stack, since every move notifies.
using Listeners = QVarLengthArray<RecordsetListener*, 4>;
constexpr long kPage = 200;    // rows per page read at once
constexpr size_t kMaxPages = 64; // pages kept in memory
constexpr size_t kArenaBudget = size_t(64) << 20; // bytes of rows kept from a key scan
} // namespace

// ---- Field / FieldList ----------------------------------------------------

QVariant Field::Value() const { return m_rs->current(m_index); }

// Goes through Recordset::set, so it throws unless AddNew or Edit has started an edit.
void Field::setValue(const QVariant& v) { m_rs->set(m_index, v); }

// Names match case-insensitively through the case-folded index built by init; when two fields
// share a name the index holds the first, so the later one is reachable only by position.
Field* FieldList::find(const QString& name)
{
    const auto it = m_index.constFind(name.toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_fields[size_t(*it)];
}

const Field* FieldList::find(const QString& name) const
{
    // Reuses the non-const lookup; nothing is changed through the cast.
    return const_cast<FieldList*>(this)->find(name);
}

// Unlike find, a missing name is an error here, reported with the name as asked.
Field& FieldList::operator[](const QString& name)
{
    if (Field* f = find(name))
        return *f;
    throw VtError(msg::ItemNotFound(name));
}

std::vector<FieldInfo> FieldList::infos() const
{
    std::vector<FieldInfo> out;
    for (const Field& f : m_fields)
        out.push_back(f.m_info);
    return out;
}

// ---- opening ------------------------------------------------------------

Recordset::~Recordset() { Close(); }

// Checks the statement, chooses keyed or positional reading, builds the fields from the
// statement's columns, then counts or scans the rows. It must run before any other call; the
// position starts at 0, which is EOF as well when the set is empty.
void Recordset::init(ConnectionPtr conn, const QString& source, int type, bool updatableDb)
{
    m_conn = std::move(conn);
    m_source = source;
    m_type = type;
    const JetStatement st = TranslateJet(source);
    const QString notRows = QStringLiteral("The statement does not return records; it cannot be opened as a record set.");
    // Only a SELECT becomes a record set; anything else fails before the connection runs it.
    if (st.kind != JetStatement::Select)
        throw VtError(notRows);
    {
        // Prepared only to be inspected and dropped at the closing brace, never stepped: a
        // statement that would write, or one with placeholders left by unknown names, is refused.
        auto check = m_conn->prepare(st.sql);
        if (!check->readOnly()) // a change behind WITH: never run
            throw VtError(notRows);
        if (const int n = check->parameterCount())
            throw VtError(msg::Parameters(n));
    }
    // The single table is looked up among catalog entries other than views, case-insensitively,
    // and the catalog's spelling goes to m_table; only then is a row key asked for, so a view is
    // never keyed.
    if (!st.table.isEmpty()) {
        bool isTable = false;
        for (const CatalogEntry& e : m_conn->catalog())
            if (e.kind != CatalogEntry::View && e.name.compare(st.table, Qt::CaseInsensitive) == 0) {
                isTable = true;
                m_table = e.name;
            }
        if (isTable)
            m_keyName = m_conn->rowKey(m_table);
    }

    std::unique_ptr<Statement> meta;
    int first = 0;
    // The statement's parts are kept to build later queries by key; the metadata query puts the
    // key first, so first skips column 0.
    if (keyed()) {
        m_from = st.from;
        m_columns = st.columns;
        m_where = st.where;
        m_orderBy = st.orderBy;
        meta = m_conn->prepare("SELECT " + m_keyName + ", " + m_columns + " FROM " + m_from + " LIMIT 0");
        first = 1;
        // Finds the INTEGER primary key column, whose value is the row key on update. One such
        // column is kept; a second turns the name into the newline marker, cleared below. Example:
        // a and b both INTEGER primary keys give "a", then the marker, then empty.
        for (const ColumnInfo& c : m_conn->columns(m_table))
            if (c.primaryKey && c.declType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                m_keyAliasColumn = m_keyAliasColumn.isEmpty() ? c.name : QStringLiteral("\n"); // composite: none
        if (m_keyAliasColumn == QLatin1String("\n"))
            m_keyAliasColumn.clear();
    } else {
        m_sql = st.sql;
        meta = m_conn->prepare(m_sql);
    }
    // Field positions are zero-based and exclude the key column; a size is kept only for text
    // fields, others get 0.
    for (int i = first; i < meta->columnCount(); ++i) {
        Field f;
        f.m_rs = this;
        f.m_index = i - first;
        f.m_info.name = meta->columnName(i);
        const QString decl = meta->declType(i);
        f.m_info.type = FieldTypeOfDecl(decl);
        f.m_info.size = f.m_info.type == dbText ? FieldSizeOfDecl(decl) : 0;
        f.m_info.sourceTable = meta->originTable(i);
        f.m_info.sourceField = meta->originColumn(i);
        const QString key = f.m_info.name.toCaseFolded();
        // The first field of a name wins the lookup; a duplicate still gets its own position.
        if (!m_fields.m_index.contains(key))
            m_fields.m_index.insert(key, f.m_index);
        m_fields.m_fields.push_back(f);
        m_types.push_back(f.m_info.type);
    }
    meta.reset();

    // Editing needs a key to address rows, a database allowing it and a table or dynaset type;
    // Updatable also asks the connection on each call.
    m_updatable = keyed() && updatableDb && (type == dbOpenTable || type == dbOpenDynaset);
    if (keyed()) {
        // A plain table: count(*) gives the size and keys load lazily in key order as positions
        // are read; an empty table needs no keys, so all are held at once.
        if (m_where.isEmpty() && m_orderBy.isEmpty()) {
            m_allKeys = false;
            auto c = m_conn->prepare("SELECT count(*) FROM " + m_from);
            m_count = c->step() ? long(c->int64(0)) : 0;
            if (m_count == 0)
                m_allKeys = true;
        } else {
            // One pass finds the keys; without an order it also keeps the rows
            // it passes, so reading the set afterwards needs no second pass.
            const bool keepRows = m_orderBy.isEmpty();
            // Example: WHERE alone reads the key and all columns; with ORDER BY only keys are
            // read, and rows come later by key.
            QString q = "SELECT " + m_keyName + (keepRows ? ", " + m_columns : QString()) + " FROM " + m_from;
            if (!m_where.isEmpty())
                q += " WHERE " + m_where;
            if (!m_orderBy.isEmpty())
                q += " ORDER BY " + m_orderBy;
            scanKeys(q, keepRows);
            m_count = long(m_keys.size());
        }
    } else {
        // The whole query runs once to count its rows, keeping what fits in the arena.
        scanRows();
    }
    m_pos = 0;
    const int n = m_fields.Count();
    // The edit buffer, its stored form for binding and the dirty flags hold one slot per field.
    m_buffer.assign(size_t(n), QVariant());
    m_stored.assign(size_t(n), QVariant());
    m_dirty.assign(size_t(n), false);
}

// Guards the public entries: a closed set, or one whose connection closed, fails with Closed.
void Recordset::live() const
{
    if (!m_conn || !m_conn->isOpen())
        throw VtError(msg::Closed());
}

bool Recordset::isOpen() const { return m_conn && m_conn->isOpen(); }

// Runs once: afterwards m_conn is null and it returns at once. Listeners are told first, then
// statements, caches and keys go, the connection last.
void Recordset::Close()
{
    if (!m_conn)
        return;
    const auto keep = weak_from_this().lock(); // a listener may drop the last handle
    const auto ls = m_listeners;
    for (RecordsetListener* l : ls)
        l->recordsetClosing(*this);
    m_listeners.clear();
    m_cursor.reset();
    m_insertStatement.reset();
    m_insert.clear();
    dropPages();
    m_keys.clear();
    m_rawAt.clear();
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_pageAt.clear();
    m_keptRows = 0;
    m_conn.reset();
}

// m_updatable is fixed by init; the connection's part is asked on each call.
bool Recordset::Updatable() const { return m_updatable && isOpen() && m_conn->updatable(); }

// ---- listeners ----------------------------------------------------------

void Recordset::addListener(RecordsetListener* l)
{
    // Adding a listener twice has no effect, so it hears each event once.
    if (std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void Recordset::removeListener(RecordsetListener* l) { std::erase(m_listeners, l); }

// Every listener is asked, even after one has set cancel; true means go ahead, as it does with no
// listeners.
bool Recordset::notify(int action)
{
    bool cancel = false;
    if (m_listeners.empty())
        return true;
    const auto keep = weak_from_this().lock();
    const Listeners ls(m_listeners.begin(), m_listeners.end());
    for (RecordsetListener* l : ls)
        l->recordsetBeforeChange(*this, action, cancel);
    return !cancel;
}

void Recordset::moved()
{
    if (m_listeners.empty())
        return;
    const auto keep = weak_from_this().lock();
    const Listeners ls(m_listeners.begin(), m_listeners.end());
    for (RecordsetListener* l : ls)
        l->recordsetMoved(*this);
}

void Recordset::changed(RecordsetListener::Change c, long pos)
{
    const auto keep = weak_from_this().lock();
    const Listeners ls(m_listeners.begin(), m_listeners.end());
    for (RecordsetListener* l : ls)
        l->recordsetRowsChanged(*this, c, pos);
}

// ---- position -----------------------------------------------------------

bool Recordset::BOF() const { return m_count == 0 || m_pos < 0; }
// Positions run from -1, before the first row, to m_count, after the last; an empty set is at both
// ends at once.
bool Recordset::EOF_() const { return m_count == 0 || m_pos >= m_count; }

long Recordset::AbsolutePosition() const
{
    // No position while the current row is deleted, until the next move.
    if (!isOpen() || m_currentDeleted || m_pos < 0 || m_pos >= m_count)
        return -1;
    return m_pos;
}

// Checked in order: closed, current row deleted, position off the rows.
void Recordset::needCurrent() const
{
    live();
    if (m_currentDeleted)
        throw VtError(msg::Deleted());
    if (m_pos < 0 || m_pos >= m_count)
        throw VtError(msg::NoCurrentRecord());
}

// Ends an edit without writing; the buffer keeps its values, but current reads it only in edit
// mode.
void Recordset::dropEdit()
{
    m_editMode = dbEditNone;
    std::fill(m_dirty.begin(), m_dirty.end(), false);
}

// Every move passes here: a cancel leaves position and edit as they were; otherwise the edit is
// dropped unwritten and the deleted mark cleared before listeners hear of the move.
void Recordset::goTo(long pos, int action)
{
    if (!notify(action))
        return;
    dropEdit();
    m_currentDeleted = false;
    m_pos = pos;
    moved();
}

void Recordset::MoveFirst()
{
    live();
    if (m_count == 0)
        throw VtError(msg::NoCurrentRecord());
    goTo(0, actMoveFirst);
}

void Recordset::MoveLast()
{
    live();
    if (m_count == 0)
        throw VtError(msg::NoCurrentRecord());
    goTo(m_count - 1, actMoveLast);
}

// After Delete the next row has slid into m_pos, so MoveNext stays there instead of skipping it.
// Example: deleting position 3 of 10 leaves 9 rows, and the former 4, now 3, becomes current. From
// BOF it goes to 0; from the last row to m_count, EOF.
void Recordset::MoveNext()
{
    live();
    long to;
    if (m_currentDeleted)
        to = std::min(m_pos, m_count);
    else if (m_pos >= m_count)
        throw VtError(msg::NoCurrentRecord());
    else
        to = m_pos < 0 ? 0 : m_pos + 1;
    goTo(std::min(to, m_count), actMoveNext);
}

// Steps back from EOF to the last row, or after Delete to the row before the removed one; from the
// first row it reaches -1, BOF.
void Recordset::MovePrevious()
{
    live();
    if (m_pos < 0 || m_count == 0)
        throw VtError(msg::NoCurrentRecord());
    const long to = std::min(m_pos, m_count) - 1;
    goTo(to, actMovePrevious);
}

// Move(0) drops the cached page so the current row is read afresh. Other counts clamp to the ends:
// from 5, Move(-10) gives -1 (BOF), and Move(100) in 20 rows gives 20 (EOF).
void Recordset::Move(long rows)
{
    needCurrent();
    if (rows == 0) {
        dropPage(m_pos / kPage); // re-read the current record
        goTo(m_pos, actBookmark);
        return;
    }
    long to = m_pos + rows;
    if (to < 0)
        to = -1;
    if (to > m_count)
        to = m_count;
    goTo(to, rows > 0 ? actMoveNext : actMovePrevious);
}

void Recordset::setAbsolutePosition(long pos)
{
    live();
    // Only a real row, 0 to m_count - 1, is accepted.
    if (pos < 0 || pos >= m_count)
        throw VtError(QStringLiteral("Invalid argument."));
    goTo(pos, actBookmark);
}

// ---- reading ------------------------------------------------------------

void Recordset::scanKeys(const QString& sql, bool keepRows)
{
    // Column 0 of sql is the key; each key is appended in result order. With keepRows the other
    // columns go into the arena while it is under kArenaBudget, checked before each row, so the
    // last kept row may pass it; rows not kept get offset -1.
    auto s = m_conn->prepare(sql);
    if (keepRows && m_arena.capacity() == 0)
        m_arena.reserve(kArenaBudget + (size_t(1) << 20)); // address space only until written
    const int n = m_fields.Count();
    m_cells.resize(size_t(n));
    while (s->step()) {
        qint64 raw = -1;
        if (keepRows && m_arena.size() < kArenaBudget) {
            raw = qint64(m_arena.size());
            s->cells(1, n, m_cells.data());
            encodeRow(m_cells.data());
        }
        pushKey(s->int64(0), raw);
    }
}

void Recordset::scanRows()
{
    // One run of the query counts its rows and keeps them, page by page,
    // while the arena has room; only pages past the room are read again.
    auto s = m_conn->prepare(m_sql);
    const int n = m_fields.Count();
    m_cells.resize(size_t(n));
    long rows = 0;
    bool keeping = true;
    while (s->step()) {
        // Keeping is decided only at a page's first row, so m_pageAt[k] is the arena offset of
        // page k's first row.
        if (keeping && rows % kPage == 0) {
            keeping = m_arena.size() < kArenaBudget;
            if (keeping) {
                if (m_arena.capacity() == 0)
                    m_arena.reserve(kArenaBudget + (size_t(1) << 20)); // address space only until written
                m_pageAt.push_back(qint64(m_arena.size()));
            }
        }
        if (keeping) {
            s->cells(0, n, m_cells.data());
            encodeRow(m_cells.data());
            // Counted row by row, so a last, partial page is usable too: 450 rows all kept give
            // 450.
            m_keptRows = rows + 1;
            // Example: pages 0 to 9 kept and page 10 overflows: the arena goes back to page 10's
            // start, m_keptRows becomes 2000, and rows from 2000 on are read by query.
            if (m_arena.size() > kArenaBudget + (size_t(1) << 20)) {
                // Wide rows: the page would not fit; it is read again later.
                m_arena.resize(size_t(m_pageAt.back()));
                m_pageAt.pop_back();
                m_keptRows = long(m_pageAt.size()) * kPage;
                keeping = false;
            }
        }
        ++rows;
    }
    // Every row is counted, kept or not, so m_count is exact after the open.
    m_count = rows;
}

// A kept row: per field a storage byte, then 8 bytes of number or a 4-byte
// length and the bytes of a text or blob.
void Recordset::encodeRow(const StoredCell* cells)
{
    // Sizes the row first and resizes once, so out stays valid while writing. Example: Integer, a
    // 2-byte Text and Null need 9 + 7 + 1 = 17 bytes. Numbers and lengths are in the machine's
    // byte order, as decodeRow reads them.
    const int n = m_fields.Count();
    size_t need = 0;
    for (int i = 0; i < n; ++i) {
        switch (cells[i].storage) {
        case StoredCell::Integer:
        case StoredCell::Real: need += 9; break;
        case StoredCell::Text:
        case StoredCell::Blob: need += 5 + size_t(cells[i].size); break;
        case StoredCell::Null: need += 1; break;
        }
    }
    const size_t at = m_arena.size();
    m_arena.resize(at + need);
    char* out = m_arena.data() + at;
    for (int i = 0; i < n; ++i) {
        const StoredCell& c = cells[i];
        *out++ = char(c.storage);
        switch (c.storage) {
        case StoredCell::Integer:
            memcpy(out, &c.integer, 8);
            out += 8;
            break;
        case StoredCell::Real:
            memcpy(out, &c.real, 8);
            out += 8;
            break;
        case StoredCell::Text:
        case StoredCell::Blob: {
            const quint32 len = quint32(c.size);
            memcpy(out, &len, 4);
            out += 4;
            if (c.size > 0)
                memcpy(out, c.bytes, size_t(c.size));
            out += c.size;
            break;
        }
        case StoredCell::Null: break;
        }
    }
}

// Converts each cell of the row at offset at by its field's type and returns the offset just past
// it, so kept rows can be read one after another; text and blob cells point into the arena while
// converted.
qint64 Recordset::decodeRow(qint64 at, QVariant* out) const
{
    const int n = m_fields.Count();
    const char* p = m_arena.data() + at;
    for (int i = 0; i < n; ++i) {
        StoredCell c;
        c.storage = StoredCell::Storage(*p++);
        switch (c.storage) {
        case StoredCell::Integer:
            memcpy(&c.integer, p, 8);
            p += 8;
            break;
        case StoredCell::Real:
            memcpy(&c.real, p, 8);
            p += 8;
            break;
        case StoredCell::Text:
        case StoredCell::Blob: {
            quint32 len;
            memcpy(&len, p, 4);
            p += 4;
            c.bytes = p;
            c.size = qsizetype(len);
            p += len;
            break;
        }
        case StoredCell::Null: break;
        }
        out[i] = FromStoredCell(m_types[size_t(i)], c);
    }
    return qint64(p - m_arena.data());
}

qint64 Recordset::keyAt(long pos) const
{
    // Loads keys up to pos, hence the cast; m_keys.at throws std::out_of_range when pos lies past
    // the keys that exist.
    auto* self = const_cast<Recordset*>(this);
    self->loadKeys(pos + 1);
    return m_keys.at(size_t(pos));
}

// Each query resumes after the last key held, so keys stay ascending. Under eight pages missing,
// at least a page is read: holding 200 and needing 450 reads 250 more; above 1600 missing keys the
// rest load at once. Fewer rows than asked mark the end.
void Recordset::loadKeys(long n)
{
    while (!m_allKeys && long(m_keys.size()) < n) {
        const long want = n - long(m_keys.size());
        if (want > 8 * kPage) {
            loadAllKeys();
            return;
        }
        QString q = "SELECT " + m_keyName + " FROM " + m_from;
        if (!m_keys.empty())
            q += " WHERE " + m_keyName + " > " + QString::number(m_keys.back());
        q += " ORDER BY " + m_keyName + " LIMIT " + QString::number(std::max(want, kPage));
        auto s = m_conn->prepare(q);
        long got = 0;
        while (s->step()) {
            pushKey(s->int64(0));
            ++got;
        }
        if (got < std::max(want, kPage))
            m_allKeys = true;
    }
}

// Reads every key not yet held, without rows. A total other than the count from the open means the
// table changed: the count is corrected, pages dropped as positions may have moved, and listeners
// get Reset.
void Recordset::loadAllKeys()
{
    if (m_allKeys)
        return;
    QString q = "SELECT " + m_keyName + " FROM " + m_from;
    if (!m_keys.empty())
        q += " WHERE " + m_keyName + " > " + QString::number(m_keys.back());
    q += " ORDER BY " + m_keyName;
    scanKeys(q, false);
    m_allKeys = true;
    if (long(m_keys.size()) != m_count) { // rows added or removed by someone else since the open
        m_count = long(m_keys.size());
        dropPages();
        changed(RecordsetListener::Reset, 0);
    }
}

void Recordset::loadPage(long page)
{
    // Up to kPage rows from begin, each missing until filled, so a row no longer present reads as
    // deleted. Example: with 450 rows, page 2 covers 400 to 449.
    const long begin = page * kPage;
    const long end = std::min(begin + kPage, m_count);
    const long rows = std::max(0L, end - begin);
    const int n = m_fields.Count();
    Page p;
    p.values.resize(size_t(rows) * size_t(n));
    p.missing.assign(size_t(rows), 1);
    m_cells.resize(size_t(n));
    // Converts the statement's current row, from column first on, into row of the page.
    auto fill = [&](long row, const Statement& s, int first) {
        s.cells(first, n, m_cells.data());
        QVariant* out = p.values.data() + size_t(row) * size_t(n);
        for (int i = 0; i < n; ++i)
            out[i] = FromStoredCell(m_types[size_t(i)], m_cells[size_t(i)]);
        p.missing[size_t(row)] = 0;
    };
    if (keyed()) {
        // Only when the keys held end exactly where the page begins, so the keys pushed here line
        // up with positions begin onward.
        if (!m_allKeys && long(m_keys.size()) == begin) {
            // Walking a lazy keyset forward: read keys and rows in one go.
            QString q = "SELECT " + m_keyName + ", " + m_columns + " FROM " + m_from;
            if (!m_keys.empty())
                q += " WHERE " + m_keyName + " > " + QString::number(m_keys.back());
            q += " ORDER BY " + m_keyName + " LIMIT " + QString::number(kPage);
            auto s = m_conn->prepare(q);
            long got = 0;
            while (got < rows && s->step()) {
                pushKey(s->int64(0));
                fill(got, *s, 1);
                ++got;
            }
            // A short page means the table ended.
            if (got < kPage)
                m_allKeys = true;
        } else {
            // Keys are made sure of first; kept rows are decoded and the rest fetched by one IN
            // query, matched to their slots, and keys it no longer returns leave rows missing.
            loadKeys(end);
            QStringList keys;
            QHash<qint64, long> slot;
            // The bound on m_keys covers a table that shrank since the count, when loadKeys stops
            // short of end.
            for (long i = begin; i < end && i < long(m_keys.size()); ++i) {
                if (m_rawAt[size_t(i)] >= 0) {
                    // A kept row serves the first read only; later reads fetch it afresh.
                    decodeRow(m_rawAt[size_t(i)], p.values.data() + size_t(i - begin) * size_t(n));
                    p.missing[size_t(i - begin)] = 0;
                    m_rawAt[size_t(i)] = -1;
                    continue;
                }
                keys << QString::number(m_keys[size_t(i)]);
                slot.insert(m_keys[size_t(i)], i - begin);
            }
            if (!keys.isEmpty()) {
                auto s = m_conn->prepare("SELECT " + m_keyName + ", " + m_columns + " FROM " + m_from + " WHERE "
                                         + m_keyName + " IN (" + keys.join(',') + ')');
                while (s->step()) {
                    const auto it = slot.constFind(s->int64(0));
                    if (it != slot.constEnd())
                        fill(*it, *s, 1);
                }
            }
        }
    } else if (end <= m_keptRows) {
        // Rows kept by the open: decoded in order from the page's first.
        qint64 at = m_pageAt[size_t(page)];
        for (long r = 0; r < rows; ++r) {
            at = decodeRow(at, p.values.data() + size_t(r) * size_t(n));
            p.missing[size_t(r)] = 0;
        }
    } else {
        // The statement stays between calls, so pages read in order continue one run of the query;
        // a jump elsewhere starts a new one at that offset.
        if (!m_cursor || m_cursorPos != begin) {
            m_cursor = m_conn->prepare("SELECT * FROM (" + m_sql + ") LIMIT -1 OFFSET " + QString::number(begin));
            m_cursorPos = begin;
        }
        long got = 0;
        while (got < rows && m_cursor->step()) {
            fill(got, *m_cursor, 0);
            ++got;
        }
        m_cursorPos += got;
        if (got < kPage || m_cursorPos >= m_count)
            m_cursor.reset(); // at the end: release the statement (and its read lock)
    }
    // Evicts the page with the smallest use stamp before the new one is stored.
    if (m_pages.size() >= kMaxPages) {
        auto oldest = m_pages.begin();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        dropPage(oldest->first);
    }
    p.used = ++m_useCounter;
    m_pages[page] = std::move(p);
}

void Recordset::dropPage(long page)
{
    // m_hot points into m_pages, so it is cleared whenever its page goes.
    if (page == m_hotPage) {
        m_hotPage = -1;
        m_hot = nullptr;
    }
    m_pages.erase(page);
}

void Recordset::dropPages()
{
    m_hotPage = -1;
    m_hot = nullptr;
    m_pages.clear();
}

const QVariant* Recordset::rowAt(long pos)
{
    // Null when the row is missing or past the page's rows. The hot page skips the lookup while
    // reads stay in one page. Example: pos 450 is page 2, index 50.
    const long page = pos / kPage;
    if (page != m_hotPage) {
        auto it = m_pages.find(page);
        if (it == m_pages.end()) {
            loadPage(page);
            it = m_pages.find(page);
        }
        m_hotPage = page;
        m_hot = &it->second;
    }
    m_hot->used = ++m_useCounter;
    const size_t i = size_t(pos - page * kPage);
    if (i >= m_hot->missing.size() || m_hot->missing[i])
        return nullptr;
    return m_hot->values.data() + i * size_t(m_fields.Count());
}

QVariant Recordset::current(int field)
{
    // While editing, values come from the buffer, even for AddNew with no current row; otherwise
    // from the page, a missing row being reported as deleted.
    if (m_editMode != dbEditNone) {
        live();
        return m_buffer.at(size_t(field));
    }
    needCurrent();
    const QVariant* r = rowAt(m_pos);
    if (!r)
        throw VtError(msg::Deleted());
    if (field < 0 || field >= m_fields.Count())
        throw VtError(msg::ItemNotFound(QString::number(field)));
    return r[field];
}

QVariant Recordset::valueAt(long position, int field)
{
    // Reads any row without moving or telling listeners; a bad position or field, or a missing
    // row, gives a null QVariant rather than an error.
    live();
    if (position < 0 || position >= m_count || field < 0 || field >= m_fields.Count())
        return {};
    const QVariant* r = rowAt(position);
    return r ? r[field] : QVariant();
}

// ---- editing ------------------------------------------------------------

void Recordset::set(int field, const QVariant& v)
{
    // The stored form is kept for binding and the buffer shows it as read back, so Value returns
    // what Update will write.
    live();
    if (m_editMode == dbEditNone)
        throw VtError(msg::NoEdit());
    const FieldInfo& fi = m_fields.m_fields.at(size_t(field)).m_info;
    const QVariant stored = ToStored(fi.type, fi.size, v);
    m_stored[size_t(field)] = stored;
    m_buffer[size_t(field)] = FromStored(fi.type, stored);
    m_dirty[size_t(field)] = true;
}

void Recordset::AddNew()
{
    // The position is kept; with every field null and none dirty, an Update with nothing set
    // inserts default values.
    live();
    if (!Updatable())
        throw VtError(msg::NotUpdatable());
    if (!notify(actAddNew))
        return;
    dropEdit();
    std::fill(m_buffer.begin(), m_buffer.end(), QVariant());
    std::fill(m_stored.begin(), m_stored.end(), QVariant());
    m_editMode = dbEditAdd;
}

void Recordset::Edit()
{
    live();
    if (!Updatable())
        throw VtError(msg::NotUpdatable());
    needCurrent();
    const QVariant* r = rowAt(m_pos);
    if (!r)
        throw VtError(msg::Deleted());
    dropEdit();
    // m_stored is not filled: Update writes only fields set since, and set fills their stored
    // values.
    m_buffer.assign(r, r + m_fields.Count());
    m_editMode = dbEditInProgress;
}

void Recordset::CancelUpdate() { dropEdit(); }

void Recordset::Update()
{
    live();
    if (m_editMode == dbEditNone)
        throw VtError(msg::NoEdit());
    if (!Updatable())
        throw VtError(msg::NotUpdatable());
    if (!notify(actUpdate))
        return;
    const int n = m_fields.Count();
    // Reuse holds only while exactly the same fields are set as when the statement was built.
    if (m_editMode == dbEditAdd && !m_insert.empty() && m_dirty == m_insertDirty) {
        // Rows added one after another with the same fields (an import) reuse
        // the statement made for the first of them.
        insertRow(nullptr);
        return;
    }
    QStringList cols;
    std::vector<QVariant> vals;
    int aliasIndex = -1;
    for (int i = 0; i < n; ++i) {
        if (!m_dirty[size_t(i)])
            continue;
        const FieldInfo& fi = m_fields.m_fields[size_t(i)].m_info;
        const QString col = fi.sourceField.isEmpty() ? fi.name : fi.sourceField;
        // Setting the INTEGER primary key column changes the row key, so its index is kept to
        // update m_keys.
        if (!m_keyAliasColumn.isEmpty() && col.compare(m_keyAliasColumn, Qt::CaseInsensitive) == 0)
            aliasIndex = i;
        cols << QuoteIdent(col);
        vals.push_back(m_stored[size_t(i)]);
    }
    if (m_editMode == dbEditInProgress) {
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString& c : cols)
                sets << c + " = ?";
            // Example: Name and Age set give SET Name = ?, Age = ? WHERE key = ?, values bound at
            // 1 and 2 and the row's key at 3.
            auto s = m_conn->prepare("UPDATE " + QuoteIdent(m_table) + " SET " + sets.join(", ") + " WHERE "
                                     + m_keyName + " = ?");
            for (size_t i = 0; i < vals.size(); ++i)
                s->bind(int(i) + 1, vals[i]);
            s->bind(int(vals.size()) + 1, keyAt(m_pos));
            s->step();
            s.reset();
            auto ch = m_conn->prepare(QStringLiteral("SELECT changes()"));
            // No row changed means the row is gone, so the edit ends and Deleted is thrown.
            if (ch->step() && ch->int64(0) == 0) {
                dropEdit();
                throw VtError(msg::Deleted());
            }
            if (aliasIndex >= 0 && !m_stored[size_t(aliasIndex)].isNull())
                m_keys[size_t(m_pos)] = m_stored[size_t(aliasIndex)].toLongLong();
            m_rawAt[size_t(m_pos)] = -1; // the kept copy is stale now
            dropPage(m_pos / kPage);
        }
        // Even with nothing set, the edit ends and listeners hear RowUpdated.
        dropEdit();
        changed(RecordsetListener::RowUpdated, m_pos);
        return;
    }
    // Adding.
    QString q = "INSERT INTO " + QuoteIdent(m_table);
    if (cols.isEmpty()) {
        q += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        q += " (" + cols.join(", ") + ") VALUES (" + marks.join(", ") + ')';
    }
    insertRow(m_conn->prepare(q));
}

void Recordset::insertRow(std::unique_ptr<Statement> made)
{
    // Replaces the kept statement and records the set fields in field order, matching its columns;
    // a null argument rebinds the kept one with the new values.
    if (made) {
        m_insert.clear();
        m_insertStatement = std::move(made);
        m_insertDirty = m_dirty;
        for (size_t i = 0; i < m_dirty.size(); ++i)
            if (m_dirty[i])
                m_insert.push_back(int(i));
    }
    Statement& s = *m_insertStatement;
    for (size_t i = 0; i < m_insert.size(); ++i)
        s.bind(int(i) + 1, m_stored[size_t(m_insert[i])]);
    // Reset on failure as on success, so the kept statement can be bound again.
    try {
        s.step();
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    // All keys load first, so the new row takes the last position, m_count - 1; atEnd is taken
    // afterwards, since loading can correct m_count.
    loadAllKeys();
    const bool atEnd = m_pos >= m_count;
    pushKey(m_conn->lastInsertRowId());
    ++m_count;
    // An EOF position follows the new end and stays EOF.
    if (atEnd)
        m_pos = m_count;
    // The last page now holds the new row, so it is read again.
    dropPage((m_count - 1) / kPage);
    dropEdit();
    changed(RecordsetListener::RowInserted, m_count - 1);
}

void Recordset::Delete()
{
    live();
    if (!Updatable())
        throw VtError(msg::NotUpdatable());
    needCurrent();
    if (!notify(actDelete))
        return;
    dropEdit();
    auto s = m_conn->prepare("DELETE FROM " + QuoteIdent(m_table) + " WHERE " + m_keyName + " = ?");
    s->bind(1, keyAt(m_pos));
    s->step();
    s.reset();
    m_keys.erase(m_keys.begin() + m_pos);
    m_rawAt.erase(m_rawAt.begin() + m_pos);
    --m_count;
    dropPages();
    m_currentDeleted = true;
    changed(RecordsetListener::RowRemoved, m_pos);
}

// ---- finding ------------------------------------------------------------

long Recordset::find(const QString& criterion, long start, bool forward)
{
    // Position of the first match from start on, or backward the last up to start, or -1.
    live();
    const QString cond = TranslateJetCondition(criterion);
    // The condition runs over the whole table, but only keys in m_keys count, in their order.
    if (keyed()) {
        loadAllKeys();
        std::unordered_set<qint64> hits;
        auto s = m_conn->prepare("SELECT " + m_keyName + " FROM " + m_from + " WHERE (" + cond + ')');
        // Names the condition leaves unknown become parameters and are refused.
        if (const int n = s->parameterCount())
            throw VtError(msg::Parameters(n));
        while (s->step())
            hits.insert(s->int64(0));
        if (forward) {
            for (long i = std::max(0L, start); i < m_count; ++i)
                if (hits.count(m_keys[size_t(i)]))
                    return i;
        } else {
            for (long i = std::min(start, m_count - 1); i >= 0; --i)
                if (hits.count(m_keys[size_t(i)]))
                    return i;
        }
        return -1;
    }
    // Rows are numbered from 0. The only placeholder allowed is start's: one unknown name gives
    // two, reported as one parameter.
    const QString q = "SELECT vt_n FROM (SELECT row_number() OVER () - 1 AS vt_n, * FROM (" + m_sql + ")) WHERE vt_n "
        + (forward ? ">= ?" : "<= ?") + " AND (" + cond + ") ORDER BY vt_n " + (forward ? "LIMIT 1" : "DESC LIMIT 1");
    auto s = m_conn->prepare(q);
    if (s->parameterCount() != 1)
        throw VtError(msg::Parameters(s->parameterCount() - 1));
    s->bind(1, qint64(start));
    return s->step() ? long(s->int64(0)) : -1;
}

void Recordset::FindFirst(const QString& criterion)
{
    // A miss sets NoMatch and leaves the position where it was.
    const long p = find(criterion, 0, true);
    m_noMatch = p < 0;
    if (p >= 0)
        goTo(p, actFind);
}

void Recordset::FindLast(const QString& criterion)
{
    const long p = find(criterion, m_count - 1, false);
    m_noMatch = p < 0;
    if (p >= 0)
        goTo(p, actFind);
}

void Recordset::FindNext(const QString& criterion)
{
    // After Delete the row at m_pos follows the deleted one, so the search starts there.
    const long from = m_currentDeleted ? m_pos : m_pos + 1;
    const long p = find(criterion, from, true);
    m_noMatch = p < 0;
    if (p >= 0)
        goTo(p, actFind);
}

void Recordset::FindPrevious(const QString& criterion)
{
    // From EOF the search starts at the last row; from the first row it starts at -1 and finds
    // nothing.
    const long p = find(criterion, std::min(m_pos, m_count) - 1, false);
    m_noMatch = p < 0;
    if (p >= 0)
        goTo(p, actFind);
}

// ---- bookmarks ----------------------------------------------------------

QByteArray Recordset::Bookmark() const
{
    // A tag, K for a key or P for a position, then the value as a little-endian 64-bit integer:
    // key 42 gives K, 42 and seven zero bytes. A key bookmark follows its row as positions shift.
    needCurrent();
    QByteArray b(9, '\0');
    b[0] = keyed() ? 'K' : 'P';
    const qint64 v = keyed() ? keyAt(m_pos) : qint64(m_pos);
    qToLittleEndian(v, b.data() + 1);
    return b;
}

void Recordset::setBookmark(const QByteArray& b)
{
    // Only a bookmark of this set's kind is accepted. A key is sought among loaded keys, then once
    // more after loading all; a vanished key or a position out of range is BadBookmark.
    live();
    if (b.size() != 9 || b[0] != (keyed() ? 'K' : 'P'))
        throw VtError(msg::BadBookmark());
    const qint64 v = qFromLittleEndian<qint64>(b.constData() + 1);
    long pos = -1;
    if (keyed()) {
        auto it = std::find(m_keys.begin(), m_keys.end(), v);
        if (it == m_keys.end() && !m_allKeys) {
            loadAllKeys();
            it = std::find(m_keys.begin(), m_keys.end(), v);
        }
        if (it != m_keys.end())
            pos = long(it - m_keys.begin());
    } else if (v >= 0 && v < m_count) {
        pos = long(v);
    }
    if (pos < 0)
        throw VtError(msg::BadBookmark());
    goTo(pos, actBookmark);
}

} // namespace vt::db
