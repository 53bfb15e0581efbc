#pragma once
// The installed program with databases of the test's own attached: the table
// pane, its slots and the field commands reached through the controls.
#include "ProgramFixture.h"

#include "../db/DbTestUtil.h"

#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "db/TablePane.h"
#include "platform/Prompt.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "db/RecordsetModel.h"

namespace apptest {

struct RecordViewFixture : ProgramFixture {
    RecordViewFixture()
    {
        win->resize(1100, 800);
        win->activateWindow();
        if (!QTest::qWaitForWindowActive(win.get()))
            qWarning("main window not active");
    }

    // Makes an SQLite file in the program directory with sql and attaches it
    // (read-only when asked). Returns its path.
    QString attach(const QString& fileName, const char* sql, bool readOnly = false)
    {
        const QString path = dir.file(fileName);
        if (!dbtest::makeDb(path, sql))
            return {};
        win->attachRoutine()(path, readOnly, QString(), false);
        win->tvTreeView->expandAll();
        return path;
    }

    vt::TablePane* pane() const { return qobject_cast<vt::TablePane*>(win->grpTable->content()); }
    vt::db::Recordset* rs() const { return pane()->recordset(); }

    // Clicks the Table or Query node named text and lets the pane settle.
    vt::Node* show(const QString& text)
    {
        vt::Node* n = find(vt::kind::Table(), text);
        if (!n)
            n = find(vt::kind::Query(), text);
        if (n) {
            click(n);
            QCoreApplication::processEvents();
        }
        return n;
    }

    int slotOf(const QString& field) const
    {
        for (int i = 0; i < vt::TablePane::SlotCount; ++i)
            if (pane()->slotField(i) == field)
                return i;
        return -1;
    }
    QLabel* label(const QString& field) const
    {
        const int i = slotOf(field);
        return i < 0 ? nullptr : pane()->lblTableViewSingle[size_t(i)];
    }
    QLineEdit* edit(const QString& field) const
    {
        const int i = slotOf(field);
        return i < 0 ? nullptr : pane()->edtTableViewSingle[size_t(i)];
    }
    QCheckBox* check(const QString& field) const
    {
        const int i = slotOf(field);
        return i < 0 ? nullptr : pane()->chkTableViewSingle[size_t(i)];
    }
    // The fields the visible slots show, in order.
    QStringList shownFields() const
    {
        QStringList r;
        for (int i = 0; i < pane()->shownSlots(); ++i)
            if (pane()->lblTableViewSingle[size_t(i)]->isVisible())
                r << pane()->lblTableViewSingle[size_t(i)]->text();
        return r;
    }

    // Types text into the box of field as the user does (replacing what it
    // holds) and leaves it with Tab.
    void type(const QString& field, const QString& text)
    {
        QLineEdit* e = edit(field);
        if (!e)
            return;
        e->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Grows or shrinks the window so that the slots' area holds n slots.
    void fitSlots(int n)
    {
        vt::TablePane* p = pane();
        const QRect a = p->lblTableViewSingle[0]->geometry();
        const int step = p->lblTableViewSingle[1]->geometry().top() - a.top();
        const int wanted = a.top() + (n - 1) * step + a.height() + step / 2;
        const int delta = wanted - p->picTableViewSingleFields->height();
        win->resize(win->width(), win->height() + delta);
        QCoreApplication::processEvents();
    }
};

} // namespace apptest
