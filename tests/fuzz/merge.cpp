// The mail merge. The input is the template, then NUL-separated "name=value"
// fields of the row.
#include "FuzzSupport.h"
#include "messages/MailMerge.h"

#include <QHash>
#include <QList>

namespace {
// Lookups fold the asked name's case, and the names were folded on insert, so a template's field
// matches regardless of case.
class Row : public vt::MergeRecord {
public:
    QHash<QString, QString> fields; // case-folded name -> value
    bool hasField(const QString& name) const override { return fields.contains(name.toCaseFolded()); }
    QString fieldText(const QString& name) const override { return fields.value(name.toCaseFolded()); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // split always gives at least one part, so parts[0], the template, exists even for empty
    // input.
    const QList<QByteArray> parts = vt::fuzz::bytes(data, size).split('\0');
    Row row;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString f = QString::fromUtf8(parts[i]);
        const qsizetype eq = f.indexOf('=');
        // Text before the first '=' is the name, e.g. "Name=a=b" gives "name" and "a=b"; no '='
        // gives a null value, and a repeated name keeps the last value.
        row.fields.insert(f.left(eq < 0 ? f.size() : eq).toCaseFolded(), eq < 0 ? QString() : f.mid(eq + 1));
    }
    const QString templ = QString::fromUtf8(parts[0]);
    vt::MergeFields(templ, row);
    vt::CheckFields(templ, row, QStringLiteral("EMail"));
    vt::fuzz::forgetQuestions();
    return 0;
}
