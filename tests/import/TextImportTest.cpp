// The text import without its window: encodings, which lines are taken, and
// the import into a real SQLite table with refused values and a cancel.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "../db/DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "import/TextEncoding.h"
#include "import/TextImport.h"
#include "texts/ResText.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vt;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    vttest::writeAll(path, bytes);
    return path;
}

} // namespace

class TextImportTest : public QObject {
    Q_OBJECT
private slots:
    void encoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("plain ASCII") << QByteArray("a,b\r\nc") << int(TextEncoding::Utf8) << "a,b";
        QTest::newRow("UTF-8 without BOM") << QByteArray("M\xC3\xBCller\n") << int(TextEncoding::Utf8)
                                           << QString::fromUtf8("Müller");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFM\xC3\xBCller") << int(TextEncoding::Utf8)
                                        << QString::fromUtf8("Müller");
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEM\0\xFC\0\r\0\n\0x\0", 12) << int(TextEncoding::Utf16LE)
                                   << QString::fromUtf8("Mü");
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0M\0\xFC\0\n", 8) << int(TextEncoding::Utf16BE)
                                   << QString::fromUtf8("Mü");
        QTest::newRow("Windows-1252") << QByteArray("M\xFCller \x80 \x93q\x94\r") << int(TextEncoding::Windows1252)
                                      << QString::fromUtf8("Müller € “q”");
    }
    // The encoding is told from the first bytes, and the reader decodes with it.
    void encoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, firstLine);
        QCOMPARE(int(DetectTextEncoding(bytes)), encoding);
        QTemporaryDir dir;
        TextLineReader r(writeFile(dir, "f.txt", bytes), TextEncoding(encoding));
        r.open();
        QString line;
        QVERIFY(r.readLine(line));
        QCOMPARE(line, firstLine);
    }

    // CR, LF and CR LF each end one line, also where a block of the file ends,
    // and a character cut by a block end is read whole.
    void lineEnds()
    {
        QTemporaryDir dir;
        QByteArray big;
        QStringList expected;
        for (int i = 0; big.size() < 3 * (1 << 20); ++i) {
            const QByteArray ends[] = {"\r\n", "\n", "\r"};
            const QByteArray text = "L" + QByteArray::number(i) + " \xC3\xA9\xE2\x82\xAC";
            big += text + ends[i % 3];
            expected << QString::fromUtf8(text);
        }
        TextLineReader r(writeFile(dir, "big.txt", big), TextEncoding::Utf8);
        r.open();
        QStringList got;
        QString line;
        while (r.readLine(line))
            got << line;
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
    }

    void acceptedLines_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("lines");
        // Physical lines: 1 alias a, 2 (empty), 3 Alias b, 4 alias c, 5 note d, 6 alias e
        QTest::newRow("all, empty skipped") << 1 << "*" << QStringList{"alias a", "Alias b", "alias c", "note d", "alias e"};
        QTest::newRow("start row counts empty lines") << 3 << "*" << QStringList{"Alias b", "alias c", "note d", "alias e"};
        QTest::newRow("start row counts filtered lines") << 4 << "alias*" << QStringList{"alias c", "alias e"};
        QTest::newRow("filter is case-sensitive") << 1 << "alias*" << QStringList{"alias a", "alias c", "alias e"};
        QTest::newRow("empty filter takes all") << 0 << "" << QStringList{"alias a", "Alias b", "alias c", "note d", "alias e"};
        QTest::newRow("start past the end") << 9 << "*" << QStringList{};
    }
    void acceptedLines()
    {
        QFETCH(int, startRow);
        QFETCH(QString, filter);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "f.txt", "alias a\r\n\r\nAlias b\r\nalias c\nnote d\ralias e");
        TextImportOptions o;
        o.startRow = startRow;
        o.filter = filter;
        QStringList got;
        for (const QStringList& row : PreviewTextFile(path, o, false))
            got << row.join(u'|');
        QCOMPARE(got, lines);
    }

    // The preview stops at 25 lines taken.
    void previewLimit()
    {
        QTemporaryDir dir;
        QByteArray text;
        for (int i = 1; i <= 40; ++i)
            text += "x" + QByteArray::number(i) + ",y\n";
        const auto rows = PreviewTextFile(writeFile(dir, "f.csv", text), TextImportOptions(), true);
        QCOMPARE(int(rows.size()), 25);
        QCOMPARE(rows.back(), (QStringList{"x25", "y"}));
    }

    // Every line becomes a record; a value its field does not take refuses
    // that record only, with the reason; an empty number stays empty.
    void importRefusesRecordsNotTheImport()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("t.db");
        QVERIFY(dbtest::makeDb(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT(5), Age INTEGER);"));
        const QString csv = writeFile(dir, "f.csv",
                                      "Ann,30,x\n"
                                      "Bob,old\n"     // not a number
                                      "Cleopatra,40\n" // longer than the field
                                      "Dan,\n"        // empty number: null
                                      "Eve,oops\n");
        auto db = db::Engine().OpenDatabase(file);
        auto rs = db->OpenRecordset("SELECT * FROM T");
        const TextImportResult r =
            ImportTextFile(csv, TextImportOptions(), *rs, {"Name", "Age", "Missing"}, &db->connection());
        db->Close();
        QCOMPARE(r.added, 2);
        QCOMPARE(r.refused, 3);
        QVERIFY(!r.cancelled);
        QCOMPARE(int(r.reasons.size()), 2);
        QCOMPARE(r.reasons[0].count, 2);
        QCOMPARE(r.reasons[0].firstLine, 2);
        QVERIFY(r.reasons[0].reason.contains("Age"));
        QCOMPARE(r.reasons[1].firstLine, 3);
        QVERIFY(r.reasons[1].reason.contains("Name"));
        QCOMPARE(dbtest::scalar(file, "SELECT group_concat(Name || '=' || ifnull(Age, 'null'), ';') FROM T"),
                 "Ann=30;Dan=null");
        const QString s = r.summary();
        QVERIFY(s.contains(ResText(2405).arg(2)));
        QVERIFY(s.contains(ResText(2406).arg(3)));
    }

    // A record the engine refuses when it is saved is counted with the
    // engine's reason; the records after it, written with the same
    // statement, still come in.
    void recordRefusedByTheEngine()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("t.db");
        QVERIFY(dbtest::makeDb(file, "CREATE TABLE T (Name TEXT(5) UNIQUE, Age INTEGER);"));
        const QString csv = writeFile(dir, "f.csv", "A,1\nA,2\nB\nC,3\n");
        auto db = db::Engine().OpenDatabase(file);
        auto rs = db->OpenRecordset("SELECT * FROM T");
        const TextImportResult r = ImportTextFile(csv, TextImportOptions(), *rs, {"Name", "Age"}, &db->connection());
        db->Close();
        QCOMPARE(r.added, 3);
        QCOMPARE(r.refused, 1);
        QVERIFY(r.reasons[0].reason.startsWith(ResText(2414).arg(QString()).trimmed()));
        QCOMPARE(r.reasons[0].firstLine, 2);
        QCOMPARE(dbtest::scalar(file, "SELECT group_concat(Name || ifnull(Age, '-'), ';') FROM T"),
                 QString("A1;B-;C3"));
    }

    // A cancel keeps the records added before it, and says how many.
    void cancelKeepsRecordsAdded()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("t.db");
        QVERIFY(dbtest::makeDb(file, "CREATE TABLE T (Name TEXT(20));"));
        QByteArray text;
        for (int i = 0; i < 5000; ++i)
            text += "n" + QByteArray::number(i) + "\n";
        const QString csv = writeFile(dir, "f.csv", text);
        auto db = db::Engine().OpenDatabase(file);
        auto rs = db->OpenRecordset("SELECT * FROM T");
        int calls = 0;
        const TextImportResult r = ImportTextFile(csv, TextImportOptions(), *rs, {"Name"}, &db->connection(),
                                                  [&](qint64, double) { return ++calls < 3; });
        db->Close();
        QVERIFY(r.cancelled);
        QVERIFY(r.added > 0 && r.added < 5000);
        QCOMPARE(dbtest::scalar(file, "SELECT count(*) FROM T"), QString::number(r.added));
        QVERIFY(r.summary().contains(ResText(2408).arg(r.added)));
    }
};

VT_TEST(TextImportTest)
#include "TextImportTest.moc"
