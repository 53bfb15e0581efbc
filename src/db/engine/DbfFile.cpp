/*
 * Reads and writes dBase and FoxPro tables held in memory as byte arrays. ParseHeader turns the
 * opening bytes into a Header of Field descriptors with record offsets and null-flag bits.
 * ReadRecords then walks the records, skips deleted ones, decodes each visible field through the
 * header's code page and fetches memo contents through a MemoReader. For writing, a MemoWriter
 * starts from the old memo file and only appends blocks, RecordEncoder turns a row of values back
 * into a fixed-length record, and EncodeHeader rebuilds the header. NewField builds descriptors
 * for added fields, and Relayout must run after the field list changes so that offsets, record
 * length and the null flags field agree again.
 */
#include "DbfFile.h"

#include "Types.h"

#include <QDate>
#include <QStringDecoder>
#include <QStringEncoder>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vt::db::dbf {
namespace {

// Reads four bytes as an unsigned little-endian value; going through unsigned char keeps bytes
// above 0x7F from sign-extending into the higher bits.
quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
quint16 le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}
// Big-endian reader, needed for the FPT memo file's block headers.
quint32 be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[3]) | quint32(u[2]) << 8 | quint32(u[1]) << 16 | quint32(u[0]) << 24;
}
// Writes v lowest byte first; for example 0x01020304 becomes the bytes 04 03 02 01.
void putLe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}
// Big-endian counterpart of putLe32, used for FPT block headers and FPT's next-free-block pointer.
void putBe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[3 - i] = char(v >> (8 * i));
}

// Drops trailing spaces and NUL bytes, the padding that fields carry; the result views the same
// bytes, so the source must outlive it.
QByteArrayView trimmedRight(QByteArrayView v)
{
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\0'))
        v.chop(1);
    return v;
}
// Also drops leading spaces but not leading NULs; right-aligned numbers such as "   42" become
// "42".
QByteArrayView trimmed(QByteArrayView v)
{
    v = trimmedRight(v);
    while (!v.isEmpty() && v.front() == ' ')
        v = v.sliced(1);
    return v;
}

// Decides which fields keep their value in the memo file rather than in the record: M, G, P and W
// always, and B only when visualFoxPro() is false, because otherwise B holds an 8-byte double.
bool isMemoType(const Header& h, const Field& f)
{
    switch (f.type) {
    case 'M':
    case 'G':
    case 'P':
    case 'W': return true;
    case 'B': return !h.visualFoxPro();
    default: return false;
    }
}

// A memo value is handled as bytes rather than text unless the field is type M without flag 0x04;
// G, P, W and memo-type B are always binary.
bool binaryMemo(const Header& h, const Field& f) { return isMemoType(h, f) && (f.type != 'M' || (f.flags & 0x04)); }

} // namespace

bool Header::hasMemoFields() const
{
    for (const Field& f : fields)
        if (isMemoType(*this, f))
            return true;
    return false;
}

// Chooses the memo layout: None when no field needs a memo file, Fpt for the versions tested here,
// Dbt3 for version 0x83, and Dbt4 for every other version.
MemoKind Header::memoKind() const
{
    if (!hasMemoFields())
        return MemoKind::None;
    if (visualFoxPro() || version == 0xF5 || version == 0xFB)
        return MemoKind::Fpt;
    if (version == 0x83)
        return MemoKind::Dbt3;
    return MemoKind::Dbt4;
}

// Parses the 32-byte prefix, then 32-byte field descriptors until a carriage return or the end of
// the header, and throws DbfError on damage instead of returning a partial header.
Header ParseHeader(QByteArrayView b)
{
    if (b.size() < 32)
        throw DbfError("the file is too short for a table");
    Header h;
    h.version = quint8(b[0]);
    // A version whose low three bits equal 4 is refused before any other check.
    if ((h.version & 0x07) == 0x04)
        throw DbfError("dBase 7 tables are not supported");
    h.records = le32(b.data() + 4);
    h.headerLength = le16(b.data() + 8);
    h.recordLength = le16(b.data() + 10);
    h.tableFlags = quint8(b[28]);
    h.codePage = quint8(b[29]);
    // The header needs room for the prefix plus the terminator (33 bytes) and must lie inside b so
    // that descriptor reads stay in bounds; a record length of at least 1 matters because
    // ReadRecords divides by it.
    if (h.headerLength < 33 || h.headerLength > b.size() || h.recordLength < 1)
        throw DbfError("the table header is damaged");
    int pos = 32;
    int offset = 1;
    int bit = 0;
    // Each descriptor must fit whole inside the header. Offsets start at 1 because byte 0 of every
    // record is the deletion mark.
    while (pos + 32 <= h.headerLength && b[pos] != '\r') {
        const char* d = b.data() + pos;
        Field f;
        // strnlen stops after 11 bytes, so a name with no terminating NUL still ends before the
        // type byte.
        f.name = QByteArray(d, qsizetype(strnlen(d, 11)));
        f.type = d[11];
        f.length = quint8(d[16]);
        f.decimals = quint8(d[17]);
        // Flags are read only when visualFoxPro() is true; other tables get zero flags, so none of
        // their fields receives a null bit.
        f.flags = h.visualFoxPro() ? quint8(d[18]) : 0;
        f.offset = offset;
        f.raw = QByteArray(d, 32);
        // For example, a length byte of 0x2C with decimals 1 gives a length of 44 + 256 = 300.
        if (f.type == 'C' && !h.visualFoxPro() && f.decimals > 0 && h.version == 0x03) {
            // Long character fields keep the high byte of the length in the decimals.
            f.length += f.decimals * 256;
            f.decimals = 0;
        }
        // Null bits are handed out in descriptor order, and every V or Q field uses one further
        // bit. Relayout numbers the bits the same way, and the two must agree.
        if (f.flags & 0x02)
            f.nullBit = bit++;
        if (f.type == 'V' || f.type == 'Q')
            ++bit; // the bit that marks a value shorter than the field
        // The field of type '0' holds the null flags; its position and size are kept so that
        // records can test their bits.
        if (f.type == '0') {
            h.nullFlagsOffset = offset;
            h.nullFlagsLength = f.length;
        }
        offset += f.length;
        h.fields.push_back(std::move(f));
        pos += 32;
    }
    if (h.fields.empty())
        throw DbfError("the table has no fields");
    // The raw prefix is kept so that EncodeHeader can carry over the bytes it does not set itself.
    h.prefix = QByteArray(b.data(), 32);
    // Bytes after the terminator up to headerLength go into tail, which EncodeHeader writes back
    // unchanged.
    if (pos < h.headerLength)
        h.tail = QByteArray(b.data() + pos + 1, h.headerLength - pos - 1);
    // offset is now 1 plus the sum of all field lengths; the record may be longer than that, but
    // never shorter.
    if (offset > h.recordLength)
        throw DbfError("the field descriptors do not fit the record length");
    // For example, nine null bits need a null flags field at least 2 bytes long.
    if (h.nullFlagsOffset >= 0 && bit > h.nullFlagsLength * 8)
        throw DbfError("the null flags field is too short");
    return h;
}

// Turns the header's code page byte into a codec name for QStringEncoder and QStringDecoder; any
// byte not listed, including 0, falls back to windows-1252.
const char* CodecName(quint8 cp)
{
    switch (cp) {
    case 0x01: return "IBM437";
    case 0x02: return "IBM850";
    case 0x64: return "IBM852";
    case 0x65: case 0x26: return "IBM866";
    case 0x66: return "IBM865";
    case 0x67: return "IBM861";
    case 0x6A: return "IBM737";
    case 0x6B: return "IBM857";
    case 0x78: return "Big5";
    case 0x79: return "windows-949";
    case 0x7A: return "GBK";
    case 0x7B: return "Shift_JIS";
    case 0x7C: return "windows-874";
    case 0x7D: return "windows-1255";
    case 0x7E: return "windows-1256";
    case 0x96: return "x-mac-cyrillic";
    case 0x97: return "x-mac-centraleurroman";
    case 0x98: return "x-mac-greek";
    case 0xC8: return "windows-1250";
    case 0xC9: return "windows-1251";
    case 0xCA: return "windows-1254";
    case 0xCB: return "windows-1253";
    case 0xCC: return "windows-1257";
    default: return "windows-1252";
    }
}

// ---- memo files -------------------------------------------------------------

MemoReader::MemoReader(MemoKind kind, QByteArrayView bytes) : m_kind(kind), m_bytes(bytes)
{
    // FPT stores the block size big-endian in bytes 6-7, and 0 means 64. Dbt4 stores it
    // little-endian in bytes 20-21, and values below 64 become 512. Dbt3 keeps the default block
    // size.
    if (kind == MemoKind::Fpt && bytes.size() >= 8) {
        const int bs = quint8(bytes[6]) << 8 | quint8(bytes[7]);
        m_blockSize = bs > 0 ? bs : 64;
    } else if (kind == MemoKind::Dbt4 && bytes.size() >= 22) {
        const int bs = le16(bytes.data() + 20);
        m_blockSize = bs >= 64 ? bs : 512;
    }
}

// Returns the memo at block, or an empty array for block 0, for no memo file, or for a block past
// the file's end; only FPT blocks can set binary.
QByteArray MemoReader::read(quint32 block, bool* binary) const
{
    if (binary)
        *binary = false;
    // The block number times the block size gives the byte offset; the 64-bit product cannot
    // overflow even for block numbers near 2^32.
    const qint64 start = qint64(block) * m_blockSize;
    if (block == 0 || m_kind == MemoKind::None || start >= m_bytes.size())
        return {};
    const char* p = m_bytes.data() + start;
    const qint64 avail = m_bytes.size() - start;
    // An FPT block starts with a big-endian type (1 is text and anything else counts as binary)
    // and a big-endian length, which is cut down to the bytes the file actually holds.
    if (m_kind == MemoKind::Fpt) {
        if (avail < 8)
            return {};
        if (binary)
            *binary = be32(p) != 1;
        const qint64 len = std::min<qint64>(be32(p + 4), avail - 8);
        return QByteArray(p + 8, len);
    }
    // A Dbt4 block marked FF FF 08 00 carries its total length including the 8-byte head; a stored
    // length of 20 gives 12 data bytes. The clamp keeps a bad length inside the file.
    if (m_kind == MemoKind::Dbt4 && avail >= 8 && quint8(p[0]) == 0xFF && quint8(p[1]) == 0xFF && p[2] == 0x08
        && p[3] == 0) {
        const qint64 len = std::clamp<qint64>(qint64(le32(p + 4)) - 8, 0, avail - 8);
        return QByteArray(p + 8, len);
    }
    // Otherwise, for Dbt3 or an unmarked Dbt4 block, the text runs to the first 0x1A byte or to
    // the file's end.
    const void* end = std::memchr(p, 0x1A, size_t(avail));
    return QByteArray(p, end ? static_cast<const char*>(end) - p : avail);
}

// Keeps the old memo bytes so that the block numbers of unchanged records still point at the right
// data; a new FPT file gets 64-byte blocks, and any other file takes the reader's block size.
MemoWriter::MemoWriter(MemoKind kind, QByteArray old, const MemoReader& reader)
    : m_kind(kind), m_bytes(std::move(old)), m_blockSize(kind == MemoKind::Fpt && m_bytes.isEmpty() ? 64 : reader.blockSize())
{
    // A file shorter than 512 bytes is replaced by 512 zero bytes with the block size stamped in;
    // finish later fills the first four bytes.
    if (m_bytes.size() < 512) {
        m_bytes = QByteArray(512, '\0');
        if (kind == MemoKind::Fpt) {
            m_bytes[6] = char(m_blockSize >> 8);
            m_bytes[7] = char(m_blockSize);
        } else if (kind == MemoKind::Dbt4) {
            m_bytes[20] = char(m_blockSize);
            m_bytes[21] = char(m_blockSize >> 8);
        }
    }
    // New blocks start after everything the old file holds.
    const qsizetype rest = m_bytes.size() % m_blockSize;
    // For example, 1000 bytes with 64-byte blocks leave a remainder of 40, so 24 zeros are added
    // and the next block is 16.
    if (rest)
        m_bytes.append(m_blockSize - rest, '\0');
}

// Registers a memo that is already in the old file, fitting ReadRecords' memoSeen callback, so
// that store reuses the block instead of appending a copy. The 'b' or 't' prefix keeps identical
// bytes stored as text apart from the same bytes stored as binary. emplace keeps the first block
// when the same content is seen twice.
void MemoWriter::known(const QByteArray& data, bool binary, quint32 block)
{
    m_known.emplace(std::string(1, binary ? 'b' : 't') + data.toStdString(), block);
}

// Returns a block holding data, reusing a known or previously stored block with the same content
// and kind, and otherwise appending a new block at the end.
quint32 MemoWriter::store(const QByteArray& data, bool binary)
{
    std::string key = std::string(1, binary ? 'b' : 't') + data.toStdString();
    if (auto it = m_known.find(key); it != m_known.end())
        return it->second;
    // The size is always a whole number of blocks, so dividing by the block size gives the first
    // free block exactly. The limit keeps block numbers within the signed 32-bit range.
    const qint64 block = m_bytes.size() / m_blockSize;
    if (block > 0x7FFFFFFF)
        throw DbfError("the memo file is full");
    char head[8];
    switch (m_kind) {
    case MemoKind::Fpt:
        // A type of 0 marks binary data and 1 marks text, which matches read(), where anything
        // other than 1 counts as binary.
        putBe32(head, binary ? 0 : 1);
        putBe32(head + 4, quint32(data.size()));
        m_bytes.append(head, 8).append(data);
        break;
    case MemoKind::Dbt4:
        head[0] = head[1] = char(0xFF);
        head[2] = 0x08;
        head[3] = 0;
        // The length includes the 8-byte head, because read() subtracts 8 from it.
        putLe32(head + 4, quint32(data.size() + 8));
        m_bytes.append(head, 8).append(data);
        break;
    default:
        // Dbt3 appends the data followed by two 0x1A end marks; read() stops at the first of them.
        m_bytes.append(data).append("\x1A\x1A", 2);
    }
    // Pads to the next block boundary; with 64-byte blocks, an FPT memo of 100 bytes takes 108
    // bytes, padded to 128, which is two blocks.
    const qsizetype rest = m_bytes.size() % m_blockSize;
    if (rest)
        m_bytes.append(m_blockSize - rest, '\0');
    m_known.emplace(std::move(key), quint32(block));
    return quint32(block);
}

// Writes the next free block number into the first four bytes, big-endian for FPT and
// little-endian otherwise, and returns the whole file; call it after the last store.
QByteArray MemoWriter::finish()
{
    const quint32 next = quint32(m_bytes.size() / m_blockSize);
    if (m_kind == MemoKind::Fpt)
        putBe32(m_bytes.data(), next);
    else
        putLe32(m_bytes.data(), next);
    return m_bytes;
}

// ---- types ------------------------------------------------------------------

int JetType(const Header& h, const Field& f)
{
    // Maps each field type to the engine's type constant. N or F with no decimals and a length
    // under 10 becomes dbLong, because nine digits always fit in 32 bits; for example N(9,0) is
    // dbLong and N(10,0) is dbDouble. Any unknown type becomes dbBinary.
    switch (f.type) {
    case 'C': return dbText;
    case 'N':
    case 'F': return f.decimals == 0 && f.length < 10 ? dbLong : dbDouble;
    case 'D':
    case 'T':
    case '@': return dbDate;
    case 'L': return dbBoolean;
    case 'M': return (f.flags & 0x04) ? dbLongBinary : dbMemo;
    case 'G':
    case 'P':
    case 'W': return dbLongBinary;
    case 'B': return h.visualFoxPro() ? dbDouble : dbLongBinary;
    case 'I':
    case '+': return dbLong;
    case 'Y': return dbCurrency;
    case 'O': return dbDouble;
    case 'V': return dbText;
    default: return dbBinary;
    }
}

// ---- reading ----------------------------------------------------------------

void ReadRecords(const Header& h, QByteArrayView b, const MemoReader& memo,
                 const std::function<void(const std::vector<QVariant>&)>& row,
                 const std::function<void(const QByteArray&, bool, quint32)>& memoSeen)
{
    // One decoder per call, built from the header's code page, decodes every text and text memo.
    QStringDecoder dec(CodecName(h.codePage));
    auto text = [&](QByteArrayView v) { return QString(dec.decode(v)); };
    // Hidden fields are skipped, so positions in values follow the visible fields in order, and
    // RecordEncoder::encode counts values the same way.
    std::vector<const Field*> visible;
    for (const Field& f : h.fields)
        if (!f.hidden())
            visible.push_back(&f);
    // values is reused for every record, so the row callback must copy whatever it keeps before
    // the next record overwrites it.
    std::vector<QVariant> values(visible.size());
    // The record count is the smaller of the header's count and the number of whole records the
    // bytes hold, so a truncated final record is dropped.
    const qint64 count = std::min<qint64>(h.records, (b.size() - h.headerLength) / h.recordLength);
    for (qint64 r = 0; r < count; ++r) {
        const char* rec = b.data() + h.headerLength + r * h.recordLength;
        // A '*' in the first byte marks a deleted record.
        if (rec[0] == '*')
            continue;
        for (size_t i = 0; i < visible.size(); ++i) {
            const Field& f = *visible[i];
            QVariant& out = values[i];
            out = QVariant();
            const QByteArrayView v(rec + f.offset, f.length);
            // A set null bit leaves the value null. Bit n lives in byte n/8 of the null flags
            // field at position n%8; for example, bit 10 is bit 2 of byte 1.
            if (f.nullBit >= 0 && h.nullFlagsOffset >= 0
                && (quint8(rec[h.nullFlagsOffset + f.nullBit / 8]) >> (f.nullBit % 8) & 1))
                continue;
            switch (f.type) {
            case 'C':
            case 'V': {
                // An all-blank text becomes null rather than an empty string.
                const QByteArrayView t = trimmedRight(v);
                if (!t.isEmpty())
                    out = text(t);
                break;
            }
            case 'N':
            case 'F': {
                const QByteArrayView t = trimmed(v);
                if (t.isEmpty())
                    break;
                // A leading '+' is skipped because from_chars rejects it, and a value is taken
                // only when the whole text parses, so "12abc" or "***" stays null.
                const char* s = t.data() + (t.front() == '+' ? 1 : 0);
                if (JetType(h, f) == dbLong) {
                    qint64 n;
                    if (std::from_chars(s, t.data() + t.size(), n).ptr == t.data() + t.size())
                        out = n;
                } else {
                    double d;
                    if (std::from_chars(s, t.data() + t.size(), d).ptr == t.data() + t.size())
                        out = d;
                }
                break;
            }
            case 'D': {
                const QByteArrayView t = trimmed(v);
                bool ok = false;
                // The date must be exactly eight digits in year, month, day order; a blank field
                // gives n = 0 and an invalid QDate, and therefore null.
                const int n = t.size() == 8 ? QByteArray(t.data(), 8).toInt(&ok) : 0;
                const QDate d(n / 10000, n / 100 % 100, n % 100);
                if (ok && d.isValid())
                    out = d.toString(QStringLiteral("yyyy-MM-dd"));
                break;
            }
            // T holds two little-endian 32-bit values, a Julian day number and milliseconds since
            // midnight, rounded here to seconds; 45,296,400 ms becomes 45,296 s, which is
            // 12:34:56. A time that rounds to midnight or to a full day yields the date alone.
            case 'T': {
                if (f.length < 8)
                    break;
                const qint64 jd = qint32(le32(v.data()));
                const qint64 ms = qint32(le32(v.data() + 4));
                const QDate d = QDate::fromJulianDay(jd);
                if (jd <= 0 || !d.isValid() || ms < 0 || ms >= 86400000)
                    break;
                const qint64 s = (ms + 500) / 1000;
                out = s == 0 || s >= 86400 ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                           : d.toString(QStringLiteral("yyyy-MM-dd ")) + QTime(0, 0).addSecs(s).toString(QStringLiteral("HH:mm:ss"));
                break;
            }
            case 'L':
                switch (v.isEmpty() ? ' ' : v[0]) {
                // true comes out as -1 and false as 0; any other byte, such as '?' or a blank,
                // gives null.
                case 'T': case 't': case 'Y': case 'y': out = qint64(-1); break;
                case 'F': case 'f': case 'N': case 'n': out = qint64(0); break;
                default: break;
                }
                break;
            case 'I':
            case '+':
                if (f.length >= 4)
                    out = qint64(qint32(le32(v.data())));
                break;
            // Currency is a 64-bit integer scaled by 10000, read in host byte order, so 123450
            // gives 12.345.
            case 'Y':
                if (f.length >= 8) {
                    qint64 n;
                    std::memcpy(&n, v.data(), 8);
                    out = double(n) / 10000.0;
                }
                break;
            case 'O':
                if (f.length >= 8) {
                    double d;
                    std::memcpy(&d, v.data(), 8);
                    out = d;
                }
                break;
            // Q values are copied raw at full field length, padding included.
            case 'Q':
                out = QByteArray(v.data(), v.size());
                break;
            default:
                if (f.type == 'B' && h.visualFoxPro()) {
                    if (f.length >= 8) {
                        double d;
                        std::memcpy(&d, v.data(), 8);
                        out = d;
                    }
                } else if (isMemoType(h, f)) {
                    // A memo pointer is a 4-byte little-endian block number when the field is 4
                    // bytes long, and right-aligned decimal digits otherwise; "        12" gives
                    // block 12. Unparsable digits leave block 0, which read() treats as empty.
                    quint32 block = 0;
                    if (f.length == 4) {
                        block = le32(v.data());
                    } else {
                        const QByteArrayView t = trimmed(v);
                        if (!t.isEmpty())
                            std::from_chars(t.data(), t.data() + t.size(), block);
                    }
                    bool binary = false;
                    const QByteArray data = memo.read(block, &binary);
                    // An empty memo stays null.
                    if (data.isEmpty())
                        break;
                    // The value is binary if the FPT block says so or if the field type requires
                    // it.
                    binary = binary || binaryMemo(h, f);
                    // memoSeen receives the raw bytes and the block before any decoding, matching
                    // MemoWriter::known.
                    if (memoSeen)
                        memoSeen(data, binary, block);
                    out = binary ? QVariant(data) : QVariant(text(data));
                } else {
                    out = QByteArray(v.data(), v.size());
                }
            }
        }
        row(values);
    }
}

// Concatenates the raw bytes of every deleted record in file order, counting records by the same
// rule as ReadRecords.
QByteArray DeletedRecords(const Header& h, QByteArrayView b)
{
    QByteArray out;
    const qint64 count = std::min<qint64>(h.records, (b.size() - h.headerLength) / h.recordLength);
    for (qint64 r = 0; r < count; ++r) {
        const char* rec = b.data() + h.headerLength + r * h.recordLength;
        if (rec[0] == '*')
            out.append(rec, h.recordLength);
    }
    return out;
}

// ---- writing ----------------------------------------------------------------

struct RecordEncoder::Codec {
    // Encoder and decoder for the same code page; the decoder checks that an encoded text reads
    // back unchanged.
    explicit Codec(const char* name) : enc(name), dec(name) {}
    QStringEncoder enc;
    QStringDecoder dec;
};

// The codec is created once from the header's code page and reused by encode for every record.
RecordEncoder::RecordEncoder(const Header& h) : m_h(h), m_codec(std::make_unique<Codec>(CodecName(h.codePage))) {}
RecordEncoder::~RecordEncoder() = default;

// Builds a complete record from values given in visible-field order, throwing DbfError on any
// value that does not fit. The record starts as all spaces, so byte 0 marks the record as not
// deleted and text fields come out blank-padded.
QByteArray RecordEncoder::encode(const std::vector<QVariant>& values, MemoWriter* memo)
{
    const Header& h = m_h;
    QByteArray rec(h.recordLength, ' ');
    // The null flags are cleared first, and the bits for null values are then set one by one.
    if (h.nullFlagsOffset >= 0)
        std::memset(rec.data() + h.nullFlagsOffset, 0, size_t(h.nullFlagsLength));
    // Encodes a text and checks that it decodes back to the same string; a character the code page
    // lacks would not survive the round trip, so a mismatch throws. Pure ASCII skips the check.
    auto bytesOf = [&](const Field& f, const QString& s) {
        QByteArray out = m_codec->enc.encode(s);
        bool ascii = true;
        for (const QChar c : s)
            ascii = ascii && c.unicode() < 0x80;
        if (!ascii && QString(m_codec->dec.decode(out)) != s)
            throw DbfError("the value for the field '" + f.name.toStdString()
                           + "' holds characters the table's code page cannot store");
        return out;
    };
    auto tooLong = [](const Field& f) {
        return DbfError("the value is too long for the field '" + f.name.toStdString() + "'");
    };
    size_t i = 0;
    for (const Field& f : h.fields) {
        if (f.hidden())
            continue;
        // Values missing at the end of the row count as null.
        const QVariant& v = i < values.size() ? values[i] : QVariant();
        ++i;
        char* p = rec.data() + f.offset;
        // Binary fields are zeroed, because the space padding would otherwise be read back as a
        // nonzero number; memo fields 4 bytes long hold a binary block number.
        const bool binaryField = std::strchr("ITYO+@", f.type) || (f.type == 'B' && h.visualFoxPro()) || f.type == 'Q'
            || ((f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W') && f.length == 4);
        if (binaryField)
            std::memset(p, 0, size_t(f.length));
        // A null value sets the field's null bit if it has one; otherwise the field stays blank or
        // zeroed.
        if (v.isNull()) {
            if (f.nullBit >= 0 && h.nullFlagsOffset >= 0)
                rec[h.nullFlagsOffset + f.nullBit / 8] = char(rec[h.nullFlagsOffset + f.nullBit / 8] | 1 << (f.nullBit % 8));
            continue;
        }
        switch (f.type) {
        case 'C':
        case 'V': {
            const QByteArray t = bytesOf(f, v.toString());
            if (t.size() > f.length)
                throw tooLong(f);
            std::memcpy(p, t.constData(), size_t(t.size()));
            break;
        }
        case 'N':
        case 'F': {
            QByteArray t;
            bool ok = true;
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                // Integers are written as plain digits, with decimals added if the field has them;
                // 5 into N(8,2) becomes "5.00".
                t = f.decimals > 0 ? QByteArray::number(double(v.toLongLong()), 'f', f.decimals)
                                   : QByteArray::number(v.toLongLong());
            } else {
                const double d = v.toDouble(&ok);
                if (!ok || !std::isfinite(d))
                    throw DbfError("the value for the numeric field '" + f.name.toStdString() + "' is not a number");
                // Doubles are rounded to the field's decimals; a result that is a negative zero,
                // such as -0.001 with 2 decimals giving "-0.00", loses its minus sign.
                t = QByteArray::number(d, 'f', f.decimals);
                if (t == "-0" || (t.startsWith("-0.") && t.count('0') == t.size() - 2))
                    t.remove(0, 1);
            }
            if (t.size() > f.length)
                throw tooLong(f);
            // Numbers are right-aligned, with the leading spaces left from the initial fill.
            std::memcpy(p + f.length - t.size(), t.constData(), size_t(t.size()));
            break;
        }
        case 'D':
        case 'T': {
            const QString s = v.toString();
            // Takes an ISO date from the first ten characters; T fields also read an HH:mm:ss time
            // from character 11 onward, and a missing or unparsable time is stored as midnight.
            const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
            if (!d.isValid())
                throw DbfError("the value for the date field '" + f.name.toStdString() + "' is not a date");
            if (f.type == 'D') {
                std::memcpy(p, d.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData(), 8);
            } else {
                const QTime t = s.size() > 10 ? QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
                putLe32(p, quint32(d.toJulianDay()));
                putLe32(p + 4, quint32(t.isValid() ? t.msecsSinceStartOfDay() : 0));
            }
            break;
        }
        case 'L': {
            // Strings starting with T, t, Y, y or 1 are true, and any other type is true when it
            // is nonzero, so -1 from ReadRecords writes 'T'.
            const bool b = v.typeId() == QMetaType::QString ? QStringLiteral("TtYy1").contains(v.toString().left(1))
                                                            : v.toLongLong() != 0;
            p[0] = b ? 'T' : 'F';
            break;
        }
        case 'I':
        case '+': {
            const qint64 n = v.toLongLong();
            // A value outside the 32-bit range is reported as too long.
            if (n < INT32_MIN || n > INT32_MAX)
                throw tooLong(f);
            putLe32(p, quint32(qint32(n)));
            break;
        }
        case 'Y': {
            // Rounds to the nearest ten-thousandth, the inverse of the scaling in ReadRecords.
            const qint64 n = std::llround(v.toDouble() * 10000.0);
            std::memcpy(p, &n, 8);
            break;
        }
        case 'O': {
            const double d = v.toDouble();
            std::memcpy(p, &d, 8);
            break;
        }
        case 'Q': {
            const QByteArray t = v.toByteArray();
            if (t.size() > f.length)
                throw tooLong(f);
            std::memcpy(p, t.constData(), size_t(t.size()));
            break;
        }
        default:
            if (f.type == 'B' && h.visualFoxPro()) {
                const double d = v.toDouble();
                std::memcpy(p, &d, 8);
            } else if (isMemoType(h, f)) {
                // Byte arrays are stored as given and marked binary; texts go through bytesOf, so
                // a memo is checked against the code page just as a character field is.
                const bool binary = binaryMemo(h, f) || v.typeId() == QMetaType::QByteArray;
                const QByteArray data = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : bytesOf(f, v.toString());
                // An empty memo stores nothing and leaves the pointer blank or zero, which reads
                // back as null.
                if (data.isEmpty())
                    break;
                if (!memo)
                    throw DbfError("the memo file of the table is missing");
                const quint32 block = memo->store(data, binary);
                // The block pointer is written the way ReadRecords reads it: little-endian binary
                // for 4-byte fields, right-aligned decimal digits otherwise.
                if (f.length == 4) {
                    putLe32(p, block);
                } else {
                    const QByteArray t = QByteArray::number(block);
                    if (t.size() > f.length)
                        throw DbfError("the memo file is full");
                    std::memcpy(p + f.length - t.size(), t.constData(), size_t(t.size()));
                }
            } else {
                const QByteArray t = v.toByteArray();
                if (t.size() > f.length)
                    throw tooLong(f);
                std::memcpy(p, t.constData(), size_t(t.size()));
            }
        }
    }
    return rec;
}

// Reads the little-endian value at descriptor bytes 19-22, or 1 when the field has no stored
// descriptor; setNextValue does nothing in that case.
qint32 Field::nextValue() const { return raw.size() >= 24 ? qint32(le32(raw.constData() + 19)) : 1; }
void Field::setNextValue(qint32 v)
{
    if (raw.size() >= 24)
        putLe32(raw.data() + 19, quint32(v));
}

// Builds the header bytes. It copies the old prefix, then sets the version, today's date with the
// year counted from 1900, the record count, the flags, the code page, the descriptors, the
// terminator and the tail. The header and record lengths are filled in last, once the size is
// known.
QByteArray EncodeHeader(const Header& h, quint32 count)
{
    QByteArray out(32, '\0');
    if (h.prefix.size() >= 32)
        std::memcpy(out.data(), h.prefix.constData(), 32);
    out[0] = char(h.version);
    const QDate today = QDate::currentDate();
    out[1] = char(today.year() - 1900);
    out[2] = char(today.month());
    out[3] = char(today.day());
    putLe32(out.data() + 4, count);
    // The production index (.mdx, .cdx) is not kept up to date with the
    // records written here: the flag that has other programs open it goes.
    out[28] = char((h.tableFlags & ~0x01) | (h.visualFoxPro() && h.hasMemoFields() ? 0x02 : 0));
    out[29] = char(h.codePage);
    for (const Field& f : h.fields) {
        char d[32] = {};
        // Bytes 12-31 of the old descriptor are kept, and the name, type, length, decimals and
        // flags are then written over them.
        if (f.raw.size() == 32)
            std::memcpy(d + 12, f.raw.constData() + 12, 20);
        // The name is cut to 10 bytes, the most that NewField allows.
        std::memcpy(d, f.name.constData(), size_t(std::min<qsizetype>(f.name.size(), 10)));
        d[11] = f.type;
        // For visualFoxPro() tables, bytes 12-15 of each descriptor carry the field's offset in
        // the record.
        if (h.visualFoxPro())
            putLe32(d + 12, quint32(f.offset));
        // A character field longer than 255 stores its high length byte in the decimals, mirroring
        // ParseHeader; a length of 300 is written as 0x2C and 1.
        const bool longChar = f.type == 'C' && f.length > 255;
        d[16] = char(f.length & 0xFF);
        d[17] = char(longChar ? f.length >> 8 : f.decimals);
        d[18] = char(f.flags);
        out.append(d, 32);
    }
    out.append('\r');
    out.append(h.tail);
    if (h.visualFoxPro() && h.tail.size() < 263)
        out.append(263 - h.tail.size(), '\0'); // room for the database container's name
    // The header length has to fit the 16 bits at bytes 8-9.
    if (out.size() > 0xFFFF)
        throw DbfError("the table has too many fields");
    const int len = int(out.size());
    out[8] = char(len);
    out[9] = char(len >> 8);
    out[10] = char(h.recordLength);
    out[11] = char(h.recordLength >> 8);
    return out;
}

// Builds the descriptor for a field added through the engine. The name must be 1 to 10 ASCII
// letters, digits or underscores, and the Latin-1 round trip rejects characters outside Latin-1.
// The offset is left unset, so Relayout must run afterwards.
Field NewField(const Header& h, const QString& name, int type, int size)
{
    const QByteArray n = name.toLatin1();
    bool ok = !n.isEmpty() && n.size() <= 10 && QString::fromLatin1(n) == name;
    for (const char c : n)
        ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok)
        throw DbfError("the field name '" + name.toStdString()
                       + "' cannot be stored in the table: at most 10 letters, digits or underscores");
    Field f;
    f.name = n;
    const bool vfp = h.visualFoxPro();
    switch (type) {
    // Text lengths are clamped to 1..254, so new character fields never need the long-length
    // encoding.
    case dbText: f.type = 'C', f.length = std::clamp(size, 1, 254); break;
    case dbMemo: f.type = 'M', f.length = vfp ? 4 : 10; break;
    case dbBoolean: f.type = 'L', f.length = 1; break;
    case dbDate: f.type = 'D', f.length = 8; break;
    case dbByte:
    case dbInteger:
    case dbLong:
        if (vfp)
            f.type = 'I', f.length = 4;
        else
            f.type = 'N', f.length = 11;
        break;
    case dbCurrency:
        if (vfp)
            f.type = 'Y', f.length = 8, f.decimals = 4;
        else
            f.type = 'N', f.length = 20, f.decimals = 4;
        break;
    case dbSingle:
    case dbDouble:
        if (vfp)
            f.type = 'B', f.length = 8;
        else
            f.type = 'N', f.length = 20, f.decimals = 6;
        break;
    default: throw DbfError("a field of this type cannot be stored in a dBase table");
    }
    if (vfp)
        f.flags = 0x02; // may be null, as the engine's new fields may
    return f;
}

// Rebuilds the record layout after the fields change. It drops the old null flags field, renumbers
// null bits the way ParseHeader does, appends a new null flags field sized for them, reassigns the
// offsets and sets recordLength.
void Relayout(Header& h)
{
    // The null flags field is laid out again from the fields that need a bit.
    std::erase_if(h.fields, [](const Field& f) { return f.type == '0'; });
    int bits = 0;
    for (Field& f : h.fields) {
        f.nullBit = (f.flags & 0x02) ? bits++ : -1;
        if (f.type == 'V' || f.type == 'Q')
            ++bits;
    }
    h.nullFlagsOffset = -1;
    h.nullFlagsLength = 0;
    if (bits > 0) {
        Field nf;
        nf.name = "_NullFlags";
        nf.type = '0';
        // Rounds up to whole bytes; 9 bits need 2 bytes.
        nf.length = (bits + 7) / 8;
        nf.flags = 0x05;
        h.fields.push_back(nf);
    }
    // Offsets start at 1, after the deletion mark byte.
    int offset = 1;
    for (Field& f : h.fields) {
        f.offset = offset;
        if (f.type == '0') {
            h.nullFlagsOffset = offset;
            h.nullFlagsLength = f.length;
        }
        offset += f.length;
    }
    h.recordLength = offset;
    // Adding a memo field to a version 0x03 table switches it to 0x83, so memoKind picks Dbt3 for
    // the memo file.
    if (h.hasMemoFields() && h.version == 0x03)
        h.version = 0x83;
}

} // namespace vt::db::dbf
