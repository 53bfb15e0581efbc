/*
 * Turns compact text rows into VTMailList objects through row and makeList, passes each list and
 * an e-mail field name to GetCriteria, and compares the condition text it returns character for
 * character. The data rows cover how filter rows, inclusions and exclusions nest, how each
 * relation and field type is written, how quotes are doubled, and the switch to a single IN lookup
 * for long lists of names. The last tests check that AddDefaultFilter adds a row on each call and
 * follows the General/DefaultFilter setting saved through SaveSetting.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"

#include "lists/Criteria.h"
#include "platform/Settings.h"
#include "workspace/DataObjects.h"

#include <QTest>

using namespace vt;

namespace {
// Copies each argument into a fresh VTFilter, narrowing the field type to qint16.
VTFilter row(const QString& prevOp, const QString& field, int type, const QString& rel, const OptText& value)
{
    VTFilter f;
    f.PrevOp = prevOp;
    f.FieldName = field;
    f.FieldType = qint16(type);
    f.Relation = rel;
    f.Value = value;
    return f;
}

// A list described compactly: rows "Field,type,Relation,Value" joined by
// "|" (a leading "And:"/"Or:" gives the join word), then inclusions and exclusions.
VTMailList makeList(const QStringList& rows, const QStringList& incl, const QStringList& excl)
{
    VTMailList ml;
    for (const QString& r : rows) {
        // A row without a prefix joins with "Or". For "And:City,10,Contains,York", the text before
        // the first colon becomes the join word and everything after it, including any later
        // colons, becomes the row text.
        QString text = r, op = "Or";
        if (text.startsWith("And:") || text.startsWith("Or:")) {
            op = text.section(':', 0, 0);
            text = text.section(':', 1);
        }
        // The row text needs at least three comma-separated parts, and a fourth becomes the value.
        // A value therefore cannot hold a comma, and a row of three parts, such as an Is Not Empty
        // row, gets no value.
        const QStringList p = text.split(',');
        ml.Filters.push_back(row(op, p[0], p[1].toInt(), p[2], p.size() > 3 ? OptText(p[3]) : std::nullopt));
    }
    for (const QString& i : incl)
        ml.AddInclusion(i);
    for (const QString& x : excl)
        ml.AddExclusion(x);
    return ml;
}
} // namespace

class CriteriaTest : public QObject {
    Q_OBJECT
private slots:
    void worked_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("incl");
        QTest::addColumn<QStringList>("excl");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        const QStringList age{"Age,4,Greater than,30"};
        // The expected texts show the nesting: each filter row sits in its own parentheses inside
        // one outer pair, and inclusions form a second group joined to it by OR. Exclusions wrap
        // both groups and follow as AND NOT, and exclusions alone give an empty condition.
        QTest::newRow("nothing") << none << none << none << "EMail" << "";
        QTest::newRow("one row") << age << none << none << "EMail" << "( ( [Age] > 30 ) )";
        QTest::newRow("row and inclusions")
            << age << QStringList{"ann", "bob"} << none << "EMail"
            << "( ( [Age] > 30 ) ) OR ( [EMail] = 'ann' OR [EMail] = 'bob' )";
        QTest::newRow("and exclusion")
            << age << QStringList{"ann", "bob"} << QStringList{"zed"} << "EMail"
            << "( ( ( [Age] > 30 ) ) OR ( [EMail] = 'ann' OR [EMail] = 'bob' ) ) AND NOT ( [EMail] = 'zed' )";
        QTest::newRow("two rows")
            << QStringList{"Age,4,Greater than,30", "And:City,10,Contains,York"} << none << none << "EMail"
            << "( ( [Age] > 30 ) And ( [City] LIKE \"*York*\" ) )";
        QTest::newRow("default row") << QStringList{"EMail,10,Is Not Empty"} << none << none << "EMail"
                                     << "( ( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) )";
        QTest::newRow("only inclusion") << none << QStringList{"ann"} << none << "EMail" << "( [EMail] = 'ann' )";
        QTest::newRow("only exclusion") << none << none << QStringList{"zed"} << "EMail" << "";
        // An empty field name drops the inclusions and exclusions and leaves only the filter rows.
        QTest::newRow("no e-mail field ignores individuals")
            << age << QStringList{"ann"} << QStringList{"zed"} << "" << "( ( [Age] > 30 ) )";
        QTest::newRow("first join word unused")
            << QStringList{"And:Age,4,Less than,5"} << none << none << "EMail" << "( ( [Age] < 5 ) )";
        // Text types 10 and 12 put the value in double quotes with * wildcards, while type 4
        // writes it bare, as in LIKE 3*.
        QTest::newRow("begins with text") << QStringList{"Name,10,Begins with,Jo"} << none << none << "E"
                                          << "( ( [Name] LIKE \"Jo*\" ) )";
        QTest::newRow("begins with number") << QStringList{"Age,4,Begins with,3"} << none << none << "E"
                                            << "( ( [Age] LIKE 3* ) )";
        QTest::newRow("is empty ignores value and type")
            << QStringList{"Age,4,Is Empty,9"} << none << none << "E" << "( ( IsNull([Age]) OR LEN([Age]) = 0 ) )";
        QTest::newRow("memo is text") << QStringList{"Notes,12,Does Not Contain,x"} << none << none << "E"
                                      << "( ( [Notes] NOT LIKE \"*x*\" ) )";
        // Join words are copied as given, with the second row defaulting to Or, and no parentheses
        // are added between rows, so SQL's own precedence of And over Or decides the grouping.
        QTest::newRow("all comparisons")
            << QStringList{"A,4,Equal to,1", "B,4,Not Equal to,2", "And:C,4,Greater or Equal,3",
                           "Or:D,4,Lesser or Equal,4"}
            << none << none << "E"
            << "( ( [A] = 1 ) Or ( [B] <> 2 ) And ( [C] >= 3 ) Or ( [D] <= 4 ) )";
        QTest::newRow("value not trimmed") << QStringList{"City,10,Equal to, York "} << none << none << "E"
                                           << "( ( [City] = \" York \" ) )";
        // Quotes inside values and names are doubled so the literal stays whole.
        QTest::newRow("quote in name")
            << none << QStringList{"o'brien@example.com"} << none << "EMail"
            << "( [EMail] = 'o''brien@example.com' )";
        QTest::newRow("double quote in text value")
            << QStringList{"Nick,10,Equal to,Big \"J\""} << none << none << "E"
            << "( ( [Nick] = \"Big \"\"J\"\"\" ) )";
        // An unknown relation becomes the always false 1 = 0, so the other rows still apply.
        QTest::newRow("unknown relation never true")
            << QStringList{"A,4,Resembles,1", "Or:B,4,Equal to,2"} << none << none << "E"
            << "( ( 1 = 0 ) Or ( [B] = 2 ) )";
    }
    void worked()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, incl);
        QFETCH(QStringList, excl);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The comparison is exact, so spacing and the letter case of join words matter.
        QCOMPARE(GetCriteria(makeList(rows, incl, excl), field), expected);
    }

    // Longer lists of individuals are one set lookup on the lower-cased field;
    // names with characters beyond ASCII keep their own comparisons.
    void longLists()
    {
        QStringList incl;
        for (int i = 1; i <= 17; ++i)
            incl << QString("P%1@X.org").arg(i);
        // The seventeen ASCII names plus o'Neil are lower-cased into one IN list with the quote
        // doubled, while the name starting with É keeps its own equality in its original case,
        // joined by OR.
        incl << "o'Neil@x.org" << QString::fromUtf8("\xc3\x89mile@x.org");
        const VTMailList ml = makeList({}, incl, {});
        QString in;
        for (int i = 1; i <= 17; ++i)
            in += QString("'p%1@x.org', ").arg(i);
        in += "'o''neil@x.org'";
        QCOMPARE(GetCriteria(ml, "EMail"),
                 "( LOWER([EMail]) IN (" + in + QString::fromUtf8(") OR [EMail] = '\xc3\x89mile@x.org' )"));
        // Sixteen stay one comparison each, as the short form.
        const VTMailList sixteen = makeList({}, incl.mid(0, 16), {"zed"});
        // With sixteen names and one exclusion the short form remains, and the filter-or-inclusion
        // group gets the extra outer parentheses that come before AND NOT.
        QVERIFY(GetCriteria(sixteen, "EMail").startsWith("( ( [EMail] = 'P1@X.org' OR [EMail] = 'P2@X.org' OR"));
        QVERIFY(GetCriteria(sixteen, "EMail").endsWith("[EMail] = 'P16@X.org' ) ) AND NOT ( [EMail] = 'zed' )"));
    }

    void defaultFilterFollowsSetting()
    {
        vttest::ProgramDir dir;
        VTMailList ml;
        ml.AddDefaultFilter("EMail");
        // Two calls with the same field add two rows, an empty field name adds none, and once the
        // setting reads False no row is added.
        ml.AddDefaultFilter("EMail");
        QCOMPARE(int(ml.Filters.size()), 2); // added again even when equal
        ml.AddDefaultFilter("");
        QCOMPARE(int(ml.Filters.size()), 2);
        SaveSetting("General", "DefaultFilter", "False");
        ml.AddDefaultFilter("EMail");
        QCOMPARE(int(ml.Filters.size()), 2);
    }

    // The setting reads as the Options dialog shows it.
    void defaultFilterSettingValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("added");
        QTest::newRow("False") << "False" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("-1") << "-1" << true;
        // A value that matches none of the forms above keeps the default of adding the row.
        QTest::newRow("unreadable keeps the default") << "maybe" << true;
    }
    void defaultFilterSettingValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, added);
        vttest::ProgramDir dir;
        SaveSetting("General", "DefaultFilter", value);
        VTMailList ml;
        ml.AddDefaultFilter("EMail");
        // Exactly one row after one call means the filter was added.
        QCOMPARE(ml.Filters.size() == 1, added);
    }
};

VT_TEST(CriteriaTest)
#include "CriteriaTest.moc"
