#pragma once
#include <QHash>
#include <QString>

namespace vt {

struct MailListContext;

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
// Reads the e-mail values of the list's members on a read-only connection
// of its own. Throws VtError when the database cannot be read.
MemberCounts CountMemberAddresses(const MailListContext& c, const QString& criteria);

} // namespace vt
