#pragma once
#include <QString>
#include <QVariant>

namespace vt {

// The current row of the member records, as the merge sees it: fields found
// by name without regard to letter case.
class MergeRecord {
public:
    MergeRecord();
    virtual ~MergeRecord() = default;
    virtual bool hasField(const QString& name) const = 0;
    // The field's value as text (ValueText); empty for a missing field or null.
    virtual QString fieldText(const QString& name) const = 0;

    // Optional, for speed: a number for each field name (-1 for a name that
    // names no field), fixed for the record's life, and a field's text by its
    // number. The merge then looks each placeholder of a template up once per
    // record instead of once per row. The default offers no numbers (-2).
    virtual int fieldNumber(const QString& name) const { return -2; }
    virtual QString fieldTextAt(int number) const { return QString(); }

    // Distinguishes records for the merge's memory of field numbers.
    quint64 serial() const { return m_serial; }

private:
    quint64 m_serial;
};

// A value as the merge writes it: texts as stored, numbers in plain decimal
// form (shortest form that reads back the same, never with an exponent),
// dates in the system's short date form (with the time when it is not
// midnight), flags as "True"/"False", null and binary data as the empty text.
QString ValueText(const QVariant& v);

// Merged values are scanned again, so a value that reproduces its own
// placeholder would never end. Placeholders of the template itself are always
// merged; a placeholder that a value brought in is merged only while fewer
// than MaxSubstitutions of those have been merged, the text is not longer
// than MaxMergedLength characters, and values have brought in no more than
// MaxMergedLength characters in all. Past any bound the merge stops and the
// rest of the text stays as it is.
constexpr int MaxSubstitutions = 10000;
constexpr qsizetype MaxMergedLength = 4 * 1024 * 1024;

// The text a placeholder's name stands for in the row: the field's value;
// for "Field|fallback" (when no field has that whole name) the value of Field,
// or the fallback when that is null or empty.
QString PlaceholderText(const QString& name, const MergeRecord& row);

// A record with one more field than the row it wraps, for a value the merge
// offers beside the member's fields ([Unsubscribe]). A field of the row with
// the same name hides it.
class AddedFieldRecord : public MergeRecord {
public:
    AddedFieldRecord(const MergeRecord& row, const QString& name) : m_row(row), m_name(name) {}
    void setValue(const QString& value) { m_value = value; }
    bool hasField(const QString& name) const override;
    QString fieldText(const QString& name) const override;
    int fieldNumber(const QString& name) const override;
    QString fieldTextAt(int number) const override;

private:
    bool added(const QString& name) const;
    const MergeRecord& m_row;
    QString m_name;
    QString m_value;
};

// Replaces every [Field] of the template by the row's value; brackets that a
// value brings in are placeholders in their turn. An opening bracket without a
// closing one ends the merge, leaving the rest as it is.
QString MergeFields(const QString& templ, const MergeRecord& row);

// Checks that the e-mail field and every placeholder of the template exist
// (for "[Field|fallback]", Field);
// shows the message for the first one that does not and returns false.
bool CheckFields(const QString& templ, const MergeRecord& row, const QString& emailField);

} // namespace vt
