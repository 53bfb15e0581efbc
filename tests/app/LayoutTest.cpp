/*
 * Tests the main window's layout limits: first the pure clamp functions layout::ClampSplit and
 * ClampSplit2 against tables of twip values, then the same limits in a live window. The live
 * checks resize the window, drag splitter handles, hide the toolbar and status bar, and reload
 * stored splitter settings. Positions are kept in twips and converted with frmMain::twipsPerPixel,
 * so expected pixel sizes are twips divided by it. Saved twips are whole pixels multiplied back,
 * losing the remainder. The Split and Split2 settings are written when the window closes and read
 * by load() before show().
 */
#include "../common/TestMain.h"
#include "AppTestUtil.h"

#include "app/MainLayout.h"
#include "send/OutboxPane.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"

#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

using namespace vt;
using apptest::ExplorerFixture;

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void splitterLimits_data()
    {
        // All values are twips. The tree keeps at least 1500 and at most width minus 1500, so 9900
        // in a 9990-wide window gives 9990 - 1500 = 8490.
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tree");
        QTest::newRow("far left") << 200 << 9990 << 1500;
        QTest::newRow("inside") << 2640 << 9990 << 2640;
        QTest::newRow("just inside on the right") << 8490 << 9990 << 8490;
        QTest::newRow("far right") << 9900 << 9990 << 8490;
        // 3000 - 1500 = 1500 equals the minimum, so any wanted value gives 1500. A negative value
        // is clamped up to it too.
        QTest::newRow("narrowest window") << 2640 << 3000 << 1500;
        QTest::newRow("negative") << -50 << 6000 << 1500;
    }
    void splitterLimits()
    {
        QFETCH(int, wanted);
        QFETCH(int, width);
        QFETCH(int, tree);
        QCOMPARE(layout::ClampSplit(wanted, width), tree);

        // The same in the window, measured on its outer width.
        ExplorerFixture f;
        const int tpp = frmMain::twipsPerPixel();
        // The frame is the outer width minus the client width. Resizing the client to width/tpp -
        // frame makes the outer width width/tpp, which is the width the layout is measured on.
        const int frame = f.win->frameGeometry().width() - f.win->width();
        f.win->resize(width / tpp - frame, 500);
        // The window system applies the resize later, so the width is awaited with QTRY.
        QTRY_COMPARE(f.win->frameGeometry().width(), width / tpp);
        f.win->LayoutMainWindow(wanted);
        QCOMPARE(f.win->imgSplitter->sizes().front(), tree / tpp);
        QCOMPARE(f.win->splitterTwips(), tree);
    }

    void outboxSplitterLimits_data()
    {
        // The top pane keeps at least 500 and at most height minus 500, so 7000 in 6000 gives
        // 5500. In a 700-high window the bound 700 - 500 = 200 is below the minimum, so 500 wins.
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        QTest::newRow("near the top") << 100 << 6000 << 500;
        QTest::newRow("inside") << 2000 << 6000 << 2000;
        QTest::newRow("below the window") << 7000 << 6000 << 5500;
        QTest::newRow("very low window") << 300 << 700 << 500;
    }
    void outboxSplitterLimits()
    {
        QFETCH(int, wanted);
        QFETCH(int, height);
        QFETCH(int, top);
        QCOMPARE(layout::ClampSplit2(wanted, height), top);
    }

    void windowNeverNarrowerThan3000Twips()
    {
        ExplorerFixture f;
        const int tpp = frmMain::twipsPerPixel();
        f.win->resize(2000 / tpp, 400);
        // Asking for 2000 twips gives the 3000-twip minimum width, and the tree is then 3000 -
        // 1500 = 1500.
        QTRY_COMPARE(f.win->frameGeometry().width(), 3000 / tpp);
        QCOMPARE(f.win->imgSplitter->sizes().front(), 1500 / tpp);
        // Growing again keeps the tree as it is.
        f.win->resize(900, 400);
        QTRY_COMPARE(f.win->imgSplitter->sizes().front(), 1500 / tpp);
    }

    void draggingTheSplitterKeepsTheLimits()
    {
        ExplorerFixture f;
        const int tpp = frmMain::twipsPerPixel();
        QSplitterHandle* h = f.win->imgSplitter->handle(1);
        const QPoint mid = h->rect().center();
        QTest::mousePress(h, Qt::LeftButton, {}, mid);
        // Drags the handle to about 5 pixels from the window's left edge, past the limit, so the
        // tree stops at MinTreeWidth.
        QTest::mouseMove(h, mid - QPoint(h->mapTo(f.win.get(), mid).x() - 5, 0));
        QTest::mouseRelease(h, Qt::LeftButton, {}, mid - QPoint(h->mapTo(f.win.get(), mid).x() - 5, 0));
        QTRY_COMPARE(f.win->imgSplitter->sizes().front(), layout::MinTreeWidth / tpp);
        // splitterTwips is the pixel width times tpp, so it equals MinTreeWidth rounded down to
        // whole pixels.
        QCOMPARE(f.win->splitterTwips(), layout::MinTreeWidth / tpp * tpp);
    }

    void toolbarAndStatusBarGiveTheirRoom()
    {
        ExplorerFixture f;
        auto treeRect = [&] {
            return QRect(f.win->tvTreeView->mapTo(f.win.get(), QPoint(0, 0)), f.win->tvTreeView->size());
        };
        const QRect before = treeRect();
        const int toolbar = f.win->tbMain->height();
        const int status = f.win->sbStatusBar->height();
        QVERIFY(toolbar > 0 && status > 0);

        f.win->mnuViewToolbar->trigger();
        QVERIFY(!f.win->mnuViewToolbar->isChecked());
        QVERIFY(!f.win->tbMain->isVisible());
        QTRY_VERIFY(treeRect().top() < before.top());
        // The 2-pixel slack allows for spacing between the toolbar and the tree.
        QVERIFY(before.top() - treeRect().top() >= toolbar - 2);
        const QRect noToolbar = treeRect();

        f.win->mnuViewStatusBar->trigger();
        QVERIFY(!f.win->sbStatusBar->isVisible());
        QTRY_VERIFY(treeRect().height() > noToolbar.height());
        QVERIFY(treeRect().height() - noToolbar.height() >= status - 2);
        // Hiding the status bar only adds height; the tree's top stays where it was.
        QCOMPARE(treeRect().top(), noToolbar.top());

        f.win->mnuViewToolbar->trigger();
        f.win->mnuViewStatusBar->trigger();
        QTRY_COMPARE(treeRect(), before);
    }

    void outboxListKeepsItsRoomAndPlacementIsSavedInTwips()
    {
        ExplorerFixture f;
        const int tpp = frmMain::twipsPerPixel();
        f.click(f.outbox);
        QSplitter* s = f.win->grpOutbox->imgSplitter2;
        QTRY_VERIFY(s->isVisible() && s->height() > 0);
        // The default: one third of the window's height as placed at start.
        QCOMPARE(f.win->grpOutbox->splitTop(), 6500 / tpp * tpp / 3 / tpp);

        QSplitterHandle* h = s->handle(1);
        const QPoint mid = h->rect().center();
        // Drags the handle to 2 pixels below the splitter's top, past the list's minimum.
        const QPoint up = mid - QPoint(0, h->mapTo(s, mid).y() - 2);
        QTest::mousePress(h, Qt::LeftButton, {}, mid);
        QTest::mouseMove(h, up);
        QTest::mouseRelease(h, Qt::LeftButton, {}, up);
        QTRY_COMPARE(s->sizes().front(), layout::MinOutboxList / tpp);
        QCOMPARE(f.win->grpOutbox->lvOutbox->height(), layout::MinOutboxList / tpp);

        f.win->LayoutMainWindow(3000);
        ScriptedPrompt sp;
        // The No answers the prompt that closing the window raises.
        sp.answer(Prompt::Answer::No);
        f.win->close();
        QCOMPARE(GetSetting("Settings", "Split"), QString::number(3000 / tpp * tpp));
        QCOMPARE(GetSetting("Settings", "Split2"), QString::number(layout::MinOutboxList / tpp * tpp));
    }

    void storedSplitterPositionsComeBack()
    {
        vttest::ProgramDir dir;
        const int tpp = frmMain::twipsPerPixel();
        // Settings are stored in twips and must be saved before load(). 260 and 150 pixels are
        // whole multiples of tpp, so they come back exactly.
        SaveSetting("Settings", "MainWidth", QString::number(800 * tpp));
        SaveSetting("Settings", "MainHeight", QString::number(600 * tpp));
        SaveSetting("Settings", "Split", QString::number(260 * tpp));
        SaveSetting("Settings", "Split2", QString::number(150 * tpp));
        frmMain win;
        win.load();
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QCOMPARE(win.imgSplitter->sizes().front(), 260);
        // Clicking the first root shows the outbox pane, where Split2 is applied once it is laid
        // out, hence QTRY.
        win.workspace().setSelectedNode(win.workspace().roots().front().get());
        win.nodeClick(win.workspace().selectedNode());
        QTRY_COMPARE(win.grpOutbox->imgSplitter2->sizes().front(), 150);
        QCOMPARE(win.grpOutbox->splitTop(), 150);
    }
};

VT_TEST(LayoutTest)
#include "LayoutTest.moc"
