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

#include "../common/MillionContacts.h"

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

// Notes the first paint of the grid once it has rows.
class FirstRows : public QObject {
public:
    FirstRows(QWidget* w, std::function<bool()> ready) : m_ready(std::move(ready)) { w->installEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && m_ready())
            m_seen = true;
        return false;
    }

private:
    std::function<bool()> m_ready;
    bool m_seen = false;
};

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

    QTemporaryDir progDir;
    setProgramDir(progDir.path());
    setSettingsFile(progDir.path() + "/settings.ini");
    QDir().mkpath(progDir.path() + "/Documents");
    QFile::copy(QStringLiteral(VT_PROGRAM_DIR) + "/Documents/Default.mdb", progDir.path() + "/Documents/Default.mdb");
    frmMain w;
    InstallProgram(w);
    w.load();
    w.resize(1200, 850);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        std::printf("window not exposed\n");
    auto* pane = qobject_cast<TablePane*>(w.grpTable->content());
    if (!pane)
        return 1;
    pane->opbTableViewGrid->click();
    {
        FirstRows grid(pane->dbgTable->viewport(), [pane] { return pane->dbgTableModel->rowCount() > 0; });
        ScriptedPrompt answers;
        answers.answerFileKind(book, 9, false);
        const long before = bench::StatusKb("VmHWM:");
        QElapsedTimer t;
        t.start();
        w.runCommand(Command::FileOpenDatabase);
        while (!grid.seen() && t.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf(".xlsx, Open Database to first rows in the grid: %.0f ms (%s), peak memory %ld MB -> %ld MB\n", ms,
                    qPrintable(w.datTable->Caption()), before / 1024, bench::StatusKb("VmHWM:") / 1024);
    }

    return 0;
}
