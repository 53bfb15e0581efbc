// Access files (the shared fixtures, read through libmdb) and folders of text
// files, opened through the engine and compared with what mdb-export gives.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Messages.h"
#include "db/engine/Recordset.h"
#include "db/engine/TextDriver.h"
#include "platform/Error.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

using namespace vt;
using namespace vt::db;

namespace {

// Fixture folder found relative to the test sources. initTestCase skips the class when it is
// missing.
QString fixtures() { return vttest::sourceDir() + QStringLiteral("/../shared/fixtures/mdb"); }

// Collects .mdb and .accdb files from the jackcess folder and then the mdbtestdata folder, each
// sorted by name, as absolute paths.
QStringList accessFiles()
{
    QStringList out;
    for (const QString& sub : {QStringLiteral("jackcess"), QStringLiteral("mdbtestdata")})
        for (const QFileInfo& fi :
             QDir(fixtures() + '/' + sub).entryInfoList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name))
            out << fi.absoluteFilePath();
    return out;
}

// Waits up to 60 seconds and returns standard output only. Standard error and the exit code are
// ignored, so a failed run shows up as missing or mismatched rows.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Passed to mdb-export as its null marker and tested again in mismatch.
const QString kNull = QStringLiteral("\x1d");

// The rows mdb-export gives: fields and rows split at markers no value holds,
// NULL (and empty text) as 0x1d, dates as yyyy-MM-dd HH:mm:ss, binaries in hex.
QList<QStringList> exported(const QString& file, const QString& table)
{
    const QByteArray out = run(QStringLiteral("mdb-export"),
                               {"-H", "-Q", "-d", "<|FS|>", "-R", "<|RS|>\n", "-0", kNull, "-b", "hex", "-D",
                                "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table});
    // Each row ends in the record marker plus a newline. SkipEmptyParts drops the empty piece
    // after the last one, so "a<|FS|>b<|RS|>\n" gives the single row ["a", "b"].
    QList<QStringList> rows;
    for (const QString& r : QString::fromUtf8(out).split(QStringLiteral("<|RS|>\n"), Qt::SkipEmptyParts))
        rows << r.split(QStringLiteral("<|FS|>"));
    return rows;
}

using dbtest::failure;

// One value as the engine gives it against the text mdb-export printed;
// empty when they agree.
QString mismatch(const Field& f, const QString& want)
{
    // On a mismatch the engine's value is returned as text, so the failure message can show it
    // beside mdb-export's.
    const QVariant v = f.Value();
    // The marker stands for both null and empty text, so an engine null and an engine empty string
    // both count as agreement.
    if (want == kNull)
        return v.isNull() || v.toString().isEmpty() ? QString() : "not null: " + v.toString();
    if (v.isNull())
        return QStringLiteral("null");
    switch (f.Type()) {
    // Only "1" from mdb-export counts as true; any other text is compared as false.
    case dbBoolean: return v.toBool() == (want == QLatin1String("1")) ? QString() : v.toString();
    case dbDate: {
        // Outside 1900 to 2700 mdb-export prints day 0 of 1900: nothing to compare.
        if (want.startsWith(QLatin1String("1900-01-00")))
            return {};
        const QString got = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return got == want ? QString() : got;
    }
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbCurrency:
    case dbSingle:
    case dbDouble: {
        // Numbers agree within a relative 1e-6, or an absolute 1e-6 when the expected value is
        // below 1. For example, an expected 1000 accepts anything within 0.001.
        const double a = v.toDouble(), b = want.toDouble();
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)) ? QString() : v.toString();
    }
    case dbBinary:
    case dbLongBinary:
        // Hex digits are compared without regard to case, so mdb-export may print them in either
        // case.
        return v.toByteArray().toHex().compare(want.toLatin1(), Qt::CaseInsensitive) == 0 ? QString()
                                                                                            : v.toByteArray().toHex();
    // Text and every other type must match mdb-export's output exactly.
    default: return v.toString() == want ? QString() : v.toString();
    }
}

} // namespace

// Fixtures are only read. Copies and generated files go into m_dir.
class ForeignFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // A QSKIP in initTestCase skips every test of the class, so missing fixtures or a missing
    // mdb-export does not count as a failure.
    void initTestCase()
    {
        if (!QFileInfo::exists(fixtures()))
            QSKIP("The shared fixtures are not beside the source tree.");
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            QSKIP("mdb-export (Debian package mdbtools) is not installed.");
    }

    void accessTablesMatchExport_data()
    {
        QTest::addColumn<QString>("file");
        // One data row per fixture file, tagged with its file name.
        for (const QString& f : accessFiles())
            QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
    }
    // Every table of every fixture, row by row and value by value.
    void accessTablesMatchExport()
    {
        QFETCH(QString, file);
        // mdb-tables prints one table name per line. The engine's list, without the tables whose
        // attributes hit the mask, must match it name for name and in the same order.
        const QStringList tables =
            QString::fromUtf8(run(QStringLiteral("mdb-tables"), {"-1", file})).split('\n', Qt::SkipEmptyParts);
        DatabasePtr db = Engine().OpenDatabase(file);
        QVERIFY(!db->Updatable());
        QStringList names;
        for (const auto& t : db->TableDefs())
            if (!(t->Attributes() & long(0x80000003)))
                names << t->Name();
        QCOMPARE(names, tables);
        for (const QString& t : tables) {
            const QList<QStringList> want = exported(file, t);
            // Brackets keep table names with blanks or other odd characters intact inside the SQL.
            RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [" + t + "]", dbOpenSnapshot);
            int row = 0;
            for (; !rs->EOF_(); rs->MoveNext(), ++row) {
                // Checked before want[row] is indexed, so extra engine rows fail with a message
                // instead of indexing past the end.
                QVERIFY2(row < want.size(), qPrintable(t + ": more rows than mdb-export gives"));
                QCOMPARE(rs->Fields().Count(), want[row].size());
                for (int c = 0; c < rs->Fields().Count(); ++c) {
                    const QString m = mismatch(rs->Fields(c), want[row][c]);
                    QVERIFY2(m.isEmpty(), qPrintable(QStringLiteral("%1 row %2 %3: got %4, mdb-export %5")
                                                         .arg(t).arg(row).arg(rs->Fields(c).Name(), m,
                                                                                want[row][c])));
                }
            }
            // Catches the opposite case, where the engine gives fewer rows than mdb-export.
            QCOMPARE(row, want.size());
        }
    }

    // Field types keep Jet's codes; names with blanks and non-ASCII letters.
    void accessTypesAndNames()
    {
        const QString nwind = fixtures() + "/mdbtestdata/nwind.mdb";
        DatabasePtr db = Engine().OpenDatabase(nwind);
        auto products = db->TableDefs("Products");
        QCOMPARE(products->Fields("ProductName").Type(), int(dbText));
        QCOMPARE(products->Fields("ProductName").Size(), 40);
        QCOMPARE(products->Fields("UnitPrice").Type(), int(dbCurrency));
        QCOMPARE(products->Fields("UnitsInStock").Type(), int(dbInteger));
        QCOMPARE(products->Fields("Discontinued").Type(), int(dbBoolean));
        QCOMPARE(db->TableDefs("Employees")->Fields("Notes").Type(), int(dbMemo));
        QCOMPARE(db->TableDefs("Orders")->Fields("OrderDate").Type(), int(dbDate));
        // The table name has a non-ASCII letter. The test asks only that the record set opens.
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [Umsätze]");
        QVERIFY(rs->RecordCount() >= 0);
        // A criterion as the mail lists build it, on an accented value.
        rs = db->OpenRecordset("SELECT * FROM [Customers] WHERE [City] LIKE \"M*nchen\"");
        QVERIFY(!rs->EOF_());
        QCOMPARE(rs->Fields("City").Value().toString(), QStringLiteral("München"));
        const QString sample = fixtures() + "/mdbtestdata/ASampleDatabase.accdb";
        QVERIFY(Engine().OpenDatabase(sample)->TableDefs("Asset Items")->Fields().size() > 3);
    }

    // Read-only: every change is refused with the engine's message, and the
    // file is never written.
    void accessRefusesEdits()
    {
        const QString nwind = fixtures() + "/mdbtestdata/nwind.mdb";
        // The file's bytes are taken before any attempt, and compared at the end to prove that
        // nothing was written.
        const QByteArray before = vttest::readAll(nwind);
        DatabasePtr db = Engine().OpenDatabase(nwind);
        RecordsetPtr rs = db->OpenRecordset("Customers");
        QVERIFY(!rs->Updatable());
        QCOMPARE(failure([&] { rs->Edit(); }), msg::NotUpdatable());
        QCOMPARE(failure([&] { rs->AddNew(); }), msg::NotUpdatable());
        QCOMPARE(failure([&] { db->Execute("DELETE FROM Customers"); }), msg::NotUpdatable());
        QCOMPARE(failure([&] { db->Execute("ALTER TABLE Customers ADD COLUMN X TEXT(64)"); }), msg::NotUpdatable());
        // Plain reading still works after all the refused changes.
        QCOMPARE(db->OpenRecordset("SELECT * FROM Customers")->Fields().Count(), 11);
        QCOMPARE(vttest::readAll(nwind), before);
    }

    // An Access file is told by its first bytes, whatever its name; a
    // damaged one fails with a message.
    void accessByHeader()
    {
        // Copied under a .dat name, so only the file's contents can mark it as an Access file.
        const QString copy = m_dir.filePath("contacts.dat");
        QVERIFY(vttest::copyFile(fixtures() + "/jackcess/testV1997.mdb", copy));
        QCOMPARE(Engine().OpenDatabase(copy)->TableDefs().size() >= 4, true);
        // The same fake Access header as in EngineTest's badFiles.
        QByteArray jet(2048, '\0');
        jet.replace(4, 15, "Standard Jet DB");
        const QString bad = m_dir.filePath("bad.mdb");
        QVERIFY(vttest::writeAll(bad, jet));
        QCOMPARE(failure([&] { Engine().OpenDatabase(bad); }), msg::Corrupt(bad));
        // Cut short: whatever libmdb can still read, and no crash.
        const QByteArray whole = vttest::readAll(fixtures() + "/mdbtestdata/nwind.mdb");
        // Cuts at 4096 bytes, 100000 bytes and half the file. An engine error is an accepted
        // outcome; any other exception, or a crash, fails the test.
        for (const qsizetype size : {qsizetype(4096), qsizetype(100000), whole.size() / 2}) {
            const QString cut = m_dir.filePath(QStringLiteral("cut%1.mdb").arg(size));
            QVERIFY(vttest::writeAll(cut, whole.left(size)));
            try {
                DatabasePtr db = Engine().OpenDatabase(cut);
                for (const auto& t : db->TableDefs())
                    db->OpenRecordset(t->Name())->MoveLast();
            } catch (const VtError&) {
            }
        }
    }

    // A folder of text files: names, separators, quotes, code pages, types.
    void textFolder()
    {
        const QString dir = m_dir.filePath("text");
        QDir().mkpath(dir);
        // Comma separated, quotes with doubled quotes and a line break, a BOM.
        QVERIFY(vttest::writeAll(dir + "/contacts.csv",
                                 "\xEF\xBB\xBFName,EMail,Age,Joined,Score,Zip\r\n"
                                 "\"Ann \"\"A\"\" Archer\",ann@example.com,30,2000-01-31,1.5,01234\r\n"
                                 "\"Bob\r\nBaker\",bob@example.org,,12/31/1999,2,12345\r\n"
                                 "\r\n"
                                 "Émile,emile@example.net,52,2010-10-10 08:30,-3e2,99999\r\n"));
        // Tabs by extension, Windows-1252 text.
        QVERIFY(vttest::writeAll(dir + "/people.tab", "Name\tCity\nJos\xe9\tK\xf6ln \x80\n"));
        // Semicolons found in the first line of a .txt file; a short row.
        QVERIFY(vttest::writeAll(dir + "/list.txt", "A;B;\"C;D\"\n1;x;\"y;z\"\n2\n"));
        QVERIFY(vttest::writeAll(dir + "/notes.md", "not a table\n"));

        // The "Text" kind opens a folder as a database, read-only.
        DatabasePtr db = Engine().OpenDatabase(dir, 0, false, QStringLiteral("Text"));
        QVERIFY(!db->Updatable());
        QStringList names;
        for (const auto& t : db->TableDefs())
            names << t->Name();
        // Each file becomes a table named with '#' in place of the dot, in name order. notes.md is
        // not listed.
        QCOMPARE(names, QStringList({"contacts#csv", "list#txt", "people#tab"}));

        auto t = db->TableDefs("contacts#csv");
        QCOMPARE(t->Fields("Name").Type(), int(dbText));
        // Age is still typed as a long integer although Bob's row leaves it empty.
        QCOMPARE(t->Fields("Age").Type(), int(dbLong));
        QCOMPARE(t->Fields("Joined").Type(), int(dbDate));
        QCOMPARE(t->Fields("Score").Type(), int(dbDouble));
        QCOMPARE(t->Fields("Zip").Type(), int(dbText)); // a leading zero keeps it text
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [contacts#csv]");
        QCOMPARE(rs->RecordCount() >= 0, true);
        // The count is only checked to be non-negative before MoveLast. After it, the count is 3,
        // so the blank line in the file did not become a row.
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 3L);
        rs->MoveFirst();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Ann \"A\" Archer"));
        QCOMPARE(rs->Fields("Zip").Value().toString(), QStringLiteral("01234"));
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(2000, 1, 31));
        rs->MoveNext();
        // The quoted line break stays inside Bob's name instead of ending the row.
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Bob\r\nBaker"));
        QVERIFY(rs->Fields("Age").Value().isNull());
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(1999, 12, 31));
        rs->MoveNext();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Émile"));
        QCOMPARE(rs->Fields("Score").Value().toDouble(), -300.0);
        // A date with a time of day reads as a UTC date-time, and -3e2 reads as -300.
        QCOMPARE(rs->Fields("Joined").Value().toDateTime(), QDateTime(QDate(2010, 10, 10), QTime(8, 30), Qt::UTC));
        // Only Émile, aged 52, passes the criterion, so the first row is his.
        rs = db->OpenRecordset("SELECT * FROM [contacts#csv] WHERE [Age] > 40");
        QCOMPARE(rs->Fields("EMail").Value().toString(), QStringLiteral("emile@example.net"));

        rs = db->OpenRecordset("SELECT * FROM [people#tab]");
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("José"));
        QCOMPARE(rs->Fields("City").Value().toString(), QStringLiteral("Köln €"));

        rs = db->OpenRecordset("SELECT * FROM [list#txt]");
        QCOMPARE(rs->Fields().Count(), 3);
        // The quoted header keeps its semicolon, and the row's quoted "y;z" stays one value in the
        // third column.
        QCOMPARE(rs->Fields(2).Name(), QStringLiteral("C;D"));
        QCOMPARE(rs->Fields(2).Value().toString(), QStringLiteral("y;z"));
        rs->MoveNext();
        QCOMPARE(rs->Fields("A").Value().toInt(), 2);
        // The short row "2" gives A the value 2 and leaves B null.
        QVERIFY(rs->Fields("B").Value().isNull());

        QCOMPARE(failure([&] { db->Execute("DELETE FROM [list#txt]"); }), msg::NotUpdatable());

        // A changed file is read again at the next open.
        db->Close();
        // list.txt is rewritten only after Close. The next open must see the new three rows, with
        // "s" in the last one.
        QVERIFY(vttest::writeAll(dir + "/list.txt", "A;B\n7;q\n8;r\n9;s\n"));
        db = Engine().OpenDatabase(dir, 0, false, QStringLiteral("Text"));
        rs = db->OpenRecordset("list#txt");
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 3L);
        QCOMPARE(rs->Fields("B").Value().toString(), QStringLiteral("s"));

        // A file, not a folder.
        const QString file = dir + "/list.txt";
        // Pointing the Text kind at a file instead of a folder is refused with the NotAFolder
        // message.
        QCOMPARE(failure([&] { Engine().OpenDatabase(file, 0, false, QStringLiteral("Text")); }),
                 msg::NotAFolder(file));
    }

    void delimiterDetection_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("delimiter");
        // The first line decides in these rows: a comma on the tabs row's second line does not
        // change the answer, and commas inside quotes do not count. Text with no separator at all
        // gives a comma.
        QTest::newRow("tabs") << QByteArray("a\tb\tc\n1,2\t3\n") << '\t';
        QTest::newRow("commas") << QByteArray("a,b,c\n") << ',';
        QTest::newRow("semicolons, comma quoted") << QByteArray("\"x,y,z\";b;c\n") << ';';
        QTest::newRow("bars") << QByteArray("a|b\n") << '|';
        QTest::newRow("one column") << QByteArray("name\nann\n") << ',';
    }
    void delimiterDetection()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, delimiter);
        // DetectDelimiter is given a pointer to the raw bytes and their length.
        QCOMPARE(DetectDelimiter(text.constData(), text.size()), delimiter);
    }
};

VT_TEST(ForeignFilesTest)
#include "ForeignFilesTest.moc"
