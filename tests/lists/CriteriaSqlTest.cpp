// The conditions of mail lists run on a real SQLite table: the members they
// select, and the include dialog's candidates (the rows that are not members).
#include "../common/TestMain.h"
#include "ListsTestUtil.h"

#include "lists/Criteria.h"
#include "lists/MailLists.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vt;
using liststest::ids;

class CriteriaSqlTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase()
    {
        m_file = m_dir.filePath("contacts.db");
        QVERIFY(dbtest::makeDb(m_file, liststest::contactsSql()));
    }

    void members_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("incl");
        QTest::addColumn<QStringList>("excl");
        QTest::addColumn<QString>("members");
        const QStringList none;
        // Text comparisons and patterns ignore letter case.
        QTest::newRow("equal ignores case") << QStringList{"City|10|Equal to|york"} << none << none << "1,8";
        QTest::newRow("not equal leaves nulls out") << QStringList{"City|10|Not Equal to|York"} << none << none
                                                    << "2,3,4,5,7,9,10";
        QTest::newRow("contains") << QStringList{"City|10|Contains|ORK"} << none << none << "1,2,3,8";
        QTest::newRow("begins with") << QStringList{"City|10|Begins with|y"} << none << none << "1,3,8,9";
        QTest::newRow("does not contain") << QStringList{"City|10|Does Not Contain|york"} << none << none
                                          << "4,5,7,9,10";
        QTest::newRow("memo contains") << QStringList{"Notes|12|Contains|TEA"} << none << none << "1,3";
        // Nulls and empty texts are both empty.
        QTest::newRow("is empty") << QStringList{"EMail|10|Is Empty"} << none << none << "3,5";
        QTest::newRow("is not empty (the default row)") << QStringList{"EMail|10|Is Not Empty"} << none << none
                                                        << "1,2,4,6,7,8,9,10";
        QTest::newRow("number as typed") << QStringList{"Age|4|Greater or Equal|41"} << none << none << "2,5,8,9";
        QTest::newRow("and binds closer than or")
            << QStringList{"Age|4|Less than|20", "Or:Age|4|Greater than|50", "And:City|10|Equal to|york"} << none
            << none << "6,8";
        QTest::newRow("empty value compares with the empty text") << QStringList{"Nick|10|Equal to|"} << none
                                                                 << none << "3";
        // Quotes inside values and addresses stay inside their literals.
        QTest::newRow("double quote in a text value") << QStringList{"Nick|10|Equal to|big \"d\""} << none << none
                                                      << "4";
        QTest::newRow("single quote in a text value") << QStringList{"Name|10|Contains|o'b"} << none << none << "4";
        QTest::newRow("inclusion with a quote") << none << QStringList{"o'brien@example.com"} << none << "4";
        QTest::newRow("inclusion with a double quote") << none << QStringList{"ida\"q@example.com"} << none << "9";
        QTest::newRow("inclusion ignores case") << none << QStringList{"bob@example.org", "ANN@example.COM"} << none
                                                << "1,2";
        QTest::newRow("filter or inclusions") << QStringList{"City|10|Equal to|Graz"}
                                              << QStringList{"jo@example.com"} << none << "7,10";
        QTest::newRow("exclusions with a quote")
            << QStringList{"EMail|10|Is Not Empty"} << none << QStringList{"O'Brien@example.com", "HAL@example.com"}
            << "1,2,6,7,9,10";
        QTest::newRow("exclusion beats inclusion of the same filter")
            << QStringList{"Age|4|Equal to|30"} << QStringList{"fay@example.com"} << QStringList{"gus@example.com"}
            << "1,6";
        // A relation no one knows selects nobody and leaves the rest intact.
        QTest::newRow("unknown relation") << QStringList{"City|10|Resembles|York", "Or:Age|4|Greater than|60"}
                                          << none << none << "8";
    }
    void members()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, incl);
        QFETCH(QStringList, excl);
        QFETCH(QString, members);
        VTMailList ml;
        liststest::setRows(ml, rows);
        for (const QString& i : incl)
            ml.AddInclusion(i);
        for (const QString& x : excl)
            ml.AddExclusion(x);
        const QString select = "SELECT * FROM [Contacts]";
        const QString c = GetCriteria(ml, "EMail");
        QVERIFY(!c.isEmpty());
        db::DatabasePtr db = db::Engine().OpenDatabase(m_file);
        const QStringList got = ids(*db, MemberStatement(select, c));
        QCOMPARE(got.join(','), members);

        // The candidates are never members, and together with the members
        // they are every row the condition decides.
        const QStringList candidates = ids(*db, CandidateStatement(select, c));
        QVERIFY2(candidates.isEmpty() || !candidates.front().startsWith("error"), qPrintable(candidates.join(',')));
        for (const QString& id : candidates)
            QVERIFY2(!got.contains(id), qPrintable(id));
        QVERIFY(got.size() + candidates.size() <= 10);
    }

    void candidatesOfAnEmptyListAreEveryRow()
    {
        VTMailList ml;
        ml.AddExclusion("ann@example.com"); // exclusions alone select nobody
        const QString c = GetCriteria(ml, "EMail");
        QCOMPARE(c, QString());
        db::DatabasePtr db = db::Engine().OpenDatabase(m_file);
        QCOMPARE(ids(*db, CandidateStatement("SELECT * FROM [Contacts]", c)).size(), 10);
    }

    // Lists of thousands of individuals: the engine runs them (a plain chain
    // of thousands of ORs is too deep for it), letter case is still ignored,
    // and names beyond ASCII still match their rows.
    void longLists_data()
    {
        QTest::addColumn<int>("included");
        QTest::addColumn<int>("excluded");
        QTest::newRow("short") << 5 << 3;
        QTest::newRow("just over the plain form") << 17 << 17;
        QTest::newRow("thousands") << 1900 << 1500;
    }
    void longLists()
    {
        QFETCH(int, included);
        QFETCH(int, excluded);
        // 4000 rows: every fifth address stored in upper case, every
        // hundredth beyond ASCII, every fiftieth with a quote, ten without one.
        const QString file = m_dir.filePath(QString("long%1.db").arg(QTest::currentDataTag()).remove(' '));
        QString sql = "CREATE TABLE T (ID INTEGER PRIMARY KEY, EMail TEXT(100), Kind INTEGER);BEGIN;";
        auto address = [](int i) {
            QString a = QString("p%1%2@example.org").arg(i).arg(i % 50 == 0 ? "'q" : "");
            if (i % 100 == 7)
                a = QString::fromUtf8("\xc3\xa9") + a; // é
            return a;
        };
        for (int i = 1; i <= 4000; ++i) {
            const QString value = i % 5 == 0 ? address(i).toUpper() : address(i);
            const QString stored = i % 400 == 0 ? QString("NULL") : "'" + QString(value).replace("'", "''") + "'";
            sql += QString("INSERT INTO T VALUES (%1, %2, %3);").arg(i).arg(stored).arg(i % 2);
        }
        sql += "COMMIT;";
        QVERIFY(dbtest::makeDb(file, sql.toUtf8().constData()));

        // Members: Kind = 1, plus the first `included` even rows, minus the
        // first `excluded` odd rows; every third name in upper case, so names
        // and rows differ in letter case both ways.
        VTMailList ml;
        liststest::setRows(ml, {"Kind|4|Equal to|1"});
        QSet<int> expected;
        for (int i = 1; i <= 4000; ++i)
            if (i % 2 == 1 && i % 400 != 0)
                expected << i;
        auto name = [&](int i) { return i % 3 == 0 ? address(i).toUpper() : address(i); };
        for (int i = 2, n = 0; n < included; i += 2)
            if (i % 400 != 0) {
                ml.AddInclusion(name(i));
                expected << i;
                ++n;
            }
        for (int i = 1, n = 0; n < excluded; i += 2) {
            ml.AddExclusion(name(i));
            expected.remove(i);
            ++n;
        }
        db::DatabasePtr db = db::Engine().OpenDatabase(file);
        const QStringList got = ids(*db, MemberStatement("SELECT * FROM [T]", GetCriteria(ml, "EMail")));
        QVERIFY2(got.isEmpty() || !got.front().startsWith("error"), qPrintable(got.front()));
        QList<int> want = expected.values();
        std::sort(want.begin(), want.end());
        QStringList wantText;
        for (int i : want)
            wantText << QString::number(i);
        QStringList missing, extra;
        for (const QString& w : wantText)
            if (!got.contains(w))
                missing << w;
        for (const QString& g : got)
            if (!wantText.contains(g))
                extra << g;
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable("missing " + missing.mid(0, 20).join(',') + " extra " + extra.mid(0, 20).join(',')));
        QCOMPARE(got, wantText);
    }

    // Values of number columns are SQL as typed; a second statement in one is
    // refused by the engine and never runs.
    void secondStatementIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("drop") << "1; DROP TABLE Contacts";
        QTest::newRow("delete") << "0; DELETE FROM Contacts;";
    }
    void secondStatementIsRefused()
    {
        QFETCH(QString, value);
        VTMailList ml;
        liststest::setRows(ml, {"Age|4|Greater than|" + value});
        db::DatabasePtr db = db::Engine().OpenDatabase(m_file);
        const QStringList got = ids(*db, MemberStatement("SELECT * FROM [Contacts]", GetCriteria(ml, "EMail")));
        QCOMPARE(got.size(), 1);
        QVERIFY2(got.front().startsWith("error: "), qPrintable(got.front()));
        db->Close();
        QCOMPARE(dbtest::scalar(m_file, "SELECT COUNT(*) FROM Contacts"), QString("10"));
    }
};

VT_TEST(CriteriaSqlTest)
#include "CriteriaSqlTest.moc"
