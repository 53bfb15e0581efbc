#pragma once
// Typed values of the record views: the text a field's value shows in a box,
// and the conversion of typed text to a field's type when the box is left.
#include <QString>
#include <QVariant>

namespace vt {

// The text a value of a field type shows in a text box: dates in the short
// date form (with the time when not midnight), flags True / False, numbers in
// their shortest exact form, anything else as it is; empty for null.
QString FieldValueText(const QVariant& value, int type);

// The result of converting typed text to a field's type.
struct ConvertedValue {
    bool ok = false;
    QVariant value;  // the value in the field's type (as record sets hold it)
    QString text;    // the text the box shows afterwards
    QString error;   // why the text does not fit (when !ok)
};

// Converts text typed into a box bound to field `name` of type (and size, for
// texts): flags, whole numbers (byte, 16-bit, 32-bit, rounded half to even),
// currency, single and double numbers and dates become values of that type;
// any other type keeps the text unchanged. Text that is not a value of the
// type (empty text included) or that is out of its range fails with a
// message naming the field.
ConvertedValue ConvertFieldText(const QString& text, int type, int size, const QString& name);

} // namespace vt
