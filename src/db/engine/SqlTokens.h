#pragma once
// The tokenizer both SQL rewriters share. The two texts it reads differ in a
// few rules, chosen by SqlSyntax:
//                 Jet (what the program writes)   SQLite (what the engine runs)
//   "..."         text literal                    quoted name
//   `...`         name                            the operator character "`"
//   #...#         date literal                    the operator character "#"
//   numbers       digits, ".", an exponent        digits, letters, ".", a signed
//                 followed by digits              exponent (0x1F, 1e+5 stay one)
//   names         letters, digits, "_"            also "$"
//   nesting       refused past kMaxSqlNesting     not limited
// Common to both: 'text' literals and [names], a doubled quote inside a
// literal stands for one, the two-character operators <> <= >= != == || stay
// together and every other operator character is a token of its own (so
// "--" and "/*" never form comments), ";" is a token (the caller decides).
#include <QString>

#include <vector>

namespace vt::db {

enum class SqlSyntax { Jet, Sqlite };

struct SqlToken {
    enum Type { Word, Ident, Str, Num, Date, Op, LParen, RParen, Comma, Semi, Dot };
    Type type;
    QString text;       // raw text; for Ident, Str and Date the content without delimiters
    bool space = false; // whitespace before the token
    int depth = 0;      // parenthesis depth at the token ("(" and ")" carry the outer one)
};

// Parentheses and clauses nest no deeper in a Jet statement a person writes;
// the Jet rewriter handles each level by a call of its own.
constexpr int kMaxSqlNesting = 100;
// The message for a Jet statement nested deeper than kMaxSqlNesting.
QString TooDeepMessage();

// Throws VtError for an unterminated literal or name, a "#" without its
// closing "#" (Jet) or nesting deeper than kMaxSqlNesting (Jet).
std::vector<SqlToken> TokenizeSql(const QString& text, SqlSyntax syntax);

// A character that continues a word (a keyword or an unquoted name).
bool IsSqlWordChar(QChar c, SqlSyntax syntax);
// The token is the word w, letter case ignored.
bool IsWord(const SqlToken& t, const char* w);
// = <> < > <= >= != ==
bool IsComparison(const SqlToken& t);

} // namespace vt::db
