/*
 * Runs Jet-dialect SQL through the engine against a people table that is built once in a temporary
 * folder, and checks which IDs come back. Each criterion row is run twice: once inside a SELECT
 * ... WHERE ordered by ID, and once as a FindFirst criterion on an ordered recordset, which must
 * land on the first expected ID or report NoMatch. Refused statements and record sources must
 * throw a VtError and must leave the table's row count and age total as they were, which shows
 * that nothing in them ran. Further cases cover ordering, the translation of LIKE patterns for
 * SQLite, and SELECT INTO with ALTER TABLE on a separate file.
 */
#include "../common/TestMain.h"
#include "DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/JetSql.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

using namespace vt;
using namespace vt::db;

// The Jet dialect against one small table: each criterion must select exactly
// the rows Jet would, and statements that are not one statement are refused.
class JetSqlTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the shared database inside m_dir, set in initTestCase; the criteria, ordering and
    // refused-statement tests all use this one file, so any test that writes to it must leave its
    // rows unchanged.
    QString m_file;

    // Opens a fresh database on every call and collects the id field of each row until EOF. The
    // order is whatever the SQL produces, so callers put ORDER BY in the text when the order
    // matters to the comparison.
    QList<int> ids(const QString& sql)
    {
        DatabasePtr db = Engine().OpenDatabase(m_file);
        RecordsetPtr rs = db->OpenRecordset(sql);
        QList<int> out;
        while (!rs->EOF_()) {
            out << rs->Fields("id").Value().toInt();
            rs->MoveNext();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // The file lives inside the QTemporaryDir, so it is removed together with the test object.
        m_file = m_dir.filePath("people.db");
        QVERIFY(dbtest::makeDb(m_file, dbtest::peopleSql()));
    }

    void criteria_data()
    {
        // Each row pairs a Jet criterion with the IDs, in ascending order, that it must select;
        // the same list also drives the FindFirst check in criteria().
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QList<int>>("rows");
        using L = QList<int>;
        QTest::newRow("= ignores case") << "[City] = 'york'" << L{1};
        QTest::newRow("qualified name") << "[People].[City] = 'york'" << L{1};
        QTest::newRow("name without brackets") << "City = 'YORK'" << L{1};
        QTest::newRow("name in back quotes") << "`City` = 'York'" << L{1};
        QTest::newRow("double-quoted literal") << "[City] = \"YORK\"" << L{1};
        QTest::newRow("literal on the left") << "'YORK' = [City]" << L{1};
        // No row has City equal to YORK in any case except ID 1, so every other ID is expected
        // here.
        QTest::newRow("<> ignores case, nulls out") << "[City] <> 'YORK'" << L{2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("> on text ignores case") << "[City] > 'x'" << L{1, 3, 5};
        QTest::newRow("IN ignores case") << "[City] IN ('york', 'DOVER')" << L{1, 4};
        QTest::newRow("NOT IN ignores case, nulls out") << "[City] NOT IN ('york', 'dover', 'NEW YORK')"
                                                        << L{3, 5, 6, 7, 8};
        QTest::newRow("IN on an expression") << "([City] || '') IN ('york')" << L{1};
        QTest::newRow("IN of numbers") << "[Age] IN (30, 41)" << L{1, 2, 7};
        QTest::newRow("BETWEEN ignores case") << "[City] BETWEEN 'g' AND 'HULL'" << L{7, 8};
        // The AND that belongs to BETWEEN takes 'fz' as its upper bound; the AND after it joins
        // the age test as a separate condition.
        QTest::newRow("BETWEEN, then AND") << "[City] BETWEEN 'a' AND 'fz' AND [Age] < 30" << L{6};
        QTest::newRow("= beyond ASCII") << "[Name] = 'ÉMILE ébert'" << L{5};
        QTest::newRow("doubled single quote") << "[Name] = 'Dan O''Dell'" << L{4};
        QTest::newRow("single quote in double quotes") << "[Name] = \"Dan O'Dell\"" << L{4};
        QTest::newRow("LIKE prefix") << "[City] LIKE 'york*'" << L{1, 3};
        QTest::newRow("LIKE suffix") << "[City] LIKE \"*YORK\"" << L{1, 2};
        QTest::newRow("NOT LIKE") << "[City] NOT LIKE '*york*'" << L{4, 5, 6, 7, 8};
        QTest::newRow("LIKE ? one character") << "[Name] LIKE '?an*'" << L{4};
        QTest::newRow("LIKE # digit") << "[Name] LIKE '*#'" << L{7};
        QTest::newRow("LIKE range ignores case") << "[Name] LIKE '[a-c]*'" << L{1, 2, 3};
        QTest::newRow("LIKE negated range") << "[Name] LIKE '[!a-c]*'" << L{4, 5, 6, 7, 8};
        QTest::newRow("LIKE list") << "[City] LIKE '[dfg]*'" << L{4, 6, 7};
        QTest::newRow("% is literal") << "[Name] LIKE '*50%*'" << L{6};
        QTest::newRow("_ is literal") << "[EMail] LIKE '*_*@*'" << L{6};
        QTest::newRow("[*] literal star") << "[EMail] LIKE '*[*]*'" << L{8};
        QTest::newRow("[[] literal bracket") << "[Name] LIKE '*[[]x]'" << L{8};
        QTest::newRow("LIKE beyond ASCII") << "[Name] LIKE 'émile*'" << L{5};
        QTest::newRow("LIKE whole value") << "[City] LIKE 'york'" << L{1};
        QTest::newRow("LIKE on a number") << "[Age] LIKE '3*'" << L{1, 7};
        QTest::newRow("LIKE keeps nulls out") << "[EMail] LIKE '*'" << L{1, 2, 4, 5, 6, 7, 8};
        QTest::newRow("NOT LIKE keeps nulls out") << "[EMail] NOT LIKE '*@*'" << L{4};
        QTest::newRow("IsNull") << "IsNull([EMail])" << L{3};
        QTest::newRow("LEN of empty text") << "NOT IsNull([EMail]) AND LEN([EMail]) = 0" << L{4};
        QTest::newRow("Is Not Empty row") << "( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) )" << L{1, 2, 5, 6, 7, 8};
        QTest::newRow("Is Empty on a number") << "( IsNull([Age]) OR LEN([Age]) = 0 )" << L{4};
        // Jet date literals between # signs may be written as m/d/yyyy or ISO, with or without a
        // time of day.
        QTest::newRow("date literal m/d/yyyy") << "[Joined] = #1/31/2000#" << L{1, 7};
        QTest::newRow("date literal ISO") << "[Joined] > #2001-01-01#" << L{3, 5, 6};
        QTest::newRow("date literal with time") << "[Joined] < #1/1/2000 12:00:00 PM#" << L{2, 8};
        QTest::newRow("date with time of day") << "[Joined] > #6/15/2001 10:00#" << L{3, 5, 6};
        QTest::newRow("True") << "[Active] = True" << L{1, 3, 5, 7};
        QTest::newRow("False") << "[Active] = false" << L{2, 4, 6, 8};
        QTest::newRow("number compare") << "[Score] >= 2.25" << L{2, 5, 7, 8};
        QTest::newRow("WHERE NOT (") << "NOT ([Age] > 30)" << L{1, 3, 6, 7};
        // Here -- is not the start of a comment: [ID] = 3 --1 reads as 3 minus minus 1, that is 3
        // + 1 = 4, so only ID 4 matches.
        QTest::newRow("-- is two minus signs") << "[ID] = 3 --1" << L{4};
        QTest::newRow("& joins texts") << "[Name] & ' of ' & [City] = 'ann archer OF york'" << L{1};
        QTest::newRow("& with a null joins empty text") << "[EMail] & [City] = 'Yorkshire'" << L{3};
        QTest::newRow("& of a number") << "[City] & [Age] = 'York30'" << L{1};
        // & binds looser than +, so [Age] + 1 is worked out first: an age of 30 becomes 31 and is
        // then joined with 'x' to give '31x'.
        QTest::newRow("& binds looser than +") << "[Age] + 1 & 'x' = '31x'" << L{1, 7};
        QTest::newRow("& in parentheses and a call")
            << "LEN(([Name] & [City])) = 14 AND ([City] & '!') LIKE '*k!'" << L{1};
        QTest::newRow("& on both sides of =") << "[City] & 'x' = 'york' & 'X'" << L{1};
        // The list rows use the nested, parenthesised And/Or/NOT shapes of combined conditions.
        QTest::newRow("list: row and contains")
            << "( ( [Age] > 30 ) And ( [City] LIKE \"*York*\" ) )" << L{2};
        QTest::newRow("list: rows or inclusions")
            << "( ( [Age] > 40 ) ) OR ( [EMail] = 'ann@example.com' OR [EMail] = 'bob@example.org' )"
            << L{1, 2, 5, 8};
        QTest::newRow("list: with exclusion")
            << "( ( ( [Age] > 40 ) ) OR ( [EMail] = 'ann@example.com' ) ) AND NOT ( [EMail] = 'BOB@example.org' )"
            << L{1, 5, 8};
    }
    // Each criterion is first embedded in a WHERE clause and compared with the expected list in
    // full.
    void criteria()
    {
        QFETCH(QString, criterion);
        QFETCH(QList<int>, rows);
        QCOMPARE(ids("SELECT * FROM [People] WHERE " + criterion + " ORDER BY [ID];"), rows);
        // The same text as a FindFirst criterion selects the first of them.
        DatabasePtr db = Engine().OpenDatabase(m_file);
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY ID");
        // FindFirst gets the same text on a recordset over the whole table with unbracketed names.
        // It must report NoMatch exactly when the list is empty; otherwise it must sit on the
        // lowest expected ID, because the recordset is ordered by ID.
        rs->FindFirst(criterion);
        QCOMPARE(rs->NoMatch(), rows.isEmpty());
        if (!rows.isEmpty())
            QCOMPARE(rs->Fields("ID").Value().toInt(), rows.first());
    }

    // The expected orders hold only if text is compared without regard to case, and DESC must give
    // the exact reverse. The third query sorts first by Active and then by Name descending, among
    // the rows with ID above 5.
    void orderByIgnoresCase()
    {
        QCOMPARE(ids("SELECT * FROM [People] ORDER BY [City]"), (QList<int>{4, 6, 7, 8, 2, 1, 3, 5}));
        QCOMPARE(ids("SELECT * FROM [People] ORDER BY [City] DESC"), (QList<int>{5, 3, 1, 2, 8, 7, 6, 4}));
        QCOMPARE(ids("SELECT * FROM People WHERE ID > 5 ORDER BY [Active], [Name] DESC"), (QList<int>{7, 8, 6}));
    }

    // An empty message only requires some non-empty error text; any other message must match the
    // thrown text exactly.
    void refusedStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("second statement") << "DELETE FROM People WHERE ID = 1; DROP TABLE People"
                                          << "Characters found after end of SQL statement.";
        QTest::newRow("second statement after comment-like text")
            << "UPDATE People SET Age = 1 --; DROP TABLE People" << "Characters found after end of SQL statement.";
        QTest::newRow("unterminated text") << "UPDATE People SET Name = 'x" << "";
        QTest::newRow("unterminated name") << "UPDATE [People SET Age = 1" << "";
        QTest::newRow("bad date") << "UPDATE People SET Joined = #13/45/2000#" << "";
        QTest::newRow("parameter") << "UPDATE People SET Age = ?" << "Too few parameters. Expected 1.";
        QTest::newRow("empty") << "  ;  " << "";
        QTest::newRow("unknown column") << "UPDATE People SET Nope = 1" << "";
        // 101 nested parentheses are one level past the limit of 100 that the message names.
        QTest::newRow("parentheses nested too deep")
            << "UPDATE People SET Age = " + QString("(").repeated(101) + "1" + QString(")").repeated(101) << "The statement nests parentheses or clauses more than 100 levels deep.";
        // 5000 nested IsNull calls must be stopped with the same depth message.
        QTest::newRow("IsNull nested too deep")
            << "DELETE FROM People WHERE " + QString("IsNull(").repeated(5000) + "Age" + QString(")").repeated(5000)
            << "The statement nests parentheses or clauses more than 100 levels deep.";
        // Repeated ORDER BY keywords count as nested clauses toward the same limit of 100.
        QTest::newRow("ORDER BY within ORDER BY too deep")
            << "UPDATE People SET Age = 1 ORDER BY " + QString("ORDER BY ").repeated(200) + "Age" << "The statement nests parentheses or clauses more than 100 levels deep.";
    }
    void refusedStatements()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        DatabasePtr db = Engine().OpenDatabase(m_file);
        try {
            // Execute must throw a VtError; reaching QFAIL means the statement ran.
            db->Execute(sql);
            QFAIL("statement was run");
        } catch (const VtError& e) {
            QVERIFY(!e.message().isEmpty());
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
        db->Close();
        // After closing, the helper reads the row count and the age total, which must still be 8
        // and 261, so no part of the refused statement changed the table.
        QCOMPARE(dbtest::scalar(m_file, "SELECT count(*) || '/' || sum(Age) FROM People"), QString("8/261"));
    }

    // Record sources that are not one statement returning rows: refused, and
    // nothing in them runs.
    void refusedRecordSources_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // Expected for texts that parse as a single statement but produce no records.
        const QString notRows = "The statement does not return records; it cannot be opened as a record set.";
        QTest::newRow("select, then a delete") << "SELECT * FROM People; DELETE FROM People"
                                               << "Characters found after end of SQL statement.";
        QTest::newRow("a delete in the condition")
            << "SELECT * FROM [People] WHERE ( ( [Age] > 30; DELETE FROM People ) )"
            << "Characters found after end of SQL statement.";
        // A source that is no query names a table.
        QTest::newRow("delete") << "DELETE FROM People" << "No such table: DELETE FROM People.";
        QTest::newRow("update") << "UPDATE People SET Age = 1" << "No such table: UPDATE People SET Age = 1.";
        // A WITH in front of a data-changing statement must still be recognised as not returning
        // rows.
        QTest::newRow("delete behind WITH") << "WITH x AS (SELECT 1) DELETE FROM People" << notRows;
        QTest::newRow("insert behind WITH") << "WITH x AS (SELECT 1) INSERT INTO People (Name) SELECT 'x'" << notRows;
        QTest::newRow("select into") << "SELECT * INTO Copy FROM People" << notRows;
    }
    // Each row gets a fresh file, removed first, so that a refused source that did run cannot
    // affect the next row. m stays empty if nothing is thrown, and the comparison then fails.
    // Afterwards the count and age total must be unchanged, and no Copy table may exist, which
    // covers the SELECT INTO row.
    void refusedRecordSources()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        const QString f = m_dir.filePath("sources.db");
        QFile::remove(f);
        QVERIFY(dbtest::makeDb(f, dbtest::peopleSql()));
        DatabasePtr db = Engine().OpenDatabase(f);
        QString m;
        try {
            db->OpenRecordset(sql);
        } catch (const VtError& e) {
            m = e.message();
        }
        QCOMPARE(m, message);
        db->Close();
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) || '/' || sum(Age) FROM People"), QString("8/261"));
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) FROM sqlite_schema WHERE name = 'Copy'"), QString("0"));
    }

    // One trailing semicolon, or several separated by spaces, still ends a single statement and
    // does not count as characters after its end.
    void trailingSemicolonIsOneStatement()
    {
        QCOMPARE(ids("SELECT * FROM [People] WHERE [ID] < 3;"), (QList<int>{1, 2}));
        QCOMPARE(ids("SELECT * FROM [People] WHERE [ID] < 3 ; ; "), (QList<int>{1, 2}));
    }

    // simple says whether the Jet pattern has a plain SQLite LIKE form, and only then is the
    // translated text compared. * becomes %, ? becomes _, a literal % is escaped with a backslash
    // and [*] becomes a plain star. Patterns with #, ranges or letters beyond ASCII return false.
    void likePatterns_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("contains") << "*York*" << true << "%York%";
        QTest::newRow("one character") << "a?c" << true << "a_c";
        QTest::newRow("percent escaped") << "50%*" << true << "50\\%%";
        QTest::newRow("bracketed star") << "a[*]" << true << "a*";
        QTest::newRow("digit") << "#*" << false << "";
        QTest::newRow("range") << "[a-c]*" << false << "";
        QTest::newRow("beyond ASCII") << "é*" << false << "";
    }
    void likePatterns()
    {
        QFETCH(QString, jet);
        QFETCH(bool, simple);
        QFETCH(QString, sqlite);
        QString out;
        bool esc = false;
        // esc is an output the call fills in; this test does not check its value.
        QCOMPARE(JetPatternToSqliteLike(jet, out, esc), simple);
        if (simple)
            QCOMPARE(out, sqlite);
    }

    // Runs on its own file so the Copy table it creates never reaches the shared database. SELECT
    // INTO copies the four active rows, and RecordsAffected reports that count. The added column
    // must come after all the original fields, whose types must stay the same, and it must keep
    // its declared text size of 64.
    void selectIntoAndAlterTable()
    {
        const QString file = m_dir.filePath("into.db");
        QVERIFY(dbtest::makeDb(file, dbtest::peopleSql()));
        DatabasePtr db = Engine().OpenDatabase(file);
        db->Execute("SELECT * INTO Copy FROM People WHERE [Active] = True");
        QCOMPARE(db->RecordsAffected(), 4);
        db->Execute("ALTER TABLE Copy ADD COLUMN EMAIL2 TEXT(64)");
        auto copy = db->TableDefs("Copy");
        auto orig = db->TableDefs("People");
        QCOMPARE(copy->Fields().size(), orig->Fields().size() + 1);
        for (size_t i = 0; i < orig->Fields().size(); ++i)
            QCOMPARE(copy->Fields()[i]->Type(), orig->Fields()[i]->Type());
        // The column was added as EMAIL2 and is looked up here as email2.
        QCOMPARE(copy->Fields("email2").Type(), int(dbText));
        QCOMPARE(copy->Fields("email2").Size(), 64);
        RecordsetPtr rs = db->OpenRecordset("Copy");
        QCOMPARE(rs->RecordCount(), 4L);
        // Dates and flags in the copy must come back as typed values, here a UTC midnight date and
        // a true boolean.
        QCOMPARE(rs->Fields("Joined").Value().toDateTime(), QDateTime(QDate(2000, 1, 31), QTime(0, 0), Qt::UTC));
        QCOMPARE(rs->Fields("Active").Value(), QVariant(true));
    }
};

VT_TEST(JetSqlTest)
#include "JetSqlTest.moc"
