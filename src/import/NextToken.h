#pragma once
#include <QString>

namespace vt {

// Reads the next token of line from position (1-based; advanced in place to
// one past the consumed delimiter, or to the line's length + 1).
//
// delimiters and qualifiers are sets of characters. With skipConsecutive the
// delimiters before the token are passed over first. A qualifier opens a
// quoted run in which delimiters belong to the token; any qualifier closes it
// (the set is not paired), and the closing qualifier ends the token even in
// the middle of a word, consuming a delimiter right after it. Qualifiers are
// never part of the token. The token comes back without leading and trailing
// spaces (tabs stay).
QString NextToken(const QString& line, int& position, const QString& delimiters, bool skipConsecutive,
                  const QString& qualifiers);

} // namespace vt
