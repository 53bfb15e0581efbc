/*
 * Tests how database files are attached to a workspace and how they are used afterwards. Most
 * tests build a fresh database in a temporary directory through file() and attach it, either with
 * AddVTDatabase or through InitWorkspace reading a workspace file. They then compare the resulting
 * roots, children, selection and flags. Shape turns the database roots into text lines so that a
 * whole tree compares in one QCOMPARE. Several tests end by checking that no database is left open
 * and that files which failed to attach, or were read-only, still hold the same bytes.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "DbTestUtil.h"

#include "db/Attach.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "workspace/InitWorkspace.h"
#include "workspace/Workspace.h"

#include <QFile>

using namespace vt;

namespace {

// Flattens the database roots of a workspace into text lines; other roots, such as an Outbox, are
// skipped.
struct Shape {
    QStringList lines;
    // "Database|name|ro" then "Table|name|email" / "Query|name|email" lines.
    static Shape of(const Workspace& ws)
    {
        Shape s;
        for (const auto& r : ws.roots()) {
            if (!r->is(kind::Database()))
                continue;
            const auto* db = r->as<VTDatabase>();
            // Only the file name is kept, so the expected lines do not depend on the temporary
            // directory's path.
            s.lines << QString("Database|%1|%2").arg(QFileInfo(r->text).fileName()).arg(db->ReadOnly ? "ro" : "rw");
            for (const auto& c : r->children) {
                const auto* t = c->as<VTTable>();
                // The line holds the tag, the name and the chosen e-mail field; with no field the
                // line ends in a bar, e.g. "Table|B|".
                s.lines << c->tag + '|' + c->text + '|' + t->EMailField;
                // Each child's object must select its whole table by bracketed name and must mark
                // IsQuery exactly when the node's kind is Query; any mismatch adds a line that
                // makes the comparison fail.
                if (t->SelectStatement != "SELECT * FROM [" + c->text + "]" || t->IsQuery != c->is(kind::Query()))
                    s.lines << "bad table object";
            }
        }
        return s;
    }
};

} // namespace

class AttachTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Removes any earlier file of the same name first, so that rows reusing a name start clean;
    // returns an empty string if dbtest::makeDb fails.
    QString file(const QString& name, const char* sql)
    {
        const QString f = m_dir.filePath(name);
        QFile::remove(f);
        return dbtest::makeDb(f, sql) ? f : QString();
    }

private slots:
    // Each row gives the SQL for the file, the expected Shape lines and the file name of the node
    // selected after the attach.
    void attachShapes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("shape");
        QTest::addColumn<QString>("selected");
        // Children keep creation order (B before A), and Email2 wins over EMail as the later
        // match. The AUTOINCREMENT column makes SQLite keep sqlite_sequence, and fts5 creates
        // shadow tables; neither appears in the expected lines. The first table, B, ends up
        // selected.
        QTest::newRow("tables and queries in order, hidden and system left out")
            << "CREATE TABLE B (x INTEGER PRIMARY KEY AUTOINCREMENT, Mail TEXT);"
               "CREATE TABLE A (EMail TEXT, Email2 VARCHAR(30), Name TEXT);"
               "CREATE VIRTUAL TABLE Notes USING fts5(body);"
               "CREATE VIEW Q1 AS SELECT Name, EMail FROM A;"
               "INSERT INTO B (Mail) VALUES ('x');"
            << QStringList{"Database|db.mdb|rw", "Table|B|", "Table|A|Email2", "Table|Notes|", "Query|Q1|EMail"}
            << "B";
        // With nothing to list, the database node itself is selected; it is compared by file name.
        QTest::newRow("no tables: the database node stays selected")
            << "PRAGMA user_version = 3;" << QStringList{"Database|db.mdb|rw"} << "db.mdb";
        // EMail is an INTEGER column and is passed over; of the text columns, both Home Email and
        // E-mail Address match, and the later one is chosen, while Mail does not match.
        QTest::newRow("a number field named EMail is never chosen")
            << "CREATE TABLE T (EMail INTEGER, [Home Email] TEXT, [E-mail Address] TEXT(64), Mail TEXT, Name TEXT);"
            << QStringList{"Database|db.mdb|rw", "Table|T|E-mail Address"} << "T";
        // The view over a missing table is still listed, with an empty e-mail field.
        QTest::newRow("a query whose table is gone is still listed")
            << "CREATE TABLE A (EMail TEXT); CREATE VIEW Broken AS SELECT * FROM Gone;"
            << QStringList{"Database|db.mdb|rw", "Table|A|EMail", "Query|Broken|"} << "A";
        QTest::newRow("only a query")
            << "CREATE VIEW OnlyQuery AS SELECT 'a@example.com' AS EMail;"
            << QStringList{"Database|db.mdb|rw", "Query|OnlyQuery|EMail"} << "OnlyQuery"; // untyped: text
    }
    void attachShapes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, shape);
        QFETCH(QString, selected);
        const QString f = file("db.mdb", sql.toUtf8().constData());
        Workspace ws;
        // An Outbox root is added first, so the database becomes roots()[1], as the checks below
        // assume.
        ws.addKindNode(nullptr, kind::Outbox(), "Outbox");
        AddVTDatabase(ws, f, false, "", false);
        QCOMPARE(Shape::of(ws).lines, shape);
        QCOMPARE(QFileInfo(ws.selectedNode()->text).fileName(), selected);
        // The node keeps the full path, even though Shape shows only the file name.
        QCOMPARE(ws.roots()[1]->text, f);
        // A freshly attached database node shows the closed-folder image.
        QCOMPARE(ws.roots()[1]->image, QString("ClosedFolder"));
        QVERIFY(db::Engine().Databases().empty()); // closed again
    }

    // Attaching one file several times adds a new root each time. Read-only comes either from the
    // caller's flag or from a file that cannot be written; with write permission back, the third
    // attach is writable and lists both People and Adults.
    void readOnlyAndTwice()
    {
        const QString f = file("ro.mdb", dbtest::peopleSql());
        Workspace ws;
        AddVTDatabase(ws, f, true, "", false);                 // asked for
        // Dropping write permission makes the second attach read-only even though it asks for
        // read-write.
        QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup);
        AddVTDatabase(ws, f, false, "", false);                // the file cannot be written
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        AddVTDatabase(ws, f, false, "", false);
        QCOMPARE(ws.roots().size(), size_t(3));
        QCOMPARE(ws.roots()[0]->text, ws.roots()[1]->text);
        QVERIFY(ws.roots()[0]->as<VTDatabase>()->ReadOnly);
        QVERIFY(ws.roots()[1]->as<VTDatabase>()->ReadOnly);
        QVERIFY(!ws.roots()[2]->as<VTDatabase>()->ReadOnly);
        QCOMPARE(ws.roots()[2]->children.size(), size_t(2)); // People, Adults

        // A database kept in write-ahead-log mode, read-only on disk.
        const QString wal = file("wal.mdb", "PRAGMA journal_mode=WAL; CREATE TABLE T (EMail TEXT);"
                                            "INSERT INTO T VALUES ('a@example.com');");
        // The WAL file is made read-only on disk. The attach must still list its one table, must
        // mark the node read-only and must leave the file's bytes as they were before.
        QFile::setPermissions(wal, QFile::ReadOwner | QFile::ReadGroup);
        const QByteArray before = vttest::readAll(wal);
        AddVTDatabase(ws, wal, false, "", false);
        QFile::setPermissions(wal, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(ws.roots().size(), size_t(4));
        QVERIFY(ws.roots()[3]->as<VTDatabase>()->ReadOnly);
        QCOMPARE(ws.roots()[3]->children.size(), size_t(1));
        QCOMPARE(vttest::readAll(wal), before);
    }

    // A file the engine cannot open attaches nothing, is left as it was, and
    // the command gets a message that says why.
    void failuresAttachNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no file
        QTest::addColumn<QString>("connect");
        QTest::addColumn<bool>("locked");      // another program holds a write lock
        QTest::addColumn<QString>("message");  // %1: the file
        // The bytes of a valid people database, built once and reused by the truncated,
        // header-only, damaged and locked rows.
        QByteArray good;
        {
            const QString f = file("source.mdb", dbtest::peopleSql());
            good = vttest::readAll(f);
        }
        QByteArray damaged = good;
        // Bytes 100 to 299 are overwritten with 0xff while the first 100 bytes stay intact, so the
        // file is recognised as a database but cannot be read.
        damaged.replace(100, 200, QByteArray(200, '\xff')); // the schema page's header and cell pointers
        // A null array means no file is written at all; the empty-file row uses a non-null empty
        // array and gets a zero-length file.
        QTest::newRow("missing") << QByteArray() << "" << false << "Could not find file '%1'.";
        QTest::newRow("not a database") << QByteArray("hello, world\n") << "" << false
                                        << "Unrecognized database format '%1'.";
        QTest::newRow("empty file") << QByteArray("") << "" << false << "Unrecognized database format '%1'.";
        QTest::newRow("truncated") << good.left(good.size() - 1000) << "" << false
                                   << "The database '%1' is damaged and cannot be read.";
        // Keeping only the first 100 bytes gives the damaged message, not the format message.
        QTest::newRow("header only") << good.left(100) << "" << false
                                     << "The database '%1' is damaged and cannot be read.";
        QTest::newRow("damaged schema") << damaged << "" << false
                                        << "The database '%1' is damaged and cannot be read.";
        QTest::newRow("locked") << good << "" << true
                                << "The database '%1' is locked by another user or program.  Try again later.";
        // With a connect string naming an unsupported kind, the message names that kind instead of
        // the file; the Excel row shows that a one-byte file fails with the format message.
        QTest::newRow("foreign kind") << QByteArray("x") << "Quattro Pro 9" << false
                                      << "Databases of the kind 'Quattro Pro 9' are not supported yet.";
        QTest::newRow("not a workbook") << QByteArray("x") << "Excel 8.0" << false
                                        << "Unrecognized database format '%1'.";
    }
    void failuresAttachNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, connect);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        const QString f = m_dir.filePath("fail.mdb");
        QFile::remove(f);
        if (!bytes.isNull())
            QVERIFY(vttest::writeAll(f, bytes));
        sqlite3* other = nullptr;
        // A second SQLite connection holds an exclusive transaction with a pending update while
        // the attach runs. It is rolled back and closed after the attach but before the checks, so
        // the file compares equal to good.
        if (locked) {
            QCOMPARE(sqlite3_open(f.toUtf8().constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE People SET Age = 99", nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        Workspace ws;
        ws.addKindNode(nullptr, kind::Outbox(), "Outbox");
        Node* outbox = ws.roots()[0].get();
        // The Outbox is selected first, so the test can show that a failed attach leaves the
        // selection where it was.
        ws.setSelectedNode(outbox);
        QString m;
        // The failure arrives as a VtError; m stays empty if nothing is thrown, which fails the
        // comparison below.
        try {
            AddVTDatabase(ws, f, false, connect, false);
        } catch (const VtError& e) {
            m = e.message();
        }
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        // %1 in the expected message is filled with the full path of fail.mdb.
        QCOMPARE(m, message.arg(f));
        QCOMPARE(ws.roots().size(), size_t(1));
        QCOMPARE(ws.objectCount(), 0);
        QCOMPARE(ws.selectedNode(), outbox);
        // After a failure there is no extra root, no object and no open database left behind.
        QVERIFY(db::Engine().Databases().empty());
        if (bytes.isNull())
            QVERIFY(!QFile::exists(f));
        else
            QCOMPARE(vttest::readAll(f), bytes);
        // No rollback journal may remain next to the file, not even after the other connection's
        // rollback.
        QVERIFY(!QFile::exists(f + "-journal"));
    }

    void findEMailField_data()
    {
        QTest::addColumn<QStringList>("names"); // a leading "#" marks a number field
        QTest::addColumn<QString>("found");
        // These rows show that a column qualifies when it reads like EMail, E-mail Address or Home
        // Email, and that the last qualifying column wins. Mail alone, MailE, Name and number
        // columns named EMail give no field.
        QTest::newRow("EMail") << QStringList{"Name", "EMail"} << "EMail";
        QTest::newRow("last wins") << QStringList{"EMail", "Email2"} << "Email2";
        QTest::newRow("E-mail Address") << QStringList{"E-mail Address"} << "E-mail Address";
        QTest::newRow("Home Email") << QStringList{"Home Email", "Phone"} << "Home Email";
        QTest::newRow("Mail alone") << QStringList{"Mail"} << "";
        QTest::newRow("Name") << QStringList{"Name"} << "";
        QTest::newRow("number EMail") << QStringList{"#EMail"} << "";
        QTest::newRow("letters out of order") << QStringList{"MailE"} << "";
    }
    void findEMailField()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, found);
        std::vector<db::FieldInfo> fields;
        for (QString n : names) {
            const bool number = n.startsWith('#');
            // Each name becomes a text FieldInfo, or a long one when it starts with '#', with the
            // marker removed.
            fields.push_back(db::FieldInfo{number ? n.mid(1) : n, number ? db::dbLong : db::dbText, 0, {}, {}});
        }
        QCOMPARE(FindEMailField(&fields), found);
        // A null list gives an empty string rather than failing; the cast picks the vector
        // overload, because FindEMailField also takes a table definition.
        QCOMPARE(FindEMailField(static_cast<const std::vector<db::FieldInfo>*>(nullptr)), QString());
    }

    void permissionsAndPosition()
    {
        const QString f = file("perm.mdb", dbtest::peopleSql());
        VTDatabase rw, ro;
        ro.ReadOnly = true;
        VTDatabase odbc;
        odbc.ODBC = true;
        VTTable table, query;
        query.IsQuery = true;
        db::DatabasePtr d = db::Engine().OpenDatabase(f);
        db::RecordsetPtr rs = d->OpenRecordset("People");
        db::RecordsetPtr view = d->OpenRecordset("Adults");
        // CanEditTable needs a writable, non-ODBC database, a table that is not a query and a
        // record set on a table rather than a view, and it refuses any null argument.
        // CanEditRecords allows ODBC but still refuses read-only databases, views and a null
        // record set.
        QVERIFY(CanEditTable(&rw, &table, rs.get()));
        QVERIFY(!CanEditTable(&rw, &query, rs.get()));
        QVERIFY(!CanEditTable(&ro, &table, rs.get()));
        QVERIFY(!CanEditTable(&odbc, &table, rs.get()));
        QVERIFY(!CanEditTable(nullptr, &table, rs.get()));
        QVERIFY(!CanEditTable(&rw, nullptr, rs.get()));
        QVERIFY(!CanEditTable(&rw, &table, nullptr));
        QVERIFY(!CanEditTable(&rw, &table, view.get()));
        QVERIFY(CanEditRecords(&rw, rs.get()));
        QVERIFY(CanEditRecords(&odbc, rs.get()));
        QVERIFY(!CanEditRecords(&ro, rs.get()));
        QVERIFY(!CanEditRecords(&rw, view.get()));
        QVERIFY(!CanEditRecords(&rw, nullptr));

        // Move(2) from the first record reaches the third, which the text shows counting from one:
        // "Record 3 of 8".
        rs->Move(2);
        QCOMPARE(RecordPositionText("Record", rs.get()), QString("Record 3 of 8"));
        db::RecordsetPtr none = d->OpenRecordset("SELECT * FROM People WHERE ID < 0");
        // An empty result still gives "0 of 0"; only a null record set, or one whose database is
        // closed, gives an empty string.
        QCOMPARE(RecordPositionText("Record", none.get()), QString("Record 0 of 0"));
        QCOMPARE(RecordPositionText("Record", nullptr), QString());
        d->Close();
        QCOMPARE(RecordPositionText("Record", rs.get()), QString());
    }

    void bindingTheControl()
    {
        const QString f = file("bind.mdb", dbtest::peopleSql());
        Workspace ws;
        AddVTDatabase(ws, f, false, "", false);
        Node* dbNode = ws.roots()[0].get();
        DataControl dat;
        QString bound;
        // An open database of a command is closed by the binding; the control's own is not listed.
        db::DatabasePtr cmd = OpenDB(*dbNode->as<VTDatabase>(), dbNode->text);
        // UpdateDataControl returns true whenever the node carries a database, even when the
        // record set fails, and reports the bound file through the last argument.
        QVERIFY(UpdateDataControl(ws, dat, dbNode, "SELECT * FROM [People] ORDER BY [Name] DESC", &bound));
        QVERIFY(!cmd->isOpen());
        QVERIFY(db::Engine().Databases().empty());
        QCOMPARE(bound, f);
        QVERIFY(dat.Recordset());
        // The caption starts on the first record of the eight rows.
        QCOMPARE(dat.Caption(), QString("Record 1 of 8"));
        QCOMPARE(dat.DatabaseName(), f);
        QCOMPARE(dat.RecordsetType(), int(db::dbOpenDynaset));
        QVERIFY(dat.Recordset()->Updatable());
        // A closing of all databases leaves the control's record set working.
        CloseAllDatabases();
        QVERIFY(dat.Recordset()->isOpen());
        // Bad SQL: the pane stays empty, no failure escapes.
        QVERIFY(UpdateDataControl(ws, dat, dbNode, "SELECT * FROM [Nope]", &bound));
        QVERIFY(!dat.Recordset());
        QCOMPARE(dat.Caption(), QString());
        // A node without a database object changes nothing.
        Node* outbox = ws.addKindNode(nullptr, kind::Outbox(), "Outbox");
        bound.clear();
        // With no database object, UpdateDataControl returns false and leaves the out argument
        // untouched.
        QVERIFY(!UpdateDataControl(ws, dat, outbox, "SELECT * FROM [People]", &bound));
        QVERIFY(bound.isEmpty());
        // A read-only database gives a read-only control.
        dbNode->as<VTDatabase>()->ReadOnly = true;
        UpdateDataControl(ws, dat, dbNode, "SELECT * FROM [People]");
        QVERIFY(dat.Recordset() && !dat.Recordset()->Updatable());
    }

    void defaultWorkspaceOnFirstStart()
    {
        // With true, the program directory holds Documents/Default.mdb, as the next check shows.
        vttest::ProgramDir dir(true);
        QVERIFY(QFile::exists(AppFilePath("Documents/Default.mdb")));
        Workspace ws;
        // With no workspace file present, InitWorkspace builds the first-start workspace. It
        // attaches the default database through the routine from MakeAttachRoutine and selects its
        // Contacts table.
        InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws));
        QCOMPARE(ws.roots().size(), size_t(2));
        Node* dbNode = ws.roots()[1].get();
        QCOMPARE(dbNode->text, AppFilePath("Documents/Default.mdb"));
        QCOMPARE(dbNode->children.size(), size_t(2));
        Node* table = dbNode->children[0].get();
        QCOMPARE(table->text, QString("Contacts"));
        QCOMPARE(table->as<VTTable>()->EMailField, QString("EMail"));
        QCOMPARE(dbNode->children[1]->tag, kind::Query());
        QCOMPARE(table->children.size(), size_t(1));
        Node* list = table->children[0].get();
        QCOMPARE(list->text, QString("MailList1"));
        QCOMPARE(list->as<VTMailList>()->Filters.size(), size_t(1));
        // The list's first message is addressed to the bracketed field name, not to a fixed
        // address.
        QCOMPARE(list->children[0]->as<VTMessage>()->ToHdr.value_or(""), QString("[EMail]"));
        QCOMPARE(ws.selectedNode(), table);

        // The default database has something for every part of the program.
        db::DatabasePtr d = OpenDB(*dbNode->as<VTDatabase>(), dbNode->text);
        // Between 40 and 50 of the 50 contacts have a non-empty EMail, so the list has members and
        // empty addresses both occur.
        db::RecordsetPtr rs = d->OpenRecordset("SELECT * FROM [Contacts] WHERE "
                                               "( ( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) );");
        QVERIFY(rs->RecordCount() > 40 && rs->RecordCount() < 50);
        QCOMPARE(d->OpenRecordset("Contacts")->RecordCount(), 50L);
        // At least one contact's address does not fit the wildcard pattern, so a malformed address
        // is present.
        QVERIFY(d->OpenRecordset("SELECT * FROM Contacts WHERE EMail NOT LIKE '*?@?*.?*'")->RecordCount() >= 1);
        // Addresses only on the example domains.
        QCOMPARE(d->OpenRecordset("SELECT * FROM Contacts WHERE NOT (EMail LIKE '*example.com' OR EMail LIKE "
                                  "'*example.org' OR EMail LIKE '*example.net' OR IsNull(EMail) OR EMail = '')")
                     ->RecordCount(),
                 0L);
        QStringList types;
        const db::RecordsetPtr contacts = d->OpenRecordset("Contacts"); // Fields() lives in it
        for (const db::Field& fd : contacts->Fields())
            types << QString::number(fd.Type());
        // The Type() codes of the Contacts fields in column order; a change to the default
        // database's columns changes this line.
        QCOMPARE(types.join(','), QString("4,10,10,10,10,10,4,8,1"));

        // The templates.
        db::DatabasePtr t = db::Engine().OpenDatabase(AppFilePath("Templates/Eudora.mdb"));
        // The Eudora template has one table, whose e-mail field is spelled Email; the Default
        // template's Contacts table is empty.
        QCOMPARE(t->TableDefs().size(), size_t(1));
        QCOMPARE(FindEMailField(t->TableDefs("EUDORA").get()), QString("Email"));
        db::DatabasePtr n = db::Engine().OpenDatabase(AppFilePath("Templates/Default.mdb"));
        QCOMPARE(n->OpenRecordset("Contacts")->RecordCount(), 0L);
        QCOMPARE(FindEMailField(n->TableDefs("Contacts").get()), QString("EMail"));
    }

    // Databases a workspace file names that cannot be attached: each gets its
    // message and stays as an unavailable node, the others attach, and no bad
    // file is written to.
    void workspaceFileWithBrokenDatabases()
    {
        vttest::ProgramDir dir(false);
        const QString good = file("good.mdb", dbtest::peopleSql());
        const QString missing = m_dir.filePath("moved.mdb");
        const QString text = m_dir.filePath("notes.mdb");
        const QString cut = m_dir.filePath("cut.mdb");
        // notes.mdb is plain text and cut.mdb is the first half of a good file; both are compared
        // byte for byte at the end.
        QVERIFY(vttest::writeAll(text, "Name,EMail\r\n"));
        const QByteArray whole = vttest::readAll(good);
        QVERIFY(vttest::writeAll(cut, whole.left(whole.size() / 2)));
        struct Entry {
            QString name, connect, readOnly, odbc;
        };
        // The first five entries each fail for a different reason; the ODBC entry names a data
        // source, not a file. The sixth is the good file, read-only, and attaches.
        const QList<Entry> entries = {
            {missing, "", "False", "False"},
            {text, "", "False", "False"},
            {cut, "", "False", "False"},
            {good, "Quattro Pro 9;HDR=NO", "False", "False"},
            {"Contacts", "ODBC;DSN=Contacts", "False", "True"},
            {good, "", "True", "False"},
        };
        // The workspace file is written by hand in its INI layout: a General section, a Databases
        // count and one numbered section per entry.
        QString vtd = QString("[General]\r\nVersion=1.1\r\n[Databases]\r\nCount=%1\r\n").arg(entries.size());
        for (int i = 0; i < entries.size(); ++i)
            vtd += QString("[Databases\\%1]\r\nName=%2\r\nConnect=%3\r\nReadOnly=%4\r\nODBC=%5\r\n")
                       .arg(i + 1)
                       .arg(entries[i].name, entries[i].connect, entries[i].readOnly, entries[i].odbc);
        // entries.size() is 6, so the only Tables section, listing People, belongs to Databases\6,
        // the good read-only file.
        vtd += QString("[Databases\\%1\\Tables]\r\nCount=1\r\n"
                       "[Databases\\%1\\Tables\\1]\r\nName=People\r\nEMailField=EMail\r\nIsQuery=False\r\n")
                   .arg(entries.size());
        QVERIFY(vttest::writeAll(AppFilePath("Veltrana.vtd"), vtd.toUtf8()));
        const QByteArray textBefore = vttest::readAll(text), cutBefore = vttest::readAll(cut);

        // One Ok answer for each of the five expected messages; any further prompt would show in
        // unexpected().
        ScriptedPrompt prompt;
        for (int i = 0; i < 5; ++i)
            prompt.answer(Prompt::Answer::Ok);
        Workspace ws;
        InitWorkspace(ws, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(ws));
        QCOMPARE(prompt.texts(), (QStringList{"Could not find file '" + missing + "'.",
                                              "Unrecognized database format '" + text + "'.",
                                              "The database '" + cut + "' is damaged and cannot be read.",
                                              "Databases of the kind 'Quattro Pro 9' are not supported yet.",
                                              "The database 'Contacts' cannot be opened: Data source name not "
                                              "found and no default driver specified."}));
        QVERIFY(prompt.unexpected().isEmpty());
        // Each database that failed keeps its node, shown unavailable with its failure.
        QCOMPARE(ws.roots().size(), size_t(7));
        for (int i = 0; i < 5; ++i) {
            const Node* n = ws.roots()[size_t(i) + 1].get();
            QCOMPARE(n->text, entries[i].name);
            QCOMPARE(n->image, QString("UnavailableFolder"));
            // The node keeps the same message the prompt showed, and it keeps its connect string
            // so the entry is not lost.
            QCOMPARE(n->as<VTDatabase>()->Unavailable, prompt.texts()[i]);
            QCOMPARE(n->as<VTDatabase>()->Connect, entries[i].connect);
        }
        QCOMPARE(ws.roots()[6]->text, good);
        QVERIFY(ws.roots()[6]->as<VTDatabase>()->Unavailable.isEmpty());
        QVERIFY(ws.roots()[6]->as<VTDatabase>()->ReadOnly);
        QCOMPARE(vttest::readAll(text), textBefore);
        QCOMPARE(vttest::readAll(cut), cutBefore);
        // Even the good file, attached read-only, keeps its bytes.
        QCOMPARE(vttest::readAll(good), whole);
    }

    // Member queries a workspace file can lead to (odd field names, values,
    // join words or relations in its filter rows): the record set is refused
    // with a message, the bound pane stays empty, and nothing runs.
    void malformedMemberQueries_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("message");
        // Rows with an empty expected message only require that some error is raised.
        const QString second = "Characters found after end of SQL statement.";
        QTest::newRow("unknown field") << "( ( [Nope] = \"x\" ) )" << "No such column: Nope.";
        QTest::newRow("bracket in a field name") << "( ( [Na]me] = \"x\" ) )" << "";
        QTest::newRow("unterminated value") << "( ( [Name] = \"x ) )"
                                            << "Syntax error in query: unterminated text literal.";
        QTest::newRow("unterminated field name") << "( ( [Name = \"x\" ) )"
                                                 << "Syntax error in query: unterminated name in brackets.";
        // A second statement hidden in a value, a join word or a field name is refused as trailing
        // text, so DELETE and DROP never run.
        QTest::newRow("statement in a number value") << "( ( [Age] > 30; DELETE FROM People ) )" << second;
        QTest::newRow("statement in a join word") << "( ( [Age] > 30 ) ; DROP TABLE People; ( [Age] < 50 ) )"
                                                  << second;
        QTest::newRow("statement in a field name") << "( ( [Age]; DELETE FROM People; --] > 30 ) )" << second;
        QTest::newRow("unknown join word") << "( ( [Age] > 30 ) XOR ( [Age] < 50 ) )" << "";
        QTest::newRow("unbalanced parentheses") << "( ( [Age] > 30 )" << "";
        QTest::newRow("impossible date") << "( ( [Joined] > #45/45/2000# ) )"
                                         << "Syntax error in date in query expression '#45/45/2000#'.";
        // A '?' in a value is taken as a parameter with no value supplied.
        QTest::newRow("parameter in a value") << "( ( [Age] > ? ) )" << "Too few parameters. Expected 1.";
        QTest::newRow("empty condition") << "" << "";
    }
    void malformedMemberQueries()
    {
        QFETCH(QString, where);
        QFETCH(QString, message);
        const QString f = file("members.mdb", dbtest::peopleSql());
        const QByteArray before = vttest::readAll(f);
        const QString sql = "SELECT * FROM [People] WHERE " + where + ";";
        QString m;
        {
            // d goes out of scope before the same file is attached below.
            db::DatabasePtr d = db::Engine().OpenDatabase(f);
            try {
                d->OpenRecordset(sql);
            } catch (const VtError& e) {
                m = e.message();
            }
        }
        // Opening the record set must throw; a record set that opens fails the test.
        QVERIFY2(!m.isEmpty(), "the record set was opened");
        if (!message.isEmpty())
            QCOMPARE(m, message);

        Workspace ws;
        AddVTDatabase(ws, f, false, "", false);
        DataControl dat;
        // UpdateDataControl still returns true because the node has a database, while the pane's
        // record set stays null.
        QVERIFY(UpdateDataControl(ws, dat, ws.roots()[0].get(), sql));
        QVERIFY(!dat.Recordset());
        QCOMPARE(dat.Caption(), QString());
        // The control's record set is cleared and all databases are closed before the file is
        // compared; identical bytes show that no statement changed it.
        dat.setRecordset(nullptr);
        CloseAllDatabases();
        QCOMPARE(vttest::readAll(f), before);
    }
};

VT_TEST(AttachTest)
#include "AttachTest.moc"
