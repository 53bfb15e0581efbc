/*
 * Translates Jet SQL into SQLite's dialect token by token. Rewriter walks a range of SqlTokens and
 * rewrites Jet's "&" joins, ORDER BY terms, IsNull, LIKE patterns, date literals, True/False and
 * LEN, adding the Jet collation to text comparisons in data statements. TranslateJet first refuses
 * a second statement, then finds the top-level clauses of a SELECT. SELECT INTO is split off with
 * its target table, and a simple one-table select of plain columns also yields its table, columns,
 * condition and order as separate texts. Rewriting recurses over sub-ranges, and m_nesting bounds
 * the depth at kMaxSqlNesting.
 */
#include "JetSql.h"

#include "Messages.h"
#include "SqlTokens.h"
#include "Types.h"
#include "platform/Error.h"

#include <QDateTime>
#include <vector>

namespace vt::db {

namespace {

using Tok = SqlToken;

VtError tooDeep() { return VtError(TooDeepMessage()); }

bool isWordChar(QChar c) { return IsSqlWordChar(c, SqlSyntax::Jet); }

// Drops trailing ";" and refuses any other ";".
void checkOneStatement(std::vector<Tok>& toks)
{
    // Only trailing semicolons are dropped: "SELECT 1;;" passes, and "SELECT 1; SELECT 2" throws.
    while (!toks.empty() && toks.back().type == Tok::Semi)
        toks.pop_back();
    for (const Tok& t : toks)
        if (t.type == Tok::Semi)
            throw VtError(msg::SecondStatement());
}

// Holds the tokens by reference, so they must outlive the Rewriter. m_dml (a query or data change)
// decides whether comparisons get the Jet collation.
class Rewriter {
public:
    Rewriter(const std::vector<Tok>& t, bool dml) : m_t(t), m_dml(dml) {}

    // Rewrites tokens [b, e) into text one piece at a time. A case that consumes several tokens
    // moves i past all of them, and recursive calls on sub-ranges pass through the same depth
    // guard.
    QString rewrite(size_t b, size_t e) const
    {
        // Counts this call's depth for its lifetime. Past kMaxSqlNesting the count is restored
        // before throwing, because a throwing constructor never runs the destructor that would
        // undo it.
        struct Level {
            int& n;
            explicit Level(int& n) : n(n)
            {
                if (++n > kMaxSqlNesting) {
                    --n;
                    throw tooDeep();
                }
            }
            ~Level() { --n; }
        } level(m_nesting);
        Out out;
        for (size_t i = b; i < e;) {
            const Tok& t = m_t[i];
            // Jet joins texts with "&" (a null joining as empty text);
            // SQLite's "&" is a bitwise AND, so each run of operands joined
            // by "&" becomes a "||" of COALESCEd operands.
            if (startsOperand(i, b)) {
                const size_t end = operandEnd(i, e);
                // Only an operand holding a top-level "&" becomes a join: in "a & b = c", "a & b"
                // is rewritten as a whole and the loop resumes at "=".
                if (const QString joined = joinedText(i, end); !joined.isEmpty()) {
                    // Compared as texts are: without regard to letter case.
                    const bool cmp = (i > b && IsComparison(m_t[i - 1])) || (end < e && IsComparison(m_t[end]));
                    // The collation is added only in data statements, and only when a comparison
                    // is directly next to the joined operand.
                    out.put(m_dml && cmp ? joined + collate() : joined, t.space);
                    i = end;
                    continue;
                }
            }
            // ORDER BY takes its terms up to the clause end, and orderTerms rewrites them with the
            // collation added to each.
            if (IsWord(t, "ORDER") && i + 1 < e && IsWord(m_t[i + 1], "BY")) {
                out.put(QStringLiteral("ORDER BY"), t.space);
                const size_t end = clauseEnd(i + 2, e);
                out.put(orderTerms(i + 2, end), true);
                i = end;
                continue;
            }
            // "IsNull(x)" becomes "((x) IS NULL)". matching throws when the parenthesis never
            // closes.
            if (IsWord(t, "IsNull") && i + 1 < e && m_t[i + 1].type == Tok::LParen) {
                const size_t close = matching(i + 1, e);
                out.put("((" + rewrite(i + 2, close) + ") IS NULL)", t.space);
                i = close + 1;
                continue;
            }
            if (IsWord(t, "LIKE")) {
                // A literal pattern that converts becomes a SQLite LIKE, with ESCAPE added only
                // when something was escaped. Any other pattern, or a pattern that is not a
                // literal, is written with MATCH.
                if (i + 1 < e && m_t[i + 1].type == Tok::Str) {
                    QString pat;
                    bool esc = false;
                    if (JetPatternToSqliteLike(m_t[i + 1].text, pat, esc))
                        out.put("LIKE " + QuoteText(pat) + (esc ? QStringLiteral(" ESCAPE '\\'") : QString()), t.space);
                    else
                        out.put("MATCH " + QuoteText(m_t[i + 1].text), t.space);
                    i += 2;
                } else {
                    out.put(QStringLiteral("MATCH"), t.space);
                    ++i;
                }
                continue;
            }
            out.put(token(i, b, e), t.space);
            ++i;
        }
        return out.s;
    }

    // The end of a clause starting at b: the next ")" closing its level, a
    // LIMIT/OFFSET/compound word on its level, or e.
    size_t clauseEnd(size_t b, size_t e) const
    {
        // An empty range ends at once.
        if (b >= e)
            return e;
        const int d = m_t[b].depth;
        for (size_t i = b; i < e; ++i) {
            const Tok& t = m_t[i];
            // A ")" shallower than the clause's first token closes the parenthesis the clause sits
            // in.
            if (t.type == Tok::RParen && t.depth < d)
                return i;
            if (t.depth == d
                && (IsWord(t, "LIMIT") || IsWord(t, "OFFSET") || IsWord(t, "UNION") || IsWord(t, "INTERSECT")
                    || IsWord(t, "EXCEPT")))
                return i;
        }
        return e;
    }

    size_t matching(size_t open, size_t e) const
    {
        // The closing parenthesis is the first ")" at the opening one's depth.
        const int d = m_t[open].depth;
        for (size_t i = open + 1; i < e; ++i)
            if (m_t[i].type == Tok::RParen && m_t[i].depth == d)
                return i;
        throw VtError(msg::Unterminated(QStringLiteral("parenthesis")));
    }

    // ORDER BY terms: each text term sorted without regard to case.
    QString orderTerms(size_t b, size_t e) const
    {
        QString s;
        // Commas split terms only at the first term's depth, so commas inside calls stay in their
        // term. "Name DESC, 2" gives "Name COLLATE kJetCollation DESC, 2".
        const int d = b < e ? m_t[b].depth : 0;
        size_t start = b;
        auto term = [&](size_t tb, size_t te) {
            size_t body = te;
            QString dir;
            // A trailing ASC or DESC is set aside and appended after the added collation, where
            // SQLite expects it.
            if (te > tb && (IsWord(m_t[te - 1], "ASC") || IsWord(m_t[te - 1], "DESC"))) {
                body = te - 1;
                dir = ' ' + m_t[te - 1].text.toUpper();
            }
            QString t = rewrite(tb, body);
            bool hasCollate = false;
            for (size_t i = tb; i < body; ++i)
                hasCollate = hasCollate || IsWord(m_t[i], "COLLATE");
            const bool position = body == tb + 1 && m_t[tb].type == Tok::Num; // ORDER BY 2
            // No collation is added when the term has its own, is a column position, or is empty.
            if (!hasCollate && !position && body > tb)
                t += QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation);
            if (!s.isEmpty())
                s += QStringLiteral(", ");
            s += t + dir;
        };
        for (size_t i = b; i < e; ++i) {
            if (m_t[i].type == Tok::Comma && m_t[i].depth == d) {
                term(start, i);
                start = i + 1;
            }
        }
        term(start, e);
        return s;
    }

private:
    struct Out {
        QString s;
        void put(const QString& piece, bool space)
        {
            if (piece.isEmpty())
                return;
            if (!s.isEmpty()) {
                const QChar last = s.back();
                const QChar first = piece.front();
                const bool comment = (last == '-' && first == '-') || (last == '/' && first == '*');
                const bool glue = isWordChar(last) && isWordChar(first);
                if ((space || comment || glue) && !last.isSpace())
                    s += ' ';
            }
            s += piece;
        }
    };

    static QString collate() { return QStringLiteral(" COLLATE ") + QLatin1String(kJetCollation); }

    // Tokens that end an operand of "&": what binds more loosely than it.
    static bool bindsLooser(const Tok& t)
    {
        // Commas, semicolons and comparisons end an operand, and so do the words below, each of
        // which binds more loosely than "&" or starts another clause.
        if (t.type == Tok::Comma || t.type == Tok::Semi || IsComparison(t))
            return true;
        if (t.type != Tok::Word)
            return false;
        static const char* const words[] = {
            "AND", "OR", "NOT", "XOR", "IMP", "EQV", "LIKE", "IS", "BETWEEN", "IN", "AS", "FROM", "WHERE",
            "SELECT", "ORDER", "BY", "GROUP", "HAVING", "ON", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER", "SET",
            "VALUES", "THEN", "ELSE", "WHEN", "END", "CASE", "UNION", "DISTINCT", "TOP", "INTO", "ASC", "DESC",
            "LIMIT", "OFFSET", "ESCAPE", "COLLATE", "ALL", "EXISTS", "INTERSECT", "EXCEPT"};
        for (const char* w : words)
            if (IsWord(t, w))
                return true;
        return false;
    }
    // Token i begins an operand: the range begins there, or what comes before
    // it binds more loosely than "&" (or opens a parenthesis).
    bool startsOperand(size_t i, size_t b) const
    {
        return i == b || m_t[i - 1].type == Tok::LParen || bindsLooser(m_t[i - 1]);
    }
    // The end of the expression beginning at i on its level: the next token
    // binding more loosely than "&", a closing parenthesis, or e.
    size_t operandEnd(size_t i, size_t e) const
    {
        const int d = m_t[i].depth;
        for (size_t k = i; k < e; ++k) {
            const Tok& t = m_t[k];
            // The operand ends at a token shallower than i (leaving its parenthesis) or, at i's
            // depth, at ")" or a looser-binding token. Nested parentheses stay inside the operand.
            if (t.depth < d || (t.depth == d && (t.type == Tok::RParen || bindsLooser(t))))
                return k;
        }
        return e;
    }
    // "(COALESCE(CAST(a AS TEXT), '') || ...)" for the operands joined by
    // "&" on the level of [b, e); empty when there is no "&" there.
    QString joinedText(size_t b, size_t e) const
    {
        const int d = m_t[b].depth;
        QString joined;
        size_t from = b;
        // The loop runs to k == e so the last operand is flushed, but only once some "&" was seen.
        // "a & b" gives "(COALESCE(CAST(a AS TEXT), '') || COALESCE(CAST(b AS TEXT), ''))", and a
        // range without "&" gives empty.
        for (size_t k = b; k <= e; ++k) {
            const bool amp = k < e && m_t[k].depth == d && m_t[k].type == Tok::Op && m_t[k].text == "&";
            if (!amp && (k < e || joined.isEmpty()))
                continue;
            // An "&" at the start or end, or two in a row, leave an empty operand.
            if (k == from)
                throw VtError(QStringLiteral("An operand is missing beside \"&\"."));
            if (!joined.isEmpty())
                joined += QStringLiteral(" || ");
            joined += QStringLiteral("COALESCE(CAST(") + rewrite(from, k) + QStringLiteral(" AS TEXT), '')");
            from = k + 1;
        }
        return joined.isEmpty() ? QString() : '(' + joined + ')';
    }

    // The operand right before IN / NOT IN: SQLite compares the list with the
    // collation of that operand, so letter case is ignored only when it has one.
    bool leftOfIn(size_t i, size_t e) const
    {
        const Tok& t = m_t[i];
        // Words other than NOT count as operands, so a column written as a plain word qualifies.
        const bool operand = t.type == Tok::Ident || t.type == Tok::Str || t.type == Tok::RParen
            || (t.type == Tok::Word && !IsWord(t, "NOT"));
        if (!operand || i + 1 >= e)
            return false;
        if (IsWord(m_t[i + 1], "IN"))
            return true;
        return i + 2 < e && IsWord(m_t[i + 1], "NOT") && IsWord(m_t[i + 2], "IN");
    }

    // A literal that is a bound of BETWEEN: "x BETWEEN 'a' AND 'c'".
    bool betweenBound(size_t i, size_t b) const
    {
        if (i <= b)
            return false;
        if (IsWord(m_t[i - 1], "BETWEEN"))
            return true;
        if (!IsWord(m_t[i - 1], "AND"))
            return false;
        // Walks back from the AND at its own depth. Meeting BETWEEN first makes the literal an
        // upper bound, as 'c' in "x BETWEEN 'a' AND 'c'". Another AND, OR, WHERE, ON or WHEN means
        // a plain AND, deeper tokens are skipped, and a shallower one ends the search.
        const int d = m_t[i - 1].depth;
        for (size_t k = i - 1; k-- > b;) {
            const Tok& t = m_t[k];
            if (t.depth < d)
                return false;
            if (t.depth > d)
                continue;
            if (IsWord(t, "BETWEEN"))
                return true;
            if (IsWord(t, "AND") || IsWord(t, "OR") || IsWord(t, "WHERE") || IsWord(t, "ON") || IsWord(t, "WHEN"))
                return false;
        }
        return false;
    }

    QString token(size_t i, size_t b, size_t e) const
    {
        QString s = tokenText(i, b, e);
        // The collation goes after the left operand of IN, since SQLite compares the list with
        // that operand's collation.
        if (m_dml && leftOfIn(i, e))
            s += collate();
        return s;
    }

    QString tokenText(size_t i, size_t b, size_t e) const
    {
        const Tok& t = m_t[i];
        switch (t.type) {
        case Tok::Str: {
            QString s = QuoteText(t.text);
            // A string next to a comparison, or used as a BETWEEN bound, gets the collation,
            // unless it is itself left of IN, in which case token adds it.
            const bool cmp = (i > b && IsComparison(m_t[i - 1])) || (i + 1 < e && IsComparison(m_t[i + 1]));
            if (m_dml && (cmp || betweenBound(i, b)) && !leftOfIn(i, e))
                s += collate();
            return s;
        }
        case Tok::Ident: return QuoteIdent(t.text);
        case Tok::Date: {
            // A #...# date literal becomes a quoted text in the stored date form. An unparseable
            // date throws, naming the literal as written.
            const QDateTime dt = ParseDateText(t.text);
            if (!dt.isValid())
                throw VtError(msg::BadDate('#' + t.text + '#'));
            return QuoteText(DateToStored(dt));
        }
        case Tok::Word: {
            const bool call = i + 1 < e && m_t[i + 1].type == Tok::LParen;
            const bool member = i > b && m_t[i - 1].type == Tok::Dot;
            // True and False become -1 and 0 only as bare words, not when called or when they
            // follow a dot.
            if (!member && !call && IsWord(t, "True"))
                return QStringLiteral("-1");
            if (!member && !call && IsWord(t, "False"))
                return QStringLiteral("0");
            // Only a call, "LEN(", becomes LENGTH.
            if (call && IsWord(t, "LEN"))
                return QStringLiteral("LENGTH");
            return t.text;
        }
        default: return t.text;
        }
    }

    const std::vector<Tok>& m_t;
    bool m_dml;
    mutable int m_nesting = 0;
};

QString identName(const Tok& t) { return t.text; }

bool isNameTok(const Tok& t) { return t.type == Tok::Ident || t.type == Tok::Word; }

// The select list is "*" or plain (optionally qualified) column names.
bool plainColumns(const std::vector<Tok>& t, size_t b, size_t e)
{
    // An empty list fails. Otherwise each item must be "*", a name, "name.name" or "name.*", with
    // items separated only by commas: "a, t.b, t.*" passes, while "a+1" or "a AS b" fails.
    if (b >= e)
        return false;
    size_t i = b;
    for (;;) {
        if (i < e && t[i].type == Tok::Op && t[i].text == "*") {
            ++i;
        } else if (i < e && isNameTok(t[i])) {
            ++i;
            if (i + 1 < e && t[i].type == Tok::Dot) {
                if (t[i + 1].type == Tok::Op && t[i + 1].text == "*")
                    i += 2;
                else if (isNameTok(t[i + 1]))
                    i += 2;
                else
                    return false;
            }
        } else {
            return false;
        }
        if (i == e)
            return true;
        if (t[i].type != Tok::Comma)
            return false;
        ++i;
    }
}

} // namespace

QString QuoteIdent(const QString& name)
{
    // Uses brackets unless the name holds "]", which brackets cannot enclose. Then it uses double
    // quotes with inner quotes doubled, so a]b gives "a]b".
    if (!name.contains(']'))
        return '[' + name + ']';
    QString n = name;
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

QString QuoteText(const QString& text)
{
    QString t = text;
    // Inner single quotes are doubled: it's gives 'it''s'.
    t.replace('\'', QStringLiteral("''"));
    return '\'' + t + '\'';
}

bool JetPatternToSqliteLike(const QString& jet, QString& out, bool& escape)
{
    out.clear();
    escape = false;
    // Returns false for what LIKE cannot express, so the caller falls back to MATCH: a non-ASCII
    // character, Jet's "#", or a "[" list that is negated with "!" or longer than one character
    // (such as "[a-z]").
    for (qsizetype i = 0; i < jet.size(); ++i) {
        const QChar c = jet[i];
        if (c.unicode() >= 128)
            return false;
        switch (c.unicode()) {
        // "*" and "?" become "%" and "_". SQLite's own "%", "_" and "\" are escaped with "\"
        // because Jet takes them literally, so "50%*" gives "50\%%" with escape set.
        case '*': out += '%'; break;
        case '?': out += '_'; break;
        case '#': return false;
        case '[':
            // A one-character list ([*], [?], [#], [[]) stands for that character.
            if (i + 2 < jet.size() && jet[i + 2] == ']' && jet[i + 1] != '!' && jet[i + 1].unicode() < 128) {
                const QChar l = jet[i + 1];
                // A listed "%", "_" or "\" still needs escaping in LIKE: "[_]" gives "\_".
                if (l == '%' || l == '_' || l == '\\') {
                    out += '\\';
                    escape = true;
                }
                out += l;
                i += 2;
                break;
            }
            return false;
        case '%':
        case '_':
        case '\\':
            out += '\\';
            out += c;
            escape = true;
            break;
        default: out += c;
        }
    }
    return true;
}

JetStatement TranslateJet(const QString& jet)
{
    std::vector<Tok> t = TokenizeSql(jet, SqlSyntax::Jet);
    checkOneStatement(t);
    // A text of semicolons alone is also empty here.
    if (t.empty())
        throw VtError(msg::EmptyStatement());
    JetStatement st;
    // WITH and VALUES count as selects. Data statements (queries, INSERT, UPDATE, DELETE, REPLACE)
    // get collations on their text comparisons.
    const bool select = IsWord(t[0], "SELECT") || IsWord(t[0], "WITH") || IsWord(t[0], "VALUES");
    const bool dml = select || IsWord(t[0], "UPDATE") || IsWord(t[0], "DELETE") || IsWord(t[0], "INSERT")
        || IsWord(t[0], "REPLACE");
    // DISTINCTROW is removed from the tokens before any rewriting, so every later position refers
    // to the shortened list.
    if (IsWord(t[0], "SELECT") && t.size() > 1 && IsWord(t[1], "DISTINCTROW"))
        t.erase(t.begin() + 1);
    Rewriter rw(t, dml);
    if (!select) {
        // Statements other than selects are rewritten whole, with no split parts.
        st.kind = JetStatement::Other;
        st.sql = rw.rewrite(0, t.size());
        return st;
    }
    st.kind = JetStatement::Select;
    // WITH and VALUES queries are not split into clauses.
    if (!IsWord(t[0], "SELECT")) {
        st.sql = rw.rewrite(0, t.size());
        return st;
    }

    // Clause positions at the top level.
    const size_t none = size_t(-1);
    size_t into = none, from = none, where = none, order = none;
    bool simple = true;
    // Only depth-0 words count, so clauses inside subqueries are ignored. The first of each clause
    // is kept, INTO only before FROM and WHERE only after it, and any grouping, join, limit,
    // compound, DISTINCT, TOP or WINDOW marks the select as not simple.
    for (size_t i = 1; i < t.size(); ++i) {
        const Tok& k = t[i];
        if (k.depth != 0 || k.type != Tok::Word)
            continue;
        if (IsWord(k, "INTO") && from == none && into == none)
            into = i;
        else if (IsWord(k, "FROM") && from == none)
            from = i;
        else if (IsWord(k, "WHERE") && where == none && from != none)
            where = i;
        else if (IsWord(k, "ORDER") && i + 1 < t.size() && IsWord(t[i + 1], "BY") && order == none)
            order = i;
        else if (IsWord(k, "GROUP") || IsWord(k, "HAVING") || IsWord(k, "LIMIT") || IsWord(k, "UNION")
                 || IsWord(k, "INTERSECT") || IsWord(k, "EXCEPT") || IsWord(k, "JOIN") || IsWord(k, "DISTINCT")
                 || IsWord(k, "WINDOW") || IsWord(k, "TOP"))
            simple = false;
    }
    std::vector<Tok> body = t;
    if (into != none) {
        // INTO must be followed by a name, otherwise the statement is refused.
        if (into + 1 >= t.size() || !isNameTok(t[into + 1]))
            throw VtError(QStringLiteral("Syntax error in SELECT INTO statement."));
        st.kind = JetStatement::SelectInto;
        st.intoTable = identName(t[into + 1]);
        // INTO and its table name are removed, leaving a plain SELECT, which is always rewritten
        // as a data statement.
        body.erase(body.begin() + qsizetype(into), body.begin() + qsizetype(into) + 2);
        Rewriter rb(body, true);
        st.sql = rb.rewrite(0, body.size());
        return st;
    }
    st.sql = rw.rewrite(0, t.size());
    // st.sql is already complete here; the split parts are filled only for a simple select with a
    // FROM.
    if (!simple || from == none)
        return st;
    // The FROM part ends at WHERE, else at ORDER BY, else at the end, so "FROM t AS x WHERE ..."
    // has nFrom 3.
    const size_t fromEnd = where != none ? where : (order != none ? order : t.size());
    const size_t nFrom = fromEnd - from - 1;
    // FROM table, FROM table alias, FROM table AS alias.
    bool oneTable = nFrom >= 1 && nFrom <= 3 && isNameTok(t[from + 1]);
    if (oneTable && nFrom == 2)
        oneTable = isNameTok(t[from + 2]) && !IsWord(t[from + 2], "AS");
    if (oneTable && nFrom == 3)
        oneTable = IsWord(t[from + 2], "AS") && isNameTok(t[from + 3]);
    for (size_t i = from + 1; oneTable && i < fromEnd; ++i)
        if (t[i].type == Tok::Word && i == from + 1 && IsWord(t[i], "SELECT"))
            oneTable = false;
    if (!oneTable || !plainColumns(t, 1, from))
        return st;
    // An ORDER BY written before WHERE leaves the select unsplit.
    if (where != none && order != none && order < where)
        return st;
    // st.table is the name as written, without quotes. The other parts are rewritten text, and
    // orderTerms adds the collation to each sort term.
    st.table = identName(t[from + 1]);
    st.from = rw.rewrite(from + 1, fromEnd);
    st.columns = rw.rewrite(1, from);
    if (where != none)
        st.where = rw.rewrite(where + 1, order != none ? order : t.size());
    if (order != none)
        st.orderBy = rw.orderTerms(order + 2, t.size());
    return st;
}

QString TranslateJetCondition(const QString& jet)
{
    // A criterion on its own (the text after WHERE) is always rewritten as a data statement, so
    // its text comparisons get the collation. Any ";" other than trailing ones throws.
    std::vector<Tok> t = TokenizeSql(jet, SqlSyntax::Jet);
    checkOneStatement(t);
    if (t.empty())
        throw VtError(QStringLiteral("Invalid criterion: the text is empty."));
    Rewriter rw(t, true);
    return rw.rewrite(0, t.size());
}

} // namespace vt::db
