// The text import's speed: a 1,000,000-line CSV file appended to a native
// table through the routine the wizard's Finish runs (one record per line
// through a dynaset, values converted for their fields), beside the sqlite3
// shell's ".import" of the same file into the same kind of table.
//
//   bench_import [folder [lines]]   (default: a temporary folder, 1,000,000 lines)
#include "../common/MillionContacts.h"

#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "import/TextImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Six columns in the order of the CSV's fields; the CSV has no header line, so every line is a
// record for both imports.
const char* kTable = "CREATE TABLE Contacts (FirstName TEXT(50), LastName TEXT(50), EMail TEXT(100),"
                     " Company TEXT(80), City TEXT(50), Age INTEGER);";

// Removes any earlier file first, so each run starts from an empty table; returns whether the
// CREATE succeeded.
bool makeTable(const QString& file)
{
    QFile::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const bool ok = sqlite3_exec(db, kTable, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Counts the rows an import left, as a check on both paths; gives -1 when the count query cannot
// be prepared or stepped.
long long rows(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Contacts", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder is removed when main returns; a folder given on the command line keeps
    // its CSV, which later runs then reuse.
    QTemporaryDir temp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(dir);
    // A lines argument below 1, or one atoi cannot read (giving 0), becomes 1.
    const int kLines = argc > 2 ? std::max(1, atoi(argv[2])) : 1000000;
    // The line count is part of the name, so a CSV of another size in the same folder is never
    // taken for this one.
    const QString csv = dir + "/contacts" + QString::number(kLines) + ".csv";
    if (!QFile::exists(csv)) {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly)) {
            std::printf("cannot write %s\n", qPrintable(csv));
            return 1;
        }
        static const char* cities[] = {"Bergen", "Lyon", "Porto", "Graz", "Tampere", "Utrecht", "Brno", "Cork"};
        QByteArray block;
        for (int i = 1; i <= kLines; ++i) {
            block += "First" + QByteArray::number(i) + ",\"Last, " + QByteArray::number(i % 9973) + "\",person"
                     + QByteArray::number(i) + "@example.com,Company " + QByteArray::number(i % 997) + ','
                     + cities[i % 8] + ',' + QByteArray::number(18 + (i * 7) % 60) + "\r\n";
            // Written in blocks of just over 1 MiB, so the whole file is never held in memory.
            if (block.size() > (1 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        // The rest after the last full block.
        f.write(block);
    }
    std::printf("CSV: %s, %d lines, %.1f MB\n", qPrintable(csv), kLines, QFile(csv).size() / 1048576.0);

    std::vector<double> ours, shell, oursCpu, shellCpu;
    for (int run = 0; run < 3; ++run) {
        // The wizard's import path.
        const QString a = dir + "/import.db";
        // A new empty table for each run, so every run appends the same number of records.
        makeTable(a);
        QElapsedTimer t;
        t.start();
        double cpu = bench::CpuMs();
        {
            // The database is closed inside the block and before the clock is read, so the time
            // covers closing as well as the appends.
            auto db = vt::db::Engine().OpenDatabase(a);
            auto rs = db->OpenRecordset("SELECT * FROM Contacts");
            vt::TextImportOptions o;
            const auto r = vt::ImportTextFile(csv, o, *rs,
                                              {"FirstName", "LastName", "EMail", "Company", "City", "Age"},
                                              &db->connection(), [](qint64, double) { return true; });
            // Prints only when records are missing or some lines were refused.
            if (r.added != kLines || r.refused)
                std::printf("import: %lld added, %lld refused\n", r.added, r.refused);
            db->Close();
        }
        ours.push_back(t.elapsed() / 1000.0);
        oursCpu.push_back((bench::CpuMs() - cpu) / 1000.0);
        // Counted after the figures are taken, so the check is not timed.
        const long long na = rows(a);

        // sqlite3's .import of the same file.
        const QString b = dir + "/shell.db";
        makeTable(b);
        t.restart();
        // The shell is a child process, so its processor time is read from the children's usage,
        // which includes it only once waitForFinished has reaped it.
        cpu = bench::CpuMs(RUSAGE_CHILDREN);
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral(VT_SQLITE3_SHELL), {b});
        // The commands go in on standard input; closing the write channel gives the shell end of
        // input, so it exits after the import.
        p.write(".mode csv\n.import '" + csv.toUtf8() + "' Contacts\n");
        p.closeWriteChannel();
        // -1 waits with no time limit.
        p.waitForFinished(-1);
        shell.push_back(t.elapsed() / 1000.0);
        shellCpu.push_back((bench::CpuMs(RUSAGE_CHILDREN) - cpu) / 1000.0);
        const long long nb = rows(b);
        std::printf("run %d: wizard import %.2f s (CPU %.2f s, %lld rows), sqlite3 .import %.2f s (CPU %.2f s, %lld rows)\n",
                    run + 1, ours.back(), oursCpu.back(), na, shell.back(), shellCpu.back(), nb);
    }
    // The best of the runs: the machine may be busy with other work.
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    // The ratios divide this program's best time by the shell's best, wall and processor time each
    // on their own.
    std::printf("best: wizard import %.2f s (CPU %.2f s), sqlite3 .import %.2f s (CPU %.2f s); "
                "ratio %.2f wall, %.2f CPU (aim: within 3)\n",
                best(ours), best(oursCpu), best(shell), best(shellCpu), best(ours) / best(shell),
                best(oursCpu) / best(shellCpu));
    // VmHWM is the highest resident memory the process reached over all runs.
    std::printf("peak memory: %ld kB\n", bench::StatusKb("VmHWM:"));
    return 0;
}
