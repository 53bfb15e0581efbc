// The table pane on a 1,000,000-row contacts table made here, in the main
// window with the whole program installed (offscreen):
//   (a) from the click on the table's node to the single-record view showing
//       its first record (the first paint of the first field's box);
//   (b) the same to the grid showing its first rows (the first paint of the
//       grid with rows);
//   (c) Table > Check Email Addresses over the whole table, from the command
//       to the error log window painted.
// Each clicks the big table after a table of another database, so the node
// click binds twice as it does whenever the database changes; (a) is also
// given for a click within the same database (one binding). Five runs each,
// median and all runs.
// Usage: bench_records [folder]   (default: a temporary folder; the table is
// made once and kept there when a folder is given)
#include "app/Program.h"
#include "app/frmMain.h"
#include "app/ExplorerTree.h"
#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "db/RecordsetModel.h"
#include "db/TablePane.h"
#include "lists/frmErrorLog.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "workspace/Workspace.h"

#include "../common/MillionContacts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace vt;

namespace {

// Notes the first paint of a widget after arm().
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w, std::function<bool()> ready = {}) : m_ready(std::move(ready))
    {
        w->installEventFilter(this);
    }
    void arm() { m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && (!m_ready || m_ready()))
            m_painted = true;
        return false;
    }

private:
    std::function<bool()> m_ready;
    bool m_painted = false;
};

void report(const char* what, const std::vector<double>& v)
{
    std::printf("%s: %.1f ms median (runs", what, bench::Median(v));
    for (double x : v)
        std::printf(" %.0f", x);
    std::printf(")\n");
}

QPoint pointOf(frmMain& w, const Node* n)
{
    const QModelIndex i = w.workspace().indexOf(n);
    w.tvTreeView->scrollTo(i);
    const QRect r = w.tvTreeView->visualRect(i);
    return QPoint(r.left() + std::min(10, r.width() / 2), r.center().y());
}

// Clicks node and returns the ms until watch saw its paint.
double clickUntilPainted(frmMain& w, const Node* node, PaintWatch& watch)
{
    watch.arm();
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(w.tvTreeView->viewport(), Qt::LeftButton, {}, pointOf(w, node));
    while (!watch.painted() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

Node* tableNamed(Node* db, const QString& name)
{
    for (auto& c : db->children)
        if (c->text == name)
            return c.get();
    return nullptr;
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
    if (!bench::MakeMillionContacts(file))
        return 1;

    // A program directory of its own with the default workspace's database.
    QTemporaryDir progDir;
    setProgramDir(progDir.path());
    setSettingsFile(progDir.path() + "/settings.ini");
    QDir().mkpath(progDir.path() + "/Documents");
    QFile::copy(QStringLiteral(VT_PROGRAM_DIR) + "/Documents/Default.mdb", progDir.path() + "/Documents/Default.mdb");
    ScriptedPrompt answers; // the check's log needs no answer; anything else would be a fault
    {
        frmMain w;
        InstallProgram(w);
        w.load();
        w.resize(1200, 850);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            std::printf("window not exposed\n");
        w.attachRoutine()(file, false, QString(), false);
        w.tvTreeView->expandAll();
        Node* big = w.workspace().roots().back()->children.front().get();
        Node* other = tableNamed(w.workspace().roots()[1].get(), "Contacts");
        auto* pane = qobject_cast<TablePane*>(w.grpTable->content());
        if (!big || !other || !pane) {
            std::printf("the workspace is not as expected\n");
            return 1;
        }
        PaintWatch single(pane->edtTableViewSingle[0], [pane] { return !pane->edtTableViewSingle[0]->text().isEmpty(); });
        PaintWatch grid(pane->dbgTable->viewport(), [pane] { return pane->dbgTableModel->rowCount() > 0; });
        auto settle = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };

        std::vector<double> a, aSame, b, c, cmd;
        for (int run = 0; run < 5; ++run) {
            clickUntilPainted(w, other, single);
            settle();
            a.push_back(clickUntilPainted(w, big, single));
            settle();
            QTest::mouseClick(w.tvTreeView->viewport(), Qt::LeftButton, {},
                              pointOf(w, w.workspace().roots().front().get())); // the Outbox
            settle();
            aSame.push_back(clickUntilPainted(w, big, single));
            settle();
        }
        std::printf("single view on %s (%s)\n", qPrintable(pane->edtTableViewSingle[0]->text()),
                    qPrintable(w.datTable->Caption()));
        pane->opbTableViewGrid->click();
        settle();
        for (int run = 0; run < 5; ++run) {
            clickUntilPainted(w, other, grid);
            settle();
            b.push_back(clickUntilPainted(w, big, grid));
            settle();
        }
        std::printf("grid with %d rows\n", pane->dbgTableModel->rowCount());
        pane->opbTableViewSingle->click();
        settle();

        frmErrorLog* log = nullptr;
        for (int run = 0; run < 5; ++run) {
            clickUntilPainted(w, big, single);
            settle();
            QElapsedTimer t;
            t.start();
            const double cpu0 = bench::CpuMs();
            w.runCommand(Command::TableCheckEmail);
            cmd.push_back(bench::CpuMs() - cpu0);
            if (!log) {
                log = w.findChild<frmErrorLog*>("frmErrorLog");
                if (!log) {
                    std::printf("no error log appeared\n");
                    return 1;
                }
            }
            PaintWatch logPaint(log->txtErrorLog->viewport());
            while (!logPaint.painted() && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            c.push_back(t.nsecsElapsed() / 1e6);
            log->close();
            settle();
        }
        std::printf("error log: %lld lines, control left at %s\n",
                    qlonglong(log->text().count(QLatin1String("\r\n"))), qPrintable(w.datTable->Caption()));

        report("(a) table node click to the single-record view's first record (two bindings)", a);
        report("    the same within one database (one binding)", aSame);
        report("(b) table node click to the grid's first rows (two bindings)", b);
        report("(c) Check Email Addresses over 1,000,000 rows to the log shown", c);
        report("    CPU time of the command itself (walk, log text, window shown)", cmd);
        if (!answers.texts().isEmpty())
            std::printf("unexpected messages: %s\n", qPrintable(answers.texts().join(" | ")));
    }
    setProgramDir(QString());
    setSettingsFile(QString());
    return 0;
}
