// A 100,000-row workbook (.xlsx, written here with Debian's openpyxl through
// tests/db/sheets/make_sheets.py) attached through File > Open Database in the
// main window (offscreen) until the grid has painted its first rows: the time,
// and the process's peak memory before and after. Before that, the same
// workbook read by the engine alone (open and count the rows), its time and peak.
// Usage: bench_sheets [folder]   (default: a temporary folder; the workbook is
// made once and kept there when a folder is given)
#include "app/Program.h"
#include "app/frmMain.h"
#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "db/RecordsetModel.h"
#include "db/TablePane.h"
#include "db/engine/Engine.h"
#include "db/engine/MemoryImages.h"
#include "db/engine/Recordset.h"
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

using namespace vt;

namespace {

constexpr int kRows = 100000;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    const QString book = dir + "/contacts100k.xlsx";
    if (!QFile::exists(book)) {
        QElapsedTimer make;
        make.start();
        QProcess py;
        py.start(QFile::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
                 {QStringLiteral(VT_SOURCE_DIR) + "/tests/db/sheets/make_sheets.py", "xlsx", book,
                  QString::number(kRows)});
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::printf("could not write %s: %s\n", qPrintable(book), py.readAllStandardError().constData());
            return 1;
        }
        std::printf("made in %.1f s\n", make.elapsed() / 1000.0);
    }
    std::printf("workbook: %s, %d rows x 5 columns, %.1f MB\n", qPrintable(book), kRows,
                QFile(book).size() / 1048576.0);

    // The engine alone first, so that its peak is its own.
    {
        const long before = bench::StatusKb("VmHWM:");
        QElapsedTimer t;
        t.start();
        auto database = db::Engine().OpenDatabase(book, 0, true, QStringLiteral("Excel 8.0"));
        auto rs = database->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM [Big$]"));
        std::printf("engine alone: read and counted %s rows in %.0f ms, peak memory %ld MB -> %ld MB\n",
                    qPrintable(rs->Fields(0).Value().toString()), t.nsecsElapsed() / 1e6, before / 1024,
                    bench::StatusKb("VmHWM:") / 1024);
        database->Close();
        db::MemoryImages::clear(); // the window reads it again
    }

    bench::ProgramWindow pw;
    if (!pw.pane())
        return 1;
    const bench::Opened o = pw.open(book, 9);
    std::printf(".xlsx, Open Database to first rows in the grid: %.0f ms (%s), peak memory %ld MB -> %ld MB\n", o.ms,
                qPrintable(pw.w->datTable->Caption()), o.peakBeforeKb / 1024, o.peakAfterKb / 1024);

    return 0;
}
