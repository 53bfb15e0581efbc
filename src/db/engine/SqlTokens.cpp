/*
 * Splits SQL text into tokens for the Jet and SQLite rewriters, and gives them small tests on
 * single tokens. TokenizeSql walks the text once, left to right, and chooses each token by its
 * first character. Whitespace only sets the space flag of the next token, quotes and brackets read
 * to their closing mark, digits go to numberEnd and letters read a word. Anything else is
 * punctuation or an operator. A running parenthesis count gives each token its depth and, for Jet,
 * enforces kMaxSqlNesting.
 */
#include "SqlTokens.h"

#include "Messages.h"
#include "platform/Error.h"

namespace vt::db {

QString TooDeepMessage()
{
    return QStringLiteral("The statement nests parentheses or clauses more than %1 levels deep.").arg(kMaxSqlNesting);
}

bool IsSqlWordChar(QChar c, SqlSyntax syntax)
{
    // '$' continues a word only in SQLite, so in Jet a$b is three tokens.
    return c.isLetterOrNumber() || c == '_' || (syntax == SqlSyntax::Sqlite && c == '$');
}

bool IsWord(const SqlToken& t, const char* w)
{
    // Only Word tokens match: a quoted name or string with the same text does not.
    return t.type == SqlToken::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

bool IsComparison(const SqlToken& t)
{
    return t.type == SqlToken::Op
        && (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">="
            || t.text == "!=" || t.text == "==");
}

namespace {

// The end of the number starting at i.
qsizetype numberEnd(const QString& s, qsizetype i, SqlSyntax syntax)
{
    const qsizetype n = s.size();
    qsizetype j = i;
    if (syntax == SqlSyntax::Sqlite) {
        // SQLite numbers run on through letters, so 0x1F and 12abc stay one token, and a sign
        // belongs to the number only right after e or E. Reading s[j - 1] stays in range: s[i] is
        // a digit or '.', so a sign can only be met once j > i.
        while (j < n
               && (s[j].isLetterOrNumber() || s[j] == '.'
                   || ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
            ++j;
        return j;
    }
    while (j < n && (s[j].isDigit() || s[j] == '.'))
        ++j;
    // An exponent is taken only when a digit follows it after an optional sign: 2E+3 is one token,
    // while in 2E+ the number ends at 2.
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        qsizetype k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (k < n && s[k].isDigit()) {
            j = k;
            while (j < n && s[j].isDigit())
                ++j;
        }
    }
    return j;
}

} // namespace

std::vector<SqlToken> TokenizeSql(const QString& s, SqlSyntax syntax)
{
    const bool jet = syntax == SqlSyntax::Jet;
    std::vector<SqlToken> out;
    int depth = 0;
    // space is set by whitespace and cleared by each push, so it marks only the token right after
    // the whitespace.
    bool space = false;
    const qsizetype n = s.size();
    auto push = [&](SqlToken::Type t, QString text) {
        out.push_back(SqlToken{t, std::move(text), space, depth});
        space = false;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) {
            space = true;
            ++i;
            continue;
        }
        // A quote doubled inside the literal stands for one, so 'it''s' reads as it's; reaching
        // the end of the text first throws.
        if (c == '\'' || c == '"') {
            QString v;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    throw VtError(msg::Unterminated(QStringLiteral("text literal")));
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            // Double quotes delimit a text literal in Jet and a name in SQLite.
            push(c == '"' && !jet ? SqlToken::Ident : SqlToken::Str, v);
            i = j + 1;
            continue;
        }
        if (c == '[' || (jet && c == '`')) {
            const QChar close = c == '[' ? QChar(']') : QChar('`');
            // Bracketed and backquoted names end at the first closing mark; there is no escape for
            // it inside.
            const qsizetype j = s.indexOf(close, i + 1);
            if (j < 0)
                throw VtError(msg::Unterminated(QStringLiteral("name in brackets")));
            push(SqlToken::Ident, s.mid(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        // A Jet date between # marks keeps its content raw; a missing closing # throws with the
        // rest of the text in the message.
        if (jet && c == '#') {
            const qsizetype j = s.indexOf('#', i + 1);
            if (j < 0)
                throw VtError(msg::BadDate(s.mid(i)));
            push(SqlToken::Date, s.mid(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        // A '.' starts a number only when a digit follows, so .5 is a number while t.x gives a
        // Dot.
        if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
            const qsizetype j = numberEnd(s, i, syntax);
            push(SqlToken::Num, s.mid(i, j - i));
            i = j;
            continue;
        }
        if (c.isLetter() || c == '_') {
            qsizetype j = i;
            while (j < n && IsSqlWordChar(s[j], syntax))
                ++j;
            push(SqlToken::Word, s.mid(i, j - i));
            i = j;
            continue;
        }
        switch (c.unicode()) {
        case '(':
            // '(' is pushed before depth grows and ')' after it shrinks, so both carry the outer
            // depth: in f(a), a has depth 1, while f and both parentheses have depth 0.
            push(SqlToken::LParen, QStringLiteral("("));
            // Only Jet stops at the limit; the counter still runs for SQLite.
            if (++depth > kMaxSqlNesting && jet)
                throw VtError(TooDeepMessage());
            ++i;
            continue;
        case ')':
            --depth;
            push(SqlToken::RParen, QStringLiteral(")"));
            ++i;
            continue;
        case ',': push(SqlToken::Comma, QStringLiteral(",")); ++i; continue;
        case ';': push(SqlToken::Semi, QStringLiteral(";")); ++i; continue;
        case '.': push(SqlToken::Dot, QStringLiteral(".")); ++i; continue;
        default: break;
        }
        // Two characters are tried before one, so <= is one Op while -- gives two; at the end of
        // the text mid returns a single character.
        const QString two = s.mid(i, 2);
        if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "==" || two == "||") {
            push(SqlToken::Op, two);
            i += 2;
        } else {
            push(SqlToken::Op, QString(c));
            ++i;
        }
    }
    return out;
}

} // namespace vt::db
