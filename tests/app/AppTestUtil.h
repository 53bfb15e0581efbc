#pragma once
// Shared helpers of the main window tests: a main window over a workspace
// with a node of every kind, clicks on tree nodes, and popup menus caught
// while they are open.
#include "../common/TestUtil.h"
#include "../workspace/WorkspaceTestUtil.h"

#include "app/ExplorerTree.h"
#include "app/frmMain.h"
#include "platform/AppPath.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

namespace apptest {

// A point on a node's label in the main window's tree (scrolled into view).
inline QPoint nodePoint(vt::frmMain& win, const vt::Node* n)
{
    const QModelIndex i = win.workspace().indexOf(n);
    win.tvTreeView->scrollTo(i);
    const QRect r = win.tvTreeView->visualRect(i);
    return QPoint(r.left() + std::min(10, r.width() / 2), r.center().y());
}

// A click on a node's label with the given button, as the user makes it.
inline void clickNode(vt::frmMain& win, const vt::Node* n, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseClick(win.tvTreeView->viewport(), b, {}, nodePoint(win, n));
}

// A main window over: Outbox; database Contacts.mdb with the table People
// (under it MailList1 > Message1 > an attachment) and the query Active.
struct ExplorerFixture {
    vttest::ProgramDir dir;
    FakeDatabases dbs;
    std::unique_ptr<vt::frmMain> win;
    vt::Node* outbox = nullptr;
    vt::Node* db = nullptr;
    vt::Node* table = nullptr;
    vt::Node* query = nullptr;
    vt::Node* list = nullptr;
    vt::Node* message = nullptr;
    vt::Node* attachment = nullptr;

    ExplorerFixture()
    {
        const QString name = vt::AppFilePath("Contacts.mdb");
        dbs.tables[name] = {"People"};
        win = std::make_unique<vt::frmMain>();
        // Like the engine's attach, select the new database's first table.
        win->setAttachRoutine([this, fake = dbs.routine(win->workspace())](const QString& n, bool ro,
                                                                          const QString& c, bool odbc) {
            fake(n, ro, c, odbc);
            vt::Node* d = win->workspace().roots().back().get();
            win->workspace().setSelectedNode(d->children.empty() ? d : d->children.front().get());
        });
        win->load();
        win->setBrowserCommand(QString()); // whatever this machine has
        vt::Workspace& ws = win->workspace();
        win->attachRoutine()(name, false, QString(), false);
        outbox = ws.roots().front().get();
        db = ws.roots().back().get();
        table = db->children.front().get();
        auto q = std::make_unique<vt::VTTable>();
        q->IsQuery = true;
        q->SelectStatement = "SELECT * FROM [Active]";
        query = ws.addKindNode(db, vt::kind::Query(), "Active", std::move(q));
        list = ws.addKindNode(table, vt::kind::MailList(), "MailList1", std::make_unique<vt::VTMailList>());
        message = ws.addKindNode(list, vt::kind::Message(), "Message1", std::make_unique<vt::VTMessage>());
        attachment = ws.addKindNode(message, vt::kind::Attachment(), vt::AppFilePath("notes.txt"));
        win->resize(900, 600);
        win->show();
        waitExposed();
        win->tvTreeView->expandAll();
    }

    void waitExposed()
    {
        if (!QTest::qWaitForWindowExposed(win.get()))
            qWarning("main window not exposed");
    }

    QPoint pointOf(const vt::Node* n) const { return nodePoint(*win, n); }
    // A click on a node's label with the given button.
    void click(const vt::Node* n, Qt::MouseButton b = Qt::LeftButton) { clickNode(*win, n, b); }
};

struct Popup {
    QMenu* menu = nullptr;
    QAction* defaultAction = nullptr; // while it was open
};

// Runs f and returns the popup menu that opened meanwhile (closing it); menu
// is nullptr when none opened.
inline Popup popupDuring(const std::function<void()>& f)
{
    Popup seen;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen.menu = m;
            seen.defaultAction = m->defaultAction();
            m->close();
        }
        if (clock.elapsed() > 2000)
            poll.stop();
    });
    poll.start(10);
    f();
    return seen;
}

} // namespace apptest
