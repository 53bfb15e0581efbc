/*
 * Rewrites an SQLite-dialect statement for an ODBC data source by tokenizing it once and then
 * editing per-token slots instead of the text. ServerRewriter keeps four things for every token:
 * its rendered text, a prefix, a suffix and a drop mark. One pass over the tokens tracks
 * parenthesis depth and the open ORDER BY clause and fills those slots, and the pieces are then
 * joined, with spacing taken from the tokens. Operand boundaries come from backStart and
 * forwardEnd, and m_wrapped keeps an operand from being wrapped twice.
 */
#include "OdbcSql.h"

#include "JetSql.h"
#include "SqlTokens.h"

#include "platform/Error.h"

#include <set>
#include <utility>
#include <vector>

namespace vt::db {

namespace {

using Tok = SqlToken;

// Word characters are judged by SQLite's rules, the syntax the input was tokenized with; this only
// decides where joined pieces need a space between them.
bool wordChar(QChar c) { return IsSqlWordChar(c, SqlSyntax::Sqlite); }

bool isKeyword(const Tok& t)
{
    // Words that end or join operands; isName treats any other bare word as a name, so backStart
    // and forwardEnd stop at these.
    static const char* const words[] = {"IN",   "AND",  "OR",   "NOT",  "WHERE", "ON",   "SELECT", "FROM",
                                        "EXISTS", "BETWEEN", "LIKE", "MATCH", "WHEN", "THEN", "ELSE", "CASE",
                                        "IS",   "NULL", "BY",   "AS",   "VALUES", "SET", "LIMIT", "OFFSET",
                                        "ORDER", "GROUP", "HAVING", "JOIN", "UNION", "ESCAPE", "COLLATE", "END"};
    for (const char* w : words)
        if (IsWord(t, w))
            return true;
    return false;
}

bool isName(const Tok& t) { return t.type == Tok::Ident || (t.type == Tok::Word && !isKeyword(t)); }

class ServerRewriter {
public:
    // Every per-token vector is sized to the token count so one index addresses all of them;
    // m_flags is a reference, so the set passed in must outlive the rewriter.
    ServerRewriter(std::vector<Tok> t, ServerDialect d, const QSet<QString>& flags)
        : m_t(std::move(t)), m_d(d), m_flags(flags), m_pre(m_t.size()), m_post(m_t.size()), m_text(m_t.size()),
          m_drop(m_t.size(), 0)
    {
    }

    QString run()
    {
        const size_t n = m_t.size();
        // Every token is rendered first, so later steps can overwrite a neighbour's text (such as
        // JETNOCASE at i + 1) before the loop reaches it.
        for (size_t i = 0; i < n; ++i)
            m_text[i] = plain(i);
        // orderDepth is the paren depth of the open ORDER BY clause, or -1; a JETNOCASE inside it
        // is only dropped, so sorting keeps the source's collation and no operand is lowered.
        int orderDepth = -1;
        int depth = 0;
        int serial = 0;
        for (size_t i = 0; i < n; ++i) {
            const Tok& t = m_t[i];
            if (t.type == Tok::LParen)
                ++depth;
            // The ORDER BY ends at the close of the parenthesis holding it; the check comes before
            // depth drops so it compares at the inner depth.
            if (t.type == Tok::RParen) {
                if (orderDepth == depth)
                    orderDepth = -1;
                --depth;
                aliasSubquery(i, serial);
            }
            if (IsWord(t, "ORDER") && i + 1 < n && IsWord(m_t[i + 1], "BY"))
                orderDepth = depth;
            // LIMIT, OFFSET or UNION at the same depth also end the ORDER BY clause.
            if ((IsWord(t, "LIMIT") || IsWord(t, "OFFSET") || IsWord(t, "UNION")) && orderDepth == depth)
                orderDepth = -1;
            // For example, in "a = 'b' COLLATE JETNOCASE" outside ORDER BY, both collation tokens
            // are dropped and noCase(i - 1, i + 2) lowers 'b' and, through the comparison before
            // it, a. The ++i skips the collation name.
            if (IsWord(t, "COLLATE") && i + 1 < n && IsWord(m_t[i + 1], "JETNOCASE")) {
                if (m_d == ServerDialect::SQLite) {
                    m_text[i + 1] = QStringLiteral("NOCASE");
                } else {
                    m_drop[i] = m_drop[i + 1] = 1;
                    if (orderDepth != depth && i > 0)
                        noCase(i - 1, i + 2);
                }
                ++i;
                continue;
            }
            // LIMIT followed by "-" and a number is dropped whole on non-SQLite sources; i += 2
            // skips the sign and number.
            if (IsWord(t, "LIMIT") && i + 2 < n && m_t[i + 1].text == "-" && m_t[i + 2].type == Tok::Num
                && m_d != ServerDialect::SQLite) {
                m_drop[i] = m_drop[i + 1] = m_drop[i + 2] = 1;
                i += 2;
                continue;
            }
            // PostgreSQL gets ILIKE; other non-SQLite sources get both operands lowered instead.
            // The left operand is taken to end before an optional NOT, so in "x NOT LIKE 'p'" left
            // moves from NOT to x.
            if (IsWord(t, "LIKE") && m_d != ServerDialect::SQLite) {
                if (m_d == ServerDialect::PostgreSQL) {
                    m_text[i] = QStringLiteral("ILIKE");
                } else if (i > 0 && i + 1 < n) {
                    size_t left = i - 1;
                    if (IsWord(m_t[left], "NOT") && left > 0)
                        --left;
                    lowerRange(backStart(left), left);
                    lowerRange(i + 1, forwardEnd(i + 1));
                }
                continue;
            }
            if (IsWord(t, "MATCH")) {
                // The pattern must be a string literal because it is converted here; a parameter
                // or expression throws. The ++i skips the pattern token already rewritten.
                if (i + 1 >= n || m_t[i + 1].type != Tok::Str)
                    throw VtError(QStringLiteral("This pattern cannot be matched by the data source."));
                matchPattern(i);
                ++i;
                continue;
            }
            // An identifier naming a flag column may have its comparison with a Jet True/False
            // literal rewritten.
            if (t.type == Tok::Ident && m_flags.contains(t.text.toCaseFolded()))
                flagCompare(i);
        }
        // This runs after the loop because it consults m_drop, which the loop fills.
        if (m_d == ServerDialect::PostgreSQL)
            flagParameters();
        QString out;
        // Each piece is prefix, text (empty when dropped) and suffix, and wholly empty pieces
        // vanish. A space is put back where the token had one before it, or where two word
        // characters would otherwise fuse.
        for (size_t i = 0; i < n; ++i) {
            const QString piece = m_drop[i] ? QString() : m_text[i];
            const QString whole = m_pre[i] + piece + m_post[i];
            if (whole.isEmpty())
                continue;
            if (!out.isEmpty() && (m_t[i].space || (wordChar(out.back()) && wordChar(whole.front()))))
                out += ' ';
            out += whole;
        }
        return out;
    }

private:
    // Identifiers are always double-quoted with inner quotes doubled, whatever quotes they had;
    // strings are requoted by QuoteText, and SQLite's == becomes =.
    QString plain(size_t i) const
    {
        const Tok& t = m_t[i];
        switch (t.type) {
        case Tok::Ident: {
            QString v = t.text;
            v.replace('"', QStringLiteral("\"\""));
            return '"' + v + '"';
        }
        case Tok::Str: return QuoteText(t.text);
        case Tok::Op: return t.text == "==" ? QStringLiteral("=") : t.text;
        default: return t.text;
        }
    }

    // Walks back from a closing paren, counting depth, to its opening partner; an unbalanced close
    // returns itself. The k-- > 0 form lets k reach 0 without wrapping.
    size_t matchOpen(size_t close) const
    {
        int d = 0;
        for (size_t k = close + 1; k-- > 0;) {
            if (m_t[k].type == Tok::RParen)
                ++d;
            else if (m_t[k].type == Tok::LParen && --d == 0)
                return k;
        }
        return close;
    }
    // The forward partner of matchOpen; returns open itself when no partner is found.
    size_t matchClose(size_t open) const
    {
        int d = 0;
        for (size_t k = open; k < m_t.size(); ++k) {
            if (m_t[k].type == Tok::LParen)
                ++d;
            else if (m_t[k].type == Tok::RParen && --d == 0)
                return k;
        }
        return open;
    }
    // The first token of the operand that ends at k.
    size_t backStart(size_t k) const
    {
        // An operand ending in ")" starts at its open paren, or at the function name before it.
        const Tok& t = m_t[k];
        if (t.type == Tok::RParen) {
            const size_t m = matchOpen(k);
            return m > 0 && m_t[m - 1].type == Tok::Word && !isKeyword(m_t[m - 1]) ? m - 1 : m;
        }
        size_t s = k;
        // A dotted name such as t.col walks back over each dot and name.
        while (s >= 2 && m_t[s - 1].type == Tok::Dot && isName(m_t[s - 2]))
            s -= 2;
        // A leading "-" is taken as the number's sign only when nothing before it could be a left
        // operand, so in "a - 1" the minus stays binary and s stays at 1.
        if (t.type == Tok::Num && s >= 1 && m_t[s - 1].text == "-"
            && (s < 2 || !(isName(m_t[s - 2]) || m_t[s - 2].type == Tok::RParen || m_t[s - 2].type == Tok::Num
                           || m_t[s - 2].type == Tok::Str)))
            --s;
        return s;
    }
    // The last token of the operand that starts at j.
    size_t forwardEnd(size_t j) const
    {
        const size_t n = m_t.size();
        // Past the end gives the last index, which lowerRange then rejects because s > e.
        if (j >= n)
            return n - 1;
        const Tok& t = m_t[j];
        // A call f(...) or a parenthesized group runs to its matching close; "-" covers the number
        // after it; a dotted name runs over each ".part".
        if (t.type == Tok::Word && j + 1 < n && m_t[j + 1].type == Tok::LParen)
            return matchClose(j + 1);
        if (t.type == Tok::LParen)
            return matchClose(j);
        if (t.type == Tok::Op && t.text == "-" && j + 1 < n && m_t[j + 1].type == Tok::Num)
            return j + 1;
        size_t e = j;
        while (e + 2 < n && m_t[e + 1].type == Tok::Dot && isName(m_t[e + 2]))
            e += 2;
        return e;
    }

    // Wraps the operand [s, e] so that it compares without regard to case.
    void lowerRange(size_t s, size_t e)
    {
        // Recording (s, e) makes a second request for the same operand do nothing. Prefixes are
        // prepended and suffixes appended, so later wrappers enclose earlier ones. A lone string
        // literal needs only lower(); anything else is cast to TEXT first, whatever its type.
        if (s > e || e >= m_t.size() || !m_wrapped.insert({s, e}).second)
            return;
        if (s == e && m_t[s].type == Tok::Str) {
            m_pre[s] = "lower(" + m_pre[s];
            m_post[e] += ')';
            return;
        }
        m_pre[s] = "lower(CAST(" + m_pre[s];
        m_post[e] += QStringLiteral(" AS TEXT))");
    }

    // The operand ending at k carried Jet's case-blind comparison; after is
    // the first token past the collation.
    void noCase(size_t k, size_t after)
    {
        // The collated operand is always lowered; the other side is then found from the shape
        // around it: a comparison after the collation, a [NOT] IN list (each string literal
        // lowered), a comparison before the operand, or BETWEEN, whose subject is lowered.
        const size_t n = m_t.size();
        const size_t s = backStart(k);
        lowerRange(s, k);
        if (after < n && IsComparison(m_t[after])) {
            lowerRange(after + 1, forwardEnd(after + 1));
            return;
        }
        size_t in = after;
        if (in < n && IsWord(m_t[in], "NOT"))
            ++in;
        if (in + 1 < n && IsWord(m_t[in], "IN") && m_t[in + 1].type == Tok::LParen) {
            const size_t close = matchClose(in + 1);
            for (size_t j = in + 2; j < close; ++j)
                if (m_t[j].type == Tok::Str)
                    lowerRange(j, j);
            return;
        }
        if (s == 0)
            return;
        if (IsComparison(m_t[s - 1]) && s >= 2) {
            // The other operand may carry the collation too (dropped here).
            size_t other = s - 2;
            // In "a COLLATE JETNOCASE = b COLLATE JETNOCASE", stepping back from b skips the first
            // collation's dropped tokens to reach a; m_wrapped stops a from being lowered twice.
            while (other > 0 && m_drop[other])
                --other;
            lowerRange(backStart(other), other);
            return;
        }
        if (IsWord(m_t[s - 1], "BETWEEN") && s >= 2) {
            size_t subj = s - 2;
            if (IsWord(m_t[subj], "NOT") && subj > 0)
                --subj;
            lowerRange(backStart(subj), subj);
        }
    }

    void matchPattern(size_t i)
    {
        const size_t p = i + 1;
        // ~* matches without regard to case against the anchored regex built from the Jet pattern.
        if (m_d == ServerDialect::PostgreSQL) {
            m_text[i] = QStringLiteral("~*");
            m_text[p] = QuoteText(JetPatternToRegex(m_t[p].text));
            return;
        }
        if (m_d == ServerDialect::SQLite && i > 0) {
            // GLOB on lower-cased text: letters beyond ASCII keep their case.
            lowerRange(backStart(i - 1), i - 1);
            // The pattern is lowered too, because GLOB is case-sensitive and the operand has just
            // been lowered.
            m_text[i] = QStringLiteral("GLOB");
            m_text[p] = QuoteText(JetPatternToGlob(m_t[p].text).toLower());
            return;
        }
        throw VtError(QStringLiteral("This pattern cannot be matched by the data source."));
    }

    // A flag compared with Jet's True (-1) or False (0).
    void flagCompare(size_t i)
    {
        // Only "flag op number" is rewritten, such as "Done = -1": the flag becomes (CASE WHEN
        // "Done" THEN -1 ELSE 0 END), so the source's true/false compares as -1/0. backStart
        // widens the wrap over a qualifier such as "t"."Done".
        const size_t s = backStart(i);
        const size_t n = m_t.size();
        if (i + 2 >= n || !IsComparison(m_t[i + 1]))
            return;
        const size_t v = i + 2;
        const bool lit = m_t[v].type == Tok::Num || (m_t[v].text == "-" && v + 1 < n && m_t[v + 1].type == Tok::Num);
        if (!lit || !m_wrapped.insert({s, i}).second)
            return;
        m_pre[s] = "(CASE WHEN " + m_pre[s];
        m_post[i] += QStringLiteral(" THEN -1 ELSE 0 END)");
    }

    // A value bound for a flag column is Jet's -1 or 0: "x = ?" (SET and
    // WHERE) and the VALUES of an INSERT naming its columns take it as a flag.
    void flagParameters()
    {
        // On PostgreSQL a bound -1 or 0 becomes a boolean by casting it to integer and testing <>
        // 0. The INSERT column list is taken as the statement's first parenthesis; VALUES entries
        // are matched to columns by counting commas, and only a "?" at a flag column's position is
        // cast.
        const size_t n = m_t.size();
        auto asFlag = [&](size_t q) {
            if (m_t[q].text == "?" && !m_drop[q])
                m_text[q] = QStringLiteral("(CAST(? AS INTEGER) <> 0)");
        };
        for (size_t i = 0; i + 2 < n; ++i)
            if (m_t[i].type == Tok::Ident && m_flags.contains(m_t[i].text.toCaseFolded()) && m_t[i + 1].text == "="
                && m_t[i + 2].text == "?")
                asFlag(i + 2);
        if (n < 4 || !IsWord(m_t[0], "INSERT"))
            return;
        size_t open = 0;
        while (open < n && m_t[open].type != Tok::LParen)
            ++open;
        if (open >= n)
            return;
        const size_t close = matchClose(open);
        std::vector<bool> flagAt;
        for (size_t k = open + 1; k < close; ++k)
            if (m_t[k].type == Tok::Ident || m_t[k].type == Tok::Word)
                flagAt.push_back(m_flags.contains(m_t[k].text.toCaseFolded()));
        if (close + 2 >= n || !IsWord(m_t[close + 1], "VALUES") || m_t[close + 2].type != Tok::LParen)
            return;
        const size_t vend = matchClose(close + 2);
        size_t col = 0;
        for (size_t k = close + 3; k < vend; ++k) {
            if (m_t[k].type == Tok::Comma) {
                ++col;
                continue;
            }
            if (col < flagAt.size() && flagAt[col])
                asFlag(k);
        }
    }

    // Non-SQLite sources get an alias on a derived table. It applies to a parenthesis opened right
    // after FROM or JOIN that starts with SELECT, WITH or VALUES and is not already followed by AS
    // or a name. serial numbers the aliases in the order their parens close, so an inner subquery
    // gets vt_q1 first.
    void aliasSubquery(size_t close, int& serial)
    {
        if (m_d == ServerDialect::SQLite)
            return;
        const size_t open = matchOpen(close);
        if (open == 0 || open + 1 >= m_t.size())
            return;
        if (!IsWord(m_t[open - 1], "FROM") && !IsWord(m_t[open - 1], "JOIN"))
            return;
        if (!IsWord(m_t[open + 1], "SELECT") && !IsWord(m_t[open + 1], "WITH") && !IsWord(m_t[open + 1], "VALUES"))
            return;
        if (close + 1 < m_t.size() && (IsWord(m_t[close + 1], "AS") || isName(m_t[close + 1])))
            return;
        m_post[close] += QStringLiteral(" AS vt_q%1").arg(++serial);
    }

    std::vector<Tok> m_t;
    ServerDialect m_d;
    const QSet<QString>& m_flags;
    // Per-token prefix, suffix and rendered text; m_drop marks tokens left out of the output.
    std::vector<QString> m_pre, m_post, m_text;
    std::vector<char> m_drop;
    // Operands, as (first, last) token, already wrapped by lowerRange or flagCompare.
    std::set<std::pair<size_t, size_t>> m_wrapped;
};

} // namespace

// "#" becomes a digit class and "[!" becomes "[^"; everything else, including * ? and lists, is
// copied. For example "A#[!x]*" gives "A[0-9][^x]*".
QString JetPatternToGlob(const QString& jet)
{
    QString g;
    for (qsizetype i = 0; i < jet.size(); ++i) {
        const QChar c = jet[i];
        if (c == '#') {
            g += QStringLiteral("[0-9]");
        } else if (c == '[' && i + 1 < jet.size() && jet[i + 1] == '!') {
            g += QStringLiteral("[^");
            ++i;
        } else {
            g += c;
        }
    }
    return g;
}

// Builds "^...$": * becomes .*, ? becomes ., # becomes [0-9], and other regex metacharacters are
// escaped. The search for a list's ] starts at i + 2, so a ] right after [ is a member; without
// any ] the [ is literal. For example "a[!0-9]*" gives "^a[^0-9].*$".
QString JetPatternToRegex(const QString& jet)
{
    static const QString special = QStringLiteral("\\.^$|()[]{}*+?");
    QString re = QStringLiteral("^");
    for (qsizetype i = 0; i < jet.size(); ++i) {
        const QChar c = jet[i];
        switch (c.unicode()) {
        case '*': re += QStringLiteral(".*"); break;
        case '?': re += '.'; break;
        case '#': re += QStringLiteral("[0-9]"); break;
        case '[': {
            const qsizetype close = jet.indexOf(']', i + 2);
            if (close < 0) {
                re += QStringLiteral("\\[");
                break;
            }
            QString body = jet.mid(i + 1, close - i - 1);
            QString cls = QStringLiteral("[");
            qsizetype k = 0;
            if (body.startsWith('!')) {
                cls += '^';
                k = 1;
            }
            for (; k < body.size(); ++k) {
                const QChar b = body[k];
                // Inside a list these four are escaped so they stand for themselves; the leading !
                // was already turned into ^.
                if (b == '\\' || b == '^' || b == '[' || b == ']')
                    cls += '\\';
                cls += b;
            }
            re += cls + ']';
            i = close;
            break;
        }
        default:
            if (special.contains(c))
                re += '\\';
            re += c;
        }
    }
    return re + '$';
}

QString TranslateForServer(const QString& sqliteSql, ServerDialect dialect, const QSet<QString>& booleanColumns)
{
    // Tokenizes with SQLite syntax and runs one rewriter; a VtError for an unmatchable pattern
    // reaches the caller.
    ServerRewriter rw(TokenizeSql(sqliteSql, SqlSyntax::Sqlite), dialect, booleanColumns);
    return rw.run();
}

} // namespace vt::db
