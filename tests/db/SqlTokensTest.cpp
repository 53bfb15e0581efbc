#include "../common/TestMain.h"

#include "db/engine/SqlTokens.h"
#include "platform/Error.h"

#include <QTest>

using namespace vt;
using namespace vt::db;

// The rules where the Jet text the program writes and the SQLite text the
// engine runs are read differently, and the ones they share.
class SqlTokensTest : public QObject {
    Q_OBJECT

    // "type:text" per token, "_" before a token with whitespace before it;
    // "error: message" when the text is refused.
    static QString tokens(const QString& text, SqlSyntax syntax)
    {
        // Punctuation shows as itself.
        static const char* const names[] = {"word", "ident", "str", "num", "date", "op"};
        try {
            QStringList out;
            for (const SqlToken& t : TokenizeSql(text, syntax))
                out << QString(t.space ? "_" : "") + (t.type <= SqlToken::Op ? names[t.type] + (':' + t.text) : t.text);
            return out.join(' ');
        } catch (const VtError& e) {
            return "error: " + e.message();
        }
    }

private slots:
    void readsEachSyntax_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("double quotes") << "\"a\"\"b\"" << "str:a\"b" << "ident:a\"b";
        QTest::newRow("single quotes and brackets") << "'it''s' [a]]" << "str:it's _ident:a op:]" << "str:it's _ident:a op:]";
        QTest::newRow("back quotes") << "`a b`" << "ident:a b" << "op:` word:a _word:b op:`";
        QTest::newRow("hash") << "#1/2/2000#" << "date:1/2/2000" << "op:# num:1 op:/ num:2 op:/ num:2000 op:#";
        QTest::newRow("numbers") << "1e+5 0x1F 2.5e" << "num:1e+5 _num:0 word:x1F _num:2.5 word:e"
                                 << "num:1e+5 _num:0x1F _num:2.5e";
        QTest::newRow("dollar in names") << "a$b" << "word:a op:$ word:b" << "word:a$b";
        QTest::newRow("operators") << "a<>b||c--d/*e" << "word:a op:<> word:b op:|| word:c op:- op:- word:d op:/ op:* word:e"
                                   << "word:a op:<> word:b op:|| word:c op:- op:- word:d op:/ op:* word:e";
        QTest::newRow("statements") << "x; y" << "word:x ; _word:y" << "word:x ; _word:y";
        QTest::newRow("unterminated text") << "'a" << "error: Syntax error in query: unterminated text literal."
                                           << "error: Syntax error in query: unterminated text literal.";
        QTest::newRow("unterminated name") << "[a" << "error: Syntax error in query: unterminated name in brackets."
                                           << "error: Syntax error in query: unterminated name in brackets.";
        QTest::newRow("unterminated date") << "#1/2" << "error: Syntax error in date in query expression '#1/2'."
                                           << "op:# num:1 op:/ num:2";
    }
    void readsEachSyntax()
    {
        QFETCH(QString, text);
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        QCOMPARE(tokens(text, SqlSyntax::Jet), jet);
        QCOMPARE(tokens(text, SqlSyntax::Sqlite), sqlite);
    }

    // Each token carries the depth of the parentheses around it; Jet text
    // nested deeper than the limit is refused, SQLite text is not limited.
    void nesting()
    {
        QList<int> depths;
        for (const SqlToken& t : TokenizeSql("a(b(c)d)e", SqlSyntax::Jet))
            depths << t.depth;
        QCOMPARE(depths, (QList<int>{0, 0, 1, 1, 2, 1, 1, 0, 0}));
        QCOMPARE(TokenizeSql(QString(100, '('), SqlSyntax::Jet).size(), size_t(100));
        const QString deep = QString(101, '(');
        QVERIFY_THROWS_EXCEPTION(VtError, TokenizeSql(deep, SqlSyntax::Jet));
        QCOMPARE(TokenizeSql(deep, SqlSyntax::Sqlite).size(), size_t(101));
    }
};

VT_TEST(SqlTokensTest)
#include "SqlTokensTest.moc"
