#pragma once
#include "MailMerge.h"
#include "db/engine/Recordset.h"

#include <QHash>

namespace vt {

// The current row of an engine record set as the merge sees it. Field names
// are looked up without regard to letter case, the way the engine matches
// them; each name as written in a template is looked up once and remembered.
class RecordsetRecord : public MergeRecord {
public:
    explicit RecordsetRecord(db::Recordset& rs) : m_rs(rs) {}
    bool hasField(const QString& name) const override { return fieldIndex(name) >= 0; }
    QString fieldText(const QString& name) const override;
    int fieldNumber(const QString& name) const override { return fieldIndex(name); }
    QString fieldTextAt(int number) const override;

private:
    int fieldIndex(const QString& name) const;

    db::Recordset& m_rs;
    mutable QHash<QString, int> m_index; // name as written -> field index, -1 when none
};

} // namespace vt
