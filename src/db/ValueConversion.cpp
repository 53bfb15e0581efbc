/*
 * Converts between field values and the text a record view's box shows. FieldValueText writes
 * doubles and floats in a locale-free shortest form and hands every other value to
 * RecordsetModel::displayText. ConvertFieldText keeps the text as typed for types it does not
 * convert. For the others it sends the text through db::ToStored and db::FromStored, then rebuilds
 * the box text from the result. A VtError from that path becomes a message that names the field
 * and what it holds.
 */
#include "ValueConversion.h"

#include "RecordsetModel.h"
#include "db/engine/Types.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>

namespace vt {
namespace {

// What a field of the type holds, for the conversion message.
QString kindOf(int type)
{
    switch (type) {
    case db::dbBoolean: return QStringLiteral("True or False");
    case db::dbByte: return QStringLiteral("a whole number from 0 to 255");
    case db::dbInteger: return QStringLiteral("a whole number from -32768 to 32767");
    case db::dbLong: return QStringLiteral("a whole number from -2147483648 to 2147483647");
    case db::dbCurrency: return QStringLiteral("an amount of money");
    case db::dbSingle:
    case db::dbDouble: return QStringLiteral("a number");
    case db::dbDate: return QStringLiteral("a date");
    default: return QStringLiteral("text");
    }
}

bool converts(int type)
{
    // Relies on the type codes from dbByte to dbDate forming one unbroken range; any type outside
    // it, other than dbBoolean, keeps the typed text.
    return type == db::dbBoolean || (type >= db::dbByte && type <= db::dbDate);
}

} // namespace

QString FieldValueText(const QVariant& value, int type)
{
    // Null and invalid values both show as an empty box.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    // Numbers in the C form, which reads back the same whatever the locale.
    case QMetaType::Double: return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float: {
        // The shortest text that reads back as the same single-precision number.
        char buf[64];
        // Without a precision, to_chars gives the shortest text that reads back as the same float,
        // so 0.1f shows as 0.1; it also ignores the locale.
        const auto r = std::to_chars(buf, buf + sizeof buf, value.toFloat());
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    default: return RecordsetModel::displayText(value, type);
    }
}

ConvertedValue ConvertFieldText(const QString& text, int type, int size, const QString& name)
{
    ConvertedValue r;
    if (!converts(type)) {
        r.ok = true;
        r.value = text;
        r.text = text;
        return r;
    }
    try {
        // Blank text goes through the same catch as a failed conversion; its message is replaced
        // below.
        if (text.trimmed().isEmpty())
            throw VtError(QString());
        const QVariant stored = db::ToStored(type, size, QVariant(text));
        r.value = db::FromStored(type, stored);
        r.text = FieldValueText(r.value, type);
        r.ok = true;
    } catch (const VtError& e) {
        // Only the start of the message tells an overflow from a mismatch.
        const bool overflow = e.message().startsWith(QLatin1String("Overflow"));
        // Text over 60 characters is cut to 57 plus "...", so a 100-character entry shows as 60.
        const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
        r.error = (overflow ? QStringLiteral("Overflow: \"%1\" is out of range for the field %2, which holds %3.")
                            : QStringLiteral("Type mismatch: \"%1\" cannot be stored in the field %2, which holds %3."))
                      .arg(shown, name, kindOf(type));
        // Blank text gets its own message; r.ok stays false.
        if (text.trimmed().isEmpty())
            r.error = QStringLiteral("Type mismatch: the field %1 holds %2 and cannot be left empty here.  "
                                     "Type a value, or press Esc to restore the one it had.")
                          .arg(name, kindOf(type));
    }
    return r;
}

} // namespace vt
