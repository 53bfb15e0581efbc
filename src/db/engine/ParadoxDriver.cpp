/*
 * Opens a folder of Paradox tables as an in-memory image, one table per .db file. pxlib reads each
 * file into a Connection through CREATE TABLE and one prepared INSERT per record. Field types map
 * to the engine's db kinds; dates and times become text and logicals become -1/0. Memo and blob
 * fields come from the table's .mb file, which is read whole here and decoded by ParadoxBlob.
 * MemoryImages::open receives a key for the folder, a stamp of all .db and .mb files, and a loader
 * that reads every table.
 */
#include "ParadoxDriver.h"

#include "JetSql.h"
#include "MemoryImages.h"
#include "Messages.h"
#include "platform/Error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

namespace vt::db {
namespace {

// The day pxlib's day numbers (Paradox dates) are counted from, as a
// serial day number.
constexpr long kSdnOfDayOne = 1721425;

// pxlib reports failures through a handler; the last one is kept for the message.
void onError(pxdoc_t*, int type, const char* message, void* data)
{
    // Warnings are ignored; a later error overwrites an earlier one. data is the Doc's error
    // string, registered in PX_new3.
    if (type != PX_Warning && data)
        *static_cast<QString*>(data) = QString::fromLocal8Bit(message);
}

// Owns one pxlib document; opened records whether PX_close is due and is set by readTable only
// after PX_open_file succeeds.
struct Doc {
    pxdoc_t* px = nullptr;
    bool opened = false;
    QString error;
    Doc()
    {
        // The static initializer runs PX_boot once, before the first document is created.
        static const bool booted = [] {
            PX_boot();
            return true;
        }();
        Q_UNUSED(booted);
        // The handler receives &error, so a Doc must stay where it was built and must not be
        // copied.
        px = PX_new3(onError, nullptr, nullptr, nullptr, &error);
    }
    ~Doc()
    {
        if (px) {
            if (opened)
                PX_close(px);
            PX_delete(px);
        }
    }
    // Strings pxlib allocated (alpha, BCD, bytes) are freed through the document's own free
    // function; null is skipped.
    template <class T> void release(T* p) const
    {
        if (p)
            px->free(px, p);
    }
};

int fieldTypeOf(const pxfield_t& f)
{
    // Types not listed, alpha among them, map to dbText; number and BCD become dbDouble while
    // currency keeps dbCurrency.
    switch (f.px_ftype) {
    case pxfLogical: return dbBoolean;
    case pxfShort: return dbInteger;
    case pxfLong:
    case pxfAutoInc: return dbLong;
    case pxfCurrency: return dbCurrency;
    case pxfNumber:
    case pxfBCD: return dbDouble;
    case pxfDate:
    case pxfTime:
    case pxfTimestamp: return dbDate;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: return dbMemo;
    case pxfBytes: return dbBinary;
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic: return dbLongBinary;
    default: return dbText;
    }
}

QString dayText(long sdnDays, long msOfDay)
{
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(sdnDays + kSdnOfDayOne, &y, &m, &d);
    const QDate date(y, m, d);
    if (!date.isValid() || y < 100 || y > 9999)
        return {};
    QString s = date.toString(QStringLiteral("yyyy-MM-dd"));
    const long secs = msOfDay / 1000;
    if (secs > 0 && secs < 86400)
        s += QStringLiteral(" %1:%2:%3")
                 .arg(secs / 3600, 2, 10, QChar('0'))
                 .arg(secs / 60 % 60, 2, 10, QChar('0'))
                 .arg(secs % 60, 2, 10, QChar('0'));
    return s;
}

// The .mb file beside a table, whatever the case of its name.
QString blobFileOf(const QString& dbPath)
{
    const QFileInfo fi(dbPath);
    // QDir's name filters ignore case unless QDir::CaseSensitive is given; the first match is
    // taken.
    const QFileInfoList list = fi.dir().entryInfoList({fi.completeBaseName() + ".mb"}, QDir::Files);
    return list.isEmpty() ? QString() : list.front().absoluteFilePath();
}

void readTable(const QString& path, const QString& table, Connection& out)
{
    Doc doc;
    if (!doc.px)
        throw VtError(msg::CannotOpen(path, QStringLiteral("out of memory.")));
    if (PX_open_file(doc.px, QFile::encodeName(path).constData()) < 0)
        throw VtError(msg::CannotOpen(path, doc.error.isEmpty() ? QStringLiteral("it is not a Paradox table.") : doc.error));
    doc.opened = true;
    const pxhead_t* head = doc.px->px_head;
    // Only data files, indexed or not, are accepted.
    if (!head || (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB))
        throw VtError(msg::CannotOpen(path, QStringLiteral("it is not a Paradox table.")));
    if (head->px_encryption != 0)
        throw VtError(msg::CannotOpen(path, QStringLiteral("it is protected by a password.")));
    // Texts as UTF-8: pxlib recodes alpha fields itself; memos are decoded here.
    PX_set_targetencoding(doc.px, "UTF-8");
    const int cp = head->px_doscodepage;
    // Memos are decoded with the table's DOS code page as "CP<number>", CP1252 when none is
    // recorded, and Latin-1 when Qt has no decoder of that name.
    QStringDecoder memoDecoder(cp > 0 ? QByteArray("CP" + QByteArray::number(cp)).constData() : "CP1252");
    if (!memoDecoder.isValid())
        memoDecoder = QStringDecoder(QStringDecoder::Latin1);
    // The .mb file is read here, not by pxlib: its reader of that file
    // overruns its stack on files it wrote itself.
    QByteArray blobs;
    // A missing or unreadable .mb leaves blobs empty, so ParadoxBlob fails for every value kept
    // outside the record.
    if (const QString blobFile = blobFileOf(path); !blobFile.isEmpty()) {
        QFile mb(blobFile);
        if (mb.open(QIODevice::ReadOnly))
            blobs = mb.readAll();
    }

    const int n = PX_get_num_fields(doc.px);
    pxfield_t* fields = PX_get_fields(doc.px);
    if (n <= 0 || !fields)
        throw VtError(msg::Corrupt(path));
    std::vector<int> types(size_t(n), dbText);
    QStringList defs, marks, names;
    // Empty names become F1, F2 and so on. A name repeated without regard to case gets 1, 2 and so
    // on appended to its base until it is unique, so Name, name gives Name, name1. Only text
    // fields pass their length to the declaration.
    for (int i = 0; i < n; ++i) {
        types[size_t(i)] = fieldTypeOf(fields[i]);
        QString name = QString::fromLatin1(fields[i].px_fname).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        const QString base = name;
        for (int k = 1; names.contains(name, Qt::CaseInsensitive); ++k)
            name = base + QString::number(k);
        names << name;
        defs << QuoteIdent(name) + ' '
                + DeclOfFieldType(types[size_t(i)], types[size_t(i)] == dbText ? fields[i].px_flen : 0);
        marks << QStringLiteral("?");
    }
    out.exec("CREATE TABLE " + QuoteIdent(table) + " (" + defs.join(", ") + ')');
    auto ins = out.prepare("INSERT INTO " + QuoteIdent(table) + " VALUES (" + marks.join(',') + ')');

    const int recordSize = PX_get_recordsize(doc.px);
    const int records = PX_get_num_records(doc.px);
    // At least one byte, so data() is valid even for a zero record size.
    std::vector<char> rec(size_t(std::max(recordSize, 1)));
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc.px, r, rec.data()))
            throw VtError(msg::Corrupt(path));
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            const pxfield_t& f = fields[i];
            const int p = i + 1;
            char* data = rec.data() + offset;
            offset += f.px_flen;
            // Fields lie back to back; a field reaching past the record size is bound as null
            // instead of read.
            if (offset > recordSize) {
                ins->bindNull(p);
                continue;
            }
            // v stays empty when pxlib reads no value or the value is out of range.
            QVariant v;
            switch (f.px_ftype) {
            case pxfAlpha: {
                char* s = nullptr;
                if (PX_get_data_alpha(doc.px, data, f.px_flen, &s) > 0 && s)
                    v = QString::fromUtf8(s);
                doc.release(s);
                break;
            }
            case pxfDate: {
                long d = 0;
                if (PX_get_data_long(doc.px, data, f.px_flen, &d) > 0) {
                    const QString t = dayText(d, 0);
                    if (!t.isEmpty())
                        v = t;
                }
                break;
            }
            // Milliseconds since midnight, accepted only within one day and given a fixed date
            // part; 3723000 gives 01:02:03.
            case pxfTime: {
                long ms = 0;
                if (PX_get_data_long(doc.px, data, f.px_flen, &ms) > 0 && ms >= 0 && ms < 86400000L)
                    v = QStringLiteral("1899-12-30 %1:%2:%3")
                            .arg(ms / 3600000, 2, 10, QChar('0'))
                            .arg(ms / 60000 % 60, 2, 10, QChar('0'))
                            .arg(ms / 1000 % 60, 2, 10, QChar('0'));
                break;
            }
            case pxfTimestamp: {
                double ms = 0;
                // Milliseconds as a double, split into whole days and the rest of the day, both
                // passed to dayText.
                if (PX_get_data_double(doc.px, data, f.px_flen, &ms) > 0 && ms > 0 && ms < 4e14) {
                    const long days = long(ms / 86400000.0);
                    const QString t = dayText(days, long(ms - double(days) * 86400000.0));
                    if (!t.isEmpty())
                        v = t;
                }
                break;
            }
            case pxfShort: {
                short s = 0;
                if (PX_get_data_short(doc.px, data, f.px_flen, &s) > 0)
                    v = qint64(s);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long l = 0;
                if (PX_get_data_long(doc.px, data, f.px_flen, &l) > 0)
                    v = qint64(l);
                break;
            }
            case pxfCurrency:
            case pxfNumber: {
                double d = 0;
                if (PX_get_data_double(doc.px, data, f.px_flen, &d) > 0)
                    v = d;
                break;
            }
            case pxfLogical: {
                char b = 0;
                // Any nonzero byte is True (-1); zero is False (0).
                if (PX_get_data_byte(doc.px, data, f.px_flen, &b) > 0)
                    v = qint64(b ? -1 : 0);
                break;
            }
            case pxfBCD: {
                char* s = nullptr;
                // BCD is read using the field's decimal count (px_fdc) into text, then parsed as a
                // double.
                if (PX_get_data_bcd(doc.px, reinterpret_cast<unsigned char*>(data), f.px_fdc, &s) > 0 && s)
                    v = QString::fromLatin1(s).toDouble();
                doc.release(s);
                break;
            }
            case pxfBytes: {
                char* s = nullptr;
                if (PX_get_data_bytes(doc.px, data, f.px_flen, &s) > 0 && s)
                    v = QByteArray(s, f.px_flen);
                doc.release(s);
                break;
            }
            case pxfMemoBLOb:
            case pxfFmtMemoBLOb:
            case pxfBLOb:
            case pxfOLE:
            case pxfGraphic: {
                QByteArray bytes;
                // An empty or unreadable blob stays null. Memo bytes are decoded and the decoder
                // reset so no partial character carries into the next memo; trailing NULs are cut.
                // Other kinds stay bytes.
                if (ParadoxBlob(data, f.px_flen, blobs, bytes) && !bytes.isEmpty()) {
                    if (types[size_t(i)] == dbMemo) {
                        QString t = memoDecoder.decode(bytes);
                        memoDecoder.resetState();
                        while (t.endsWith(QChar(0)))
                            t.chop(1);
                        v = t;
                    } else {
                        v = bytes;
                    }
                }
                break;
            }
            default: break;
            }
            ins->bind(p, v);
        }
        // step inserts the record; reset readies the statement for the next record's bindings.
        ins->step();
        ins->reset();
    }
}

QStringList paradoxFiles(const QString& dir)
{
    QStringList out;
    // Regular files with a .db suffix in any case, sorted by name ignoring case, which fixes the
    // order tables are read in.
    const QFileInfoList list = QDir(dir).entryInfoList(QStringList(), QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : list)
        if (fi.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
            out << fi.absoluteFilePath();
    return out;
}

} // namespace

bool ParadoxBlob(const char* field, int len, const QByteArray& mb, QByteArray& out)
{
    out.clear();
    if (len < 10)
        return false;
    auto u32 = [](const char* p) {
        return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
            | quint32(quint8(p[3])) << 24;
    };
    const char* tail = field + len - 10;
    const quint32 where = u32(tail);
    const quint32 size = u32(tail + 4);
    if (size == 0)
        return true; // empty
    const qsizetype inRecord = len - 10;
    if (where == 0) {
        // Short enough to stand in the record whole.
        if (size > quint32(inRecord))
            return false;
        out = QByteArray(field, qsizetype(size));
        return true;
    }
    // For example, locator 0x00001203 gives block 4608 and index 3, whose entry is at 4608 + 12 +
    // 15 = 4635; an entry starting with byte 5 puts the data at 4608 + 80.
    const qsizetype block = qsizetype(where & 0xffffff00u);
    const int index = int(where & 0xff);
    const qsizetype total = mb.size();
    const char* m = mb.constData();
    if (block + 12 > total)
        return false;
    qsizetype start = 0;
    if (index == 0xff) {
        // A block of its own: type 2, then the size; the data after 9 bytes.
        if (m[block] != 2 || u32(m + block + 3) != size)
            return false;
        start = block + 9;
    } else {
        // One of up to 64 small values sharing a block of type 3; each has a
        // 5-byte entry: offset / 16, length / 16 rounded up, modification
        // number, length mod 16.
        if (m[block] != 3 || index >= 64)
            return false;
        const qsizetype e = block + 12 + qsizetype(index) * 5;
        if (e + 5 > total)
            return false;
        start = block + qsizetype(quint8(m[e])) * 16;
    }
    if (start < 0 || qsizetype(size) > total - start)
        return false;
    out = QByteArray(m + start, qsizetype(size));
    return true;
}

bool ParadoxDriver::accepts(const OpenRequest& r) const
{
    // Only non-ODBC requests whose connect type begins with "Paradox", in any case.
    return !r.odbc && r.connectType.startsWith(QLatin1String("Paradox"), Qt::CaseInsensitive);
}

ConnectionPtr ParadoxDriver::open(const OpenRequest& r)
{
    // The name must be a folder. The stamp covers every table file and the .mb beside each, and
    // the loader reads each file into a table named by its base name.
    const QFileInfo fi(r.name);
    if (!fi.isDir())
        throw VtError(msg::NotAFolder(r.name));
    const QString dir = fi.absoluteFilePath();
    const QStringList files = paradoxFiles(dir);
    QStringList stamped = files;
    for (const QString& f : files)
        if (const QString mb = blobFileOf(f); !mb.isEmpty())
            stamped << mb;
    return MemoryImages::open(QStringLiteral("Paradox:") + dir, FilesStamp(stamped), r.name, [&](Connection& c) {
        for (const QString& f : files)
            readTable(f, QFileInfo(f).completeBaseName(), c);
    });
}

} // namespace vt::db
