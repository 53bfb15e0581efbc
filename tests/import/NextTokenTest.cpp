// The token scanner the text import and the Eudora import read lines with.
#include "../common/TestMain.h"

#include "import/NextToken.h"

#include <QTest>

using namespace vt;

// Positions are 1-based: each NextToken call reads from position, returns one token and leaves
// position at the start of the next, past any delimiter that ended this one.
class NextTokenTest : public QObject {
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiters");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("qualifiers");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<int>("firstEnd"); // the position after the first call

        const QString q = "\"";
        // The quotes sit at 1 and 13 and the comma at 14 goes with the token, so the next call
        // starts at 15 on "42".
        QTest::newRow("quoted delimiter") << "\"Smith, John\",42" << "," << false << q
                                          << QStringList{"Smith, John", "42"} << 15;
        // A closing qualifier ends the token without any delimiter: "ab" and "cd" join, and
        // position 7 restarts at "ef".
        QTest::newRow("closing qualifier ends the token inside a word")
            << "ab\"cd\"ef,g" << "," << false << q << QStringList{"abcd", "ef", "g"} << 7;
        QTest::newRow("any qualifier closes a run opened by another")
            << "\"it's\",x" << "," << false << "\"'" << QStringList{"it", "s,x"} << 5;
        QTest::newRow("delimiter after closing qualifier consumed")
            << "\"a\",,b" << "," << false << q << QStringList{"a", "", "b"} << 5;
        QTest::newRow("unclosed run takes the rest") << "\"abc,def" << "," << false << q
                                                     << QStringList{"abc,def"} << 9;
        // The first call returns "a" and stops at 3, past the comma; the second reads the empty
        // field between the two commas.
        QTest::newRow("adjacent delimiters") << "a,,b" << "," << false << q << QStringList{"a", "", "b"} << 3;
        QTest::newRow("adjacent delimiters skipped") << "a,,b" << "," << true << q << QStringList{"a", "b"} << 3;
        QTest::newRow("leading delimiter") << ",a" << "," << false << q << QStringList{"", "a"} << 2;
        QTest::newRow("leading delimiter skipped") << ",a" << "," << true << q << QStringList{"a"} << 3;
        // A single trailing delimiter leaves position one past the end, so no empty token follows;
        // with two, the call at 5 returns the empty field and stops at 6, and skip does not drop
        // it.
        QTest::newRow("one trailing delimiter") << "a,b," << "," << false << q << QStringList{"a", "b"} << 3;
        QTest::newRow("two trailing delimiters") << "a,b,," << "," << false << q << QStringList{"a", "b", ""} << 3;
        QTest::newRow("two trailing delimiters skipped")
            << "a,b,," << "," << true << q << QStringList{"a", "b", ""} << 3;
        QTest::newRow("trailing comma and blank") << "a,b, " << "," << false << q << QStringList{"a", "b", ""} << 3;
        QTest::newRow("trailing comma and blank skipped")
            << "a,b, " << "," << true << q << QStringList{"a", "b", ""} << 3;
        QTest::newRow("single-character last field") << "a,b,c" << "," << false << q
                                                     << QStringList{"a", "b", "c"} << 3;
        QTest::newRow("no delimiters: one token") << "a,b c" << "" << false << q << QStringList{"a,b c"} << 6;
        QTest::newRow("no qualifiers: quotes are text")
            << "\"a,b\",c" << "," << false << "" << QStringList{"\"a", "b\"", "c"} << 4;
        QTest::newRow("spaces trimmed, tabs kept") << " a ,\tb\t" << "," << false << q
                                                   << QStringList{"a", "\tb\t"} << 5;
        QTest::newRow("several delimiters") << "a;b\tc" << ";\t" << false << q << QStringList{"a", "b", "c"} << 3;
        QTest::newRow("address line") << "alias joe \"Joe Smith\" <joe@x.com>" << " ," << true << q
                                      << QStringList{"alias", "joe", "Joe Smith", "<joe@x.com>"} << 7;
        // Angle brackets act as qualifiers here, so each <...> part becomes one token without its
        // brackets.
        QTest::newRow("note line") << "note joe <name:Joe Smith><phone:555 1234>" << " ," << true << "\"<>"
                                   << QStringList{"note", "joe", "name:Joe Smith", "phone:555 1234"} << 6;
        // No call is made for an empty line: position 1 is already past its size of 0.
        QTest::newRow("empty line") << "" << "," << false << q << QStringList{} << 1;
    }
    // Reading a line token by token while the position has not passed its end.
    void tokens()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiters);
        QFETCH(bool, skip);
        QFETCH(QString, qualifiers);
        QFETCH(QStringList, tokens);
        QFETCH(int, firstEnd);

        // The first call is checked alone because the loop below sees only the tokens, not where
        // each call stopped.
        int position = 1;
        if (!line.isEmpty()) {
            NextToken(line, position, delimiters, skip, qualifiers);
            QCOMPARE(position, firstEnd);
        }
        QStringList got;
        position = 1;
        while (position <= line.size()) {
            const int before = position;
            got << NextToken(line, position, delimiters, skip, qualifiers);
            // Each call must move forward; one that stayed put would loop here forever, and a
            // failed QVERIFY returns from the test instead.
            QVERIFY(position > before);
        }
        QCOMPARE(got, tokens);
        // Reading must end exactly one past the last character, never further.
        if (!line.isEmpty())
            QCOMPARE(position, int(line.size()) + 1);
    }
};

VT_TEST(NextTokenTest)
#include "NextTokenTest.moc"
