#pragma once
// The whole program in a test: a temporary program directory with the built
// data files, the main window with every subsystem installed (as start-up
// does) and its load sequence run, so a first start shows the default
// workspace on Documents/Default.mdb (Outbox; the database with Contacts and
// Subscribers; MailList1 with Message1 under Contacts).
#include "AppTestUtil.h"

#include "app/Program.h"
#include "workspace/Workspace.h"

namespace apptest {

struct ProgramFixture {
    vttest::ProgramDir dir{true};
    std::unique_ptr<vt::frmMain> win;

    // prepare runs before the load sequence (write a workspace file, settings).
    explicit ProgramFixture(const std::function<void(vttest::ProgramDir&)>& prepare = {})
    {
        if (prepare)
            prepare(dir);
        win = std::make_unique<vt::frmMain>();
        vt::InstallProgram(*win);
        win->load();
        win->setBrowserCommand(QString());
        win->resize(1000, 700);
        win->show();
        if (!QTest::qWaitForWindowExposed(win.get()))
            qWarning("main window not exposed");
        win->tvTreeView->expandAll();
    }

    vt::Workspace& ws() { return win->workspace(); }
    vt::Node* database() { return ws().roots().size() > 1 ? ws().roots()[1].get() : nullptr; }
    // The first node, depth first, of the kind with the text (any text when empty).
    vt::Node* find(const QString& kindTag, const QString& text = QString())
    {
        std::function<vt::Node*(vt::Node*)> walk = [&](vt::Node* n) -> vt::Node* {
            if (n->is(kindTag) && (text.isEmpty() || n->text == text))
                return n;
            for (auto& c : n->children)
                if (vt::Node* f = walk(c.get()))
                    return f;
            return nullptr;
        };
        for (auto& r : ws().roots())
            if (vt::Node* f = walk(r.get()))
                return f;
        return nullptr;
    }

    QPoint pointOf(const vt::Node* n) const { return nodePoint(*win, n); }
    // A click on a node's label, as the user makes it.
    void click(const vt::Node* n, Qt::MouseButton b = Qt::LeftButton) { clickNode(*win, n, b); }
};

} // namespace apptest
