#include "NextToken.h"

namespace vt {

QString NextToken(const QString& line, int& position, const QString& delimiters, bool skipConsecutive,
                  const QString& qualifiers)
{
    const int n = int(line.size());
    if (position < 1)
        position = 1;
    auto isDelimiter = [&](QChar c) { return delimiters.contains(c); };
    if (skipConsecutive)
        while (position <= n && isDelimiter(line.at(position - 1)))
            ++position;

    QString token;
    bool quoted = false;
    bool done = false;
    while (position <= n && !done) {
        const QChar c = line.at(position - 1);
        if (qualifiers.contains(c)) {
            if (quoted && position + 1 <= n && isDelimiter(line.at(position)))
                ++position; // the delimiter after a closing qualifier
            if (quoted)
                done = true;
            quoted = !quoted;
        } else if (!quoted && isDelimiter(c)) {
            done = true;
        } else {
            token += c;
        }
        ++position;
    }

    qsizetype first = 0, last = token.size();
    while (first < last && token.at(first) == u' ')
        ++first;
    while (last > first && token.at(last - 1) == u' ')
        --last;
    return token.mid(first, last - first);
}

} // namespace vt
