/*
 * Checks Recordset behavior over SQLite files made by the dbtest helpers. It covers moves and
 * positions, field types and values, edits through Edit, AddNew, Update and Delete, a locked
 * database, listener notices with cancelling, the Find methods, read-only sources, and sets larger
 * than one read. Most tests open a file from fresh(), which loads the people SQL into a new file,
 * so no test sees another's edits. Expected values come from that seed data, such as 8 people, 5
 * of them aged 30 or more.
 */
#include "../common/TestMain.h"
#include "DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

using namespace vt;
using namespace vt::db;

namespace {
using dbtest::failure;

// Records the notices of a record set; cancels the actions it is told to.
struct Recorder : RecordsetListener {
    // Actions announced to recordsetBeforeChange, in order, whether or not they were refused.
    QList<int> before;
    int moves = 0;
    QList<int> changes;
    // A listed action gets its cancel flag set, which refuses it.
    QList<int> cancel;
    void recordsetBeforeChange(Recordset&, int action, bool& c) override
    {
        before << action;
        if (cancel.contains(action))
            c = true;
    }
    void recordsetMoved(Recordset&) override { ++moves; }
    // Packs kind and position into one int as kind times 1000 plus position, so RowInserted at 8
    // becomes RowInserted*1000+8; positions here stay below 1000.
    void recordsetRowsChanged(Recordset&, Change ch, long pos) override { changes << int(ch) * 1000 + int(pos); }
};
} // namespace

class RecordsetTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

    // Each call makes a new file, rs1.db, rs2.db and so on, from a static counter. It runs the
    // people SQL and then extra in that file, and returns an empty path when either step fails.
    QString fresh(const char* extra = "")
    {
        static int n = 0;
        const QString f = m_dir.filePath(QString("rs%1.db").arg(++n));
        if (!dbtest::makeDb(f, dbtest::peopleSql()) || !dbtest::makeDb(f, extra))
            return {};
        return f;
    }

private slots:
    void movesAndPositions()
    {
        DatabasePtr db = Engine().OpenDatabase(fresh());
        // 5 people are 30 or over; in descending age the first is hal [x].
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [People] WHERE [Age] >= 30 ORDER BY [Age] DESC");
        QCOMPARE(rs->RecordCount(), 5L);
        QVERIFY(!rs->BOF() && !rs->EOF_());
        QCOMPARE(rs->AbsolutePosition(), 0L);
        QCOMPARE(rs->Fields("name").Value().toString(), QString("hal [x]"));
        rs->MovePrevious();
        QVERIFY(rs->BOF());
        QCOMPARE(rs->AbsolutePosition(), -1L);
        // A second move back, or reading a field, while at BOF fails.
        QCOMPARE(failure([&] { rs->MovePrevious(); }), QString("No current record."));
        QCOMPARE(failure([&] { rs->Fields("Name").Value(); }), QString("No current record."));
        // From BOF, MoveNext reaches index 0 and Move(2) reaches index 2, the third-oldest, aged
        // 41.
        rs->MoveNext();
        rs->Move(2);
        QCOMPARE(rs->Fields("Age").Value(), QVariant(41));
        rs->MoveLast();
        QCOMPARE(rs->AbsolutePosition(), 4L);
        rs->MoveNext();
        QVERIFY(rs->EOF_());
        QCOMPARE(failure([&] { rs->MoveNext(); }), QString("No current record."));
        // Index 1, the second-oldest.
        rs->setAbsolutePosition(1);
        QCOMPARE(rs->Fields("Age").Value(), QVariant(52));
        // Positions run from 0 to 4, so 5 is out of range.
        QVERIFY(!failure([&] { rs->setAbsolutePosition(5); }).isEmpty());

        // With no rows, BOF and EOF both hold and moves fail.
        RecordsetPtr empty = db->OpenRecordset("SELECT * FROM People WHERE Age > 100");
        QVERIFY(empty->BOF() && empty->EOF_());
        QCOMPARE(empty->RecordCount(), 0L);
        QCOMPARE(empty->AbsolutePosition(), -1L);
        QCOMPARE(failure([&] { empty->MoveLast(); }), QString("No current record."));
        QVERIFY(empty->Updatable());
    }

    void fieldsAndValues()
    {
        DatabasePtr db = Engine().OpenDatabase(fresh());
        RecordsetPtr rs = db->OpenRecordset("People");
        QStringList names;
        QList<int> types;
        for (const Field& f : rs->Fields()) {
            names << f.Name();
            types << f.Type();
        }
        QCOMPARE(names, (QStringList{"ID", "Name", "City", "EMail", "Age", "Joined", "Active", "Score"}));
        // Codes are compared raw; the three text columns share one code.
        QCOMPARE(types, (QList<int>{4, 10, 10, 10, 4, 8, 1, 7}));
        // Lookup by name ignores case.
        QCOMPARE(rs->Fields("EMAIL").Size(), 100);
        // find reports a missing name with a false result, while Fields(name) throws.
        QVERIFY(rs->Fields().find("email"));
        QVERIFY(!rs->Fields().find("Missing"));
        QVERIFY(!failure([&] { rs->Fields("Missing"); }).isEmpty());
        rs->Move(2); // Cleo: null address, a time of day, no score
        QVERIFY(rs->Fields("EMail").Value().isNull());
        // Field::isNull is checked directly, without Value().
        QVERIFY(rs->Fields("Score").isNull());
        QCOMPARE(rs->Fields("Joined").Value(), QVariant(QDateTime(QDate(2001, 6, 15), QTime(10, 30), Qt::UTC)));
        QCOMPARE(rs->Fields("Active").Value(), QVariant(true));
        rs->MoveNext(); // Dan: an empty, not null, address
        QCOMPARE(rs->Fields("EMail").Value(), QVariant(QString("")));
        QVERIFY(!rs->Fields("EMail").isNull());
        QCOMPARE(rs->Fields("Active").Value(), QVariant(false));
    }

    void dynasetEdits()
    {
        const QString f = fresh();
        DatabasePtr db = Engine().OpenDatabase(f);
        // Access-style wildcards; 3 people live in a city containing york.
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [People] WHERE [City] LIKE '*york*'");
        QVERIFY(rs->Updatable());
        QCOMPARE(rs->RecordCount(), 3L);
        QCOMPARE(rs->EditMode(), int(dbEditNone));
        QCOMPARE(failure([&] { rs->Fields("Age").setValue(1); }), QString("Update or CancelUpdate without AddNew or Edit."));

        // Edit: the row keeps its place even when it no longer passes the condition.
        rs->MoveNext();
        rs->Edit();
        QCOMPARE(rs->EditMode(), int(dbEditInProgress));
        rs->Fields("City").setValue("Leeds");
        // Text that converts to the field's integer type is taken. Text that does not, like "old"
        // below, fails and leaves 42.
        rs->Fields("Age").setValue("42");
        rs->Fields("EMail").setValue(QVariant()); // a null, not an empty text
        QVERIFY(rs->Fields("EMail").isNull());
        QCOMPARE(rs->Fields("City").Value().toString(), QString("Leeds"));
        QVERIFY(!failure([&] { rs->Fields("Age").setValue("old"); }).isEmpty());
        rs->Update();
        QCOMPARE(rs->EditMode(), int(dbEditNone));
        QCOMPARE(rs->Fields("City").Value().toString(), QString("Leeds"));
        // Leeds no longer matches the condition, yet the count stays 3.
        QCOMPARE(rs->RecordCount(), 3L);
        // City, Age and the null test concatenated: "Leeds" + "42" + "1".
        QCOMPARE(dbtest::scalar(f, "SELECT City || Age || (EMail IS NULL) FROM People WHERE ID = 2"), QString("Leeds421"));
        QVERIFY(rs->Fields("EMail").isNull());

        // A move drops an edit in progress.
        rs->Edit();
        rs->Fields("City").setValue("Nowhere");
        rs->MoveFirst();
        rs->MoveNext();
        QCOMPARE(rs->Fields("City").Value().toString(), QString("Leeds"));

        // AddNew: the new row goes to the end, the current record stays.
        const QByteArray mark = rs->Bookmark();
        rs->AddNew();
        QCOMPARE(rs->EditMode(), int(dbEditAdd));
        QVERIFY(rs->Fields("Name").Value().isNull());
        rs->Fields("Name").setValue("Ivy New");
        rs->Fields("Joined").setValue(QDate(2020, 2, 29));
        rs->Fields("Active").setValue(true);
        rs->Update();
        QCOMPARE(rs->RecordCount(), 4L);
        QCOMPARE(rs->Bookmark(), mark);
        rs->MoveLast();
        QCOMPARE(rs->Fields("Name").Value().toString(), QString("Ivy New"));
        // Seed rows have IDs up to 8, so the new row's key is larger.
        QVERIFY(rs->Fields("ID").Value().toInt() > 8);
        // The stored row: Joined as an ISO date, true stored as -1, and City null, giving 1.
        QCOMPARE(dbtest::scalar(f, "SELECT Joined || '/' || Active || '/' || (City IS NULL) FROM People WHERE Name = 'Ivy New'"),
                 QString("2020-02-29/-1/1")); // fields not given stay null
        QVERIFY(rs->Fields("City").isNull());

        // Delete: the record stays current as deleted; MoveNext goes to the one after it.
        rs->MoveFirst();
        const QByteArray gone = rs->Bookmark();
        rs->Delete();
        QCOMPARE(rs->RecordCount(), 3L);
        QCOMPARE(failure([&] { rs->setBookmark(gone); }), QString("Not a valid bookmark."));
        QCOMPARE(failure([&] { rs->Fields("Name").Value(); }), QString("Record is deleted."));
        QCOMPARE(rs->AbsolutePosition(), -1L);
        rs->MoveNext();
        // The row after the deleted one, ID 2.
        QCOMPARE(rs->Fields("ID").Value(), QVariant(2));
        QCOMPARE(dbtest::scalar(f, "SELECT count(*) FROM People WHERE ID = 1"), QString("0"));

        // Bookmarks address one row, wherever it now stands.
        const QByteArray b2 = rs->Bookmark();
        rs->MoveLast();
        rs->setBookmark(b2);
        QCOMPARE(rs->Fields("ID").Value(), QVariant(2));
        QVERIFY(!failure([&] { rs->setBookmark("nonsense"); }).isEmpty());

        // Edits through another handle are seen when the row is read again.
        QVERIFY(dbtest::makeDb(f, "UPDATE People SET Name = 'Renamed' WHERE ID = 3"));
        rs->setAbsolutePosition(1);
        // Move(0) reads the current row again and picks up the edit made through makeDb's own
        // connection.
        rs->Move(0);
        QCOMPARE(rs->Fields("Name").Value().toString(), QString("Renamed"));
    }

    // Another program holds the database locked: the edit fails with a
    // message and is kept, so Update succeeds once the lock is gone.
    void editOfALockedDatabase()
    {
        const QString f = fresh();
        DatabasePtr db = Engine().OpenDatabase(f);
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [People] WHERE [ID] = 2");
        rs->Edit();
        rs->Fields("Name").setValue("Bob Locked");
        // A second connection's exclusive transaction blocks Update's write.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(f.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const QString m = failure([&] { rs->Update(); });
        // The lock is released before any check, so a failing QCOMPARE cannot leave it held.
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(m, "The database '" + f + "' is locked by another user or program.  Try again later.");
        // The failed Update keeps the edit in progress and its new value.
        QCOMPARE(rs->EditMode(), int(dbEditInProgress));
        QCOMPARE(rs->Fields("Name").Value().toString(), QString("Bob Locked"));
        rs->Update();
        QCOMPARE(dbtest::scalar(f, "SELECT Name FROM People WHERE ID = 2"), QString("Bob Locked"));
    }

    void noticesAndCancel()
    {
        DatabasePtr db = Engine().OpenDatabase(fresh());
        RecordsetPtr rs = db->OpenRecordset("People");
        Recorder r;
        rs->addListener(&r);
        rs->MoveNext();
        rs->MoveLast();
        QCOMPARE(r.before, (QList<int>{actMoveNext, actMoveLast}));
        QCOMPARE(r.moves, 2);
        r.cancel << actDelete << actMoveFirst;
        // The refused delete leaves 8 rows, with the last record, ID 8, still current.
        rs->Delete();
        QCOMPARE(rs->RecordCount(), 8L); // refused: nothing deleted
        QCOMPARE(rs->Fields("ID").Value(), QVariant(8));
        rs->MoveFirst();
        QCOMPARE(rs->AbsolutePosition(), 7L); // refused move
        r.cancel.clear();
        // After AddNew and Update, the 9th row stands at index 8. MovePrevious from index 7 and
        // Delete then remove index 6. The refused calls sent no change notice.
        rs->AddNew();
        rs->Fields("Name").setValue("X");
        rs->Update();
        rs->MovePrevious();
        rs->Delete();
        QCOMPARE(r.changes, (QList<int>{RecordsetListener::RowInserted * 1000 + 8, RecordsetListener::RowRemoved * 1000 + 6}));
        rs->removeListener(&r);
    }

    void findAndNoMatch()
    {
        DatabasePtr db = Engine().OpenDatabase(fresh());
        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM People ORDER BY Name DESC");
        // Scanning in descending Name order from the top, the first city match is ID 3.
        rs->FindFirst("[City] LIKE 'y*'");
        QVERIFY(!rs->NoMatch());
        QCOMPARE(rs->Fields("ID").Value(), QVariant(3)); // Cleo before Ann in this order
        rs->FindNext("[City] LIKE 'y*'");
        QCOMPARE(rs->Fields("ID").Value(), QVariant(1));
        rs->FindNext("[City] LIKE 'y*'");
        QVERIFY(rs->NoMatch());
        QCOMPARE(rs->Fields("ID").Value(), QVariant(1)); // stays
        // FindLast searches from the end; FindPrevious goes back from the current record to the
        // nearest earlier match.
        rs->FindLast("[Age] = 30");
        QCOMPARE(rs->Fields("ID").Value(), QVariant(1));
        rs->FindPrevious("[Age] = 30");
        QCOMPARE(rs->Fields("ID").Value(), QVariant(7));
        // An unknown field fails the find and leaves the current record in place.
        QVERIFY(!failure([&] { rs->FindFirst("NickName = \"joe\""); }).isEmpty()); // no such field
        QCOMPARE(rs->Fields("ID").Value(), QVariant(7));
    }

    void readOnlySources()
    {
        DatabasePtr db = Engine().OpenDatabase(fresh());
        // Adults reads as a non-updatable source of 5 rows.
        RecordsetPtr view = db->OpenRecordset("Adults");
        QVERIFY(!view->Updatable());
        QCOMPARE(view->RecordCount(), 5L);
        QCOMPARE(view->Fields(0).Name(), QString("Name"));
        QCOMPARE(view->Fields("Age").Type(), int(dbLong));
        QCOMPARE(view->Fields("Name").Value().toString(), QString("Ann Archer"));
        view->MoveLast(); // the view sorts by SQLite's own rules
        QCOMPARE(view->Fields("Name").Value().toString(), QString("Émile Ébert"));
        // A bookmark works on a read-only source too, returning to index 4.
        const QByteArray b = view->Bookmark();
        view->MoveFirst();
        view->setBookmark(b);
        QCOMPARE(view->AbsolutePosition(), 4L);
        view->FindFirst("[Age] > 50");
        QCOMPARE(view->Fields("Name").Value().toString(), QString("hal [x]"));
        QCOMPARE(failure([&] { view->Edit(); }), QString("Database or object is read-only."));
        QCOMPARE(failure([&] { view->AddNew(); }), QString("Database or object is read-only."));

        // A grouped query is read-only, with 2 groups, one per Active value.
        RecordsetPtr grouped = db->OpenRecordset("SELECT Active, count(*) AS N FROM People GROUP BY Active");
        QVERIFY(!grouped->Updatable());
        QCOMPARE(grouped->RecordCount(), 2L);
        // Opened as a snapshot, even the table is read-only.
        RecordsetPtr snap = db->OpenRecordset("People", dbOpenSnapshot);
        QVERIFY(!snap->Updatable());
        // An action query cannot be opened as a record set, and it deletes nothing.
        QVERIFY(!failure([&] { db->OpenRecordset("DELETE FROM People"); }).isEmpty());
        QCOMPARE(db->OpenRecordset("People")->RecordCount(), 8L);
    }

    void largeSetsReadInPages()
    {
        const QString f = m_dir.filePath("large.db");
        // 5000 numbered rows built by a recursive query, plus a view that doubles N.
        QVERIFY(dbtest::makeDb(f, "CREATE TABLE T (Name TEXT, N INTEGER);"
                                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5000)"
                                  " INSERT INTO T SELECT 'row' || i, i FROM c;"
                                  "CREATE VIEW V AS SELECT N * 2 AS D FROM T;"));
        DatabasePtr db = Engine().OpenDatabase(f);
        // The table, a filtered query of the 2500 even rows, and the view. Each is read to the
        // end, moved to last, and read by index.
        for (const QString src : {"T", "SELECT * FROM T WHERE N % 2 = 0", "V"}) {
            RecordsetPtr rs = db->OpenRecordset(src);
            const long n = rs->RecordCount();
            QVERIFY(n == 5000 || n == 2500);
            long seen = 0;
            qint64 sum = 0;
            while (!rs->EOF_()) {
                // The last field is N for the first two sources and D for the view, all positive.
                sum += rs->Fields(rs->Fields().Count() - 1).Value().toLongLong();
                ++seen;
                rs->MoveNext();
            }
            QCOMPARE(seen, n);
            QVERIFY(sum > 0);
            rs->MoveLast();
            QCOMPARE(rs->AbsolutePosition(), n - 1);
            // valueAt reads a row by index without moving; one past the last index gives null.
            QVERIFY(!rs->valueAt(n / 2, 0).isNull());
            QVERIFY(rs->valueAt(n, 0).isNull());
        }
        // Jumping to the end of a lazily keyed table, then deleting there.
        RecordsetPtr t = db->OpenRecordset("T");
        // Jumps straight to the last of 5000 rows, index 4999, where N is 5000.
        t->setAbsolutePosition(4999);
        QCOMPARE(t->Fields("N").Value(), QVariant(5000));
        t->Delete();
        // From the deleted row, MovePrevious reaches the row before it.
        t->MovePrevious();
        QCOMPARE(t->Fields("N").Value(), QVariant(4999));
        QCOMPARE(t->RecordCount(), 4999L);
    }

    void wideRowsPastTheKeptRows()
    {
        // A query read in one run at the open keeps its rows up to a memory
        // budget; rows of 200 KB pass it within the second page, which is read
        // again later. The set reads the same either way, in order.
        const QString f = m_dir.filePath("wide.db");
        QVERIFY(dbtest::makeDb(f, "CREATE TABLE T (N INTEGER);"
                                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)"
                                  " INSERT INTO T SELECT i FROM c;"));
        DatabasePtr db = Engine().OpenDatabase(f);
        // 1000 rows of about 200 KB each, some 200 MB in all.
        RecordsetPtr rs = db->OpenRecordset("SELECT N + 0 AS N, zeroblob(200000) AS B FROM T ORDER BY N");
        QCOMPARE(rs->RecordCount(), 1000L);
        long expect = 1;
        for (; !rs->EOF_(); rs->MoveNext(), ++expect) {
            QCOMPARE(rs->Fields("N").Value().toLongLong(), qlonglong(expect));
            // The blob is checked on every 199th row, a sample spread through the set.
            if (expect % 199 == 0)
                QCOMPARE(rs->Fields("B").Value().toByteArray().size(), 200000);
        }
        // One past 1000, so every row was read once, in order.
        QCOMPARE(expect, 1001L);
        // Index 200 holds N 201.
        rs->setAbsolutePosition(200);
        QCOMPARE(rs->Fields("N").Value().toLongLong(), 201LL);
        rs->MovePrevious(); // back into the kept rows
        QCOMPARE(rs->Fields("N").Value().toLongLong(), 200LL);
        QCOMPARE(rs->valueAt(999, 0).toLongLong(), 1000LL);
        QCOMPARE(rs->valueAt(0, 0).toLongLong(), 1LL);

        // An aggregate is one row, read by the run that counted it.
        RecordsetPtr count = db->OpenRecordset("SELECT COUNT(*) AS C FROM T");
        QCOMPARE(count->RecordCount(), 1L);
        QCOMPARE(count->Fields("C").Value().toLongLong(), 1000LL);
    }
};

VT_TEST(RecordsetTest)
#include "RecordsetTest.moc"
