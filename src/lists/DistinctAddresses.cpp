#include "DistinctAddresses.h"

#include "MailLists.h"
#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "workspace/Workspace.h"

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

MemberCounts CountMemberAddresses(const MailListContext& c, const QString& criteria)
{
    MemberCounts counts;
    if (!c.valid() || criteria.isEmpty() || c.table->EMailField.isEmpty())
        return counts;
    db::DatabasePtr db = db::Engine().OpenUnlisted(c.dbNode->text, false, true, c.database->Connect,
                                                   c.database->ODBC ? db::dbUseODBC : db::dbUseJet);
    struct Closer {
        db::DatabasePtr& db;
        ~Closer() { db->Close(); }
    } closer{db};
    db::RecordsetPtr rs = db->OpenRecordset(MemberStatement(c.table->SelectStatement, criteria), db::dbOpenDynaset);
    if (!rs || rs->RecordCount() < 1)
        return counts;
    AddressRegister seen;
    db::Field& email = rs->Fields(c.table->EMailField);
    for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext()) {
        ++counts.members;
        const QVariant v = email.Value();
        if (!v.isNull())
            seen.add(v.toString(), int(counts.members));
    }
    counts.distinct = long(seen.size());
    return counts;
}

} // namespace vt
