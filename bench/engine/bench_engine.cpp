// The engine on a 1,000,000-row contacts table made here:
//   (a) open it as a dynaset through the record-source control and read the
//       first 100 rows (time and peak memory),
//   (b) MoveLast and RecordCount on that record set,
//   (c) a mail list's member query with three filter rows (Contains, Greater
//       than, Is Not Empty) opened through the control and read to the end,
//   (d) the same query in plain SQLite (its own LIKE and %) run by the sqlite3
//       shell on the same file, output thrown away.
// Usage: bench_engine [folder]   (default: a temporary folder; the table is
// made once and kept there when a folder is given)
#include "db/Attach.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "platform/Error.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace vt;

namespace {

const char* kMake = R"(
BEGIN;
CREATE TABLE Contacts (ID INTEGER PRIMARY KEY, FirstName TEXT(50), LastName TEXT(50), EMail TEXT(100),
  Company TEXT(80), City TEXT(50), Age INTEGER, JoinDate DATETIME, Subscribed BOOLEAN);
CREATE TEMP TABLE Cities (k INTEGER PRIMARY KEY, name TEXT);
INSERT INTO Cities VALUES (0,'Bergen'),(1,'Lyon'),(2,'Porto'),(3,'Graz'),(4,'Tampere'),(5,'Utrecht'),(6,'Brno'),
  (7,'Cork'),(8,'York'),(9,'Leeds'),(10,'Turin'),(11,'Split'),(12,'Ghent'),(13,'Basel'),(14,'Malmo'),(15,'Oulu'),
  (16,'Riga'),(17,'Tartu'),(18,'Bremen'),(19,'Aarhus');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO Contacts SELECT i, 'First' || i, 'Last' || (i % 9973),
  CASE WHEN i % 100 = 0 THEN NULL WHEN i % 100 = 1 THEN '' ELSE
    'person' || i || '@example.' || (CASE i % 3 WHEN 0 THEN 'com' WHEN 1 THEN 'org' ELSE 'net' END) END,
  'Company ' || (i % 997), (SELECT name FROM Cities WHERE k = i % 20), 18 + (i * 7) % 60,
  date('2015-01-01', '+' || (i % 3000) || ' days'), CASE WHEN i % 3 = 2 THEN 0 ELSE -1 END FROM n;
COMMIT;
)";

// The condition the mail list criteria build for the three filter rows.
const char* kCriteria = "( ( [City] LIKE \"*ork*\" ) And ( [Age] > 30 ) And "
                        "( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) )";
const char* kPlain = "SELECT * FROM Contacts WHERE ( City LIKE '%ork%' ) AND ( Age > 30 ) AND "
                     "( NOT ( EMail IS NULL OR LENGTH(EMail) = 0 ) );";

long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Reads every field of the current record, as a merge would.
qint64 readRow(db::Recordset& rs)
{
    qint64 n = 0;
    for (int i = 0; i < rs.Fields().Count(); ++i)
        n += rs.Fields(i).Value().isNull() ? 0 : 1;
    return n;
}

// CPU time (user + system) in ms of this process or of its finished children.
double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString file = dir + "/contacts1m.mdb";
    QElapsedTimer t;
    if (!QFile::exists(file)) {
        t.start();
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        char* err = nullptr;
        if (sqlite3_exec(db, kMake, nullptr, nullptr, &err) != SQLITE_OK) {
            std::printf("making the table failed: %s\n", err);
            return 1;
        }
        sqlite3_close(db);
        std::printf("made %s (1,000,000 rows, %.0f MB) in %.1f s\n", qPrintable(file),
                    QFile(file).size() / 1048576.0, t.elapsed() / 1000.0);
    }
    const long rssStart = rssKb();

    try {
        Workspace ws;
        t.start();
        AddVTDatabase(ws, file, false, "", false);
        const double attachMs = t.nsecsElapsed() / 1e6;
        Node* dbNode = ws.roots().front().get();
        const QString select = dbNode->children.front()->as<VTTable>()->SelectStatement;

        // (a)
        DataControl dat;
        t.start();
        UpdateDataControl(ws, dat, dbNode, select);
        db::RecordsetPtr rs = dat.Recordset();
        qint64 cells = 0;
        for (int i = 0; i < 100 && !rs->EOF_(); ++i) {
            cells += readRow(*rs);
            rs->MoveNext();
        }
        const double aMs = t.nsecsElapsed() / 1e6;
        const long aPeak = peakKb();
        std::printf("attach (AddVTDatabase): %.1f ms\n", attachMs);
        std::printf("(a) open as dynaset through DataControl + first 100 rows: %.1f ms  (caption \"%s\", %lld values)\n",
                    aMs, qPrintable(dat.Caption()), cells);
        std::printf("    peak memory of the process: %.1f MB (RSS before: %.1f MB)\n", aPeak / 1024.0, rssStart / 1024.0);

        // (b)
        t.start();
        rs->MoveLast();
        const long count = rs->RecordCount();
        readRow(*rs);
        const double bMs = t.nsecsElapsed() / 1e6;
        std::printf("(b) MoveLast + RecordCount: %.1f ms  (RecordCount %ld, position %ld)\n", bMs, count,
                    rs->AbsolutePosition());

        // (c) three runs, median
        std::vector<double> c, cCpu;
        long members = 0;
        for (int run = 0; run < 3; ++run) {
            const double cpu0 = cpuMs(RUSAGE_SELF);
            t.start();
            UpdateDataControl(ws, dat, dbNode, select + " WHERE " + kCriteria + ";");
            db::RecordsetPtr m = dat.Recordset();
            members = 0;
            while (!m->EOF_()) {
                readRow(*m);
                ++members;
                m->MoveNext();
            }
            c.push_back(t.nsecsElapsed() / 1e6);
            cCpu.push_back(cpuMs(RUSAGE_SELF) - cpu0);
        }
        const long cPeak = peakKb();
        std::printf("(c) member query (Contains, Greater than, Is Not Empty) read to the end: %.1f ms wall, %.1f ms CPU"
                    "  (%ld rows; wall runs %.0f/%.0f/%.0f ms; peak memory now %.1f MB)\n",
                    median(c), median(cCpu), members, c[0], c[1], c[2], cPeak / 1024.0);
        dat.setRecordset(nullptr);

        // (d)
        std::vector<double> d, dCpu;
        for (int run = 0; run < 3; ++run) {
            const double cpu0 = cpuMs(RUSAGE_CHILDREN);
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.start();
            p.start(QStringLiteral(VT_SQLITE3_SHELL), {file, QString::fromLatin1(kPlain)});
            p.waitForFinished(-1);
            d.push_back(t.nsecsElapsed() / 1e6);
            dCpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpu0);
        }
        std::printf("(d) plain sqlite3 shell, same query, output to /dev/null: %.1f ms wall, %.1f ms CPU"
                    "  (wall runs %.0f/%.0f/%.0f ms)\n",
                    median(d), median(dCpu), d[0], d[1], d[2]);
        std::printf("(c)/(d) = %.2f wall, %.2f CPU\n", median(c) / median(d), median(cCpu) / median(dCpu));
    } catch (const VtError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
