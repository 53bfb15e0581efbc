#include "Criteria.h"

#include "texts/ResText.h"
#include "workspace/DataObjects.h"

#include <QStringList>

namespace vt {
namespace {

struct Relation {
    int id;
    const char* op;
    const char* before; // wildcard put before the value
    const char* after;  // and after it
};

const Relation kRelations[] = {
    {1200, "=", "", ""},           {1201, "<>", "", ""},        {1202, ">", "", ""},
    {1203, "<", "", ""},           {1204, ">=", "", ""},        {1205, "<=", "", ""},
    {1206, "LIKE", "", "*"},       {1207, "LIKE", "*", "*"},    {1208, "NOT LIKE", "*", "*"},
};

QString doubled(QString s, QChar quote)
{
    s.replace(quote, QString(2, quote));
    return s;
}

// Terms joined by OR. Up to kGroup terms stand in one plain chain; more are
// parenthesised in groups of kGroup (groups of groups when needed), so that
// the expression the engine parses stays shallow: a plain chain of a
// thousand terms is deeper than SQL engines accept.
constexpr int kGroup = 100;

QStringList groupedOr(const QStringList& terms)
{
    if (terms.size() <= kGroup)
        return terms;
    QStringList groups;
    for (int i = 0; i < terms.size(); i += kGroup)
        groups << QLatin1String("( ") + terms.mid(i, kGroup).join(QLatin1String(" OR ")) + QLatin1String(" )");
    return groupedOr(groups);
}

// Lists of up to this many individuals are written as one comparison per
// individual; longer ones as a set lookup, which costs the engine one probe
// per row instead of one comparison per individual and row.
constexpr int kPlainIndividuals = 16;

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

QString asciiLower(QString s)
{
    for (QChar& c : s)
        if (c >= 'A' && c <= 'Z')
            c = QChar(c.unicode() + 32);
    return s;
}

QString literal(const QString& name) { return '\'' + doubled(name, '\'') + '\''; }

// The individuals as a condition on the e-mail field E: "[E] = 'name' OR
// [E] = 'name2' ...", a quote inside a name doubled so that the name stays
// one string literal. A longer list matches its ASCII names with
// "LOWER([E]) IN ('name', ...)": both sides in lower case keep the comparison
// free of letter case as "=" is, and LOWER folds only ASCII letters, so names
// with other characters keep their "=" comparisons.
QString individualsTerm(const IndividualList& list, const QString& field)
{
    const QString column = '[' + field + ']';
    QStringList terms;
    terms.reserve(list.size());
    if (list.size() <= kPlainIndividuals) {
        for (const VTIndividual& i : list)
            terms << column + QLatin1String(" = ") + literal(i.Name);
        return terms.join(QLatin1String(" OR "));
    }
    QStringList lowered;
    for (const VTIndividual& i : list) {
        if (isAscii(i.Name))
            lowered << literal(asciiLower(i.Name));
        else
            terms << column + QLatin1String(" = ") + literal(i.Name);
    }
    QString t;
    if (!lowered.isEmpty())
        t = QLatin1String("LOWER(") + column + QLatin1String(") IN (") + lowered.join(QLatin1String(", ")) + ')';
    for (const QString& g : groupedOr(terms))
        t += (t.isEmpty() ? QString() : QStringLiteral(" OR ")) + g;
    return t;
}

} // namespace

QString FilterCondition(const VTFilter& f)
{
    const QString& F = f.FieldName;
    if (f.Relation == ResText(1209))
        return QLatin1String("( IsNull([") + F + QLatin1String("]) OR LEN([") + F + QLatin1String("]) = 0 )");
    if (f.Relation == ResText(1210))
        return QLatin1String("( NOT ( IsNull([") + F + QLatin1String("]) OR LEN([") + F +
               QLatin1String("]) = 0 ) )");
    for (const Relation& r : kRelations) {
        if (f.Relation != ResText(r.id))
            continue;
        const bool text = f.FieldType == 10 || f.FieldType == 12;
        const QString value = f.Value.value_or(QString());
        // Text values are one double-quoted literal (an inner quote doubled);
        // other values are SQL as typed.
        QString operand = QLatin1String(r.before) + (text ? doubled(value, '"') : value) + QLatin1String(r.after);
        if (text)
            operand = '"' + operand + '"';
        return QLatin1String("( [") + F + QLatin1String("] ") + QLatin1String(r.op) + ' ' + operand +
               QLatin1String(" )");
    }
    // A relation this program does not know (only from an edited file) selects nothing.
    return QStringLiteral("( 1 = 0 )");
}

QString GetCriteria(const VTMailList& list, const QString& emailField)
{
    QString P;
    for (const VTFilter& f : list.Filters) {
        if (!P.isEmpty())
            P += ' ' + f.PrevOp + ' ';
        P += FilterCondition(f);
    }
    QString R = P.isEmpty() ? QString() : QLatin1String("( ") + P + QLatin1String(" )");
    if (emailField.isEmpty())
        return R;
    const QString I = individualsTerm(list.Inclusions, emailField);
    if (!I.isEmpty())
        R = R.isEmpty() ? QLatin1String("( ") + I + QLatin1String(" )") : R + QLatin1String(" OR ( ") + I + QLatin1String(" )");
    const QString X = individualsTerm(list.Exclusions, emailField);
    if (X.isEmpty())
        return R;
    if (R.isEmpty())
        return QString();
    return QLatin1String("( ") + R + QLatin1String(" ) AND NOT ( ") + X + QLatin1String(" )");
}

} // namespace vt
