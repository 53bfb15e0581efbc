#include "RecordsetRecord.h"

#include "platform/Error.h"

namespace vt {

int RecordsetRecord::fieldIndex(const QString& name) const
{
    const auto it = m_index.constFind(name);
    if (it != m_index.constEnd())
        return *it;
    // Names that values bring in may differ row by row: the memory stays small.
    if (m_index.size() >= 4096)
        m_index.clear();
    const db::FieldList& fields = m_rs.Fields();
    const db::Field* f = fields.find(name);
    const int i = f ? int(f - &fields[0]) : -1;
    m_index.insert(name, i);
    return i;
}

QString RecordsetRecord::fieldText(const QString& name) const { return fieldTextAt(fieldIndex(name)); }

QString RecordsetRecord::fieldTextAt(int i) const
{
    if (i < 0 || i >= m_rs.Fields().Count())
        return QString();
    try {
        return ValueText(m_rs.Fields()[i].Value());
    } catch (const VtError&) {
        return QString(); // no current record: nothing to merge
    }
}

} // namespace vt
