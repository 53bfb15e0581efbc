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

// The same table as the engine benchmark's.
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

// CPU time (user + system) of this process in ms.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& v)
{
    std::printf("%s: %.1f ms median (runs", what, median(v));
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
    if (!QFile::exists(file)) {
        QElapsedTimer t;
        t.start();
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        char* err = nullptr;
        if (sqlite3_exec(db, kMake, nullptr, nullptr, &err) != SQLITE_OK) {
            std::printf("making the table failed: %s\n", err);
            return 1;
        }
        sqlite3_close(db);
        std::printf("made %s (1,000,000 rows) in %.1f s\n", qPrintable(file), t.elapsed() / 1000.0);
    }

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
            const double cpu0 = cpuMs();
            w.runCommand(Command::TableCheckEmail);
            cmd.push_back(cpuMs() - cpu0);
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
