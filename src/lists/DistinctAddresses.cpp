/*
 * Reduces e-mail values to a key for comparison and counts distinct keys over a record set a slice
 * at a time. AddressCounter reads the e-mail column by row position into an AddressRegister, which
 * keeps the first record number per key; counts() pairs the set's record count with the register's
 * size.
 */
#include "DistinctAddresses.h"

#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include <algorithm>

namespace vt {

QString BareAddress(const QString& value)
{
    QStringView v(value);
    const qsizetype lt = v.indexOf('<');
    const qsizetype gt = v.indexOf('>');
    if (lt >= 0 && gt > lt)
        v = v.mid(lt + 1, gt - lt - 1);
    return v.trimmed().toString();
}

QString AddressKey(const QString& value) { return BareAddress(value).toCaseFolded(); }

int AddressRegister::add(const QString& address, int record)
{
    const QString key = AddressKey(address);
    if (key.isEmpty())
        return 0;
    const auto it = m_first.constFind(key);
    if (it != m_first.constEnd())
        return it.value();
    m_first.insert(key, record);
    return 0;
}

AddressCounter::AddressCounter(const std::shared_ptr<db::Recordset>& rs, const QString& emailField) : m_rs(rs)
{
    if (!rs || !rs->isOpen())
        return;
    m_count = rs->RecordCount();
    const db::FieldList& fields = rs->Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i].Name().compare(emailField, Qt::CaseInsensitive) == 0)
            m_field = i;
}

AddressCounter::Step AddressCounter::step(long rows)
{
    const std::shared_ptr<db::Recordset> rs = m_rs.lock();
    if (!rs || !rs->isOpen() || m_field < 0)
        return Step::Lost;
    try {
        const long end = std::min(m_count, m_next + rows);
        for (; m_next < end; ++m_next) {
            const QVariant v = rs->valueAt(m_next, m_field);
            if (!v.isNull())
                m_seen.add(v.toString(), int(m_next + 1));
        }
    } catch (const VtError&) {
        return Step::Lost;
    }
    return m_next >= m_count ? Step::Done : Step::More;
}

} // namespace vt
