#include "NextToken.h"

namespace vt {
namespace {

// Sets hold a character or three: a plain loop beats a search.
inline bool isIn(const QString& set, QChar c)
{
    for (QChar s : set)
        if (s == c)
            return true;
    return false;
}

} // namespace

QString NextToken(const QString& line, int& position, const QString& delimiters, bool skipConsecutive,
                  const QString& qualifiers)
{
    const int n = int(line.size());
    const QChar* at = line.constData() - 1; // at[position] is the character at the 1-based position
    if (position < 1)
        position = 1;
    if (skipConsecutive)
        while (position <= n && isIn(delimiters, at[position]))
            ++position;

    // The token is built from runs of plain characters, appended whole.
    QString token;
    int run = 0; // start of the current run, 0 when none
    auto flush = [&](int end) {
        if (run > 0) {
            token.append(QStringView(at + run, end - run));
            run = 0;
        }
    };
    bool quoted = false;
    bool done = false;
    while (position <= n && !done) {
        const QChar c = at[position];
        if (isIn(qualifiers, c)) {
            flush(position);
            if (quoted && position + 1 <= n && isIn(delimiters, at[position + 1]))
                ++position; // the delimiter after a closing qualifier
            if (quoted)
                done = true;
            quoted = !quoted;
        } else if (!quoted && isIn(delimiters, c)) {
            flush(position);
            done = true;
        } else if (run == 0) {
            run = position;
        }
        ++position;
    }
    flush(position);

    qsizetype first = 0, last = token.size();
    while (first < last && token.at(first) == u' ')
        ++first;
    while (last > first && token.at(last - 1) == u' ')
        --last;
    return first == 0 && last == token.size() ? token : token.mid(first, last - first);
}

} // namespace vt
