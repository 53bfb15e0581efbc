// The membership list of the single-record view in the installed program:
// the current record's status in every mail list of the table, a press on a
// line cycling it, and the three buttons with their undo points.
#include "RecordViewFixture.h"

#include "../common/TestMain.h"

#include "db/DataControl.h"
#include "db/TablePane.h"

#include <QTreeWidget>

using namespace vt;
using apptest::RecordViewFixture;

namespace {

// Ann has an address and Bob has NULL, so stepping to the second record tests a record without an
// address.
const char* kPeople = "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT(30), EMail TEXT(60));"
                      "INSERT INTO People VALUES (1, 'Ann', 'ann@example.com');"
                      "INSERT INTO People VALUES (2, 'Bob', NULL);";

// Each line reads "list=status", from the first two columns.
QStringList statuses(QTreeWidget* lv)
{
    QStringList r;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        r << lv->topLevelItem(i)->text(0) + '=' + lv->topLevelItem(i)->text(1);
    return r;
}

void pressLine(QTreeWidget* lv, int row)
{
    const QRect r = lv->visualItemRect(lv->topLevelItem(row));
    // Press and release are sent separately at x 23, inside the line's first column, as one click.
    QTest::mousePress(lv->viewport(), Qt::LeftButton, {}, QPoint(23, r.center().y()));
    QTest::mouseRelease(lv->viewport(), Qt::LeftButton, {}, QPoint(23, r.center().y()));
}

} // namespace

class MembershipViewTest : public QObject {
    Q_OBJECT
private slots:
    void statusPerListAndLinePresses()
    {
        RecordViewFixture f;
        f.attach("people.db", kPeople);
        Node* table = f.show("People");
        QVERIFY(table);
        // Each New Mail List selects the new list, so clicking the table again makes the next
        // trigger work from the table and brings back its view.
        for (int i = 0; i < 2; ++i) {
            f.win->mnuTableNewMailList->trigger();
            f.win->nodeClick(table);
        }
        auto* a = table->children[0]->as<VTMailList>();
        auto* b = table->children[1]->as<VTMailList>();
        // The address is given in upper case; the line still shows Include, so the match ignores
        // letter case.
        a->AddInclusion("ANN@example.com");
        b->AddExclusion("ann@example.com");
        // Clicking the table rebuilds the view so the lists' direct changes show in its lines.
        f.win->nodeClick(table);

        TablePane* p = f.pane();
        QTreeWidget* lv = p->lvTableViewSingleLists;
        QCOMPARE(statuses(lv), (QStringList{"MailList1=Include", "MailList2=Exclude"}));
        QVERIFY(lv->isEnabled());

        // Include -> Exclude -> By Filter -> Include; no undo point.
        const QString undoBefore = f.win->mnuEditUndo->text();
        pressLine(lv, 0);
        QVERIFY(a->IsExclusion("ann@example.com"));
        pressLine(lv, 0);
        QVERIFY(!a->IsExclusion("ann@example.com") && !a->IsInclusion("ann@example.com"));
        QCOMPARE(statuses(lv).value(0), QString("MailList1=By Filter"));
        pressLine(lv, 0);
        QVERIFY(a->IsInclusion("ann@example.com"));
        QCOMPARE(f.win->mnuEditUndo->text(), undoBefore);

        // The next record has no address: its lines say By Filter and the
        // buttons change nothing.
        f.win->datTable->cmdNext->click();
        QCOMPARE(statuses(lv), (QStringList{"MailList1=By Filter", "MailList2=By Filter"}));
        p->cmdTableViewSingleExclude->click();
        QCOMPARE(b->Exclusions.size(), 1);
    }

    void buttonsChangeEveryListWithAnUndoPoint()
    {
        RecordViewFixture f;
        f.attach("people.db", kPeople);
        Node* table = f.show("People");
        for (int i = 0; i < 2; ++i) {
            f.win->mnuTableNewMailList->trigger();
            f.win->nodeClick(table);
        }
        auto* a = table->children[0]->as<VTMailList>();
        auto* b = table->children[1]->as<VTMailList>();
        // Ann starts excluded from a, so Include must move her from exclusion to inclusion, not
        // just add her.
        a->AddExclusion("ann@example.com");
        f.win->nodeClick(table);
        TablePane* p = f.pane();

        p->cmdTableViewSingleInclude->click();
        QVERIFY(a->IsInclusion("ann@example.com") && b->IsInclusion("ann@example.com"));
        QCOMPARE(statuses(p->lvTableViewSingleLists), (QStringList{"MailList1=Include", "MailList2=Include"}));
        QCOMPARE(f.win->mnuEditUndo->text(), QString("&Undo Include In All Mail Lists"));

        // Clear All empties the inclusions of both lists and takes its own undo point.
        p->cmdTableViewSingleClearAll->click();
        QVERIFY(a->Inclusions.isEmpty() && b->Inclusions.isEmpty());
        QCOMPARE(f.win->mnuEditUndo->text(), QString("&Undo Clear All"));
    }
};

VT_TEST(MembershipViewTest)
#include "MembershipViewTest.moc"
