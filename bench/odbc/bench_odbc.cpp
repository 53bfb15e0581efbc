// A mail list's member query on a 1,000,000-row contacts table in a real
// PostgreSQL server (started here, see tests/db/PgServer.h), through the ODBC
// driver:
//   (a) three filter rows (Contains, Greater than, Is Not Empty): time from
//       opening the member record set to the grid's first rows (a
//       RecordsetModel in a table view, offscreen), and to the member count;
//   (b) the whole table in the grid (no condition): time to the first rows,
//       and to the last page after a jump to the end;
//   (c) psql running the same server SQL in the same run (count, and the
//       first 40 rows), as the floor: a process start plus the query.
// Each figure is the median of three runs. VT_BENCH_ODBC_EXTRA adds driver
// options to the connect string (";UseDeclareFetch=0" to compare).
#include "db/RecordsetModel.h"
#include "db/engine/Engine.h"
#include "db/engine/JetSql.h"
#include "db/engine/OdbcSql.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include "../../tests/db/PgServer.h"
#include "../common/MillionContacts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>

using namespace vt;

namespace {

const char* kPgContacts = R"(
CREATE TABLE "Contacts" ("ID" integer PRIMARY KEY, "FirstName" varchar(50), "LastName" varchar(50),
  "EMail" varchar(100), "Company" varchar(80), "City" varchar(50), "Age" integer, "JoinDate" timestamp,
  "Subscribed" boolean);
INSERT INTO "Contacts" SELECT i, 'First' || i, 'Last' || (i % 9973),
  CASE WHEN i % 100 = 0 THEN NULL WHEN i % 100 = 1 THEN '' ELSE
    'person' || i || '@example.' || (CASE i % 3 WHEN 0 THEN 'com' WHEN 1 THEN 'org' ELSE 'net' END) END,
  'Company ' || (i % 997),
  (ARRAY['Bergen','Lyon','Porto','Graz','Tampere','Utrecht','Brno','Cork','York','Leeds','Turin','Split','Ghent',
         'Basel','Malmo','Oulu','Riga','Tartu','Bremen','Aarhus'])[i % 20 + 1],
  18 + (i * 7) % 60, date '2015-01-01' + (i % 3000), i % 3 <> 2
FROM generate_series(1, 1000000) AS i;
ANALYZE "Contacts";
)";

const QString kCondition = QStringLiteral(
    "( ( [City] LIKE \"*york*\" ) And ( [Age] > 40 ) And ( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) )");

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pgtest::Server pg;
    if (!pg.ok()) {
        std::printf("PostgreSQL cannot run here: %s\n", qPrintable(pg.why()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    bool ok = false;
    pg.psql(QString::fromUtf8(kPgContacts), &ok);
    if (!ok)
        return 1;
    std::printf("loaded 1,000,000 rows into PostgreSQL in %.1f s\n", t.elapsed() / 1000.0);

    const QString member = "SELECT * FROM [Contacts] WHERE " + kCondition + ";";
    QTableView view;
    view.resize(1000, 700);
    view.show();
    RecordsetModel model;
    view.setModel(&model);

    std::vector<double> firstRows, count, wholeFirst, wholeLast, psqlCount, psqlRows;
    long members = 0;
    for (int run = 0; run < 3; ++run) {
        try {
            db::Engine().setDefaultType(db::dbUseODBC);
            auto dbp = db::Engine().OpenDatabase(QString(), 0, false, pg.connectWithPassword() + QString::fromLocal8Bit(qgetenv("VT_BENCH_ODBC_EXTRA")));
            db::Engine().setDefaultType(db::dbUseJet);

            // (a)
            t.restart();
            auto rs = dbp->OpenRecordset(member);
            model.setRecordset(rs);
            QApplication::processEvents();
            for (int r = 0; r < 40 && r < model.rowCount(); ++r)
                model.data(model.index(r, 3));
            firstRows.push_back(t.nsecsElapsed() / 1e6);
            members = rs->RecordCount();
            count.push_back(t.nsecsElapsed() / 1e6);
            model.setRecordset(nullptr);
            rs->Close();

            // (b)
            t.restart();
            auto all = dbp->OpenRecordset(QStringLiteral("Contacts"));
            model.setRecordset(all);
            QApplication::processEvents();
            for (int r = 0; r < 40; ++r)
                model.data(model.index(r, 3));
            wholeFirst.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            view.scrollToBottom();
            QApplication::processEvents();
            for (int r = model.rowCount() - 40; r < model.rowCount(); ++r)
                model.data(model.index(r, 3));
            wholeLast.push_back(t.nsecsElapsed() / 1e6);
            model.setRecordset(nullptr);
            all->Close();
            dbp->Close();
        } catch (const VtError& e) {
            std::printf("failed: %s\n", qPrintable(e.message()));
            return 1;
        }

        // (c) the same SQL as the server receives it
        const db::JetStatement st = db::TranslateJet(member);
        const QString where = db::TranslateForServer(st.where, db::ServerDialect::PostgreSQL);
        t.restart();
        const QString n = pg.psql("SELECT count(*) FROM \"Contacts\" WHERE " + where);
        psqlCount.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        pg.psql("SELECT * FROM \"Contacts\" WHERE " + where + " ORDER BY \"ID\" LIMIT 40");
        psqlRows.push_back(t.nsecsElapsed() / 1e6);
        if (run == 0)
            std::printf("server condition: %s\npsql count: %s, engine count: %ld\n", qPrintable(where), qPrintable(n),
                        members);
    }
    std::printf("(a) member query, three filter rows, %ld members of 1,000,000:\n", members);
    std::printf("    first grid rows %8.0f ms   member count %8.0f ms\n", bench::Median(firstRows), bench::Median(count));
    std::printf("(b) whole table in the grid: first rows %8.0f ms   last page after a jump %8.0f ms\n",
                bench::Median(wholeFirst), bench::Median(wholeLast));
    std::printf("(c) psql, same SQL: count %8.0f ms   first 40 rows %8.0f ms (each with a psql start)\n",
                bench::Median(psqlCount), bench::Median(psqlRows));
    std::printf("peak memory of this process %.0f MB\n", bench::StatusKb("VmHWM:") / 1024.0);
    return 0;
}
