/*
 * Qt Test suite that drives the database engine against SQLite files it builds in a temporary
 * folder. It covers bad and locked files, a file cut short under open record sets, the catalog,
 * read-only opening, type codes, value conversions, table definitions and linked tables.
 * Data-driven slots pair a _data function that adds rows with a slot that QFETCHes them. Most
 * checks run engine calls inside dbtest::failure, which yields the message of the error that
 * stopped the lambda, or an empty string when every call succeeded.
 */
#include "../common/TestMain.h"
#include "DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Messages.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include <QFile>

using namespace vt;
using namespace vt::db;

namespace {
using dbtest::failure;
} // namespace

// Every slot writes its files into m_dir, one temporary folder kept for the whole run, under names
// of its own. makeDb runs its SQL against a file whether or not it exists, as the double call in
// catalogAndReadOnly shows, so slots that need a fresh file remove it first.
class EngineTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // badFiles tests bytes.isNull(), not isEmpty(), so only the default-built array of the
    // "missing" row means no file. The "zero bytes" row is built from a literal of length 0, which
    // is not null, so it still writes an empty file.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        // The expected text takes the file path through %1. An empty message only requires that
        // some failure happens and leaves its text unchecked.
        QTest::addColumn<QString>("message");
        // Bytes of a real SQLite file made from peopleSql, the base for the truncated, header-only
        // and damaged-schema rows.
        QByteArray sqlite;
        {
            const QString f = m_dir.filePath("good.db");
            QVERIFY(dbtest::makeDb(f, dbtest::peopleSql()));
            QFile in(f);
            QVERIFY(in.open(QIODevice::ReadOnly));
            sqlite = in.readAll();
        }
        // 2048 zero bytes with only this text placed at offset 4. The header looks like an Access
        // file but nothing behind it is readable, so the damaged message is expected.
        QByteArray jet(2048, '\0');
        jet.replace(4, 15, "Standard Jet DB");
        QByteArray damaged = sqlite;
        damaged.replace(100, 200, QByteArray(200, '\xff')); // the schema page's header and cell pointers
        QTest::newRow("missing") << QByteArray() << "Could not find file '%1'.";
        QTest::newRow("text file") << QByteArray("Name,EMail\r\nann,ann@example.com\r\n") << "Unrecognized database format '%1'.";
        QTest::newRow("zero bytes") << QByteArray("", 0) << "Unrecognized database format '%1'.";
        // "truncated" keeps all but the last 1000 bytes of the good file; "header only" keeps just
        // its first 100.
        QTest::newRow("truncated") << sqlite.left(sqlite.size() - 1000) << "The database '%1' is damaged and cannot be read.";
        QTest::newRow("header only") << sqlite.left(100) << "";
        QTest::newRow("damaged Access file") << jet << "The database '%1' is damaged and cannot be read.";
        QTest::newRow("damaged schema") << damaged << "";
    }
    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Name built from the data tag, with blanks turned into underscores: the tag "text file"
        // gives bad_text_file.mdb. Every row uses the .mdb extension whatever its bytes hold.
        const QString f = m_dir.filePath(QString("bad_%1.mdb").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (!bytes.isNull()) {
            QFile out(f);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // The lambda goes from opening through listing tables, querying, moving to the last row
        // and reading a value. Damage that shows only at one of the later steps still ends in a
        // failure.
        const QString m = failure([&] {
            DatabasePtr db = Engine().OpenDatabase(f);
            db->TableDefs();
            RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People");
            rs->MoveLast();
            rs->Fields("Name").Value();
        });
        QVERIFY2(!m.isEmpty(), "no failure reported");
        // Rows with an empty message skip the text check.
        if (!message.isEmpty())
            QCOMPARE(m, message.arg(f));
        // Nothing was written to the file.
        if (!bytes.isNull()) {
            QFile in(f);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), bytes);
        } else {
            QVERIFY(!QFile::exists(f));
        }
        // No SQLite rollback journal may be left beside the file.
        QVERIFY(!QFile::exists(f + "-journal"));
    }

    // A second raw SQLite connection holds an exclusive transaction with a pending update while
    // the engine tries to open the file.
    void lockedDatabase()
    {
        const QString f = m_dir.filePath("locked.db");
        QVERIFY(dbtest::makeDb(f, dbtest::peopleSql()));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(f.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE People SET Age = 99", nullptr, nullptr, nullptr), SQLITE_OK);
        // The message is captured while the lock is still held.
        const QString m = failure([&] { Engine().OpenDatabase(f); });
        // The lock is released before the comparison: a failing QCOMPARE returns from the slot and
        // would otherwise leave the connection open.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(m, "The database '" + f + "' is locked by another user or program.  Try again later.");
    }

    // Another program cuts the file short while record sets read it: the
    // reads that reach the lost pages fail with a message, nothing crashes.
    // A table is read in pages by statements of their own; a view through
    // one statement that stays open between pages.
    void fileCutShortWhileOpen_data()
    {
        // "T" and "V" are the table and view that fileCutShortWhileOpen creates.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("readAtOpen"); // the open's one run kept every row
        QTest::newRow("table") << "T" << false;
        QTest::newRow("view") << "V" << true;
    }
    void fileCutShortWhileOpen()
    {
        QFETCH(QString, source);
        QFETCH(bool, readAtOpen);
        // Removed first because makeDb would otherwise run against the file left by the previous
        // data row.
        const QString f = m_dir.filePath("cut.db");
        QFile::remove(f);
        // 20000 rows, each with a Body of the number padded to 100 digits by printf. The file then
        // spans many pages, so cutting it to a quarter loses most of the rows.
        QVERIFY(dbtest::makeDb(f, "CREATE TABLE T (N INTEGER PRIMARY KEY, Body TEXT);"
                                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)"
                                  " INSERT INTO T SELECT i, printf('%0100d', i) FROM c;"
                                  "CREATE VIEW V AS SELECT N, Body FROM T WHERE N > 0;"));
        DatabasePtr db = Engine().OpenDatabase(f);
        RecordsetPtr rs = db->OpenRecordset(source);
        // Reading the first row before the cut makes the record set start reading while the file
        // is still whole.
        QCOMPARE(rs->Fields("N").Value(), QVariant(1));
        QFile cut(f);
        QVERIFY(cut.resize(cut.size() / 4));
        // seen counts rows whose Body was read and whose MoveNext returned before any failure.
        long seen = 0;
        const QString m = failure([&] {
            while (!rs->EOF_()) {
                rs->Fields("Body").Value();
                ++seen;
                rs->MoveNext();
            }
        });
        // The view's rows were all read by the open's single run, so all 20000 come back with no
        // message. The table fails partway with the Corrupt message.
        if (readAtOpen) {
            // Rows read before the damage, whole.
            QCOMPARE(m, QString());
            QCOMPARE(seen, 20000L);
        } else {
            QCOMPARE(m, msg::Corrupt(f));
            QVERIFY(seen < 20000);
        }
        // Opening it again tells the damage.
        QCOMPARE(failure([&] { Engine().OpenDatabase(f); }), msg::Corrupt(f));
        // Closed only after the reopen check, so the damaged file stays open through it.
        db->Close();
    }

    void otherKindsGoThroughTheSeam()
    {
        const QString f = m_dir.filePath("seam.db");
        QVERIFY(dbtest::makeDb(f, dbtest::peopleSql()));
        // The fourth argument names the kind of database. An unknown kind is refused by name
        // before any file is touched.
        QCOMPARE(failure([&] { Engine().OpenDatabase(m_dir.path(), 0, false, "Unknown 1.0"); }),
                 QString("Databases of the kind 'Unknown 1.0' are not supported yet."));
        // The default type is set back to dbUseJet before the comparison below. A failing
        // comparison returns from the slot and would otherwise skip the reset.
        Engine().setDefaultType(dbUseODBC);
        const QString odbc = failure([&] { Engine().OpenDatabase("Contacts", 0, false, "ODBC;DSN=Contacts"); });
        Engine().setDefaultType(dbUseJet);
        // An ODBC source goes to the ODBC driver, which names the driver manager's failure.
        QCOMPARE(odbc, QString("The database 'Contacts' cannot be opened: Data source name not found and no default "
                               "driver specified."));
        // An empty connect string part before DATABASE= still means a native file.
        QVERIFY(Engine().OpenDatabase(f, 0, false, ";PWD=")->isOpen());
    }

    void catalogAndReadOnly()
    {
        const QString f = m_dir.filePath("catalog.db");
        QVERIFY(dbtest::makeDb(f, dbtest::peopleSql()));
        // A second makeDb adds to the same file. AUTOINCREMENT makes SQLite create
        // sqlite_sequence, the fts5 table brings its own shadow tables such as Notes_data, and the
        // view refers to a table that does not exist.
        QVERIFY(dbtest::makeDb(f, "CREATE TABLE Second (EMail TEXT, Email2 VARCHAR(40), x INTEGER PRIMARY KEY AUTOINCREMENT);"
                                  "INSERT INTO Second (EMail) VALUES ('a');"
                                  "CREATE VIRTUAL TABLE Notes USING fts5(body);"
                                  "CREATE VIEW Nobody AS SELECT * FROM Gone;"));
        DatabasePtr db = Engine().OpenDatabase(f);
        QVERIFY(db->Updatable());
        QCOMPARE(db->Name(), f);
        QStringList shown, hidden;
        for (const auto& t : db->TableDefs())
            (t->Attributes() & long(0x80000003) ? hidden : shown) << t->Name();
        QCOMPARE(shown, (QStringList{"People", "Second", "Notes"}));
        QVERIFY(hidden.contains("sqlite_sequence"));
        QVERIFY(hidden.contains("Notes_data")); // the full-text index's own tables
        // sqlite_sequence carries exactly dbSystemObject and no other attribute bit.
        QCOMPARE(db->TableDefs("sqlite_sequence")->Attributes(), dbSystemObject);
        // The view over a missing table is still listed, as the second of the two queries, but
        // without fields.
        const auto queries = db->QueryDefs();
        QCOMPARE(queries.size(), size_t(2));
        QCOMPARE(queries[0].Name, QString("Adults"));
        QCOMPARE(queries[0].Fields.size(), size_t(3));
        QCOMPARE(queries[0].Fields[2].type, int(dbLong));
        QVERIFY(queries[1].Fields.empty()); // a query whose table is gone still is listed

        // The engine's list of open databases, and closing them all.
        DatabasePtr other = Engine().OpenDatabase(f, 0, true);
        QVERIFY(!other->Updatable());
        QCOMPARE(Engine().Databases().size(), size_t(2));
        RecordsetPtr rs = db->OpenRecordset("People");
        // CloseAll closes both databases and the record set opened through db. Any later call on
        // them fails with the "Object invalid" message.
        Engine().CloseAll();
        QVERIFY(Engine().Databases().empty());
        QVERIFY(!db->isOpen() && !rs->isOpen());
        QCOMPARE(failure([&] { rs->MoveNext(); }), QString("Object invalid or no longer set."));
        QCOMPARE(failure([&] { db->TableDefs(); }), QString("Object invalid or no longer set."));

        // A file without write permission opens read-only, even for root.
        QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        DatabasePtr ro = Engine().OpenDatabase(f);
        QVERIFY(!ro->Updatable());
        QVERIFY(!ro->OpenRecordset("People")->Updatable());
        QVERIFY(!failure([&] { ro->Execute("DELETE FROM People"); }).isEmpty());
        ro->Close();
        // Owner write is given back so the temporary folder can be cleaned up. The count of 8 rows
        // shows that the refused DELETE removed nothing.
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) FROM People"), QString("8"));
    }

    // The numbers are the engine's type codes, such as 10, 8 and 1 for the text, date and boolean
    // fields in tableDefinitionsAndFields. Size is the length in parentheses, or 0 without one.
    void typeCodes_data()
    {
        QTest::addColumn<QString>("decl");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Matching ignores case and blanks inside the parentheses, as "bit" and "varchar ( 40 )"
        // show. BIGINT maps to the same code as INTEGER, DECIMAL(10,2) keeps 10 as its size, and
        // an empty declaration becomes text.
        QTest::newRow("BOOLEAN") << "BOOLEAN" << 1 << 0;
        QTest::newRow("bit") << "bit" << 1 << 0;
        QTest::newRow("BYTE") << "BYTE" << 2 << 0;
        QTest::newRow("SMALLINT") << "SMALLINT" << 3 << 0;
        QTest::newRow("INTEGER") << "INTEGER" << 4 << 0;
        QTest::newRow("BIGINT") << "BIGINT" << 4 << 0;
        QTest::newRow("UNSIGNED BIG INT") << "UNSIGNED BIG INT" << 4 << 0;
        QTest::newRow("CURRENCY") << "CURRENCY" << 5 << 0;
        QTest::newRow("SINGLE") << "SINGLE" << 6 << 0;
        QTest::newRow("REAL") << "REAL" << 7 << 0;
        QTest::newRow("DECIMAL(10,2)") << "DECIMAL(10,2)" << 7 << 10;
        QTest::newRow("DATETIME") << "DATETIME" << 8 << 0;
        QTest::newRow("TEXT(64)") << "TEXT(64)" << 10 << 64;
        QTest::newRow("varchar ( 40 )") << "varchar ( 40 )" << 10 << 40;
        QTest::newRow("NVARCHAR(20)") << "NVARCHAR(20)" << 10 << 20;
        QTest::newRow("none") << "" << 10 << 0;
        QTest::newRow("MEMO") << "MEMO" << 12 << 0;
        QTest::newRow("BLOB") << "BLOB" << 11 << 0;
    }
    void typeCodes()
    {
        QFETCH(QString, decl);
        QFETCH(int, type);
        QFETCH(int, size);
        QCOMPARE(FieldTypeOfDecl(decl), type);
        QCOMPARE(FieldSizeOfDecl(decl), size);
        // Every code is created with a declared type that maps back to it.
        QCOMPARE(FieldTypeOfDecl(DeclOfFieldType(type, 30)), type);
    }

    // type is a field type code, given is the value offered, and read is what FromStored must give
    // back. An invalid read means ToStored has to refuse the value.
    void conversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("read"); // invalid: refused
        // Examples of the expected rules: 256 and 40000 overflow the byte and short types, 12.5
        // becomes 12, currency keeps four decimals (1.23456 becomes 1.2346), and "2/30/2000" is
        // refused as a date.
        QTest::newRow("flag from text") << 1 << QVariant("True") << QVariant(true);
        QTest::newRow("flag from number") << 1 << QVariant(0) << QVariant(false);
        QTest::newRow("flag from nonsense") << 1 << QVariant("maybe") << QVariant();
        QTest::newRow("byte") << 2 << QVariant("255") << QVariant(255);
        QTest::newRow("byte overflow") << 2 << QVariant(256) << QVariant();
        QTest::newRow("short rounds") << 3 << QVariant("12.5") << QVariant(12);
        QTest::newRow("short overflow") << 3 << QVariant(40000) << QVariant();
        QTest::newRow("long") << 4 << QVariant("-7") << QVariant(-7);
        QTest::newRow("long from empty") << 4 << QVariant("") << QVariant();
        QTest::newRow("currency") << 5 << QVariant(1.23456) << QVariant(1.2346);
        QTest::newRow("double") << 7 << QVariant("2.5e3") << QVariant(2500.0);
        QTest::newRow("double from text") << 7 << QVariant("abc") << QVariant();
        QTest::newRow("date m/d/yyyy") << 8 << QVariant("1/31/2000") << QVariant(QDateTime(QDate(2000, 1, 31), QTime(0, 0), Qt::UTC));
        QTest::newRow("date ISO with time") << 8 << QVariant("2000-01-31 08:05:00")
                                            << QVariant(QDateTime(QDate(2000, 1, 31), QTime(8, 5), Qt::UTC));
        QTest::newRow("date invalid") << 8 << QVariant("2/30/2000") << QVariant();
        QTest::newRow("text") << 10 << QVariant(12) << QVariant("12");
        // ToStored gets 10 as its size argument, so a text of 11 characters is one too long and
        // refused.
        QTest::newRow("text too long") << 10 << QVariant(QString(11, 'x')) << QVariant();
    }
    void conversions()
    {
        QFETCH(int, type);
        QFETCH(QVariant, given);
        QFETCH(QVariant, read);
        QVariant stored;
        // stored is assigned only when ToStored returns; on a throw it stays invalid and only m is
        // used.
        const QString m = failure([&] { stored = ToStored(type, 10, given); });
        if (!read.isValid()) {
            QVERIFY2(!m.isEmpty(), "value accepted");
            return;
        }
        QVERIFY2(m.isEmpty(), qPrintable(m));
        const QVariant back = FromStored(type, stored);
        // Doubles are compared with qFuzzyCompare because the expected value and the one read back
        // can differ in their last bits.
        if (read.typeId() == QMetaType::Double)
            QVERIFY(qFuzzyCompare(back.toDouble(), read.toDouble()));
        else
            QCOMPARE(back, read);
    }

    // Rows are read through FromStoredCell; for every field type it must give
    // exactly what FromStored gives for the same stored value.
    void cellsReadLikeStoredValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("null") << QVariant();
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("-1") << QVariant(qint64(-1));
        QTest::newRow("beyond 32 bits") << QVariant(qint64(1) << 40);
        QTest::newRow("real") << QVariant(2.5);
        QTest::newRow("julian day") << QVariant(2451574.5);
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("word") << QVariant(QString("Ann"));
        QTest::newRow("beyond ASCII") << QVariant(QString("Émile Ébert"));
        QTest::newRow("number text") << QVariant(QString("12"));
        QTest::newRow("flag text") << QVariant(QString("True"));
        QTest::newRow("stored date") << QVariant(QString("2000-01-31"));
        QTest::newRow("stored date and time") << QVariant(QString("2000-01-31 08:05:09"));
        QTest::newRow("impossible date") << QVariant(QString("2000-02-30"));
        QTest::newRow("impossible time") << QVariant(QString("2000-01-31 24:05:09"));
        QTest::newRow("date of other form") << QVariant(QString("1/31/2000"));
        QTest::newRow("ISO with T") << QVariant(QString("2000-01-31T08:05"));
        QTest::newRow("ten letters, not a date") << QVariant(QString("abcd-ef-gh"));
        QTest::newRow("blob") << QVariant(QByteArray("\x01\x02zz", 4));
        QTest::newRow("UTF-8 blob") << QVariant(QString("Zoë").toUtf8());
    }
    // Builds by hand the StoredCell that row reading would give for each stored value, then checks
    // that FromStoredCell agrees with FromStored for every type code in the list.
    void cellsReadLikeStoredValues()
    {
        QFETCH(QVariant, stored);
        // Text is given as UTF-8 bytes and a blob as its own bytes. utf8 is declared before c and
        // lives until the loop ends, so c.bytes points into live memory on every read.
        const QByteArray utf8 = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
        StoredCell c;
        switch (stored.typeId()) {
        // Integers and reals carry their value in the cell itself. Text and blobs carry only bytes
        // and size, and a null keeps whatever storage StoredCell starts with.
        case QMetaType::LongLong: c.storage = StoredCell::Integer, c.integer = stored.toLongLong(); break;
        case QMetaType::Double: c.storage = StoredCell::Real, c.real = stored.toDouble(); break;
        case QMetaType::QString: c.storage = StoredCell::Text; break;
        case QMetaType::QByteArray: c.storage = StoredCell::Blob; break;
        default: break;
        }
        c.bytes = utf8.constData();
        c.size = utf8.size();
        for (int type : {dbBoolean, dbByte, dbInteger, dbLong, dbCurrency, dbSingle, dbDouble, dbDate, dbBinary, dbText,
                         dbLongBinary, dbMemo}) {
            const QVariant want = FromStored(type, stored);
            const QVariant got = FromStoredCell(type, c);
            // Both the type and the value must match. QVariant equality alone can accept a value
            // of another type that compares equal.
            QVERIFY2(got.typeId() == want.typeId() && got == want,
                     qPrintable(QString("type %1: %2 instead of %3").arg(type).arg(got.toString(), want.toString())));
        }
    }

    void tableDefinitionsAndFields()
    {
        const QString f = m_dir.filePath("new.mdb");
        QFile::remove(f);
        // Creating over an existing file is refused with the "already exists" message.
        DatabasePtr db = Engine().CreateDatabase(f, ";LANGID=0x0409;CP=1252;COUNTRY=0");
        QCOMPARE(failure([&] { Engine().CreateDatabase(f); }), "Database '" + f + "' already exists.");
        auto t = db->CreateTableDef("Members");
        t->AppendField(t->CreateField("Name", dbText, 64));
        t->AppendField(t->CreateField("Joined", dbDate));
        db->AppendTableDef(std::move(t));
        // The lowercase lookup finds "Members", so table names are matched without regard to case.
        auto m = db->TableDefs("members");
        m->AppendField(m->CreateField("Paid", dbBoolean));
        m->AppendField(m->CreateField("Amount", dbCurrency));
        // "paid" clashes with the existing "Paid", so field names are also compared without regard
        // to case.
        QVERIFY(!failure([&] { m->AppendField(m->CreateField("paid", dbText)); }).isEmpty());
        m->Fields("Name").setName("FullName");
        m->DeleteField("Amount");
        // Closed and reopened so that the checks below read what was stored in the file, not the
        // in-memory definitions.
        db->Close();

        db = Engine().OpenDatabase(f);
        auto again = db->TableDefs("Members");
        QStringList names;
        QList<int> types;
        for (const auto& fd : again->Fields()) {
            names << fd->Name();
            types << fd->Type();
        }
        QCOMPARE(names, (QStringList{"FullName", "Joined", "Paid"}));
        // The codes are 10, 8 and 1: text, date and boolean, in the order the fields were added.
        // The deleted Amount is gone.
        QCOMPARE(types, (QList<int>{10, 8, 1}));
        QCOMPARE(again->Fields("FullName").Size(), 64);
        // After the rename, the table's only entry in TableDefs carries the new name.
        // DeleteTableDef then empties the list.
        again->setName("People");
        QCOMPARE(db->TableDefs().front()->Name(), QString("People"));
        db->DeleteTableDef("People");
        QVERIFY(db->TableDefs().empty());
    }

    void linkedTable()
    {
        const QString src = m_dir.filePath("linksrc.db");
        QVERIFY(dbtest::makeDb(src, dbtest::peopleSql()));
        const QString f = m_dir.filePath("linkdst.db");
        QFile::remove(f);
        DatabasePtr db = Engine().CreateDatabase(f);
        // The link has attributes 0, source table People, and a connect string that points at the
        // other file.
        auto link = db->CreateTableDef("ATT0001", 0, "People", ";DATABASE=" + src);
        db->AppendTableDef(std::move(link));
        auto defs = db->TableDefs();
        QCOMPARE(defs.size(), size_t(1));
        QVERIFY(defs[0]->Attributes() & dbAttachedTable);
        // The Access-style "*" wildcard matches the three People rows whose City contains "york".
        // The copy is created as a real table, Copy, in the linking file.
        db->Execute("SELECT * INTO Copy FROM ATT0001 WHERE [City] LIKE '*york*'");
        QCOMPARE(db->RecordsAffected(), 3);
        QCOMPARE(db->OpenRecordset("SELECT * FROM ATT0001")->RecordCount(), 8L);
        // The source has 8 rows, and a record set opened on the link by table name is not
        // updatable.
        QVERIFY(!db->OpenRecordset("ATT0001")->Updatable());
        db->DeleteTableDef("ATT0001");
        QCOMPARE(db->TableDefs().size(), size_t(1));
        // Appending a link to a table that does not exist in the source file is refused.
        QVERIFY(!failure([&] { db->AppendTableDef(db->CreateTableDef("X", 0, "Nope", ";DATABASE=" + src)); }).isEmpty());
        db->Close();
        // Read back with raw SQLite after Close: Copy kept its 3 rows, and no schema entry whose
        // name starts with ATT is left by the deleted link.
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) FROM Copy"), QString("3"));
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'ATT%'"), QString("0"));
    }
};

VT_TEST(EngineTest)
#include "EngineTest.moc"
