// Data sources through ODBC: a real PostgreSQL server started for the test
// and SQLite files through the SQLite ODBC driver, opened through the engine
// and compared with the same rows in a native SQLite file.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "DbTestUtil.h"
#include "PgServer.h"

#include "db/Attach.h"
#include "db/RecordsetModel.h"
#include "db/frmConnect.h"
#include "db/DatabaseCommands.h"
#include "db/engine/Engine.h"
#include "db/engine/OdbcDriver.h"
#include "db/engine/OdbcSql.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeZone>
#include <algorithm>
#include <memory>

using namespace vt;
using namespace vt::db;

namespace {

// The PostgreSQL form of the people table that the criteria tests compare with the native file,
// plus a view and a table without a primary key. The ages add up to 261, and five of them are 30
// or more, which gives the view five rows. Row 3 has a null EMail and a time of day, row 4 an
// empty EMail and a null Age and Joined, and later rows carry letters beyond ASCII, %, _, a
// trailing digit, [ and *, so each Jet pattern has something to match.
const char* kPgPeople =
    "CREATE TABLE \"People\" (\"ID\" integer PRIMARY KEY, \"Name\" varchar(50), \"City\" varchar(50),"
    " \"EMail\" varchar(100), \"Age\" integer, \"Joined\" timestamp, \"Active\" boolean, \"Score\" double precision);"
    "INSERT INTO \"People\" VALUES (1, 'Ann Archer', 'York', 'ann@example.com', 30, '2000-01-31', true, 1.5),"
    " (2, 'bob baker', 'new york', 'BOB@EXAMPLE.ORG', 41, '1999-12-31', false, 2.25),"
    " (3, 'Cleo Cruz', 'Yorkshire', NULL, 25, '2001-06-15 10:30:00', true, NULL),"
    " (4, 'Dan O''Dell', 'Dover', '', NULL, NULL, false, 0),"
    " (5, 'Émile Ébert', 'Évian', 'emile@example.net', 52, '2010-10-10', true, 10),"
    " (6, 'Fay 50% Off', 'Fes', 'fay_f@example.com', 19, '2005-05-05', false, -1),"
    " (7, 'Gus 7', 'Graz', 'gus7@example.com', 30, '2000-01-31', true, 3),"
    " (8, 'hal [x]', 'Hull', 'hal*@example.com', 64, '1980-02-29', false, 4);"
    "CREATE VIEW \"Adults\" AS SELECT \"Name\", \"EMail\", \"Age\" FROM \"People\" WHERE \"Age\" >= 30;"
    "CREATE TABLE \"NoKey\" (\"Name\" text, \"EMail\" text);"
    "INSERT INTO \"NoKey\" VALUES ('Ann', 'ann@example.com'), ('Bob', NULL);";

// The IDs of the rows of People that pass a Jet condition, in ID order.
QList<qint64> ids(Database& db, const QString& condition)
{
    // Asks for a snapshot recordset. The ordering by ID makes the lists from two sources
    // comparable element by element.
    auto rs = db.OpenRecordset("SELECT * FROM [People] WHERE " + condition + " ORDER BY [ID]", dbOpenSnapshot);
    QList<qint64> out;
    for (; !rs->EOF_(); rs->MoveNext())
        out << rs->Fields(QStringLiteral("ID")).Value().toLongLong();
    return out;
}

// The driver manager takes the folder of its system odbc.ini from the
// environment once, at its first use, which may be in another test class:
// the test's own folder is named from the start.
QString odbcIniDir()
{
    // Built only once per process from the temp folder and the process ID, so each call returns
    // the same path and concurrent runs get separate folders.
    static const QString dir = QDir::tempPath() + QStringLiteral("/vt_odbcini_%1").arg(QCoreApplication::applicationPid());
    return dir;
}
// Runs during static initialisation, before any test code, so ODBCSYSINI is set before the driver
// manager can read it. The files in that folder are written later, in initTestCase.
const bool g_odbcIniNamed = [] {
    qputenv("ODBCSYSINI", QFile::encodeName(odbcIniDir()));
    return true;
}();

DatabasePtr openOdbc(const QString& connect, bool readOnly = false)
{
    // The default type is switched to ODBC for this one open and then put back to Jet, so that the
    // other opens in these tests stay native.
    Engine().setDefaultType(dbUseODBC);
    auto db = Engine().OpenDatabase(QString(), 0, readOnly, connect);
    Engine().setDefaultType(dbUseJet);
    return db;
}

} // namespace

class OdbcTest : public QObject {
    Q_OBJECT

    std::unique_ptr<pgtest::Server> m_pg;
    QTemporaryDir m_tmp;
    // Native SQLite file with the people rows; it is the reference that ODBC results are compared
    // with, and sqliteThroughOdbc copies it.
    QString m_sqliteCopy;

    // Skips the calling test when the server did not start; m_pg is null only if initTestCase
    // returned before creating it.
    void needServer()
    {
        if (!m_pg || !m_pg->ok())
            QSKIP(qPrintable("PostgreSQL cannot run here: " + (m_pg ? m_pg->why() : QString())));
    }

private slots:
    // The native file is made first, so sqliteThroughOdbc can run even without PostgreSQL. A
    // failed server start only warns and returns, and each server test then skips through
    // needServer.
    void initTestCase()
    {
        m_sqliteCopy = m_tmp.path() + "/people.db";
        QVERIFY(dbtest::makeDb(m_sqliteCopy, dbtest::peopleSql()));
        m_pg = std::make_unique<pgtest::Server>();
        if (!m_pg->ok()) {
            qWarning("PostgreSQL tests skipped: %s", qPrintable(m_pg->why()));
            return;
        }
        bool ok = false;
        m_pg->psql(QString::fromUtf8(kPgPeople), &ok);
        QVERIFY(ok);
        // A system odbc.ini of the test's own, read by the driver manager
        // from its first use on (so written before any).
        QVERIFY(QDir().mkpath(odbcIniDir()));
        // An empty odbcinst.ini; the data source below names its driver directly.
        QVERIFY(vttest::writeAll(odbcIniDir() + "/odbcinst.ini", QByteArray()));
        // Defines the VtContacts source that connectDialog looks for, pointing at the test
        // server's port on the loopback address, with no password in it.
        QVERIFY(vttest::writeAll(odbcIniDir() + "/odbc.ini",
                                 QStringLiteral("[VtContacts]\nDescription = contacts\nDriver = %1\nServername = "
                                                "127.0.0.1\nPort = %2\nDatabase = postgres\nUsername = vt\n")
                                     .arg(pgtest::psqlOdbcDriver())
                                     .arg(m_pg->port())
                                     .toUtf8()));
    }
    void cleanupTestCase()
    {
        // Passwords remembered during the run are dropped so that later test classes cannot
        // connect with them.
        QDir(odbcIniDir()).removeRecursively();
        if (m_pg)
            m_pg->stop();
        ForgetPasswords();
    }

    // Each row holds SQLite-flavoured SQL, the text expected for the given server dialect, and
    // that dialect. For PostgreSQL, bracketed names become double-quoted, JETNOCASE comparisons
    // become lower() on both sides with columns cast to text, LIKE becomes ILIKE, and ORDER BY
    // drops the collation.
    void rewritesForServers_data()
    {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("dialect");
        QTest::newRow("names and texts") << "SELECT [a b], \"c]d\" FROM [T] WHERE [x] = 'it''s'"
                                         << "SELECT \"a b\", \"c]d\" FROM \"T\" WHERE \"x\" = 'it''s'" << int(ServerDialect::PostgreSQL);
        QTest::newRow("case-blind equality")
            << "SELECT * FROM [T] WHERE ( [City] = 'york' COLLATE JETNOCASE )"
            << "SELECT * FROM \"T\" WHERE ( lower(CAST(\"City\" AS TEXT)) = lower('york') )" << int(ServerDialect::PostgreSQL);
        QTest::newRow("literal first") << "x WHERE 'a' COLLATE JETNOCASE < t.[b]"
                                       << "x WHERE lower('a') < lower(CAST(t.\"b\" AS TEXT))" << int(ServerDialect::PostgreSQL);
        QTest::newRow("in list") << "WHERE [c] COLLATE JETNOCASE IN ('a', 'b')"
                                 << "WHERE lower(CAST(\"c\" AS TEXT)) IN (lower('a'), lower('b'))" << int(ServerDialect::PostgreSQL);
        QTest::newRow("between") << "WHERE [n] BETWEEN 'a' COLLATE JETNOCASE AND 'c' COLLATE JETNOCASE"
                                 << "WHERE lower(CAST(\"n\" AS TEXT)) BETWEEN lower('a') AND lower('c')" << int(ServerDialect::PostgreSQL);
        QTest::newRow("like") << "WHERE [n] NOT LIKE '%a\\_b%' ESCAPE '\\'"
                              << "WHERE \"n\" NOT ILIKE '%a\\_b%' ESCAPE '\\'" << int(ServerDialect::PostgreSQL);
        // Jet * becomes .*, # becomes [0-9], [!a-c] becomes [^a-c] and ? becomes a dot, with the
        // whole pattern anchored between ^ and $.
        QTest::newRow("match") << "WHERE [n] MATCH '*#[!a-c]?'" << "WHERE \"n\" ~* '^.*[0-9][^a-c].$'" << int(ServerDialect::PostgreSQL);
        QTest::newRow("order keeps the server's collation")
            << "SELECT * FROM [T] ORDER BY [a] COLLATE JETNOCASE DESC, [b] COLLATE JETNOCASE"
            << "SELECT * FROM \"T\" ORDER BY \"a\" DESC, \"b\"" << int(ServerDialect::PostgreSQL);
        // LIMIT -1 means no limit and is dropped, leaving only OFFSET; the derived table is given
        // the alias vt_q1.
        QTest::newRow("subquery alias and no limit")
            << "SELECT * FROM (SELECT * FROM [T]) LIMIT -1 OFFSET 400"
            << "SELECT * FROM (SELECT * FROM \"T\") AS vt_q1 OFFSET 400" << int(ServerDialect::PostgreSQL);
        // Active is in the set of flag columns passed in, written as "active", so comparing it
        // with -1 first turns the boolean into -1 or 0.
        QTest::newRow("flag compared with True") << "WHERE ([Active] = -1)"
                                                 << "WHERE ((CASE WHEN \"Active\" THEN -1 ELSE 0 END) = -1)" << int(ServerDialect::PostgreSQL);
        // With the Generic dialect, case is ignored by lower-casing both the column and the
        // pattern.
        QTest::newRow("other sources: LIKE on lower-cased text")
            << "WHERE [n] LIKE 'a%'" << "WHERE lower(CAST(\"n\" AS TEXT)) LIKE lower('a%')" << int(ServerDialect::Generic);
        // For SQLite the JETNOCASE collation becomes NOCASE, and MATCH becomes GLOB on lower-cased
        // text, with [!A-C] turned into [^a-c].
        QTest::newRow("SQLite source: its own collation and GLOB")
            << "WHERE [n] = 'a' COLLATE JETNOCASE AND [m] MATCH '[!A-C]#*'"
            << "WHERE \"n\" = 'a' COLLATE NOCASE AND lower(CAST(\"m\" AS TEXT)) GLOB '[^a-c][0-9]*'"
            << int(ServerDialect::SQLite);
    }

    void rewritesForServers()
    {
        QFETCH(QString, sqlite);
        QFETCH(QString, server);
        QFETCH(int, dialect);
        QCOMPARE(TranslateForServer(sqlite, ServerDialect(dialect), {QStringLiteral("active")}), server);
    }

    void passwordsStayOutOfConnectStrings()
    {
        // PWD={a;b} is one braced value that holds a semicolon, so the whole value must go rather
        // than being cut at the ';'.
        const QString c = QStringLiteral("ODBC;DSN=Sales;UID=ann;PWD={a;b}");
        QCOMPARE(WithoutPassword(c), QStringLiteral("ODBC;DSN=Sales;UID=ann"));
        // TakePassword gives the same stripped string and keeps the password in memory, which
        // ForgetPasswords then clears.
        QCOMPARE(TakePassword(c), QStringLiteral("ODBC;DSN=Sales;UID=ann"));
        ForgetPasswords();
    }

    void attachAndBrowse()
    {
        needServer();
        auto db = openOdbc(m_pg->connectWithPassword());
        QStringList tables;
        for (const auto& t : db->TableDefs())
            tables << t->Name();
        QVERIFY2(tables.contains("People") && tables.contains("NoKey"), qPrintable(tables.join(',')));
        QStringList queries;
        for (const QueryDef& q : db->QueryDefs())
            queries << q.Name;
        QVERIFY2(queries.contains("Adults"), qPrintable(queries.join(',')));

        // valueAt takes a zero-based row and column in table order: row 4, column 1 is the Name of
        // ID 5; row 2, column 5 is the Joined of ID 3 with its 10:30 time; row 3, column 4 is the
        // null Age of ID 4.
        auto rs = db->OpenRecordset(QStringLiteral("People"));
        QCOMPARE(rs->RecordCount(), 8L);
        QVERIFY(rs->Updatable());
        QCOMPARE(rs->Fields("Name").Type(), int(dbText));
        QCOMPARE(rs->Fields("Age").Type(), int(dbLong));
        QCOMPARE(rs->Fields("Joined").Type(), int(dbDate));
        QCOMPARE(rs->Fields("Active").Type(), int(dbBoolean));
        QCOMPARE(rs->Fields("Score").Type(), int(dbDouble));
        QCOMPARE(rs->valueAt(4, 1).toString(), QStringLiteral("Émile Ébert"));
        QCOMPARE(rs->valueAt(2, 5).toDateTime().time(), QTime(10, 30));
        QCOMPARE(rs->valueAt(0, 6).toBool(), true);
        QVERIFY(rs->valueAt(2, 3).isNull());
        QVERIFY(rs->valueAt(3, 4).isNull());

        // A table without a primary key and a view are read-only.
        QVERIFY(!db->OpenRecordset(QStringLiteral("NoKey"))->Updatable());
        auto adults = db->OpenRecordset(QStringLiteral("Adults"));
        // Five people are 30 or older (30, 41, 52, 30 and 64).
        QCOMPARE(adults->RecordCount(), 5L);
        QVERIFY(!adults->Updatable());
        db->Close();
    }

    void criteriaGiveTheSameMembers_data()
    {
        // Each condition is run on both the server and the native file.
        QTest::addColumn<QString>("condition");
        QTest::newRow("contains") << "( ( [City] LIKE \"*york*\" ) )";
        QTest::newRow("begins with") << "( ( [Name] LIKE \"b*\" ) )";
        QTest::newRow("does not contain") << "( ( [Name] NOT LIKE \"*a*\" ) )";
        QTest::newRow("wildcard characters as text") << "( ( [Name] LIKE \"*50% *\" ) Or ( [EMail] LIKE \"*_f@*\" ) )";
        QTest::newRow("digit and list patterns") << "( ( [Name] LIKE \"*#\" ) Or ( [Name] LIKE \"*[[]x]\" ) )";
        QTest::newRow("letters beyond ASCII") << "( ( [City] LIKE \"évian\" ) )";
        QTest::newRow("is empty") << "( ( IsNull([EMail]) OR LEN([EMail]) = 0 ) )";
        QTest::newRow("is not empty") << "( ( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) )";
        QTest::newRow("numbers") << "( ( [Age] > 30 ) And ( [Score] <= 4 ) Or ( [Age] = 19 ) )";
        QTest::newRow("dates") << "( ( [Joined] >= #1/31/2000# ) And ( [Joined] < #6/1/2005# ) )";
        QTest::newRow("text equal, other case") << "( ( [City] = \"YORK\" ) Or ( [City] <> \"hull\" ) And ( [Age] < 30 ) )";
        QTest::newRow("text order") << "( ( [Name] >= \"b\" ) And ( [Name] < \"E\" ) )";
        QTest::newRow("flags") << "( ( [Active] = True ) ) OR ( [EMail] = 'hal*@example.com' )";
        QTest::newRow("inclusions with quotes")
            << "( ( [Age] > 60 ) ) OR ( [Name] = 'Dan O''Dell' OR [EMail] = 'bob@example.org' )";
        QTest::newRow("exclusions") << "( ( ( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) ) ) AND NOT ( [EMail] = "
                                       "'ANN@example.com' OR [Name] = 'Dan O''Dell' )";
        QTest::newRow("in list") << "( [City] IN ('york', 'DOVER') )";
        QTest::newRow("texts joined with &")
            << "( [Name] & ' of ' & [City] = 'ann archer OF york' ) OR ( [City] & [Age] = 'Graz30' ) OR "
               "( [EMail] & [City] = 'Yorkshire' )";
    }
    // The native file's answer is the reference. A server error fails the row with the server's
    // text, and the final check requires at least one row, so an empty result on both sides cannot
    // pass.
    void criteriaGiveTheSameMembers()
    {
        needServer();
        QFETCH(QString, condition);
        auto pg = openOdbc(m_pg->connectWithPassword());
        auto lite = Engine().OpenDatabase(m_sqliteCopy);
        const QList<qint64> expected = ids(*lite, condition);
        QList<qint64> got;
        try {
            got = ids(*pg, condition);
        } catch (const VtError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(got, expected);
        QVERIFY(!expected.isEmpty());
    }

    void editsReachTheServer()
    {
        needServer();
        auto db = openOdbc(m_pg->connectWithPassword());
        // The case-blind match on *york* gives IDs 1, 2 and 3 in that order, so Move(1) lands on
        // ID 2.
        auto rs = db->OpenRecordset("SELECT * FROM [People] WHERE [City] LIKE '*york*' ORDER BY [ID]");
        QCOMPARE(rs->RecordCount(), 3L);
        rs->Move(1);
        rs->Edit();
        rs->Fields("City").setValue(QStringLiteral("Nouvelle-York"));
        // A UTC time must reach the timestamp column as 08:15 with no shift, as the psql read
        // below expects.
        rs->Fields("Joined").setValue(QDateTime(QDate(2020, 2, 29), QTime(8, 15), Qt::UTC));
        rs->Fields("Active").setValue(true);
        rs->Update();
        QCOMPARE(m_pg->psql("SELECT \"City\", \"Joined\", \"Active\" FROM \"People\" WHERE \"ID\" = 2"),
                 QStringLiteral("Nouvelle-York|2020-02-29 08:15:00|t"));
        QCOMPARE(rs->Fields("City").Value().toString(), QStringLiteral("Nouvelle-York"));

        // The new row takes ID 9, after the existing eight. The MoveLast and Delete that follow
        // must remove it again, which the count of zero confirms.
        rs->AddNew();
        rs->Fields("ID").setValue(9);
        rs->Fields("Name").setValue(QStringLiteral("Ivy"));
        rs->Update();
        QCOMPARE(m_pg->psql("SELECT \"Name\" FROM \"People\" WHERE \"ID\" = 9"), QStringLiteral("Ivy"));
        rs->MoveLast();
        rs->Delete();
        QCOMPARE(m_pg->psql("SELECT count(*) FROM \"People\" WHERE \"ID\" = 9"), QStringLiteral("0"));
        // Puts ID 2 back to its original values so the later tests see the starting data.
        m_pg->psql("UPDATE \"People\" SET \"City\" = 'new york', \"Joined\" = '1999-12-31', \"Active\" = false "
                   "WHERE \"ID\" = 2");
    }

    // The grid of a table pane: a typed cell and a ticked flag reach the server.
    void gridEditsReachTheServer()
    {
        needServer();
        auto db = openOdbc(m_pg->connectWithPassword());
        RecordsetModel model;
        model.setEditable(true);
        model.setRecordset(db->OpenRecordset(QStringLiteral("People")));
        QCOMPARE(model.rowCount(), 8);
        // Row 3 is ID 4, and columns 2 and 6 are City and Active. Each setData must reach the
        // server at once, as the psql read straight after shows.
        QVERIFY(model.setData(model.index(3, 2), QStringLiteral("Deal")));
        QVERIFY(model.setData(model.index(3, 6), int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(m_pg->psql("SELECT \"City\", \"Active\" FROM \"People\" WHERE \"ID\" = 4"), QStringLiteral("Deal|t"));
        QCOMPARE(model.data(model.index(3, 2)).toString(), QStringLiteral("Deal"));
        // Restores ID 4 on the server and then detaches the model from the recordset.
        m_pg->psql("UPDATE \"People\" SET \"City\" = 'Dover', \"Active\" = false WHERE \"ID\" = 4");
        model.setRecordset(nullptr);
    }

    void sourceFailuresCarryTheServersText()
    {
        needServer();
        auto db = openOdbc(m_pg->connectWithPassword());
        // The missing table is opened twice: first just to see that a VtError is thrown, then to
        // read its text, which must carry the server's own wording.
        QVERIFY_THROWS_EXCEPTION(VtError, db->OpenRecordset(QStringLiteral("SELECT * FROM [Nowhere]")));
        try {
            db->OpenRecordset(QStringLiteral("SELECT * FROM [Nowhere]"));
        } catch (const VtError& e) {
            QVERIFY2(e.message().contains("Nowhere") && e.message().contains("does not exist"), qPrintable(e.message()));
        }
        // A refused permission.
        m_pg->psql("CREATE ROLE reader LOGIN PASSWORD 'rpw'; CREATE TABLE IF NOT EXISTS \"Secret\" (id int);"
                   "GRANT SELECT ON \"People\" TO reader");
        QString c = m_pg->connect();
        // connect() holds no password, so the reader's UID and PWD are put in place of the vt
        // user.
        c.replace("UID=vt", "UID=reader;PWD=rpw");
        auto reader = openOdbc(c);
        try {
            reader->OpenRecordset(QStringLiteral("SELECT * FROM [Secret]"));
            QFAIL("no failure");
        } catch (const VtError& e) {
            QVERIFY2(e.message().contains("permission denied", Qt::CaseInsensitive), qPrintable(e.message()));
        }
        reader->Close();

        // The connection dropped by the server while rows are shown.
        auto rs = db->OpenRecordset(QStringLiteral("People"));
        QCOMPARE(rs->RecordCount(), 8L);
        // Ends every other session of user vt, which includes the one db holds; the pid test
        // spares the session running this query.
        m_pg->psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'vt' AND pid <> "
                   "pg_backend_pid()");
        // Any of these steps may be the first to notice the lost connection. Whichever one throws
        // must give some text, and the test also passes if none of them throws.
        try {
            rs->MoveLast();
            rs->valueAt(0, 1);
            db->OpenRecordset(QStringLiteral("People"));
        } catch (const VtError& e) {
            QVERIFY2(!e.message().isEmpty(), "a failure without text");
        }
        // The next bind makes the connection again.
        auto again = db->OpenRecordset(QStringLiteral("People"));
        QCOMPARE(again->RecordCount(), 8L);
        db->Close();
    }

    void passwordIsAskedAndKeptInMemory()
    {
        needServer();
        ForgetPasswords();
        int asked = 0;
        // A question whose text contains PWD gets no answer; any other question gets the server
        // password and is counted.
        SetPasswordQuestion([&](const QString& source) -> std::optional<QString> {
            ++asked;
            if (source.contains("PWD"))
                return std::nullopt;
            return QString::fromLatin1(pgtest::Server::kPassword);
        });
        auto db = openOdbc(m_pg->connect());
        QCOMPARE(asked, 1);
        db->Close();
        // After one correct answer the password is remembered, so this second open asks nothing.
        db = openOdbc(m_pg->connect()); // remembered for the run
        QCOMPARE(asked, 1);
        db->Close();

        ForgetPasswords();
        // With nothing remembered, a wrong answer must bring back the server's authentication
        // error.
        SetPasswordQuestion([&](const QString&) -> std::optional<QString> { return QStringLiteral("wrong"); });
        try {
            openOdbc(m_pg->connect());
            QFAIL("no failure");
        } catch (const VtError& e) {
            QVERIFY2(e.message().contains("password authentication failed"), qPrintable(e.message()));
        }
        SetPasswordQuestion({});
        // With no question set and nothing remembered, the open must fail.
        QVERIFY_THROWS_EXCEPTION(VtError, openOdbc(m_pg->connect()));
        // A password given in the connect string and taken out is used later.
        QCOMPARE(TakePassword(m_pg->connectWithPassword()), m_pg->connect());
        openOdbc(m_pg->connect())->Close();
        ForgetPasswords();
    }

    // Connect Database attaches the source; the workspace file keeps it as an
    // ODBC database whose connect string has no password, and loads it again.
    void connectAndRoundTripTheWorkspace()
    {
        needServer();
        ForgetPasswords();
        ScriptedPrompt prompt;
        Workspace ws;
        UndoRedo undo(ws);
        const QString caption = QStringLiteral("&Connect Database...");
        // ConnectDatabase must add exactly one root node named postgres, marked ODBC and not
        // read-only, holding the connect string without its password. People gets EMail as its
        // mail field, and the Adults view is listed as well.
        QVERIFY(ConnectDatabase(ws, undo, caption, QStringLiteral("postgres"), m_pg->connectWithPassword(), false));
        QCOMPARE(ws.roots().size(), size_t(1));
        const Node* dbNode = ws.roots().front().get();
        QCOMPARE(dbNode->text, QStringLiteral("postgres"));
        QVERIFY(dbNode->as<VTDatabase>()->ODBC);
        QCOMPARE(dbNode->as<VTDatabase>()->Connect, m_pg->connect());
        QVERIFY(!dbNode->as<VTDatabase>()->ReadOnly);
        const Node* people = ws.FindChildNode(QStringLiteral("People"), dbNode);
        QVERIFY(people);
        QCOMPARE(people->as<VTTable>()->EMailField, QStringLiteral("EMail"));
        QVERIFY(ws.FindChildNode(QStringLiteral("Adults"), dbNode));

        const QString file = m_tmp.path() + "/odbc.vtd";
        QVERIFY(SaveWorkspace(ws, file));
        const QByteArray text = vttest::readAll(file);
        // The saved file must mark the source as ODBC with that connect string and must not
        // contain the password.
        QVERIFY(text.contains("ODBC=True"));
        QVERIFY(text.contains(("Connect=" + m_pg->connect()).toUtf8()));
        QVERIFY(!text.contains("s3cret"));

        // Loaded again in the same run: the password is known.
        Workspace again;
        // The password is still remembered from ConnectDatabase, so the reload attaches without
        // asking and leaves Unavailable empty.
        LoadWorkspace(again, file, MakeAttachRoutine(again));
        const Node* reloaded = again.FindChildNode(QStringLiteral("postgres"), nullptr);
        QVERIFY(reloaded && reloaded->as<VTDatabase>());
        QVERIFY(reloaded->as<VTDatabase>()->Unavailable.isEmpty());
        QVERIFY(reloaded->as<VTDatabase>()->ODBC);
        QVERIFY(again.FindChildNode(QStringLiteral("People"), reloaded));

        // In a later run it is asked for.
        ForgetPasswords();
        // The scripted prompt answers the password question once. Exactly one question must be
        // asked, and its text must show the connect string.
        prompt.answerInput(QString::fromLatin1(pgtest::Server::kPassword));
        Workspace later;
        LoadWorkspace(later, file, MakeAttachRoutine(later));
        QCOMPARE(prompt.asked().size(), size_t(1));
        QVERIFY(prompt.asked().front().text.contains(m_pg->connect()));
        const Node* asked = later.FindChildNode(QStringLiteral("postgres"), nullptr);
        QVERIFY(asked && asked->as<VTDatabase>()->Unavailable.isEmpty());

        // Refused: the server's message, and the tree as it was.
        prompt.clear();
        prompt.answer(Prompt::Answer::Ok);
        QString wrong = m_pg->connect();
        // The same string pointed at a free port where nothing listens, so the connection is
        // refused. The one message shown must carry that text, and no node is added.
        wrong.replace(QString::number(m_pg->port()), QString::number(pgtest::freePort()));
        QVERIFY(!ConnectDatabase(ws, undo, caption, QStringLiteral("elsewhere"), wrong, false));
        QCOMPARE(ws.roots().size(), size_t(1));
        QVERIFY2(prompt.texts().size() == 1 && prompt.texts().front().contains("refused"),
                 qPrintable(prompt.texts().join('|')));
        SetPasswordQuestion({});
        ForgetPasswords();
    }

    // The dialog lists the data sources of odbc.ini (the one initTestCase
    // wrote) and takes a typed string.
    void connectDialog()
    {
        needServer();
        frmConnect dlg;
        // OK stays disabled until a source is picked or a string is typed.
        QVERIFY(!dlg.cmdOK->isEnabled());
        QList<QListWidgetItem*> items = dlg.lstSources->findItems(QStringLiteral("VtContacts"), Qt::MatchStartsWith);
        QCOMPARE(items.size(), 1);
        items.front()->setSelected(true);
        QVERIFY(dlg.cmdOK->isEnabled());
        // Choosing VtContacts gives an ODBC;DSN= string and uses the DSN as the source name.
        QCOMPARE(dlg.connectString(), QStringLiteral("ODBC;DSN=VtContacts"));
        QCOMPARE(dlg.sourceName(), QStringLiteral("VtContacts"));
        // The source named by its DSN, with the password taken out.
        TakePassword(QStringLiteral("ODBC;DSN=VtContacts;PWD={") + pgtest::Server::kPassword + '}');
        auto db = openOdbc(dlg.connectString());
        QCOMPARE(db->OpenRecordset(QStringLiteral("People"))->RecordCount(), 8L);
        db->Close();

        dlg.txtConnect->setText(QStringLiteral("DRIVER={x};SERVER=h;DATABASE=sales"));
        // textEdited is emitted by hand because setText does not emit it. Typing clears the list
        // selection, and the source name comes from DATABASE.
        emit dlg.txtConnect->textEdited(dlg.txtConnect->text());
        QVERIFY(dlg.cmdOK->isEnabled());
        QVERIFY(dlg.lstSources->selectedItems().isEmpty());
        QCOMPARE(dlg.connectString(), QStringLiteral("ODBC;DRIVER={x};SERVER=h;DATABASE=sales"));
        QCOMPARE(dlg.sourceName(), QStringLiteral("sales"));
        ForgetPasswords();
    }

    // Works on a copy, so the edit at the end leaves the reference file alone, and skips when the
    // SQLite ODBC driver is missing. Each condition must give the same IDs through the driver as
    // it does natively.
    void sqliteThroughOdbc()
    {
        const QString driver = pgtest::sqliteOdbcDriver();
        if (driver.isEmpty())
            QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
        const QString file = m_tmp.path() + "/odbc.db";
        QVERIFY(QFile::copy(m_sqliteCopy, file));
        auto db = openOdbc("ODBC;DRIVER={" + driver + "};DATABASE=" + file);
        auto lite = Engine().OpenDatabase(m_sqliteCopy);
        for (const char* c : {"( ( [City] LIKE \"*york*\" ) )", "( ( IsNull([EMail]) OR LEN([EMail]) = 0 ) )",
                              "( ( [Name] LIKE \"*#\" ) Or ( [Name] LIKE \"*[[]x]\" ) Or ( [Name] LIKE \"[!a-c]*\" ) )",
                              "( ( [Age] > 30 ) And ( [City] = \"york\" ) )", "( [Name] = 'Dan O''Dell' )"})
            QCOMPARE(ids(*db, QString::fromLatin1(c)), ids(*lite, QString::fromLatin1(c)));
        auto rs = db->OpenRecordset(QStringLiteral("People"));
        QCOMPARE(rs->RecordCount(), 8L);
        QVERIFY(rs->Updatable());
        // Edit without a move changes the first row, ID 1, which the helper reads back from the
        // file after closing.
        rs->Edit();
        rs->Fields("City").setValue(QStringLiteral("Yarm"));
        rs->Update();
        db->Close();
        QCOMPARE(dbtest::scalar(file, "SELECT City FROM People WHERE ID = 1"), QStringLiteral("Yarm"));
    }
};

VT_TEST(OdbcTest)
#include "OdbcTest.moc"
