// Spreadsheets opened through the Excel kind: .xls, .xlsx and .ods files
// written by the Debian Python libraries of each format (tests/db/sheets/
// make_sheets.py), then read through the engine; and folders of Lotus files.
#include "../common/TestMain.h"
#include "DbTestUtil.h"
#include "../common/TestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Messages.h"
#include "db/engine/Recordset.h"
#include "db/engine/SheetFiles.h"
#include "platform/Error.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vt;
using namespace vt::db;

namespace {

const QString kExcel = QStringLiteral("Excel 8.0");

// Debian's Python, where the format libraries are installed.
QString python()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Writes the test workbook of kind to path; the reason when it cannot.
QString makeSheet(const QString& kind, const QString& path, int rows = 0)
{
    QProcess p;
    QStringList args{vttest::sourceDir() + "/tests/db/sheets/make_sheets.py", kind, path};
    if (rows > 0)
        args << QString::number(rows);
    p.start(python(), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

using dbtest::failure;

QStringList tableNames(const DatabasePtr& db)
{
    QStringList names;
    for (const auto& t : db->TableDefs())
        if (!(t->Attributes() & long(0x80000003)))
            names << t->Name();
    return names;
}

} // namespace

class SpreadsheetFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("flagType"); // how the Member column of flags comes out
        // FreeXL gives a flag cell of an .xls file as the number 1 or 0.
        QTest::newRow("xls") << "xls" << int(dbDouble);
        QTest::newRow("xlsx") << "xlsx" << int(dbBoolean);
        QTest::newRow("ods") << "ods" << int(dbBoolean);
    }
    // Sheets as tables: names, column names from the first row, types,
    // non-ASCII text, empty cells and rows, dates with and without a time.
    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(int, flagType);
        // The name does not decide the format: the .xlsx also opens as "book.xls".
        const QString file = m_dir.filePath("book-" + kind + (kind == "xlsx" ? ".xls" : "." + kind));
        const QString why = makeSheet(kind, file);
        if (!why.isEmpty())
            QSKIP(qPrintable("The workbook could not be written: " + why));

        DatabasePtr db = Engine().OpenDatabase(file, 0, false, kExcel);
        QVERIFY(!db->Updatable());
        QCOMPARE(tableNames(db), QStringList({"Contacts$", "Second$"}));

        auto t = db->TableDefs("Contacts$");
        QStringList fields;
        for (const auto& f : t->Fields())
            fields << f->Name();
        QCOMPARE(fields, QStringList({"Name", "EMail", "Age", "Joined", "Member", "Mixed", "F7", "Notes"}));
        QCOMPARE(t->Fields("Name").Type(), int(dbText));
        QCOMPARE(t->Fields("EMail").Type(), int(dbText));
        QCOMPARE(t->Fields("Age").Type(), int(dbDouble));
        QCOMPARE(t->Fields("Joined").Type(), int(dbDate));
        QCOMPARE(t->Fields("Member").Type(), flagType);
        QCOMPARE(t->Fields("Mixed").Type(), int(dbText)); // a number and a text: both kept, as text
        QCOMPARE(t->Fields("Notes").Type(), int(dbMemo));

        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [Contacts$]");
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 3L); // the empty row is no record
        rs->MoveFirst();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Zoë Ärger"));
        QCOMPARE(rs->Fields("EMail").Value().toString(), QStringLiteral("zoe@example.com"));
        QCOMPARE(rs->Fields("Age").Value().toDouble(), 31.0);
        QCOMPARE(rs->Fields("Joined").Value().toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(0, 0), Qt::UTC));
        QCOMPARE(rs->Fields("Member").Value().toBool(), true);
        QCOMPARE(rs->Fields("Mixed").Value().toString(), QStringLiteral("5"));
        QCOMPARE(rs->Fields("Notes").Value().toString(), QString(300, 'x'));
        rs->MoveNext();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("東京 Tanaka"));
        QVERIFY(rs->Fields("EMail").Value().isNull());
        QCOMPARE(rs->Fields("Age").Value().toDouble(), 42.5);
        QCOMPARE(rs->Fields("Joined").Value().toDateTime(),
                 QDateTime(QDate(1999, 12, 31), QTime(13, 45, 10), Qt::UTC));
        QCOMPARE(rs->Fields("Member").Value().toBool(), false);
        QCOMPARE(rs->Fields("Mixed").Value().toString(), QStringLiteral("five"));
        QCOMPARE(rs->Fields("F7").Value().toString(), QStringLiteral("side"));
        QVERIFY(rs->Fields("Notes").Value().isNull());
        rs->MoveNext();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Empty Eve"));
        QVERIFY(rs->Fields("Age").Value().isNull());
        QVERIFY(rs->Fields("Joined").Value().isNull());

        // Criteria as the mail lists build them.
        rs = db->OpenRecordset("SELECT * FROM [Contacts$] WHERE [Name] LIKE \"*Ärger\" AND [Age] < 40");
        QVERIFY(!rs->EOF_());
        QCOMPARE(rs->Fields("EMail").Value().toString(), QStringLiteral("zoe@example.com"));
        rs = db->OpenRecordset("SELECT * FROM [Contacts$] WHERE [Joined] < #1/1/2000#");
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("東京 Tanaka"));

        rs = db->OpenRecordset("Second$");
        QCOMPARE(rs->Fields("Only").Value().toString(), QStringLiteral("one"));
        QCOMPARE(failure([&] { db->Execute("DELETE FROM [Second$]"); }), msg::NotUpdatable());
    }

    // What the libraries do not write, written by hand: inline and rich
    // text, phonetic runs left out, a custom date format in the 1904 date
    // system, error cells, cells without references; and in .ods repeated
    // rows and cells, a time, runs of spaces, tabs, paragraphs, comments.
    void handWritten()
    {
        const QString xlsx = m_dir.filePath("raw.xlsx"), ods = m_dir.filePath("raw.ods");
        for (const auto& [kind, file] : {std::pair{QStringLiteral("xlsx-raw"), xlsx}, std::pair{QStringLiteral("ods-raw"), ods}})
            if (const QString why = makeSheet(kind, file); !why.isEmpty())
                QSKIP(qPrintable("The workbook could not be written: " + why));

        DatabasePtr db = Engine().OpenDatabase(xlsx, 0, false, kExcel);
        auto t = db->TableDefs("Raw$");
        QCOMPARE(t->Fields("Day").Type(), int(dbDate));
        QCOMPARE(t->Fields("Value").Type(), int(dbDouble));
        QCOMPARE(t->Fields("Flag").Type(), int(dbBoolean));
        RecordsetPtr rs = db->OpenRecordset("Raw$");
        QCOMPARE(rs->Fields("Text").Value().toString(), QStringLiteral("Grüße "));
        QCOMPARE(rs->Fields("Day").Value().toDateTime().date(), QDate(1904, 1, 1));
        QVERIFY(rs->Fields("Value").Value().isNull()); // #DIV/0!
        QCOMPARE(rs->Fields("Flag").Value().toBool(), true);
        rs->MoveNext();
        QCOMPARE(rs->Fields("Text").Value().toString(), QStringLiteral("No refs"));
        QCOMPARE(rs->Fields("Day").Value().toDateTime(), QDateTime(QDate(1905, 1, 1), QTime(12, 0), Qt::UTC));
        QCOMPARE(rs->Fields("Value").Value().toDouble(), 2.5);
        QCOMPARE(rs->Fields("Flag").Value().toBool(), false);
        rs->MoveNext();
        QVERIFY(rs->EOF_());

        db = Engine().OpenDatabase(ods, 0, false, kExcel);
        QCOMPARE(db->TableDefs("Raw$")->Fields("Time").Type(), int(dbDate));
        rs = db->OpenRecordset("Raw$");
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 3L);
        QCOMPARE(rs->Fields("Rate").Value().toDouble(), 9.0); // after a million empty rows
        rs->MoveFirst();
        QCOMPARE(rs->Fields("Text").Value().toString(), QStringLiteral("a   b\tc\nsecond line"));
        QCOMPARE(rs->Fields("Time").Value().toDateTime().time(), QTime(13, 45, 10));
        QCOMPARE(rs->Fields("Rate").Value().toDouble(), 0.25);
        rs->MoveNext();
        QCOMPARE(rs->Fields("Rate").Value().toDouble(), 0.25);
    }

    // A file that is no spreadsheet, a damaged one, a folder: a message each.
    void badFiles()
    {
        const QString text = m_dir.filePath("plain.xls");
        QVERIFY(vttest::writeAll(text, "Name,EMail\n"));
        QCOMPARE(failure([&] { Engine().OpenDatabase(text, 0, false, kExcel); }), msg::NotADatabase(text));

        const QString zipNoBook = m_dir.filePath("other.xlsx");
        QVERIFY(vttest::writeAll(zipNoBook, QByteArray("PK\x03\x04", 4) + QByteArray(200, '\0')));
        QVERIFY(!failure([&] { Engine().OpenDatabase(zipNoBook, 0, false, kExcel); }).isEmpty());

        const QString xls = m_dir.filePath("cut.xls");
        QVERIFY(vttest::writeAll(xls, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0')));
        QCOMPARE(failure([&] { Engine().OpenDatabase(xls, 0, false, kExcel); }), msg::Corrupt(xls));

        QCOMPARE(failure([&] { Engine().OpenDatabase(m_dir.path(), 0, false, kExcel); }),
                 msg::NotADatabase(m_dir.path()));

        // A few bytes standing for billions of cells are refused, not unpacked.
        const QString bomb = m_dir.filePath("bomb.ods");
        if (makeSheet("ods-bomb", bomb).isEmpty())
            QCOMPARE(failure([&] { Engine().OpenDatabase(bomb, 0, false, kExcel); }),
                     msg::CannotOpen(bomb, QStringLiteral("the sheet 'Bomb' holds more than 10000000 cells.")));

        // Every shorter piece of real files: a message or what can be read, never a crash.
        for (const QString& kind : {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods")}) {
            const QString whole = m_dir.filePath("whole." + kind);
            if (!makeSheet(kind, whole).isEmpty())
                continue;
            const QByteArray bytes = vttest::readAll(whole);
            for (qsizetype size = 16; size < bytes.size(); size += bytes.size() / 7) {
                const QString cut = m_dir.filePath(QStringLiteral("cut%1.%2").arg(size).arg(kind));
                QVERIFY(vttest::writeAll(cut, bytes.left(size)));
                try {
                    DatabasePtr db = Engine().OpenDatabase(cut, 0, false, kExcel);
                    for (const auto& t : db->TableDefs())
                        db->OpenRecordset(t->Name())->MoveLast();
                } catch (const VtError&) {
                }
            }
        }
    }

    // A folder of Lotus files (kept under tests/db/lotus, made by its
    // make_wk1.py): a table per file, names, types, DOS text, empty cells, dates.
    void lotusFolder()
    {
        const QString dir = m_dir.filePath("lotus");
        QDir().mkpath(dir);
        for (const QString& f : {QStringLiteral("contacts.wk1"), QStringLiteral("people.wks")})
            QVERIFY(QFile::copy(vttest::sourceDir() + "/tests/db/lotus/" + f, dir + '/' + f));
        QVERIFY(vttest::writeAll(dir + "/broken.wk4", QByteArray("\x00\x00\x1a\x00\x00\x10", 6)));
        const QString lotus = QStringLiteral("Lotus WK4");
        // A file that cannot be read is named in the message.
        QVERIFY(failure([&] { Engine().OpenDatabase(dir, 0, false, lotus); }).contains(dir + "/broken.wk4"));
        QVERIFY(QFile::remove(dir + "/broken.wk4"));

        DatabasePtr db = Engine().OpenDatabase(dir, 0, false, lotus);
        QVERIFY(!db->Updatable());
        QCOMPARE(tableNames(db), QStringList({"contacts", "people"}));
        auto t = db->TableDefs("contacts");
        QCOMPARE(t->Fields("Name").Type(), int(dbText));
        QCOMPARE(t->Fields("Age").Type(), int(dbDouble));
        QCOMPARE(t->Fields("Joined").Type(), int(dbDate));
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [contacts] ORDER BY [Name]");
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Bob Baker"));
        QVERIFY(rs->Fields("EMail").Value().isNull());
        QVERIFY(rs->Fields("Age").Value().isNull());
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(1999, 12, 31));
        QCOMPARE(rs->Fields("Score").Value().toDouble(), -2.0);
        rs->MoveLast();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Zoë Maas"));
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(2001, 2, 3));
        QCOMPARE(rs->RecordCount(), 3L);
        rs = db->OpenRecordset("people");
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 2L);
        QCOMPARE(rs->Fields("City").Value().toString(), QStringLiteral("Graz"));
        QCOMPARE(failure([&] { db->Execute("DELETE FROM [people]"); }), msg::NotUpdatable());

        // Cut short anywhere: a message naming the file or what can be read, never a crash.
        const QByteArray whole = vttest::readAll(dir + "/contacts.wk1");
        QVERIFY(QFile::remove(dir + "/people.wks"));
        for (qsizetype size = 1; size < whole.size(); size += 5) {
            QVERIFY(vttest::writeAll(dir + "/contacts.wk1", whole.left(size)));
            try {
                DatabasePtr cut = Engine().OpenDatabase(dir, 0, false, lotus);
                for (const auto& t : cut->TableDefs())
                    if (RecordsetPtr rs = cut->OpenRecordset(t->Name()); !rs->EOF_())
                        rs->MoveLast();
            } catch (const VtError& e) {
                QVERIFY2(e.message().contains(dir + "/contacts.wk1"), qPrintable(e.message()));
            }
        }
    }

    void dateFormats_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::newRow("built-in date") << 14 << "" << true;
        QTest::newRow("built-in number") << 2 << "" << false;
        QTest::newRow("custom date") << 164 << "dd/mm/yyyy" << true;
        QTest::newRow("custom time") << 165 << "h:mm AM/PM" << true;
        QTest::newRow("elapsed hours") << 166 << "[h]:mm" << true;
        QTest::newRow("currency in brackets") << 167 << "[$€-407] #,##0.00" << false;
        QTest::newRow("quoted letters") << 168 << "0 \"days\"" << false;
        QTest::newRow("escaped letter") << 169 << "0\\d" << false;
        QTest::newRow("General") << 170 << "General" << false;
    }
    void dateFormats()
    {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(bool, date);
        QCOMPARE(IsDateFormat(id, code), date);
    }
};

VT_TEST(SpreadsheetFilesTest)
#include "SpreadsheetFilesTest.moc"
