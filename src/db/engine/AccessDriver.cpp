// libmdb's header first, after glib's: it includes glib inside extern "C",
// where glib's C++ parts may not be; and before Qt's keyword macros.
#include <glib.h>
#include <mdbtools.h>

#include "AccessDriver.h"

#include "JetSql.h"
#include "MemoryImages.h"
#include "Messages.h"
#include "SqliteDriver.h"
#include "platform/Error.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace vt::db {
namespace {

struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableCloser {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
struct GFree {
    void operator()(char* p) const { g_free(p); }
};

// Memo texts longer than this many bytes (UTF-8) are cut by libmdb.
constexpr size_t kMemoBytes = 4 * 1024 * 1024;
// The largest chunk libmdb copies into a bound buffer when it reads a long
// binary value (64 times its default bind size).
constexpr size_t kOleChunk = MDB_BIND_SIZE * 64;

int fieldTypeOf(const MdbColumn* c)
{
    switch (c->col_type) {
    case MDB_BOOL: return dbBoolean;
    case MDB_BYTE: return dbByte;
    case MDB_INT: return dbInteger;
    case MDB_LONGINT:
    case MDB_COMPLEX: return dbLong;
    case MDB_MONEY: return dbCurrency;
    case MDB_FLOAT: return dbSingle;
    case MDB_DOUBLE:
    case MDB_NUMERIC: return dbDouble;
    case MDB_DATETIME: return dbDate;
    case MDB_BINARY: return dbBinary;
    case MDB_OLE: return dbLongBinary;
    case MDB_MEMO: return dbMemo;
    case MDB_TEXT:
    case MDB_REPID:
    default: return dbText;
    }
}

int textSize(const MdbHandle* mdb, const MdbColumn* c)
{
    if (c->col_type == MDB_REPID)
        return 38;
    if (c->col_type != MDB_TEXT)
        return 0;
    // Jet 4 and later count the size in bytes of UTF-16.
    return mdb->f->jet_version == MDB_VER_JET3 ? c->col_size : c->col_size / 2;
}

// A Jet date (days since 30 December 1899, the time of day as the fraction's
// magnitude) in the stored form; false outside the years 100 to 9999.
bool dateText(double v, char* out, size_t outSize)
{
    if (!std::isfinite(v) || v < -657434.0 || v >= 2958466.0)
        return false;
    qint64 day = qint64(std::trunc(v));
    qint64 secs = std::llround(std::fabs(v - double(day)) * 86400.0);
    if (secs >= 86400) {
        secs = 0;
        day += v < 0 ? -1 : 1;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    if (!d.isValid())
        return false;
    if (secs == 0)
        std::snprintf(out, outSize, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    else
        std::snprintf(out, outSize, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), int(secs / 3600),
                      int(secs / 60 % 60), int(secs % 60));
    return true;
}

void readTable(MdbHandle* mdb, MdbCatalogEntry* entry, Connection& out, const QString& fileName)
{
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        throw VtError(msg::Corrupt(fileName));
    const QString name = QString::fromUtf8(entry->object_name);
    const unsigned n = table->num_cols;
    std::vector<MdbColumn*> cols(n);
    QStringList defs, marks;
    for (unsigned i = 0; i < n; ++i) {
        cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        defs << QuoteIdent(QString::fromUtf8(cols[i]->name)) + ' '
                + DeclOfFieldType(fieldTypeOf(cols[i]), textSize(mdb, cols[i]));
        marks << QStringLiteral("?");
    }
    if (n == 0)
        return;
    out.exec("CREATE TABLE " + QuoteIdent(name) + " (" + defs.join(", ") + ')');
    auto ins = out.prepare("INSERT INTO " + QuoteIdent(name) + " VALUES (" + marks.join(',') + ')');

    // Columns are read unbound: libmdb then only notes where each value lies
    // in the page buffer, and the values are taken from there.
    mdb_rewind_table(table.get());
    char buf[64];
    std::vector<char> oleBuf;
    while (mdb_fetch_row(table.get())) {
        std::vector<std::unique_ptr<char, GFree>> texts;
        for (unsigned i = 0; i < n; ++i) {
            MdbColumn* c = cols[i];
            const int p = i + 1;
            const int start = c->cur_value_start;
            const int len = c->cur_value_len;
            const unsigned char* pg = mdb->pg_buf;
            if (c->col_type == MDB_BOOL) {
                ins->bindInt64(p, len == 0 ? -1 : 0); // the null bit holds the flag
                continue;
            }
            if (len == 0) {
                ins->bindNull(p);
                continue;
            }
            switch (c->col_type) {
            case MDB_BYTE: ins->bindInt64(p, mdb_get_byte(mdb->pg_buf, start)); break;
            case MDB_INT: ins->bindInt64(p, qint16(mdb_get_int16(mdb->pg_buf, start))); break;
            case MDB_LONGINT:
            case MDB_COMPLEX: ins->bindInt64(p, qint32(mdb_get_int32(mdb->pg_buf, start))); break;
            case MDB_MONEY: {
                qint64 v;
                std::memcpy(&v, pg + start, 8);
                ins->bindDouble(p, double(v) / 10000.0);
                break;
            }
            case MDB_FLOAT: {
                // The shortest decimal that reads back as the same single, so
                // 0.1 stays 0.1 and does not become 0.100000001490116.
                const float f = mdb_get_single(mdb->pg_buf, start);
                const auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
                *r.ptr = '\0';
                ins->bindDouble(p, std::strtod(buf, nullptr));
                break;
            }
            case MDB_DOUBLE: ins->bindDouble(p, mdb_get_double(mdb->pg_buf, start)); break;
            case MDB_DATETIME:
                if (dateText(mdb_get_double(mdb->pg_buf, start), buf, sizeof buf)) {
                    texts.emplace_back(g_strdup(buf));
                    ins->bindUtf8(p, texts.back().get(), qsizetype(std::strlen(buf)));
                } else {
                    ins->bindNull(p);
                }
                break;
            case MDB_BINARY: ins->bind(p, QVariant(QByteArray(reinterpret_cast<const char*>(pg + start), len))); break;
            case MDB_OLE: {
                // It reads the value's 12-byte head from the bound buffer,
                // then fills that buffer with one page's chunk after another.
                if (oleBuf.empty())
                    oleBuf.resize(kOleChunk);
                std::memcpy(oleBuf.data(), pg + start, MDB_MEMO_OVERHEAD);
                c->bind_ptr = oleBuf.data();
                size_t size = 0;
                void* data = mdb_ole_read_full(mdb, c, &size);
                c->bind_ptr = nullptr;
                ins->bind(p, QVariant(QByteArray(static_cast<const char*>(data), qsizetype(size))));
                free(data);
                break;
            }
            case MDB_NUMERIC: {
                std::unique_ptr<char, GFree> t(mdb_numeric_to_string(mdb, start, c->col_scale, c->col_prec));
                ins->bindDouble(p, t ? std::strtod(t.get(), nullptr) : 0.0);
                break;
            }
            case MDB_REPID:
                texts.emplace_back(mdb_uuid_to_string(mdb->pg_buf, start));
                ins->bindUtf8(p, texts.back().get(), qsizetype(std::strlen(texts.back().get())));
                break;
            default: // text and memo, as UTF-8
                texts.emplace_back(mdb_col_to_string(mdb, mdb->pg_buf, start, c->col_type, len));
                if (texts.back())
                    ins->bindUtf8(p, texts.back().get(), qsizetype(std::strlen(texts.back().get())));
                else
                    ins->bindNull(p);
                break;
            }
        }
        ins->step();
        ins->reset();
    }
}

void readFile(const QString& path, const QString& fileName, Connection& out)
{
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw VtError(msg::Corrupt(fileName));
    mdb_set_bind_size(mdb.get(), kMemoBytes);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw VtError(msg::Corrupt(fileName));
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // System tables (MSys...) and hidden ones are not the user's.
        if (e->object_type != MDB_TABLE || !mdb_is_user_table(e) || (e->flags & 0x1))
            continue;
        readTable(mdb.get(), e, out, fileName);
    }
}

} // namespace

bool AccessDriver::accepts(const OpenRequest& r) const
{
    return !r.odbc && r.connectType.isEmpty() && IsJetHeader(r.head);
}

ConnectionPtr AccessDriver::open(const OpenRequest& r)
{
    const QString path = QFileInfo(r.name).absoluteFilePath();
    return MemoryImages::open(QStringLiteral("Access:") + path, FilesStamp({path}), r.name,
                              [&](Connection& c) { readFile(path, r.name, c); });
}

} // namespace vt::db
