// Attaching foreign files through File > Open Database, in the main window
// with the whole program installed (offscreen), until the grid shows the
// first rows of the table:
//   (a) a folder with a 1,000,000-row CSV file (about 100 MB, made here), its
//       first open (the file is read) and a second click on its table (the
//       file is not read again);
//   (b) the largest table of the Access fixtures;
//   (c) a folder with a 100,000-row dBase III table with a memo file (made
//       here with the engine's own writer), opened first;
// each with the process's peak memory before and after; and beside (a) the
// sqlite3 shell's .import of the same file into an in-memory database, in
// the same run (wall time and the child's peak memory).
// Usage: bench_attach [folder]   (default: a temporary folder; the CSV file is
// made once and kept there when a folder is given)
#include "app/Program.h"
#include "app/frmMain.h"
#include "app/ExplorerTree.h"
#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "db/RecordsetModel.h"
#include "db/TablePane.h"
#include "db/engine/DbfFile.h"
#include "db/engine/Engine.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "workspace/Workspace.h"

#include "../common/OpenInWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

using namespace vt;

namespace {

// 1,000,000 contacts as comma-separated text with a header line, quoted
// company names (some with a comma) and dates.
bool makeCsv(const QString& file)
{
    if (QFile::exists(file))
        return true;
    static const char* cities[] = {"Bergen", "Lyon", "Porto", "Graz", "Tampere", "Utrecht", "Brno", "Cork", "York",
                                   "Leeds", "Turin", "Split", "Ghent", "Basel", "Malmö", "Oulu", "Riga", "Tartu",
                                   "Bremen", "Aarhus"};
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray buf;
    buf += "ID,FirstName,LastName,EMail,Company,Street,City,Age,JoinDate,Score\r\n";
    char line[512];
    for (int i = 1; i <= 1000000; ++i) {
        const int n = std::snprintf(line, sizeof line,
                                    "%d,First%d,Last%d,person%d@example.%s,\"Company %d%s\",%d Long Street Name,%s,%d,"
                                    "%04d-%02d-%02d,%d.%02d\r\n",
                                    i, i, i % 9973, i, i % 3 == 0 ? "com" : (i % 3 == 1 ? "org" : "net"), i % 997,
                                    i % 10 == 0 ? ", Ltd" : "", i % 500, cities[i % 20], 18 + (i * 7) % 60,
                                    2000 + i % 25, 1 + i % 12, 1 + i % 28, i % 100, i % 97);
        buf.append(line, n);
        if (buf.size() > (1 << 22)) {
            f.write(buf);
            buf.clear();
        }
    }
    f.write(buf);
    return f.error() == QFile::NoError;
}

// 100,000 contacts as a dBase III table with a memo for every tenth.
bool makeDbf(const QString& file, const QString& memoFile)
{
    if (QFile::exists(file))
        return true;
    using namespace db::dbf;
    Header h;
    h.version = 0x83;
    h.codePage = 0x57;
    auto field = [&](const char* name, char type, int length, int decimals = 0) {
        Field f;
        f.name = name;
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        h.fields.push_back(f);
    };
    field("ID", 'N', 8);
    field("FIRSTNAME", 'C', 20);
    field("LASTNAME", 'C', 20);
    field("EMAIL", 'C', 40);
    field("CITY", 'C', 20);
    field("AGE", 'N', 3);
    field("JOINED", 'D', 8);
    field("SCORE", 'N', 8, 2);
    field("NOTES", 'M', 10);
    Relayout(h);
    MemoWriter memo(MemoKind::Dbt3, QByteArray(), MemoReader());
    RecordEncoder enc(h);
    QByteArray body;
    const int n = 100000;
    for (int i = 1; i <= n; ++i) {
        const std::vector<QVariant> v = {
            qint64(i), QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i % 9973),
            QStringLiteral("person%1@example.org").arg(i), QStringLiteral("Graz"), qint64(18 + i * 7 % 60),
            QStringLiteral("%1-%2-%3").arg(2000 + i % 25).arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')),
            i % 97 + 0.25, i % 10 == 0 ? QVariant(QStringLiteral("Met at the fair, row %1.").arg(i)) : QVariant()};
        body += enc.encode(v, &memo);
    }
    QFile f(file), m(memoFile);
    if (!f.open(QIODevice::WriteOnly) || !m.open(QIODevice::WriteOnly))
        return false;
    f.write(EncodeHeader(h, n) + body + '\x1A');
    m.write(memo.finish());
    return f.error() == QFile::NoError && m.error() == QFile::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString csvDir = dir + "/csv";
    QDir().mkpath(csvDir);
    const QString csv = csvDir + "/contacts.csv";
    QElapsedTimer make;
    make.start();
    if (!makeCsv(csv)) {
        std::printf("could not write %s\n", qPrintable(csv));
        return 1;
    }
    std::printf("CSV file: %s, %.0f MB (ready in %.1f s)\n", qPrintable(csv), QFile(csv).size() / 1048576.0,
                make.elapsed() / 1000.0);

    // sqlite3's .import of the same file into an in-memory database.
    {
        QProcess sh;
        QElapsedTimer t;
        t.start();
        sh.start(QStringLiteral("sqlite3"), {QStringLiteral(":memory:")});
        sh.write(QString(".mode csv\n.import '%1' t\nSELECT count(*) FROM t;\n").arg(csv).toUtf8());
        sh.closeWriteChannel();
        sh.waitForFinished(600000);
        const double ms = t.nsecsElapsed() / 1e6;
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        std::printf("sqlite3 .import: %.0f ms, %s rows, peak memory %ld MB\n", ms,
                    sh.readAllStandardOutput().trimmed().constData(), u.ru_maxrss / 1024);
    }

    bench::ProgramWindow pw;
    if (!pw.pane())
        return 1;
    frmMain& w = *pw.w;
    bench::PaintWatch& grid = pw.grid();

    // The dBase folder first, while the process's peak is still low.
    const QString dbfDir = dir + "/dbf";
    QDir().mkpath(dbfDir);
    if (makeDbf(dbfDir + "/contacts.dbf", dbfDir + "/contacts.dbt")) {
        // The peak from making the table is forgotten (Linux: "5" resets VmHWM to VmRSS).
        if (QFile cr(QStringLiteral("/proc/self/clear_refs")); cr.open(QIODevice::WriteOnly))
            cr.write("5");
        const bench::Opened c = pw.open(dbfDir + "/contacts.dbf", 3);
        std::printf("dBase folder (100,000 rows, %.0f MB), Open Database to first rows in the grid: %.0f ms (%s), peak "
                    "memory %ld MB -> %ld MB\n",
                    QFile(dbfDir + "/contacts.dbf").size() / 1048576.0, c.ms, qPrintable(w.datTable->Caption()),
                    c.peakBeforeKb / 1024, c.peakAfterKb / 1024);
        // One record changed: the table and its memo file are written anew.
        db::DatabasePtr db = db::Engine().OpenDatabase(dbfDir, 0, false, QStringLiteral("dBase 5.0"));
        QElapsedTimer t;
        t.start();
        db->Execute(QStringLiteral("UPDATE contacts SET CITY = 'Linz' WHERE ID = 50000"));
        std::printf("dBase table, one record changed and written back: %.0f ms\n", t.nsecsElapsed() / 1e6);
    } else {
        std::printf("could not write the dBase table in %s\n", qPrintable(dbfDir));
    }

    const bench::Opened a = pw.open(csv, 7);
    std::printf("CSV folder, Open Database to first rows in the grid: %.0f ms (%s), peak memory %ld MB -> %ld MB\n",
                a.ms, qPrintable(w.datTable->Caption()), a.peakBeforeKb / 1024, a.peakAfterKb / 1024);
    {
        Node* table = w.workspace().selectedNode();
        w.nodeClick(w.workspace().roots().front().get()); // the Outbox
        grid.arm();
        QElapsedTimer t;
        t.start();
        w.nodeClick(table);
        std::printf("CSV table clicked again: %.0f ms to first rows\n", bench::WaitPainted(grid, t));
    }

    // The largest table of the Access fixtures: Order Details of nwind.mdb.
    const QString nwind = QStringLiteral(VT_SOURCE_DIR) + "/../shared/fixtures/mdb/mdbtestdata/nwind.mdb";
    if (QFile::exists(nwind)) {
        const bench::Opened b = pw.open(nwind, 1);
        Node* db = w.workspace().roots().back().get();
        Node* details = w.workspace().FindChildNode(QStringLiteral("Order Details"), db);
        std::printf("nwind.mdb, Open Database to first rows in the grid: %.0f ms, peak memory %ld MB -> %ld MB\n",
                    b.ms, b.peakBeforeKb / 1024, b.peakAfterKb / 1024);
        if (details) {
            grid.arm();
            QElapsedTimer t;
            t.start();
            w.nodeClick(details);
            const double ms = bench::WaitPainted(grid, t);
            std::printf("nwind.mdb Order Details clicked: %.0f ms to first rows (%s)\n", ms,
                        qPrintable(w.datTable->Caption()));
        }
    } else {
        std::printf("nwind.mdb not found beside the source tree: Access figures left out\n");
    }
    return 0;
}
