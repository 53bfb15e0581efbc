#include "MailMerge.h"

#include "platform/Prompt.h"
#include "texts/ResText.h"

#include <QDateTime>
#include <QLocale>
#include <QVarLengthArray>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace vt {
namespace {

// The shortest decimal text that reads back as the same number, written out
// in full (no exponent) however large or small the number is.
template <class F> QString plainNumber(F d)
{
    if (!std::isfinite(d))
        return QString();
    char buf[400]; // enough for the longest fixed form of a double
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(double(d), 'g', QLocale::FloatingPointShortest);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString timeText(const QTime& t)
{
    const QLocale loc = QLocale::system();
    QString fmt = loc.timeFormat(QLocale::ShortFormat);
    if (t.second() != 0 && !fmt.contains('s'))
        fmt.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return loc.toString(t, fmt);
}

// The placeholders of a template, found once and kept while the same
// template is merged row after row.
struct ParsedTemplate {
    struct Placeholder {
        qsizetype open;
        qsizetype close;
        QString name;
        qsizetype bar; // of "[Field|fallback]"; -1 for none
    };
    // How a placeholder is merged for one record: the field's number (or -2
    // when the record offers none), and whether its fallback applies.
    struct Lookup {
        int number;
        bool fallback;
    };
    QString text;
    std::vector<Placeholder> placeholders;
    // The lookups of the placeholders for the record last merged.
    mutable quint64 numbersOf = 0;
    mutable std::vector<Lookup> numbers;

    explicit ParsedTemplate(const QString& t) : text(t)
    {
        qsizetype pos = 0;
        while (true) {
            const qsizetype open = t.indexOf('[', pos);
            if (open < 0)
                break;
            const qsizetype close = t.indexOf(']', open + 1);
            if (close < 0)
                break;
            const QString name = t.mid(open + 1, close - open - 1);
            placeholders.push_back({open, close, name, name.indexOf('|')});
            pos = close + 1;
        }
    }
};

// The merge from the moment a value has brought brackets in. The text still
// to scan is the value followed by the rest of the template; scanning it from
// the start again each time would find the same text before the first "["
// (it never changes), so the scan goes on where the placeholder began. The
// text is kept as a stack of pieces, values on top of what follows them, so
// that a value is never copied together with everything after it.
void mergeRescanning(QString& out, const QString& value, QStringView templRest, const MergeRecord& row)
{
    struct Piece {
        QString owned; // a value; empty for the rest of the template
        QStringView text;
        bool brought; // from a value, not the template
    };
    std::vector<Piece> stack;
    qsizetype left = 0;   // characters on the stack
    qsizetype taken = 0;  // characters values have brought in
    int brought = 0;
    auto push = [&](const QString& v) {
        stack.push_back({v, {}, true});
        stack.back().text = stack.back().owned;
        left += v.size();
        taken += v.size();
    };
    stack.push_back({QString(), templRest, false});
    left = templRest.size();
    push(value);
    auto flushAll = [&] {
        while (!stack.empty()) {
            out += stack.back().text;
            stack.pop_back();
        }
    };
    while (!stack.empty()) {
        Piece& top = stack.back();
        const qsizetype open = top.text.indexOf('[');
        if (open < 0) {
            out += top.text;
            left -= top.text.size();
            stack.pop_back();
            continue;
        }
        out += top.text.left(open);
        left -= open;
        top.text = top.text.mid(open);
        // The name runs to the first "]", which may lie in a piece below.
        QString name;
        size_t at = stack.size();
        qsizetype close = -1;
        for (qsizetype from = 1; at-- > 0; from = 0) {
            close = stack[at].text.indexOf(']', from);
            if (close >= 0) {
                name += stack[at].text.mid(from, close - from);
                break;
            }
            name += stack[at].text.mid(from);
        }
        if (close < 0)
            break; // no closing bracket: the rest stays as it is
        if (top.brought
            && (++brought > MaxSubstitutions || out.size() + left > MaxMergedLength || taken > MaxMergedLength))
            break;
        for (size_t k = stack.size() - 1; k > at; --k) {
            left -= stack[k].text.size();
            stack.pop_back();
        }
        left -= close + 1;
        stack[at].text = stack[at].text.mid(close + 1);
        const QString v = PlaceholderText(name, row);
        if (v.contains('['))
            push(v);
        else
            out += v;
    }
    flushAll();
}

} // namespace

MergeRecord::MergeRecord()
{
    static quint64 next = 0;
    m_serial = ++next;
}

QString ValueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
        return plainNumber(v.toDouble());
    case QMetaType::Float:
        return plainNumber(v.toFloat());
    case QMetaType::QDate:
        return QLocale::system().toString(v.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        // Record sets hand dates over as stored: read date and time as they are.
        const QDateTime dt = v.toDateTime();
        QString s = QLocale::system().toString(dt.date(), QLocale::ShortFormat);
        if (dt.time() != QTime(0, 0))
            s += ' ' + timeText(dt.time());
        return s;
    }
    case QMetaType::QByteArray:
        return QString(); // binary data has no text form
    default:
        return v.toString();
    }
}

QString PlaceholderText(const QString& name, const MergeRecord& row)
{
    const qsizetype bar = name.indexOf('|');
    if (bar < 0 || row.hasField(name))
        return row.fieldText(name);
    const QString value = row.fieldText(name.left(bar));
    return value.isEmpty() ? name.mid(bar + 1) : value;
}

QString MergeFields(const QString& templ, const MergeRecord& row)
{
    // The placeholders of the template are found once for all the rows that
    // merge it; as long as no value brings a bracket in, each row only joins
    // the template's pieces with its values.
    // A few templates are kept, as To, Subject, body and the unsubscribe
    // addresses take turns row by row.
    thread_local std::array<std::shared_ptr<const ParsedTemplate>, 8> kept;
    thread_local size_t next = 0;
    std::shared_ptr<const ParsedTemplate> parsed; // held: a value's reading may merge meanwhile
    for (const auto& k : kept)
        if (k && k->text == templ)
            parsed = k;
    if (!parsed) {
        parsed = std::make_shared<const ParsedTemplate>(templ);
        kept[next] = parsed;
        next = (next + 1) % kept.size();
    }
    if (parsed->placeholders.empty())
        return templ;

    const auto& placeholders = parsed->placeholders;
    QVarLengthArray<ParsedTemplate::Lookup, 64> numbers;
    if (parsed->numbersOf != row.serial()) {
        parsed->numbers.clear();
        for (const auto& p : placeholders) {
            // The whole name first: a field whose name holds "|" keeps its meaning.
            int n = row.fieldNumber(p.name);
            const bool fallback = n == -1 && p.bar >= 0;
            if (fallback)
                n = row.fieldNumber(p.name.left(p.bar));
            parsed->numbers.push_back({n, fallback});
        }
        parsed->numbersOf = row.serial();
    }
    numbers.append(parsed->numbers.data(), qsizetype(parsed->numbers.size()));

    QString out;
    out.reserve(templ.size() + templ.size() / 2);
    qsizetype pos = 0;
    for (size_t i = 0; i < placeholders.size(); ++i) {
        const auto& p = placeholders[i];
        const auto [n, fallback] = numbers[qsizetype(i)];
        QString value = n >= 0 ? row.fieldTextAt(n) : n == -1 ? QString() : PlaceholderText(p.name, row);
        if (fallback && value.isEmpty())
            value = p.name.mid(p.bar + 1);
        out += QStringView(templ).mid(pos, p.open - pos);
        if (value.contains('[')) {
            mergeRescanning(out, value, QStringView(templ).mid(p.close + 1), row);
            return out;
        }
        out += value;
        pos = p.close + 1;
    }
    out += QStringView(templ).mid(pos);
    return out;
}

bool CheckFields(const QString& templ, const MergeRecord& row, const QString& emailField)
{
    auto report = [](const QString& text) {
        Prompt::Box b;
        b.text = text;
        prompt().message(b);
        return false;
    };
    if (!row.hasField(emailField))
        return report(ResText(1147) + emailField + ResText(1149));
    qsizetype p = templ.indexOf('[');
    while (p >= 0) {
        const qsizetype close = templ.indexOf(']', p + 1);
        if (close >= 0) {
            const QString name = templ.mid(p + 1, close - p - 1);
            // "[Field|fallback]" names Field, unless the whole name is a field.
            const QString field = row.hasField(name) ? name : name.section('|', 0, 0);
            if (!row.hasField(field))
                return report(ResText(1148) + field + ResText(1149));
        }
        p = templ.indexOf('[', p + 1);
    }
    return true;
}

bool AddedFieldRecord::added(const QString& name) const
{
    return !m_name.isEmpty() && name.compare(m_name, Qt::CaseInsensitive) == 0 && !m_row.hasField(name);
}

bool AddedFieldRecord::hasField(const QString& name) const { return added(name) || m_row.hasField(name); }

QString AddedFieldRecord::fieldText(const QString& name) const
{
    return added(name) ? m_value : m_row.fieldText(name);
}

// The added field's number follows every number the row may give.
constexpr int kAddedField = 1 << 30;

int AddedFieldRecord::fieldNumber(const QString& name) const
{
    return added(name) ? kAddedField : m_row.fieldNumber(name);
}

QString AddedFieldRecord::fieldTextAt(int number) const
{
    return number == kAddedField ? m_value : m_row.fieldTextAt(number);
}

} // namespace vt
