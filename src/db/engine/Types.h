#pragma once
// Codes and value conversions of the database engine: field type codes,
// record-set kinds, edit modes and object attributes, with the rules that map
// SQLite declared types to field types and back.
#include <QString>
#include <QVariant>

namespace vt::db {

// Field type codes.
enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3, // 16-bit
    dbLong = 4,    // 32-bit
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

// Record-set kinds for OpenRecordset.
enum RecordsetType : int {
    dbOpenTable = 1,
    dbOpenDynaset = 2,
    dbOpenSnapshot = 4,
    dbOpenForwardOnly = 8,
};

// Recordset::EditMode.
enum EditModeValue : int { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

// DBEngine::DefaultType.
enum EngineType : int { dbUseODBC = 1, dbUseJet = 2 };

// TableDef::Attributes bits.
constexpr long dbHiddenObject = 0x1;
constexpr long dbSystemObject = long(0x80000002);
constexpr long dbAttachedTable = 0x40000000;

// The description of a field: of a record set, a table or a stored query.
struct FieldInfo {
    QString name;
    int type = dbText;
    int size = 0;
    QString sourceTable;
    QString sourceField;
};

// The field type code of an SQLite declared type ("TEXT(64)", "INTEGER",
// "DATETIME"...). An empty declared type (an expression column) is text.
int FieldTypeOfDecl(const QString& declType);
// The declared size of a text column ("TEXT(64)" gives 64), 0 when none.
int FieldSizeOfDecl(const QString& declType);
// The declared type used when creating a field of type (and size, for text),
// chosen so that FieldTypeOfDecl maps it back to the same code.
QString DeclOfFieldType(int type, int size = 0);

// A stored SQLite value as the field type presents it: flags as bool,
// numbers as int / qint64 / double, dates as QDateTime, texts as QString,
// binaries as QByteArray; NULL as a null QVariant. Dates carry no time zone:
// the QDateTime is in UTC and holds the stored date and
// time unchanged (read them with date() and time(); never convert them). A stored value that does
// not fit the type is returned as it is stored.
QVariant FromStored(int type, const QVariant& stored);

// A stored value as a driver hands it out, before any QVariant is made: its
// storage class and its number, or its bytes (UTF-8 for text), which stay
// valid only as long as the row they were read from.
struct StoredCell {
    enum Storage : unsigned char { Null, Integer, Real, Text, Blob };
    Storage storage = Null;
    qint64 integer = 0;
    double real = 0;
    const char* bytes = nullptr;
    qsizetype size = 0;
};
// The same as FromStored of the cell's value, made straight from the cell:
// reading rows makes one QVariant per value, and dates stored in their own
// text form are read without an intermediate QString.
QVariant FromStoredCell(int type, const StoredCell& cell);
// A value given by a caller converted for storing in a field of type and size
// (dates become "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" text, flags -1/0).
// Throws VtError ("Data type conversion error.", "Overflow.", or the field is
// too small) when the value does not fit. A null QVariant stays null.
QVariant ToStored(int type, int size, const QVariant& value);

// The text form dates are stored in: date only at midnight, else with time.
QString DateToStored(const QDateTime& dt);
// Parses a date given as text: stored form, ISO forms, m/d/yyyy, the system's
// short date form, each with an optional time. Invalid QDateTime on failure;
// the result is in UTC, like the dates of record sets.
QDateTime ParseDateText(const QString& text);

} // namespace vt::db
