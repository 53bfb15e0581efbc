#pragma once
#include <QHash>
#include <QString>
#include <memory>

namespace vt {

namespace db {
class Recordset;
}

// The address of an e-mail value: the text between angle brackets when there
// are any (a display name is left out), without surrounding blanks.
QString BareAddress(const QString& value);

// The form in which two e-mail values count as the same address: the text
// between angle brackets when there are any (a display name is left out),
// without surrounding blanks and letter case. Empty for a value without an
// address.
QString AddressKey(const QString& value);

// The addresses a run has met, each with the record that had it first.
class AddressRegister {
public:
    // 0 for an address not met before (now remembered with record); else the
    // record that had it first.
    int add(const QString& address, int record);
    qsizetype size() const { return m_first.size(); }

private:
    QHash<QString, int> m_first;
};

struct MemberCounts {
    long members = 0;
    long distinct = 0; // distinct non-empty addresses
};

// Counts the distinct addresses of a record set's rows a slice at a time,
// reading values by position so that the current record never moves (the
// set may be the one a grid shows).
class AddressCounter {
public:
    AddressCounter(const std::shared_ptr<db::Recordset>& rs, const QString& emailField);
    enum class Step { More, Done, Lost };
    // Reads up to rows more rows. Lost when the set was closed meanwhile or
    // has no such field.
    Step step(long rows);
    MemberCounts counts() const { return {m_count, long(m_seen.size())}; }

private:
    std::weak_ptr<db::Recordset> m_rs;
    int m_field = -1;
    long m_count = 0;
    long m_next = 0;
    AddressRegister m_seen;
};

} // namespace vt
