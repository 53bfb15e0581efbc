#pragma once
// dBase (III, IV, 5) and FoxPro / Visual FoxPro tables over their bytes: the
// header and field descriptors, the records, and the memo files (.dbt, .fpt).
// Plain functions of bytes, with no file access, so that every path through
// them can be driven by any input; damaged input throws DbfError and never
// reads outside the bytes given.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace vt::db::dbf {

struct DbfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Field {
    QByteArray name;   // as stored (at most 10 bytes)
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;    // within the record, after the deletion flag
    quint8 flags = 0;  // Visual FoxPro: 0x01 system, 0x02 may be null, 0x04 binary
    int nullBit = -1;  // the bit of _NullFlags that marks a null, or -1
    QByteArray raw;    // the descriptor as read (32 bytes), empty for a new field
    bool hidden() const { return type == '0' || (flags & 0x01); }
    // Visual FoxPro's automatic numbers: the next value and the step are kept
    // in the descriptor.
    bool autoIncrement() const { return (flags & 0x08) && raw.size() >= 24; }
    qint32 nextValue() const;
    int step() const { return raw.size() >= 24 ? quint8(raw[23]) : 1; }
    void setNextValue(qint32 v);
};

enum class MemoKind { None, Dbt3, Dbt4, Fpt };

struct Header {
    quint8 version = 0x03;
    quint32 records = 0;
    int headerLength = 0;
    int recordLength = 0;
    quint8 tableFlags = 0; // byte 28 (Visual FoxPro: 0x02 has memo)
    quint8 codePage = 0;   // byte 29, the language driver
    std::vector<Field> fields;
    int nullFlagsOffset = -1; // the _NullFlags field's offset, or -1
    int nullFlagsLength = 0;
    QByteArray prefix; // the first 32 bytes as read
    QByteArray tail;   // what follows the descriptors' end mark (the database container's name)

    bool visualFoxPro() const { return version == 0x30 || version == 0x31 || version == 0x32; }
    bool hasMemoFields() const;
    // The memo file kind the table's version goes with.
    MemoKind memoKind() const;
};

// Reads the header and field descriptors; throws DbfError when damaged.
Header ParseHeader(QByteArrayView bytes);

// The encoding name (for QStringDecoder) of a language driver byte; tables
// that name none are read as Windows-1252.
const char* CodecName(quint8 codePage);

// A memo file's blocks, read from its bytes.
class MemoReader {
public:
    MemoReader() = default;
    MemoReader(MemoKind kind, QByteArrayView bytes);
    // The memo starting at block; empty when block is 0 or out of range.
    // binary is set for FoxPro picture/object blocks.
    QByteArray read(quint32 block, bool* binary = nullptr) const;
    int blockSize() const { return m_blockSize; }

private:
    MemoKind m_kind = MemoKind::None;
    QByteArrayView m_bytes;
    int m_blockSize = 512;
};

// The Jet field type of a field (dbText, dbLong, ...), and its size for a text.
int JetType(const Header& h, const Field& f);

// The values of each record not marked deleted, in file order, one per field
// that is not hidden: null, qint64, double, QString (texts, memos, dates as
// "yyyy-MM-dd[ HH:mm:ss]"), bool, or QByteArray (binary memos). A record cut
// short at the end of the bytes is left out.
// memoSeen, when given, is told of each memo read and the block it is in.
void ReadRecords(const Header& h, QByteArrayView bytes, const MemoReader& memo,
                 const std::function<void(const std::vector<QVariant>&)>& row,
                 const std::function<void(const QByteArray&, bool, quint32)>& memoSeen = {});

// The records marked deleted, as they are stored, one after another.
QByteArray DeletedRecords(const Header& h, QByteArrayView bytes);

// Writes memos for a new memo file: the old file's bytes stay as they are (so
// the old table still reads right beside the new memo file) and each memo not
// already stored in it is added at its end.
class MemoWriter {
public:
    MemoWriter(MemoKind kind, QByteArray old, const MemoReader& reader);
    // The block of a memo holding data (binary: a FoxPro picture block).
    quint32 store(const QByteArray& data, bool binary);
    // A memo the old file holds at block, used again for the same data.
    void known(const QByteArray& data, bool binary, quint32 block);
    // Every memo stored or known, by its kind and data ('t' or 'b' first).
    std::unordered_map<std::string, quint32>& blocks() { return m_known; }
    // The memo file's bytes with its header's next free block updated.
    QByteArray finish();

private:
    MemoKind m_kind;
    QByteArray m_bytes;
    int m_blockSize;
    std::unordered_map<std::string, quint32> m_known;
};

// Makes the record bytes (deletion flag first) of values, one per field that
// is not hidden, in the field order, as read from the in-memory table: null,
// qint64 (flags -1/0), double, QString (dates in their stored form) or
// QByteArray. Throws DbfError naming the field when a value does not fit it.
class RecordEncoder {
public:
    explicit RecordEncoder(const Header& h);
    ~RecordEncoder();
    QByteArray encode(const std::vector<QVariant>& values, MemoWriter* memo);

private:
    struct Codec;
    const Header& m_h;
    std::unique_ptr<Codec> m_codec;
};

// The header bytes for h with count records (date of last change today),
// keeping what the header and descriptors read held beyond that.
QByteArray EncodeHeader(const Header& h, quint32 count);

// A field for a new column of Jet type type (size: characters of a text);
// throws DbfError for a name that dBase cannot hold.
Field NewField(const Header& h, const QString& name, int type, int size);
// Lays out h's fields again (offsets, null bits, record and header lengths)
// after fields were added or removed.
void Relayout(Header& h);

} // namespace vt::db::dbf
