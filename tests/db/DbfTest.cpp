// dBase and FoxPro folders (the shared fixtures, and copies of them in a
// temporary folder for the changes): what is read, what is written back, and
// the table a native database links from a FoxPro folder.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "DbTestUtil.h"

#include "db/engine/DbfFile.h"
#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <csignal>

using namespace vt;
using namespace vt::db;

namespace {

// Path of the shared dBase and FoxPro fixture folder, taken relative to the test source folder.
// initTestCase skips every test when it is absent, and every copy, open and damage test starts
// from files found here.
QString fixtures() { return vttest::sourceDir() + QStringLiteral("/../shared/fixtures/dbf"); }

// Reads a table's bytes in another process, with a reader of its own: the
// records not deleted, each as an object of its C, N, D, L and M fields (memos
// of .dbt and .fpt files), and whether the file's length is exactly what its
// header says it holds.
const char* kReader = R"PY(
import json, struct, sys, os
path = sys.argv[1]
b = open(path, 'rb').read()
ver = b[0]
n, hl, rl = struct.unpack('<IHH', b[4:12])
enc = {0xC9: 'cp1251', 0x65: 'cp866'}.get(b[29], 'cp1252')
fields = []; p = 32; off = 1
while b[p] != 13:
    name = b[p:p+11].split(b'\0')[0].decode(); t = chr(b[p+11]); l = b[p+16]
    fields.append((name, t, off, l)); off += l; p += 32
memo = None
for ext in ('.fpt', '.FPT', '.dbt', '.DBT'):
    m = os.path.splitext(path)[0] + ext
    if os.path.exists(m):
        memo = (ext.lower(), open(m, 'rb').read())
def memotext(ptr):
    if not ptr: return None
    kind, mb = memo
    if kind == '.fpt':
        bs = struct.unpack('>H', mb[6:8])[0]; s = ptr * bs
        ln = struct.unpack('>I', mb[s+4:s+8])[0]; return mb[s+8:s+8+ln].decode(enc)
    bs = struct.unpack('<H', mb[20:22])[0] or 512 if ver == 0x8b else 512
    s = ptr * bs
    if mb[s:s+4] == b'\xff\xff\x08\x00':
        ln = struct.unpack('<I', mb[s+4:s+8])[0] - 8; return mb[s+8:s+8+ln].decode(enc)
    return mb[s:mb.index(b'\x1a', s)].decode(enc)
rows = []
for r in range(n):
    rec = b[hl + r*rl: hl + (r+1)*rl]
    if len(rec) < rl: break
    if rec[0:1] == b'*': continue
    o = {}
    for name, t, fo, l in fields:
        v = rec[fo:fo+l]
        if t in 'CNDL': o[name] = v.decode(enc).strip()
        elif t == 'M':
            ptr = struct.unpack('<I', v)[0] if l == 4 else int(v.strip() or b'0')
            o[name] = memotext(ptr)
        elif t == 'I': o[name] = struct.unpack('<i', v)[0]
    rows.append(o)
print(json.dumps({'rows': rows, 'records': n, 'whole': len(b) in (hl + n*rl, hl + n*rl + 1), 'flags': b[28]}))
)PY";

// Runs kReader under python3 on one .dbf path and returns its JSON: rows (live records), records
// (the header's count), whole and flags. If python3 does not run or prints no valid JSON, the
// result is an empty object, so later lookups give empty values and the comparisons fail instead
// of crashing.
QJsonObject readInOtherProcess(const QString& dbf)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), dbf});
    // Waits at most 30 seconds; whatever the reader printed by then is parsed.
    p.waitForFinished(30000);
    const QByteArray err = p.readAllStandardError();
    // Anything on stderr, such as a Python traceback, is only logged; the test goes on with
    // whatever stdout held.
    if (!err.isEmpty())
        qWarning("reader: %s", err.constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Copies fixture files into dir.
bool copyFixtures(const QString& dir, const QStringList& names)
{
    // A name may carry a subfolder (for example "foxprodb/contacts.dbf"); only its file name is
    // kept, so every copy lands directly in dir. The first copy that fails ends the loop with
    // false.
    for (const QString& n : names) {
        const QString to = dir + '/' + QFileInfo(n).fileName();
        if (!vttest::copyFile(fixtures() + '/' + n, to))
            return false;
        // Gives the owner read and write on each copy, so a table copied from a read-only source
        // can still be changed by the write tests.
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

using dbtest::failure;

// Opens a new snapshot of the whole table each time, so it sees the current state after earlier
// changes. It moves row records on from the first, so row 0 is the first live record. The name is
// bracketed so any table name can be used.
QVariant valueAt(const DatabasePtr& db, const QString& table, const QString& field, int row)
{
    RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [" + table + "]", dbOpenSnapshot);
    rs->Move(row);
    return rs->Fields(field).Value();
}

} // namespace

// Qt Test runs the private slots in declaration order. Each database test opens its own copy of
// the fixtures in a QTemporaryDir, which deletes the copy when it goes out of scope.
class DbfTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(fixtures()))
            QSKIP("The shared fixtures are not beside the source tree.");
    }
    // Closes every database the engine holds after each test function, so open files never carry
    // over into the next test.
    void cleanup() { Engine().CloseAll(); }

    // Rows of the table-reading test. An empty folder means the fixture folder itself, fields 0
    // skips the field-count check, and an empty field only checks the record count.
    void fixtureTables_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("fields");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value"); // as text; "<null>" for null

        // Names, types, non-ASCII text from the code page byte, empty cells, dates.
        QTest::newRow("cp1251 text") << "" << "cp1251" << 4 << 2 << "NAME" << 0 << int(dbText)
                                     << QStringLiteral("амбулаторно-поликлиническое");
        // The fourth record (row 3), read as a long integer and compared as text.
        QTest::newRow("cp1251 number") << "" << "cp1251" << 4 << 2 << "RN" << 3 << int(dbLong) << "4";
        QTest::newRow("dBase III text") << "" << "dbase_03" << 14 << 31 << "Point_ID" << 0 << int(dbText) << "0507121";
        // The second field named Point_ID is expected under the name Point_ID1.
        QTest::newRow("repeated field name") << "" << "dbase_03" << 14 << 31 << "Point_ID1" << 0 << int(dbLong) << "401";
        // An empty text cell is expected to read as null, not as an empty string.
        QTest::newRow("empty text") << "" << "dbase_03" << 14 << 31 << "Non_circul" << 0 << int(dbText) << "<null>";
        QTest::newRow("dBase III date") << "" << "dbase_03" << 14 << 31 << "Date_Visit" << 0 << int(dbDate)
                                        << "2005-07-12";
        QTest::newRow("decimals") << "" << "dbase_03" << 14 << 31 << "Max_PDOP" << 0 << int(dbDouble) << "5.2";
        // A memo is compared only for as many characters as the expected value has (see the memo
        // branch below), so this checks only the start of the memo.
        QTest::newRow("dBase IV memo") << "" << "dbase_8b" << 10 << 6 << "MEMO" << 0 << int(dbMemo)
                                       << "First memo\r\n";
        QTest::newRow("dBase IV logical Y") << "" << "dbase_8b" << 10 << 6 << "LOGICAL" << 0 << int(dbBoolean) << "true";
        QTest::newRow("dBase IV date") << "" << "dbase_8b" << 10 << 6 << "DATE" << 1 << int(dbDate) << "1970-12-31";
        // The stored float is expected to read as the plain text "2", with no decimal places.
        QTest::newRow("dBase IV float") << "" << "dbase_8b" << 10 << 6 << "FLOAT" << 1 << int(dbDouble) << "2";
        QTest::newRow("dBase III memo") << "" << "dbase_83" << 67 << 15 << "NAME" << 0 << int(dbText)
                                        << "Assorted Petits Fours";
        QTest::newRow("FoxPro integer") << "" << "dbase_31" << 77 << 10 << "PRODUCTID" << 0 << int(dbLong) << "1";
        QTest::newRow("FoxPro currency") << "" << "dbase_31" << 77 << 10 << "UNITPRICE" << 0 << int(dbCurrency) << "18";
        QTest::newRow("FoxPro logical") << "" << "dbase_31" << 77 << 10 << "DISCONTINU" << 0 << int(dbBoolean) << "false";
        QTest::newRow("Visual FoxPro memo") << "" << "dbase_30" << 34 << 145 << "ACCESSNO" << 0 << int(dbText) << "1999.1";
        // Fields is 0 here, so the field count of this table is not checked.
        QTest::newRow("FoxPro folder") << "foxprodb" << "contacts" << 5 << 0 << "FIRST_NAME" << 0 << int(dbText) << "Nancy";
        QTest::newRow("FoxPro text with line break") << "foxprodb" << "contacts" << 5 << 0 << "ADDRESS" << 0
                                                     << int(dbText) << "507 - 20th Ave. E.\r\nApt. 2A";
        // Only the record count of this child table is checked; the type and value columns are
        // unused.
        QTest::newRow("FoxPro child table") << "foxprodb" << "calls" << 16 << 0 << "" << 0 << 0 << "";
    }
    void fixtureTables()
    {
        QFETCH(QString, folder);
        QFETCH(QString, table);
        QFETCH(int, rows);
        QFETCH(int, fields);
        QFETCH(QString, field);
        QFETCH(int, row);
        QFETCH(int, type);
        QFETCH(QString, value);
        const QString dir = folder.isEmpty() ? fixtures() : fixtures() + '/' + folder;
        // Each row is checked under both connect strings, so either driver name must read these
        // fixtures the same way.
        for (const char* connect : {"dBase 5.0", "FoxPro 3.0"}) {
            DatabasePtr db = Engine().OpenDatabase(dir, 0, false, QString::fromLatin1(connect));
            // The fixtures' folder cannot be written: the database says so.
            QCOMPARE(db->Updatable(), QFileInfo(dir).isWritable());
            auto def = db->TableDefs(table);
            if (fields > 0)
                QCOMPARE(int(def->Fields().size()), fields);
            RecordsetPtr rs = db->OpenRecordset(table, dbOpenSnapshot);
            // Moves to the last record before RecordCount is read; the expected count is the whole
            // table.
            rs->MoveLast();
            QCOMPARE(int(rs->RecordCount()), rows);
            if (field.isEmpty())
                continue;
            // The type comes from the table definition, while the value comes from a separate
            // snapshot through valueAt.
            QCOMPARE(def->Fields(field).Type(), type);
            const QVariant v = valueAt(db, table, field, row);
            // Nulls become the "<null>" marker of the data column. Dates are cut to yyyy-MM-dd, so
            // a time part cannot affect the comparison.
            QString got = v.isNull() ? QStringLiteral("<null>")
                : type == dbDate     ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                     : v.toString();
            // Only memos are shortened. For example, "First memo\r\n" has 12 characters, so only
            // the first 12 characters of the stored memo are compared.
            if (type == dbMemo && !v.isNull())
                got = got.left(value.size());
            QCOMPARE(got, value);
        }
    }

    // Every memo of the Visual FoxPro fixture is read, and none is cut short.
    void memosAsTheOtherReaderSeesThem()
    {
        // The third argument true opens the folder read-only, as readOnlyOpenRefusesChanges shows;
        // this test only reads.
        DatabasePtr db = Engine().OpenDatabase(fixtures(), 0, true, QStringLiteral("FoxPro 3.0"));
        // The Python reader is the reference. It must find 34 live records before any memo is
        // compared.
        const QJsonArray want = readInOtherProcess(fixtures() + QStringLiteral("/dbase_30.dbf"))["rows"].toArray();
        QCOMPARE(want.size(), 34);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("dbase_30"), dbOpenSnapshot);
        int memos = 0;
        // The recordset advances together with r, so this relies on both readers giving the live
        // records in file order with deleted ones left out.
        for (int r = 0; r < want.size(); ++r, rs->MoveNext()) {
            for (const QString& f : {QStringLiteral("DESCRIP"), QStringLiteral("NOTES"), QStringLiteral("TITLE")}) {
                const QJsonValue w = want[r].toObject()[f];
                const QVariant v = rs->Fields(f).Value();
                // The reader gives null for a zero memo pointer and may give an empty string for
                // an empty memo; the engine must give null in both cases.
                QCOMPARE(v.isNull(), w.isNull() || w.toString().isEmpty());
                if (!v.isNull()) {
                    QCOMPARE(v.toString(), w.toString());
                    ++memos;
                }
            }
        }
        // Requires more than 10 non-null memos across the three fields, so the loop cannot pass by
        // finding nulls everywhere.
        QVERIFY(memos > 10);
    }

    // Each row is a copy of dbase_03.dbf that is damaged in one way.
    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray good = vttest::readAll(fixtures() + QStringLiteral("/dbase_03.dbf"));
        QTest::newRow("empty") << QByteArray();
        // Twenty bytes end before the field descriptors, which the reader takes to start at byte
        // 32.
        QTest::newRow("header only") << good.left(20);
        QByteArray hl = good;
        // Bytes 8 and 9 hold the header length (the reader unpacks it from there). 0xFFFF gives
        // 65535, which is past the end of the file.
        hl[8] = char(0xFF), hl[9] = char(0xFF);
        QTest::newRow("header length past the end") << hl;
        QByteArray rl = good;
        // Bytes 10 and 11 hold the record length. Setting it to 4 makes each record shorter than
        // its fields.
        rl[10] = 4, rl[11] = 0;
        QTest::newRow("records shorter than their fields") << rl;
        // Drops the last 300 bytes. With records of 590 bytes (see deletedRecordsLeftOut), only
        // the last of the 14 records is cut, which leaves 13 whole.
        QTest::newRow("cut in a record") << good.left(good.size() - 300);
    }
    // A damaged table gives a message naming it, or (cut in a record) the
    // records it holds whole; never a crash.
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(vttest::writeAll(dir.filePath(QStringLiteral("broken.dbf")), bytes));
        DatabasePtr db;
        // failure returns the VtError message, or an empty string when the folder opened.
        const QString err = failure([&] { db = Engine().OpenDatabase(dir.path(), 0, false, QStringLiteral("dBase 5.0")); });
        // When the open succeeds, the only accepted result is the 13 whole records of the
        // truncated file. Every refusal must name the file.
        if (err.isEmpty()) {
            RecordsetPtr rs = db->OpenRecordset(QStringLiteral("broken"), dbOpenSnapshot);
            rs->MoveLast();
            QCOMPARE(int(rs->RecordCount()), 13);
        } else {
            QVERIFY2(err.contains(QLatin1String("broken.dbf")), qPrintable(err));
        }
    }

    // The byte reader over damaged copies of every fixture: a message or the
    // records it can read, never a read outside the bytes (run it under ASan).
    void randomDamage()
    {
        // A fixed seed makes every run apply the same damage, so a failing round can be repeated.
        QRandomGenerator rng(18);
        QStringList files;
        // Every .dbf in the fixture folder, plus the FoxPro folder's contacts table.
        for (const QFileInfo& fi : QDir(fixtures()).entryInfoList({"*.dbf"}, QDir::Files))
            files << fi.absoluteFilePath();
        files << fixtures() + QStringLiteral("/foxprodb/contacts.dbf");
        int read = 0;
        for (const QString& file : files) {
            const QByteArray good = vttest::readAll(file);
            // Drops ".dbf" and then tries .dbt, .fpt and .FPT in that order; an empty result moves
            // on to the next name.
            const QString memoName = file.left(file.size() - 4);
            QByteArray memo = vttest::readAll(memoName + ".dbt");
            if (memo.isEmpty())
                memo = vttest::readAll(memoName + ".fpt");
            if (memo.isEmpty())
                memo = vttest::readAll(memoName + ".FPT");
            for (int round = 0; round < 300; ++round) {
                QByteArray b = good, m = memo;
                // Each round changes between 1 and 8 bytes.
                const int changes = 1 + int(rng.bounded(8));
                for (int k = 0; k < changes; ++k) {
                    // The third, sixth and so on change (k = 2 or 5) goes to the memo bytes when
                    // the table has any.
                    QByteArray& t = (k % 3 == 2 && !m.isEmpty()) ? m : b;
                    // Mostly the header and descriptors, where lengths and offsets live.
                    const qsizetype at = rng.bounded(4) == 0 ? rng.bounded(t.size()) : rng.bounded(std::min<qsizetype>(t.size(), 600));
                    t[at] = char(rng.bounded(256));
                }
                // One round in five also cuts the table to a random shorter length.
                if (rng.bounded(5) == 0)
                    b.truncate(rng.bounded(b.size()));
                try {
                    // Calls the byte parser directly, without the engine. DbfError is the only
                    // accepted refusal; any other exception or crash fails the test.
                    const dbf::Header h = dbf::ParseHeader(b);
                    const dbf::MemoReader mr(h.memoKind(), m);
                    // Counts callbacks that deliver at least one value, over all files and rounds.
                    dbf::ReadRecords(h, b, mr, [&](const std::vector<QVariant>& v) { read += int(v.size()) > 0; });
                } catch (const dbf::DbfError&) {
                }
            }
        }
        // At least one record must get through, so the parser is not simply refusing every damaged
        // file.
        QVERIFY(read > 0);
    }

    // The files are copied together. An empty memoField means the table is edited without a memo,
    // and the FoxPro row also copies its .CDX index.
    void writeBack_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("textField");
        QTest::addColumn<QString>("memoField");
        QTest::newRow("dBase III") << QStringList{"dbase_03.dbf"} << "dBase 5.0" << "dbase_03" << "Type" << "";
        QTest::newRow("dBase IV with memo") << QStringList{"dbase_8b.dbf", "dbase_8b.dbt"} << "dBase 5.0" << "dbase_8b"
                                            << "CHARACTER" << "MEMO";
        QTest::newRow("dBase III with memo") << QStringList{"dbase_83.dbf", "dbase_83.dbt"} << "dBase 5.0" << "dbase_83"
                                             << "CODE" << "DESC";
        QTest::newRow("Visual FoxPro") << QStringList{"foxprodb/contacts.dbf", "foxprodb/contacts.FPT",
                                                      "foxprodb/contacts.CDX"}
                                       << "FoxPro 3.0" << "contacts" << "FIRST_NAME" << "NOTES";
        QTest::newRow("Visual FoxPro, Cyrillic") << QStringList{"cp1251.dbf"} << "FoxPro 3.0" << "cp1251" << "NAME" << "";
    }
    // Edit, add and delete a record and add a field; another process reading
    // the files sees each change.
    void writeBack()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, connect);
        QFETCH(QString, table);
        QFETCH(QString, textField);
        QFETCH(QString, memoField);
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), files));
        const QString dbf = dir.filePath(table + QStringLiteral(".dbf"));
        // The number of live rows before any change, as the Python reader sees them.
        const int before = readInOtherProcess(dbf)["rows"].toArray().size();
        // The new text has non-ASCII letters that the table's code page can hold: Cyrillic for
        // cp1251, German letters otherwise.
        const QString text = table == QLatin1String("cp1251") ? QStringLiteral("Привет") : QStringLiteral("Grüße");

        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, false, connect);
        QVERIFY(db->Updatable());
        // A dynaset is used here because the recordset is edited, added to and deleted from.
        RecordsetPtr rs = db->OpenRecordset(table, dbOpenDynaset);
        rs->MoveFirst();
        rs->Edit();
        rs->Fields(textField).setValue(text);
        if (!memoField.isEmpty())
            rs->Fields(memoField).setValue(QStringLiteral("A new memo, longer than the old one: ") + QString(600, 'x'));
        rs->Update();
        QJsonObject seen = readInOtherProcess(dbf);
        // whole means the file length is the header length plus records times record length, with
        // at most one extra byte.
        QVERIFY(seen["whole"].toBool());
        QCOMPARE(seen["rows"][0][textField].toString(), text);
        if (!memoField.isEmpty())
            QVERIFY(seen["rows"][0][memoField].toString().endsWith(QString(600, 'x')));

        // The added record is expected as the last live row, at index before.
        rs->AddNew();
        rs->Fields(textField).setValue(QStringLiteral("added"));
        rs->Update();
        seen = readInOtherProcess(dbf);
        QCOMPARE(seen["rows"].toArray().size(), before + 1);
        QCOMPARE(seen["rows"][before][textField].toString(), QStringLiteral("added"));

        rs->MoveFirst();
        // Moves from the first record to the second and deletes it. The first record, which holds
        // text, stays.
        rs->Move(1);
        rs->Delete();
        seen = readInOtherProcess(dbf);
        QCOMPARE(seen["rows"].toArray().size(), before);
        // The deleted record is still counted in the header, so live rows drop back to before
        // while records stays at before + 1.
        QCOMPARE(seen["records"].toInt(), before + 1); // kept, marked deleted
        QCOMPARE(seen["rows"][0][textField].toString(), text);
        // With the second row gone, the added record moves from index before to before - 1.
        QCOMPARE(seen["rows"][before - 1][textField].toString(), QStringLiteral("added"));
        rs->Close();

        auto def = db->TableDefs(table);
        // Adding a field gives the table a new layout. The checks below expect the deleted record
        // to be gone and the index flag to be clear.
        def->AppendField(def->CreateField(QStringLiteral("GREETING"), dbText, 20));
        // Only the first record holds text in textField, so only that record gets the greeting.
        db->Execute("UPDATE [" + table + "] SET GREETING = 'Dear " + text + "' WHERE [" + textField + "] = '" + text + "'");
        seen = readInOtherProcess(dbf);
        QVERIFY(seen["whole"].toBool());
        QCOMPARE(seen["rows"][0][QStringLiteral("GREETING")].toString(), "Dear " + text);
        QCOMPARE(seen["rows"].toArray().size(), before);
        // The index is not kept: other programs are told not to use it.
        QCOMPARE(seen["flags"].toInt() & 1, 0);

        QCOMPARE(seen["records"].toInt(), before); // a new layout: the deleted record goes

        // A fresh read of the files (another folder, so nothing is shared) has every change.
        db->Close();
        QTemporaryDir other;
        for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files))
            QVERIFY(QFile::copy(fi.absoluteFilePath(), other.filePath(fi.fileName())));
        DatabasePtr again = Engine().OpenDatabase(other.path(), 0, false, connect);
        QCOMPARE(valueAt(again, table, textField, 0).toString(), text);
        QCOMPARE(valueAt(again, table, QStringLiteral("GREETING"), 0).toString(), "Dear " + text);
    }

    // Records marked deleted are not read, and a write keeps them deleted at
    // the end of the table.
    void deletedRecordsLeftOut()
    {
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_03.dbf"}));
        const QString dbf = dir.filePath(QStringLiteral("dbase_03.dbf"));
        QByteArray b = vttest::readAll(dbf);
        // The header is 1025 bytes and each record 590, so this byte is the deletion flag of the
        // record at index 2.
        b[1025 + 2 * 590] = '*'; // the third record
        QVERIFY(vttest::writeAll(dbf, b));
        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, false, QStringLiteral("dBase 5.0"));
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("dbase_03"), dbOpenSnapshot);
        rs->MoveLast();
        QCOMPARE(int(rs->RecordCount()), 13);
        // The 12 bytes after that record's flag, trimmed, give the key looked up below.
        const QString third = QString::fromLatin1(b.mid(1025 + 2 * 590 + 1, 12)).trimmed();
        // The deleted record must not be found by a query either.
        QCOMPARE(db->OpenRecordset("SELECT * FROM dbase_03 WHERE Point_ID = '" + third + "'", dbOpenSnapshot)->RecordCount(), 0L);
        // A change to another record makes the engine write the table.
        db->Execute(QStringLiteral("UPDATE dbase_03 SET Comments = 'seen' WHERE Point_ID = '0507121'"));
        const QJsonObject seen = readInOtherProcess(dbf);
        QCOMPARE(seen["rows"].toArray().size(), 13);
        // After the write there are still 14 records in the header and 13 live.
        QCOMPARE(seen["records"].toInt(), 14);
        QCOMPARE(seen["rows"][0]["Comments"].toString(), QStringLiteral("seen"));
        const QByteArray after = vttest::readAll(dbf);
        // The deleted record's 590 bytes are unchanged but now fill the last slot (index 13),
        // after the 13 live ones.
        QCOMPARE(after.mid(1025 + 13 * 590, 590), b.mid(1025 + 2 * 590, 590));
    }

    void dropField()
    {
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_8b.dbf", "dbase_8b.dbt"}));
        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, false, QStringLiteral("dBase 5.0"));
        // Deletes one of the 10 records and then drops a field. Both must hold afterwards: 9 rows,
        // no FLOAT field, and a first memo that still reads.
        db->Execute(QStringLiteral("DELETE FROM dbase_8b WHERE CHARACTER = 'Two'"));
        db->TableDefs(QStringLiteral("dbase_8b"))->DeleteField(QStringLiteral("FLOAT"));
        const QJsonObject seen = readInOtherProcess(dir.filePath(QStringLiteral("dbase_8b.dbf")));
        QCOMPARE(seen["rows"].toArray().size(), 9);
        QVERIFY(!seen["rows"][0].toObject().contains(QStringLiteral("FLOAT")));
        QCOMPARE(seen["rows"][0]["MEMO"].toString().left(10), QStringLiteral("First memo"));
    }

    // A record added to a Visual FoxPro table with an automatic number gets
    // the next number, and the header counts on from there.
    void automaticNumbers()
    {
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_31.dbf"}));
        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, false, QStringLiteral("FoxPro 3.0"));
        db->Execute(QStringLiteral("INSERT INTO dbase_31 (PRODUCTNAM) VALUES ('Tea')"));
        db->Execute(QStringLiteral("INSERT INTO dbase_31 (PRODUCTNAM) VALUES ('Coffee')"));
        const QJsonArray rows = readInOtherProcess(dir.filePath(QStringLiteral("dbase_31.dbf")))["rows"].toArray();
        // The fixture's 77 rows plus the two inserts. Neither insert names PRODUCTID, so the
        // numbers 78 and 79 come from the table.
        QCOMPARE(rows.size(), 79);
        QCOMPARE(rows[77]["PRODUCTID"].toInt(), 78);
        QCOMPARE(rows[78]["PRODUCTID"].toInt(), 79);
        // The engine must agree with the file: the 79th row (row 78) has number 79.
        QCOMPARE(valueAt(db, QStringLiteral("dbase_31"), QStringLiteral("PRODUCTID"), 78).toInt(), 79);
        const QByteArray b = vttest::readAll(dir.filePath(QStringLiteral("dbase_31.dbf")));
        // The descriptors start at byte 32 (as in the reader). Offset 19 of the first descriptor
        // must now hold 80, the number after 79.
        QCOMPARE(int(quint8(b[32 + 19])), 80); // the next number, in PRODUCTID's descriptor
        QCOMPARE(int(quint8(b[32 + 23])), 1);
    }

    // Each row is a statement that must fail, with a piece of text its message must contain.
    void refusedChangesLeaveTheFile_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // Forty characters are wider than the Type field.
        QTest::newRow("too long") << "UPDATE dbase_03 SET [Type] = '" + QString(40, 'x') + "'" << "too long for the field 'Type'";
        QTest::newRow("not in the code page") << QStringLiteral("UPDATE dbase_03 SET [Type] = 'Привет'")
                                              << "code page cannot store";
        QTest::newRow("number too wide") << QStringLiteral("UPDATE dbase_03 SET Max_PDOP = 123456") << "too long";
        QTest::newRow("new table") << QStringLiteral("CREATE TABLE other (a TEXT)") << "Creating a table";
        QTest::newRow("long field name") << QStringLiteral("ALTER TABLE dbase_03 ADD COLUMN averyverylongname TEXT(10)")
                                         << "at most 10";
    }
    // A change the file cannot hold fails with a message and changes neither
    // the file nor the table as the program shows it.
    void refusedChangesLeaveTheFile()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_03.dbf"}));
        const QByteArray old = vttest::readAll(dir.filePath(QStringLiteral("dbase_03.dbf")));
        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, false, QStringLiteral("dBase 5.0"));
        const QString err = failure([&] { db->Execute(sql); });
        QVERIFY2(err.contains(message), qPrintable(err));
        // The bytes on disk must be identical to the copy taken before the statement.
        QCOMPARE(vttest::readAll(dir.filePath(QStringLiteral("dbase_03.dbf"))), old);
        // The first record's Type must still read "CMP" in the engine, so no refused value is left
        // in memory.
        QCOMPARE(valueAt(db, QStringLiteral("dbase_03"), QStringLiteral("Type"), 0).toString(), QStringLiteral("CMP"));
        QCOMPARE(int(db->TableDefs(QStringLiteral("dbase_03"))->Fields().size()), 31);
        // Only the one table: the refused CREATE TABLE added nothing.
        QCOMPARE(int(db->TableDefs().size()), 1);
    }

    void readOnlyOpenRefusesChanges()
    {
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_03.dbf"}));
        // Opened read-only: the delete must fail, and the reader must still see all 14 rows.
        DatabasePtr db = Engine().OpenDatabase(dir.path(), 0, true, QStringLiteral("dBase 5.0"));
        QVERIFY(!db->Updatable());
        QVERIFY(!failure([&] { db->Execute(QStringLiteral("DELETE FROM dbase_03")); }).isEmpty());
        QCOMPARE(readInOtherProcess(dir.filePath(QStringLiteral("dbase_03.dbf")))["rows"].toArray().size(), 14);
    }

    // Run by killWhileWriting in a child process: changes the table again and
    // again, growing it, until killed.
    void writerChild()
    {
        // Only killWhileWriting sets this variable; in a normal run this slot skips and writes
        // nothing.
        const QString dir = qEnvironmentVariable("VT_DBF_WRITER_DIR");
        if (dir.isEmpty())
            QSKIP("Run by killWhileWriting only.");
        DatabasePtr db = Engine().OpenDatabase(dir, 0, false, QStringLiteral("dBase 5.0"));
        // An endless loop that only SIGKILL ends. Row i gets a memo of 200 + i % 1000 characters,
        // which the parent checks.
        for (int i = 0;; ++i) {
            db->Execute(QStringLiteral("INSERT INTO dbase_8b (CHARACTER, MEMO) VALUES ('row %1', '%2')")
                            .arg(i)
                            .arg(QString(200 + i % 1000, 'm')));
        }
    }
    // Killed at any moment, the writer leaves the old or the new table, each
    // whole, and its memos readable.
    void killWhileWriting()
    {
        // The checks depend on the Python reader, so without python3 the test is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed.");
        QTemporaryDir dir;
        QVERIFY(copyFixtures(dir.path(), {"dbase_8b.dbf", "dbase_8b.dbt"}));
        const QString dbf = dir.filePath(QStringLiteral("dbase_8b.dbf"));
        // The fixture table starts with 10 rows; no round may end with fewer rows than the round
        // before.
        int last = 10;
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VT_DBF_WRITER_DIR"), dir.path());
            child.setProcessEnvironment(env);
            // Starts this same test binary with only the writerChild slot, in the folder given by
            // the variable.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("DbfTest"), QStringLiteral("writerChild")});
            QVERIFY(child.waitForStarted());
            // Lets the child write for a random 300 to 699 ms before it is killed.
            QTest::qWait(300 + int(QRandomGenerator::global()->bounded(400)));
            // If the child has already stopped, the last 2000 bytes of its output are shown.
            QVERIFY2(child.state() == QProcess::Running && child.processId() > 0,
                     child.readAllStandardOutput().right(2000).constData());
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            const QJsonObject seen = readInOtherProcess(dbf);
            // After each kill, the table must be whole, and every row the child wrote must keep
            // its full memo. For example, "row 5" must have 205 characters.
            QVERIFY(seen["whole"].toBool());
            const QJsonArray rows = seen["rows"].toArray();
            QVERIFY(rows.size() >= last);
            for (const QJsonValue& r : rows) {
                const QString c = r["CHARACTER"].toString();
                if (c.startsWith(QLatin1String("row ")))
                    QCOMPARE(r["MEMO"].toString().size(), 200 + c.mid(4).toInt() % 1000);
            }
            last = int(rows.size());
        }
        // At least one insert must have survived across the six rounds.
        QVERIFY(last > 10);
    }

    // A native database links a table of a FoxPro folder and copies it with
    // SELECT ... INTO.
    void linkedFoxProTable()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("native.db"));
        // Creates a SQLite file with one table, which is then opened with no connect string as the
        // native database.
        QVERIFY(dbtest::makeDb(file, "CREATE TABLE Existing (a INTEGER);"));
        DatabasePtr db = Engine().OpenDatabase(file);
        const QString folder = fixtures() + QStringLiteral("/foxprodb");
        // Links the folder's contacts table under the name Contacts; the connect string names the
        // driver and the folder.
        auto def = db->CreateTableDef(QStringLiteral("Contacts"), 0, QStringLiteral("contacts"),
                                      "FoxPro 3.0;DATABASE=" + folder);
        db->AppendTableDef(std::move(def));
        QVERIFY(db->TableDefs(QStringLiteral("Contacts"))->Attributes() & dbAttachedTable);
        // The condition matches every contact, so all 5 rows are copied into a new native table.
        db->Execute(QStringLiteral("SELECT * INTO Imported FROM Contacts WHERE LAST_NAME <> 'x'"));
        QCOMPARE(db->RecordsAffected(), 5);
        // Closes the database before SQLite reads the file directly and read-only through
        // dbtest::scalar.
        db->Close();
        QCOMPARE(dbtest::scalar(file, "SELECT count(*) FROM Imported"), QStringLiteral("5"));
        QCOMPARE(dbtest::scalar(file, "SELECT FIRST_NAME || ' ' || LAST_NAME FROM Imported ORDER BY rowid LIMIT 1"),
                 QStringLiteral("Nancy Davolio"));
        // The copied CONTACT_ID column must be stored as an SQLite integer.
        QCOMPARE(dbtest::scalar(file, "SELECT typeof(CONTACT_ID) FROM Imported LIMIT 1"), QStringLiteral("integer"));
    }

    // A folder that is not there, or a file given for the folder.
    void notAFolder()
    {
        // A table file given as the folder, and a folder that does not exist: both opens must
        // throw a VtError.
        QVERIFY(!failure([] { Engine().OpenDatabase(fixtures() + "/dbase_03.dbf", 0, false, "dBase 5.0"); }).isEmpty());
        QVERIFY(!failure([] { Engine().OpenDatabase(fixtures() + "/nothing", 0, false, "FoxPro 3.0"); }).isEmpty());
    }
};

VT_TEST(DbfTest)
#include "DbfTest.moc"
