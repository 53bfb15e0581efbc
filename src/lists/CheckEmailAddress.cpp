/*
 * Returns whether a passes simple e-mail rules. The local part before the first '@' must be
 * non-empty printable ASCII without the refused characters or "..". The domain must be non-empty
 * ASCII letters, digits, '.' and '-', not ending in '.' or '-', and without ".." or "-.".
 */
#include "CheckEmailAddress.h"

namespace vt {

bool CheckEmailAddress(const QString& a)
{
    // Parts are measured in 16-bit counts: an "@" beyond position 32767
    // (counted from 1) or a longer domain part fails.
    constexpr qsizetype kMaxPart = 32767;
    const qsizetype at = a.indexOf('@');
    // at is counted from 0. "@x" gives 0 and a string without '@' gives -1, and both fail.
    if (at <= 0 || at + 1 > kMaxPart)
        return false;
    const QStringView local = QStringView(a).left(at);
    const QStringView domain = QStringView(a).mid(at + 1);
    if (domain.isEmpty() || domain.size() > kMaxPart)
        return false;
    if (local.contains(u".."))
        return false;
    static const QString refused = QStringLiteral("()<>[]\\,;:@\"");
    for (QChar c : local) {
        const char16_t u = c.unicode();
        if (u < 33 || u > 126 || refused.contains(c))
            return false;
    }
    if (domain.endsWith(u'.') || domain.endsWith(u'-') || domain.contains(u"..") || domain.contains(u"-."))
        return false;
    // A second '@' lands in the domain and fails here.
    for (QChar c : domain) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vt
