// The merge over real record sets of a SQLite file: the placeholder rules,
// the conversion of values, and the end of values that reproduce themselves.
#include "../common/TestMain.h"
#include "../db/DbTestUtil.h"

#include "db/engine/Engine.h"
#include "messages/MailMerge.h"
#include "messages/RecordsetRecord.h"
#include "platform/Prompt.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace vt;

namespace {
// People: one row per situation of the merge table. Values: one row holding
// a value of every kind the engine hands over.
const char* kSql =
    "CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), Street TEXT(80), EMail TEXT(100),"
    " Self TEXT(20), Ping TEXT(20), Pong TEXT(20), Grow MEMO);"
    "INSERT INTO People VALUES (1, 'Ann', 'High Street 1', 'ann@example.com', '[Self]', '[Pong]', '[Ping]',"
    " printf('%.1000c[Grow]', 'x'));"
    "INSERT INTO People VALUES (2, NULL, 'High Street 2', 'nobody@example.com', NULL, NULL, NULL, NULL);"
    "INSERT INTO People VALUES (3, 'Ann', 'Flat [2]', 'ann@example.com', NULL, NULL, NULL, NULL);"
    "INSERT INTO People VALUES (4, 'Ann', 'c/o [FirstName]', 'ann@example.com', NULL, NULL, NULL, NULL);"
    "INSERT INTO People VALUES (5, 'Ann', 'x [', 'ann@example.com', NULL, NULL, NULL, NULL);"
    "INSERT INTO People VALUES (6, 'Zoë', 'Ærøskøbing 3', 'zoe@example.dk', NULL, NULL, NULL, NULL);"
    "CREATE TABLE Reordered (Street TEXT(80), EMail TEXT(100), FirstName TEXT(50));"
    "INSERT INTO Reordered VALUES ('Low Road 9', 'bo@example.com', 'Bo');"
    "CREATE TABLE [Values] (ID INTEGER PRIMARY KEY, EMail TEXT(100), Plain TEXT(20), Notes MEMO, Age INTEGER,"
    " Negative INTEGER, Big BIGINT, Score DOUBLE, Whole DOUBLE, Large DOUBLE, Tiny DOUBLE, Ratio SINGLE,"
    " Price CURRENCY, Joined DATETIME, JoinedAt DATETIME, Active BOOLEAN, Inactive BOOLEAN, NoNumber INTEGER,"
    " NoDate DATETIME);"
    "INSERT INTO [Values] VALUES (1, 'v@example.com', '  x ', 'Grüße' || char(13, 10) || 'from Zoë', 42, -7,"
    " 9007199254740993, 2.5, 30, 1e20, 0.0000001, 1.1, 19.99, '2026-12-11', '2026-12-11 14:05:09', -1, 0, NULL,"
    " NULL);"
    "CREATE TABLE Pipes (ID INTEGER PRIMARY KEY, EMail TEXT(100), FirstName TEXT(50), [Nick|Name] TEXT(20));"
    "INSERT INTO Pipes VALUES (1, 'ann@example.com', 'Ann', 'Annie');"
    "INSERT INTO Pipes VALUES (2, 'bo@example.com', '', NULL);"
    "INSERT INTO Pipes VALUES (3, 'cy@example.com', NULL, '[FirstName|Cy]');";

// Formats a date in the system locale's short format, so the expected dates follow whatever locale
// the machine running the tests uses, just as the merged text does.
QString shortDate(const QDate& d) { return QLocale::system().toString(d, QLocale::ShortFormat); }
} // namespace

// Runs MergeFields and CheckFields against record sets of one file that initTestCase builds from
// kSql. Each test opens its own record set on the shared database and wraps it in a
// RecordsetRecord, and the merge reads the row that record set stands on.
class MailMergeTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the file inside m_dir; both last for the whole test case, so every test sees the
    // same tables.
    QString m_path;
    // Set once by initTestCase and closed by cleanupTestCase; the helpers below dereference it, so
    // they rely on the open having happened.
    db::DatabasePtr m_db;

    // Every test opens its record sets here as dynasets; the merge then reads the row the record
    // set stands on, which is the first row right after opening.
    db::RecordsetPtr open(const QString& sql) { return m_db->OpenRecordset(sql, db::dbOpenDynaset); }
    // Selects the single People row with that ID, which is the number the row column of merge_data
    // holds.
    db::RecordsetPtr person(int id)
    {
        return open(QStringLiteral("SELECT * FROM [People] WHERE [ID] = %1").arg(id));
    }

private slots:
    // A failed build makes QVERIFY return at once, before the open, leaving m_db null.
    void initTestCase()
    {
        m_path = m_dir.filePath("merge.mdb");
        QVERIFY(dbtest::makeDb(m_path, kSql));
        m_db = db::Engine().OpenUnlisted(m_path, false, true, QString(), db::dbUseJet);
    }
    void cleanupTestCase()
    {
        // m_db stays null when initTestCase stopped at a failed build, so the close is skipped
        // then.
        if (m_db)
            m_db->Close();
    }

    // Each row names a template, a People row, the text the merge must give, and the message
    // CheckFields must show with EMail as the address field.
    void merge_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<int>("row"); // People.ID
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QString>("checkMessage"); // empty: passes
        QTest::newRow("field") << "Dear [FirstName]," << 1 << "Dear Ann," << "";
        // Row 2 has a null first name, which merges as empty text and does not fail the check.
        QTest::newRow("null") << "Dear [FirstName]," << 2 << "Dear ," << "";
        // An empty name between brackets merges to nothing, yet the check reports it as a field
        // whose name is empty.
        QTest::newRow("empty name") << "[]" << 1 << "" << "The field, , does not exist in the database.";
        // A closing bracket with no opening bracket before it stays as plain text.
        QTest::newRow("close before open") << "a] [FirstName]" << 1 << "a] Ann" << "";
        // An opening bracket with no closing bracket after it leaves the rest of the template as
        // it is, placeholders included.
        QTest::newRow("open without close") << "Price [5 for [FirstName" << 1 << "Price [5 for [FirstName" << "";
        QTest::newRow("missing") << "[Missing] text" << 1 << " text"
                                 << "The field, Missing, does not exist in the database.";
        // Row 3's street holds "Flat [2]". The merged text is scanned again, "[2]" names no field
        // and merges to nothing, which leaves "Flat ". The check passes because it looks only at
        // the template.
        QTest::newRow("value scanned again") << "[Street]" << 3 << "Flat " << "";
        // The name runs from the first opening bracket to the first closing one, so it is
        // "[FirstName". That name merges to nothing and leaves the second closing bracket behind.
        QTest::newRow("nested") << "[[FirstName]]" << 1 << "]"
                                << "The field, [FirstName, does not exist in the database.";
        // Field names are matched without regard to letter case.
        QTest::newRow("letter case") << "[EMAIL] [email] [eMail]" << 1
                                     << "ann@example.com ann@example.com ann@example.com" << "";
        // Row 4's street holds a placeholder of its own, which the next scan fills with the first
        // name.
        QTest::newRow("value brings a placeholder") << "[Street]!" << 4 << "c/o Ann!" << "";
        // Row 5's street ends in an open bracket. Once that value is put in, the text reads "x
        // [FirstName] [FirstName]", so the value's bracket pairs with the rest of the template and
        // both names are merged.
        QTest::newRow("brackets across value and rest") << "[Street]FirstName] [FirstName]" << 5 << "x Ann Ann"
                                                        << "";
        // A leading blank stays part of the name, so no field matches.
        QTest::newRow("blank inside the name") << "[ FirstName]" << 1 << ""
                                               << "The field,  FirstName, does not exist in the database.";
        QTest::newRow("non-ASCII value and text") << QString::fromUtf8("Grüße, [FirstName] in [Street]") << 6
                                                  << QString::fromUtf8("Grüße, Zoë in Ærøskøbing 3") << "";
        QTest::newRow("no placeholders") << "plain text\r\nsecond line" << 1 << "plain text\r\nsecond line" << "";
        QTest::newRow("empty template") << "" << 1 << "" << "";
        // Placeholders with nothing between them are each merged.
        QTest::newRow("placeholders side by side") << "[FirstName][FirstName]" << 1 << "AnnAnn" << "";
    }
    // The same record merges the template twice, then the check runs with EMail as the address
    // field. An OK answer is queued only when a message is expected, so any other prompt is
    // recorded as unexpected.
    void merge()
    {
        QFETCH(QString, templ);
        QFETCH(int, row);
        QFETCH(QString, merged);
        QFETCH(QString, checkMessage);
        db::RecordsetPtr rs = person(row);
        RecordsetRecord rec(*rs);
        // Neither merging nor checking may move the record set; the position taken here is
        // compared at the end.
        const long before = rs->AbsolutePosition();
        QCOMPARE(MergeFields(templ, rec), merged);
        // The same template again, from the merge's memory of it.
        QCOMPARE(MergeFields(templ, rec), merged);
        ScriptedPrompt sp;
        if (!checkMessage.isEmpty())
            sp.answer(Prompt::Answer::Ok);
        // CheckFields gives true exactly for the rows that expect no message.
        QCOMPARE(CheckFields(templ, rec, "EMail"), checkMessage.isEmpty());
        QCOMPARE(sp.texts(), checkMessage.isEmpty() ? QStringList() : QStringList{checkMessage});
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(rs->AbsolutePosition(), before);
    }

    // "[Field|fallback]": the fallback where the field is null or empty; a
    // field whose whole name holds "|" is that field.
    void fallback_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<int>("row"); // Pipes.ID
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QString>("checkMessage"); // empty: passes
        QTest::newRow("value") << "Dear [FirstName|Friend]," << 1 << "Dear Ann," << "";
        // Row 2 holds an empty first name and row 3 a null one; both take the fallback.
        QTest::newRow("empty") << "Dear [FirstName|Friend]," << 2 << "Dear Friend," << "";
        QTest::newRow("null") << "Dear [FirstName|Friend]," << 3 << "Dear Friend," << "";
        // An empty fallback still replaces the empty value, which gives empty text.
        QTest::newRow("empty fallback") << "Dear [FirstName|]," << 2 << "Dear ," << "";
        // Only the first bar splits; everything after it, further bars and blanks included, is the
        // fallback as written.
        QTest::newRow("fallback with bars and blanks") << "[FirstName|my | dear friend]" << 2 << "my | dear friend"
                                                       << "";
        QTest::newRow("letter case") << "[firstname|Friend]" << 1 << "Ann" << "";
        // Pipes has a column named "Nick|Name", so the whole name is taken as that field instead
        // of being split at the bar.
        QTest::newRow("field named with a bar") << "[Nick|Name]" << 1 << "Annie" << "";
        // When the whole name is a field, its null value merges as empty, and the text after the
        // bar does not act as a fallback.
        QTest::newRow("field named with a bar, null") << "[Nick|Name]" << 2 << "" << "";
        // Row 3's "Nick|Name" holds "[FirstName|Cy]". On the next scan the null first name yields
        // the fallback "Cy".
        QTest::newRow("value brings a fallback") << "[Nick|Name]!" << 3 << "Cy!" << "";
        // An unknown field still merges as its fallback, but the check reports the part before the
        // bar.
        QTest::newRow("unknown field") << "[Nope|Friend]" << 1 << "Friend"
                                       << "The field, Nope, does not exist in the database.";
    }
    // Each row is merged through the RecordsetRecord and through ByName, and both must give the
    // same text; the row is then checked as in merge().
    void fallback()
    {
        QFETCH(QString, templ);
        QFETCH(int, row);
        QFETCH(QString, merged);
        QFETCH(QString, checkMessage);
        db::RecordsetPtr rs = open(QStringLiteral("SELECT * FROM [Pipes] WHERE [ID] = %1").arg(row));
        RecordsetRecord rec(*rs);
        QCOMPARE(MergeFields(templ, rec), merged);
        // A record without field numbers takes the slow path to the same text.
        struct ByName : MergeRecord {
            // Held by reference, so byName must not outlive rec; both end with this function.
            const MergeRecord& r;
            explicit ByName(const MergeRecord& r) : r(r) {}
            // Only the two lookups by name are forwarded; anything else MergeRecord declares keeps
            // its base behaviour.
            bool hasField(const QString& n) const override { return r.hasField(n); }
            QString fieldText(const QString& n) const override { return r.fieldText(n); }
        } byName(rec);
        QCOMPARE(MergeFields(templ, byName), merged);
        ScriptedPrompt sp;
        if (!checkMessage.isEmpty())
            sp.answer(Prompt::Answer::Ok);
        QCOMPARE(CheckFields(templ, rec, "EMail"), checkMessage.isEmpty());
        QCOMPARE(sp.texts(), checkMessage.isEmpty() ? QStringList() : QStringList{checkMessage});
    }

    // The address field is checked even when the template has no placeholders. "Mail" is not a
    // People column, so the check fails with a single OK-only message.
    void missingEmailFieldReportedFirst()
    {
        db::RecordsetPtr rs = person(1);
        RecordsetRecord rec(*rs);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        QVERIFY(!CheckFields("no placeholders", rec, "Mail"));
        QCOMPARE(sp.texts(), QStringList{"The Email Address field, Mail, does not exist in the database."});
        QCOMPARE(sp.asked().front().buttons, Prompt::Buttons::Ok);
        QCOMPARE(sp.asked().front().title, QString("Veltrana"));
    }

    // Each value as the merge writes it, read from the file through the engine.
    void values_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Text comes out with its blanks, untrimmed.
        QTest::newRow("text as stored") << "Plain" << "  x ";
        QTest::newRow("memo with line break, non-ASCII")
            << "Notes" << QString::fromUtf8("Grüße\r\nfrom Zoë");
        QTest::newRow("integer") << "Age" << "42";
        QTest::newRow("negative") << "Negative" << "-7";
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the value must not pass
        // through one.
        QTest::newRow("64-bit integer") << "Big" << "9007199254740993";
        QTest::newRow("double") << "Score" << "2.5";
        QTest::newRow("whole double") << "Whole" << "30";
        // 1e20 comes out in full digits rather than in exponent notation.
        QTest::newRow("large double, no exponent") << "Large" << "100000000000000000000";
        // Likewise, a tiny value is written with its leading zeros, not as an exponent.
        QTest::newRow("tiny double, no exponent") << "Tiny" << "0.0000001";
        // Stored as a single, 1.1 is not exact; widened to a double it would print many more
        // digits, so the single's own shortest form is expected.
        QTest::newRow("single, its own shortest form") << "Ratio" << "1.1";
        QTest::newRow("currency") << "Price" << "19.99";
        // A date with no time part shows the date alone, in the locale's short format.
        QTest::newRow("date at midnight") << "Joined" << shortDate(QDate(2026, 12, 11));
        // Stored as -1 and 0, flags come out as the words True and False.
        QTest::newRow("flag true") << "Active" << "True";
        QTest::newRow("flag false") << "Inactive" << "False";
        // Null values of any kind merge as empty text.
        QTest::newRow("null number") << "NoNumber" << "";
        QTest::newRow("null date") << "NoDate" << "";
    }
    void values()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        db::RecordsetPtr rs = open("SELECT * FROM [Values]");
        RecordsetRecord rec(*rs);
        // The angle brackets around the placeholder make leading and trailing blanks, and an empty
        // result, visible in the comparison.
        QCOMPARE(MergeFields('<' + ('[' + field + ']') + '>', rec), '<' + text + '>');
    }

    void dateWithTime()
    {
        db::RecordsetPtr rs = open("SELECT * FROM [Values]");
        RecordsetRecord rec(*rs);
        const QString s = MergeFields("[JoinedAt]", rec);
        // The date part comes first, with one blank between it and the time.
        QVERIFY2(s.startsWith(shortDate(QDate(2026, 12, 11)) + ' '), qPrintable(s));
        // Hours as stored (no time zone shift), minutes and the seconds.
        const QString time = s.mid(shortDate(QDate(2026, 12, 11)).size() + 1);
        // A twelve-hour locale shows the hour 14 as 2, so either form passes; minutes and seconds
        // are looked for as two-digit strings.
        QVERIFY2(time.contains("05") && time.contains("09") && (time.contains("14") || time.contains('2')),
                 qPrintable(s));
    }

    // Each template starts with a placeholder whose value brings placeholders back without end;
    // the tail is the template text after that placeholder.
    void selfReproducingValuesEnd_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("tail");
        QTest::newRow("own placeholder") << "[Self]" << "";
        QTest::newRow("two values naming each other") << "a [Ping] b" << " b";
        // Grow's value is a long run of text ending in its own placeholder, so each turn makes the
        // output longer.
        QTest::newRow("value growing with each turn") << "[Grow] end" << " end";
    }
    void selfReproducingValuesEnd()
    {
        QFETCH(QString, templ);
        QFETCH(QString, tail);
        db::RecordsetPtr rs = person(1);
        RecordsetRecord rec(*rs);
        const QString out = MergeFields(templ, rec);
        QVERIFY(out.size() <= MaxMergedLength + 2000);
        // Template text after the endless placeholder is still written, so the merge stops
        // substituting but does not drop the rest of the template.
        QVERIFY(out.endsWith(tail));
        // The next merge is whole again.
        QCOMPARE(MergeFields("[FirstName]", rec), QString("Ann"));
    }

    // However many placeholders the template holds itself, all are merged.
    void templatePlaceholdersAreNeverCut()
    {
        db::RecordsetPtr rs = person(4);
        RecordsetRecord rec(*rs);
        // This is more placeholders than MaxSubstitutions, so a limit that counted the template's
        // own placeholders would cut this merge short.
        const int n = MaxSubstitutions + 2000;
        QCOMPARE(MergeFields(QString("[FirstName]").repeated(n), rec), QString("Ann").repeated(n));
        // A value that brings a placeholder in, after as many of the template's own.
        QCOMPARE(MergeFields(QString("[FirstName]").repeated(n) + "[Street]", rec),
                 QString("Ann").repeated(n) + "c/o Ann");
    }

    // The merge remembers where each placeholder's field is for the record it
    // last merged; another record, or another row, must not see stale fields.
    void recordsAndRowsTakeTurns()
    {
        db::RecordsetPtr people = open("SELECT * FROM [People] ORDER BY [ID]");
        // Reordered holds FirstName, EMail and Street in a different order from People, so field
        // positions remembered from one table would read the wrong columns of the other.
        db::RecordsetPtr reordered = open("SELECT * FROM [Reordered]");
        const QString templ = "[FirstName] <[EMail]> at [Street]";
        {
            RecordsetRecord a(*people);
            RecordsetRecord b(*reordered);
            QCOMPARE(MergeFields(templ, a), QString("Ann <ann@example.com> at High Street 1"));
            QCOMPARE(MergeFields(templ, b), QString("Bo <bo@example.com> at Low Road 9"));
            // Moves people to row 2, where the first name is null; a value remembered from row 1
            // would show here.
            people->MoveNext();
            QCOMPARE(MergeFields(templ, a), QString(" <nobody@example.com> at High Street 2"));
        }
        // A record made after another was destroyed is a record of its own.
        RecordsetRecord c(*reordered);
        QCOMPARE(MergeFields(templ, c), QString("Bo <bo@example.com> at Low Road 9"));
        // A template changed in place is a new template.
        QString changing = "[FirstName]!";
        QCOMPARE(MergeFields(changing, c), QString("Bo!"));
        // The same string object is changed, first to "[EirstName]!" and then to "[EMail]!". This
        // checks that the merge notices a change of content, not only a different string.
        changing[1] = 'E';
        changing.replace("EirstName", "EMail");
        QCOMPARE(MergeFields(changing, c), QString("bo@example.com!"));
    }
};

VT_TEST(MailMergeTest)
#include "MailMergeTest.moc"
