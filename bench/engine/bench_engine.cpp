// The engine on a 1,000,000-row contacts table made here:
//   (a) open it as a dynaset through the record-source control and read the
//       first 100 rows (time and peak memory),
//   (b) MoveLast and RecordCount on that record set,
//   (c) a mail list's member query with three filter rows (Contains, Greater
//       than, Is Not Empty) opened through the control and read to the end,
//   (d) the same query in plain SQLite (its own LIKE and %) run by the sqlite3
//       shell on the same file, output thrown away,
//   (e) counting the members: the member query opened and its RecordCount
//       taken (as Send counts a list), beside (c),
//   (f) SELECT COUNT(*) over the table opened as a record set and its value
//       read, beside the same statement in the sqlite3 shell.
// Usage: bench_engine [folder]   (default: a temporary folder; the table is
// made once and kept there when a folder is given)
#include "db/Attach.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "platform/Error.h"
#include "workspace/Workspace.h"

#include "../common/MillionContacts.h"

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

// The condition the mail list criteria build for the three filter rows.
const char* kCriteria = "( ( [City] LIKE \"*ork*\" ) And ( [Age] > 30 ) And "
                        "( NOT ( IsNull([EMail]) OR LEN([EMail]) = 0 ) ) )";
const char* kPlain = "SELECT * FROM Contacts WHERE ( City LIKE '%ork%' ) AND ( Age > 30 ) AND "
                     "( NOT ( EMail IS NULL OR LENGTH(EMail) = 0 ) );";

// Reads every field of the current record, as a merge would.
qint64 readRow(db::Recordset& rs)
{
    qint64 n = 0;
    for (int i = 0; i < rs.Fields().Count(); ++i)
        n += rs.Fields(i).Value().isNull() ? 0 : 1;
    return n;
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
    if (!bench::MakeMillionContacts(file))
        return 1;
    const long rssStart = bench::StatusKb("VmRSS:");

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
        const long aPeak = bench::StatusKb("VmHWM:");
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
            const double cpu0 = bench::CpuMs(RUSAGE_SELF);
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
            cCpu.push_back(bench::CpuMs(RUSAGE_SELF) - cpu0);
        }
        const long cPeak = bench::StatusKb("VmHWM:");
        std::printf("(c) member query (Contains, Greater than, Is Not Empty) read to the end: %.1f ms wall, %.1f ms CPU"
                    "  (%ld rows; wall runs %.0f/%.0f/%.0f ms; peak memory now %.1f MB)\n",
                    bench::Median(c), bench::Median(cCpu), members, c[0], c[1], c[2], cPeak / 1024.0);
        dat.setRecordset(nullptr);

        // (d)
        std::vector<double> d, dCpu;
        for (int run = 0; run < 3; ++run) {
            const double cpu0 = bench::CpuMs(RUSAGE_CHILDREN);
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.start();
            p.start(QStringLiteral(VT_SQLITE3_SHELL), {file, QString::fromLatin1(kPlain)});
            p.waitForFinished(-1);
            d.push_back(t.nsecsElapsed() / 1e6);
            dCpu.push_back(bench::CpuMs(RUSAGE_CHILDREN) - cpu0);
        }
        std::printf("(d) plain sqlite3 shell, same query, output to /dev/null: %.1f ms wall, %.1f ms CPU"
                    "  (wall runs %.0f/%.0f/%.0f ms)\n",
                    bench::Median(d), bench::Median(dCpu), d[0], d[1], d[2]);
        std::printf("(c)/(d) = %.2f wall, %.2f CPU\n", bench::Median(c) / bench::Median(d), bench::Median(cCpu) / bench::Median(dCpu));

        // (e)
        std::vector<double> e;
        long counted = 0;
        for (int run = 0; run < 3; ++run) {
            t.start();
            UpdateDataControl(ws, dat, dbNode, select + " WHERE " + kCriteria + ";");
            counted = dat.Recordset()->RecordCount();
            e.push_back(t.nsecsElapsed() / 1e6);
        }
        dat.setRecordset(nullptr);
        std::printf("(e) member query opened and counted: %.1f ms  (RecordCount %ld; wall runs %.0f/%.0f/%.0f ms);"
                    " (e)/(c) = %.2f\n",
                    bench::Median(e), counted, e[0], e[1], e[2], bench::Median(e) / bench::Median(c));

        // (f)
        const char* countSql = "SELECT COUNT(*) FROM Contacts;";
        std::vector<double> f, fShell;
        qlonglong total = 0;
        for (int run = 0; run < 3; ++run) {
            t.start();
            UpdateDataControl(ws, dat, dbNode, QString::fromLatin1(countSql));
            total = dat.Recordset()->Fields(0).Value().toLongLong();
            f.push_back(t.nsecsElapsed() / 1e6);
            dat.setRecordset(nullptr);
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.start();
            p.start(QStringLiteral(VT_SQLITE3_SHELL), {file, QString::fromLatin1(countSql)});
            p.waitForFinished(-1);
            fShell.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("(f) SELECT COUNT(*) as a record set: %.1f ms (value %lld; runs %.0f/%.0f/%.0f ms); sqlite3 shell "
                    "%.1f ms (runs %.0f/%.0f/%.0f ms); ratio %.2f\n",
                    bench::Median(f), total, f[0], f[1], f[2], bench::Median(fShell), fShell[0], fShell[1], fShell[2],
                    bench::Median(f) / bench::Median(fShell));
    } catch (const VtError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
