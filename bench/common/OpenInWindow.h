#pragma once
// The whole program in a main window (offscreen) on a scratch program
// directory holding the example workspace, its table pane in grid view, and
// File > Open Database timed until that grid has painted its first rows.
#include "app/Program.h"
#include "app/frmMain.h"
#include "app/PaneFrame.h"
#include "db/RecordsetModel.h"
#include "db/TablePane.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"

#include "MillionContacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

// Notes a paint of a widget once ready() holds; arm() forgets the last one.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* w, std::function<bool()> ready) : m_ready(std::move(ready)) { w->installEventFilter(this); }
    void arm() { m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && m_ready())
            m_painted = true;
        return false;
    }

private:
    std::function<bool()> m_ready;
    bool m_painted = false;
};

// Runs events until watch has seen its paint (at most five minutes); the
// milliseconds since t started.
inline double WaitPainted(PaintWatch& watch, QElapsedTimer& t)
{
    while (!watch.painted() && t.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

struct Opened {
    double ms = 0;
    long peakBeforeKb = 0;
    long peakAfterKb = 0;
    int rows = 0;
};

class ProgramWindow {
public:
    // Empty pane() when the window did not come up with a table pane.
    ProgramWindow()
    {
        vt::setProgramDir(m_dir.path());
        vt::setSettingsFile(m_dir.path() + "/settings.ini");
        QDir().mkpath(m_dir.path() + "/Documents");
        QFile::copy(QStringLiteral(VT_PROGRAM_DIR) + "/Documents/Default.mdb", m_dir.path() + "/Documents/Default.mdb");
        w = std::make_unique<vt::frmMain>();
        vt::InstallProgram(*w);
        w->load();
        w->resize(1200, 850);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            std::printf("window not exposed\n");
        m_pane = qobject_cast<vt::TablePane*>(w->grpTable->content());
        if (!m_pane)
            return;
        m_pane->opbTableViewGrid->click();
        m_grid = std::make_unique<PaintWatch>(m_pane->dbgTable->viewport(),
                                              [p = m_pane] { return p->dbgTableModel->rowCount() > 0; });
    }

    vt::TablePane* pane() const { return m_pane; }
    PaintWatch& grid() { return *m_grid; }

    // Open Database on file as the kind at filterIndex, until the grid of the
    // table the command shows has painted rows.
    Opened open(const QString& file, int filterIndex)
    {
        vt::ScriptedPrompt answers;
        answers.answerFileKind(file, filterIndex, false);
        Opened o;
        o.peakBeforeKb = StatusKb("VmHWM:");
        m_grid->arm();
        QElapsedTimer t;
        t.start();
        w->runCommand(vt::Command::FileOpenDatabase);
        o.ms = WaitPainted(*m_grid, t);
        o.peakAfterKb = StatusKb("VmHWM:");
        o.rows = m_pane->dbgTableModel->rowCount();
        if (!answers.asked().empty() && answers.asked().size() != 1)
            std::printf("  (asked: %s)\n", qPrintable(answers.texts().join(" | ")));
        return o;
    }

    std::unique_ptr<vt::frmMain> w;

private:
    QTemporaryDir m_dir;
    vt::TablePane* m_pane = nullptr;
    std::unique_ptr<PaintWatch> m_grid;
};

} // namespace bench
