// Mail lists on a 1,000,000-row contacts table made here, through the main
// window with the whole program installed (offscreen):
//   (a) a list with three filter rows (Contains, Greater than, Is Not Empty),
//       1,000 inclusions and 1,000 exclusions: time from the click on its
//       node to the member grid showing its first rows;
//   (b) the same for the list with only its three filter rows;
//   (c) counting all members of list (a): SELECT COUNT(*) with its condition
//       through the engine, and the member record set's RecordCount as the
//       pane gets it (opened through a record-source control, no window).
// Usage: bench_lists [folder]   (default: a temporary folder; the table is
// made once and kept there when a folder is given)
#include "app/ExplorerTree.h"
#include "app/Program.h"
#include "app/frmMain.h"
#include "db/Attach.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "db/engine/Engine.h"
#include "lists/Criteria.h"
#include "lists/MailListPane.h"
#include "lists/MailLists.h"
#include "app/PaneFrame.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Settings.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFile.h"

#include "../common/MillionContacts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace vt;

namespace {

const int kRows = 1000000;
const char* kCities[20] = {"Bergen", "Lyon",   "Porto", "Graz",  "Tampere", "Utrecht", "Brno",
                           "Cork",   "York",   "Leeds", "Turin", "Split",   "Ghent",   "Basel",
                           "Malmo",  "Oulu",   "Riga",  "Tartu", "Bremen",  "Aarhus"};

// The row's values as the table holds them (see bench::kMillionContactsSql).
QString emailOf(int i)
{
    if (i % 100 <= 1)
        return {};
    static const char* tld[3] = {"com", "org", "net"};
    return QStringLiteral("person%1@example.%2").arg(i).arg(QLatin1String(tld[i % 3]));
}
QString cityOf(int i) { return QLatin1String(kCities[i % 20]); }
int ageOf(int i) { return 18 + int((qint64(i) * 7) % 60); }
bool passesFilter(int i) { return cityOf(i).contains("ork") && ageOf(i) > 30 && !emailOf(i).isEmpty(); }

VTFilter row(const QString& op, const QString& field, int type, const QString& rel, const QString& value)
{
    VTFilter f;
    f.PrevOp = op;
    f.FieldName = field;
    f.FieldType = qint16(type);
    f.Relation = rel;
    f.Value = value;
    return f;
}

std::unique_ptr<VTMailList> makeList(bool individuals)
{
    auto ml = std::make_unique<VTMailList>();
    ml->Filters = {row("Or", "City", 10, "Contains", "ork"), row("And", "Age", 4, "Greater than", "30"),
                   row("And", "EMail", 10, "Is Not Empty", "")};
    if (!individuals)
        return ml;
    // 1,000 people the filter leaves out are included and 1,000 it takes are
    // excluded, spread over the table (the York rows are every twentieth).
    for (int i = 7; ml->Inclusions.size() < 1000 && i <= kRows; i += 97)
        if (!emailOf(i).isEmpty() && !passesFilter(i))
            ml->AddInclusion(emailOf(i));
    for (int i = 8; ml->Exclusions.size() < 1000 && i <= kRows; i += 20 * 37)
        if (passesFilter(i))
            ml->AddExclusion(emailOf(i));
    return ml;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString file = dir + "/contacts1m-lists.mdb";
    QElapsedTimer t;
    if (!bench::MakeMillionContacts(file))
        return 1;

    // A program directory of its own holding a workspace with both lists.
    QTemporaryDir progDir;
    setProgramDir(progDir.path());
    setSettingsFile(progDir.path() + "/settings.ini");
    try {
        Workspace ws;
        AddVTDatabase(ws, file, false, QString(), false);
        Node* table = ws.roots().front()->children.front().get();
        auto full = makeList(true);
        std::printf("list (a): %d filter rows, %d inclusions, %d exclusions\n", int(full->Filters.size()),
                    full->Inclusions.size(), full->Exclusions.size());
        ws.addKindNode(table, kind::MailList(), "Individuals", std::move(full));
        ws.addKindNode(table, kind::MailList(), "FiltersOnly", makeList(false));
        QString error;
        if (!SaveWorkspace(ws, AppFilePath("Veltrana.vtd"), &error)) {
            std::printf("saving the workspace failed: %s\n", qPrintable(error));
            return 1;
        }
    } catch (const VtError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }

    frmMain win;
    InstallProgram(win);
    win.load();
    win.setBrowserCommand(QString());
    win.resize(1200, 800);
    win.show();
    if (!QTest::qWaitForWindowExposed(&win))
        std::printf("(window not exposed)\n");
    win.tvTreeView->expandAll();
    Workspace& ws = win.workspace();
    Node* dbNode = ws.roots().back().get();
    Node* table = dbNode->children.front().get();
    Node* lists[2] = {ws.FindChildNode("Individuals", table), ws.FindChildNode("FiltersOnly", table)};
    auto* pane = qobject_cast<MailListPane*>(win.grpMailList->content());
    if (!lists[0] || !lists[1] || !pane) {
        std::printf("the workspace did not load\n");
        return 1;
    }
    auto click = [&](Node* n) {
        const QModelIndex i = ws.indexOf(n);
        win.tvTreeView->scrollTo(i);
        const QRect r = win.tvTreeView->visualRect(i);
        QTest::mouseClick(win.tvTreeView->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    };

    const char* names[2] = {"(a) 3 filter rows + 1,000 inclusions + 1,000 exclusions",
                            "(b) 3 filter rows only"};
    long members[2] = {0, 0};
    for (int l = 0; l < 2; ++l) {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            click(table); // the table pane first, so each click opens the list anew
            QCoreApplication::processEvents();
            t.start();
            click(lists[l]);
            // The grid paints its first rows (reading them from the record set).
            pane->dbgMailList->viewport()->repaint();
            QCoreApplication::processEvents();
            runs.push_back(t.nsecsElapsed() / 1e6);
            if (!pane->dbgMailList->isVisible()) {
                std::printf("%s: the grid is not shown (%s)\n", names[l], qPrintable(pane->lblMailListError->text()));
                return 1;
            }
        }
        members[l] = pane->dbgMailList->model()->rowCount();
        const QString first = pane->dbgMailList->model()->index(0, 3).data().toString();
        std::printf("%s: click to first rows shown %.1f ms median (runs %.0f/%.0f/%.0f/%.0f/%.0f ms); %ld members,"
                    " first %s\n",
                    names[l], bench::Median(runs), runs[0], runs[1], runs[2], runs[3], runs[4], members[l],
                    qPrintable(first));
    }

    // (c) counting the members of list (a) through the engine.
    try {
        const MailListContext c = MailListContextOf(lists[0]);
        const QString criteria = GetCriteria(*c.list, c.table->EMailField);
        std::vector<double> runs;
        long n = 0;
        for (int run = 0; run < 3; ++run) {
            t.start();
            db::DatabasePtr db = OpenDB(*c.database, c.dbNode->text);
            db::RecordsetPtr rs =
                db->OpenRecordset("SELECT COUNT(*) AS N FROM [Contacts] WHERE " + criteria, db::dbOpenSnapshot);
            n = rs->Fields(0).Value().toLongLong();
            rs->Close();
            db->Close();
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("(c) SELECT COUNT(*) of list (a)'s members: %.1f ms median (runs %.0f/%.0f/%.0f ms); %ld"
                    " (the grid's RecordCount: %ld)\n",
                    bench::Median(runs), runs[0], runs[1], runs[2], n, members[0]);
        // The count as the pane gets it: the member record set's RecordCount,
        // known once it is open.
        runs.clear();
        DataControl dat;
        for (int run = 0; run < 3; ++run) {
            t.start();
            UpdateDataControl(ws, dat, c.dbNode, MemberStatement(c.table->SelectStatement, criteria));
            n = dat.Recordset() ? dat.Recordset()->RecordCount() : -1;
            runs.push_back(t.nsecsElapsed() / 1e6);
            dat.setRecordset(nullptr);
        }
        std::printf("(c) member record set opened, RecordCount: %.1f ms median (runs %.0f/%.0f/%.0f ms); %ld\n",
                    bench::Median(runs), runs[0], runs[1], runs[2], n);
    } catch (const VtError& e) {
        std::printf("(c) failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
