/*
 * Builds one member's List-Unsubscribe addresses. Each template is trimmed and merged with the
 * member's row through a wrapper that percent-encodes every value, and the result is then escaped
 * as a whole, so neither a value nor the template can break the header.
 */
#include "Unsubscribe.h"

#include <QUrl>

namespace vt {
namespace {

// The address with what a URI may not hold (blanks, control characters,
// "<>\"{}|\\^`" and non-ASCII ones) percent-encoded; "%" escapes and
// characters with a meaning in a URI stay.
QString uriText(const QString& text)
{
    // Works on the UTF-8 bytes, so one non-ASCII character becomes several escapes: "é" gives
    // "%C3%A9", a blank gives "%20" and a line feed "%0A".
    static const QByteArray kNotInUri = QByteArrayLiteral(" <>\"{}|\\^`");
    QString out;
    for (const uchar c : text.toUtf8()) {
        if (c <= 0x20 || c >= 0x7f || kNotInUri.contains(char(c)))
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QChar('0')).toUpper();
        else
            out += QChar(c);
    }
    return out;
}

// The row with every value percent-encoded, for merging into an address.
class EncodedRecord : public MergeRecord {
public:
    explicit EncodedRecord(const MergeRecord& row) : m_row(row) {}
    bool hasField(const QString& name) const override { return m_row.hasField(name); }
    QString fieldText(const QString& name) const override { return encode(m_row.fieldText(name)); }
    int fieldNumber(const QString& name) const override { return m_row.fieldNumber(name); }
    QString fieldTextAt(int number) const override { return encode(m_row.fieldTextAt(number)); }

private:
    // toPercentEncoding leaves only letters, digits and "-._~" bare, so an "&", "=" or "/" in a
    // value cannot add to the address. The result passes uriText unchanged, since it holds only
    // those characters and "%".
    static QString encode(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }
    const MergeRecord& m_row;
};

QString mergeAddress(const QString& templ, const MergeRecord& row)
{
    const QString t = templ.trimmed();
    // A blank template gives an empty address, which headerValue leaves out and MergeUnsubscribe
    // does not prefix.
    if (t.isEmpty())
        return {};
    const EncodedRecord encoded(row);
    return uriText(MergeFields(t, encoded));
}
} // namespace

QString UnsubscribeLinks::headerValue() const
{
    QStringList parts;
    for (const QString& a : {mailTo, url})
        if (!a.isEmpty())
            parts << '<' + a + '>';
    return parts.join(QStringLiteral(", "));
}

bool UnsubscribeLinks::oneClick() const { return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

UnsubscribeLinks MergeUnsubscribe(const UnsubscribeTemplates& t, const MergeRecord& row)
{
    UnsubscribeLinks l;
    l.mailTo = mergeAddress(t.mailTo, row);
    // The prefix is matched without regard to case, so "MAILTO:x" stays as written.
    if (!l.mailTo.isEmpty() && !l.mailTo.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        l.mailTo.prepend(QStringLiteral("mailto:"));
    l.url = mergeAddress(t.url, row);
    return l;
}

bool CheckUnsubscribeFields(const UnsubscribeTemplates& t, const MergeRecord& row, const QString& emailField)
{
    // Because of &&, the url template is checked only when the mailTo one passes.
    return CheckFields(t.mailTo, row, emailField) && CheckFields(t.url, row, emailField);
}

} // namespace vt
