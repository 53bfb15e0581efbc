// The membership list of the record view on a real table: statuses of the
// current record in every list, the line presses, the three buttons, and
// forgetting a table's individuals.
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "ListsTestUtil.h"

#include "db/Attach.h"
#include "lists/Membership.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QTest>
#include <QTreeWidget>

using namespace vt;

namespace {
struct Fixture {
    vttest::ProgramDir dir;
    Workspace ws;
    Node* table = nullptr;
    Node* a = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    db::DatabasePtr db;
    db::RecordsetPtr rs;
    QTreeWidget lv;
    QStringList undo; // captions passed to the undo routine

    Fixture()
    {
        const QString file = dir.file("contacts.db");
        if (!dbtest::makeDb(file, liststest::contactsSql()))
            qFatal("fixture");
        AddVTDatabase(ws, file, false, QString(), false);
        table = ws.FindChildNode("Contacts", ws.roots().front().get());
        a = ws.addKindNode(table, kind::MailList(), "A", std::make_unique<VTMailList>());
        b = ws.addKindNode(table, kind::MailList(), "B", std::make_unique<VTMailList>());
        c = ws.addKindNode(table, kind::MailList(), "C", std::make_unique<VTMailList>());
        ws.setSelectedNode(table);
        db = db::Engine().OpenDatabase(file);
        rs = db->OpenRecordset("SELECT * FROM [Contacts]");
        SetupMembershipList(&lv);
        lv.resize(400, 200);
        lv.show();
    }
    VTMailList& list(Node* n) { return *n->as<VTMailList>(); }
    // The record with that ID becomes current.
    void at(int id) { rs->setAbsolutePosition(id - 1); }
    void fill() { FillMembershipList(ws, table, rs.get(), &lv); }
    QString statuses() const
    {
        QStringList s;
        for (int i = 0; i < lv.topLevelItemCount(); ++i)
            s << lv.topLevelItem(i)->text(0) + '=' + lv.topLevelItem(i)->text(1);
        return s.join(' ');
    }
    // A press far to the right on a line: anywhere along it counts.
    bool press(int line)
    {
        const QRect r = lv.visualItemRect(lv.topLevelItem(line));
        return MembershipLinePressed(ws, table, rs.get(), &lv, QPoint(lv.viewport()->width() - 3, r.center().y()));
    }
    bool all(MembershipCommand cmd)
    {
        return ChangeMembershipInAll(ws, table, rs.get(), &lv, cmd, "caption",
                                     [this](const QString& c) { undo << c; });
    }
};
} // namespace

class MembershipTest : public QObject {
    Q_OBJECT
private slots:
    void fillShowsEachListsStatus()
    {
        Fixture f;
        f.list(f.a).AddInclusion("ANN@example.com"); // letter case ignored
        f.list(f.b).AddExclusion("ann@example.com");
        f.at(1);
        f.fill();
        QCOMPARE(f.statuses(), QString("A=Include B=Exclude C=By Filter"));
        QCOMPARE(f.lv.topLevelItem(0)->data(0, MembershipKeyRole).toString(), f.a->key);
        QCOMPARE(f.lv.topLevelItem(0)->data(0, MembershipTagRole).toString(), QString("Inclusion"));
        QCOMPARE(f.lv.topLevelItem(1)->data(0, MembershipTagRole).toString(), QString("Exclusion"));
        QCOMPARE(f.lv.topLevelItem(2)->data(0, MembershipTagRole).toString(), QString());
        // A record without an e-mail value is By Filter everywhere.
        f.at(3);
        f.fill();
        QCOMPARE(f.statuses(), QString("A=By Filter B=By Filter C=By Filter"));
        // Without an e-mail field the lines have no status.
        f.table->as<VTTable>()->EMailField.clear();
        f.at(1);
        f.fill();
        QCOMPARE(f.statuses(), QString("A= B= C="));
        // A table without lists gives an empty list.
        Node* other = f.ws.addKindNode(f.table->parent, kind::Table(), "Other", std::make_unique<VTTable>());
        FillMembershipList(f.ws, other, f.rs.get(), &f.lv);
        QCOMPARE(f.lv.topLevelItemCount(), 0);
    }

    // Presses cycle By Filter -> Include -> Exclude -> By Filter, and the
    // list's collections follow each step.
    void pressesCycle_data()
    {
        QTest::addColumn<QString>("start"); // status of list A before
        QTest::addColumn<QStringList>("after"); // A's status after each press
        QTest::newRow("from by filter") << "" << QStringList{"Include", "Exclude", "By Filter"};
        QTest::newRow("from include") << "Include" << QStringList{"Exclude", "By Filter", "Include"};
        QTest::newRow("from exclude") << "Exclude" << QStringList{"By Filter", "Include", "Exclude"};
    }
    void pressesCycle()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, after);
        Fixture f;
        f.at(4); // o'brien@example.com
        const QString e = "o'brien@example.com";
        if (start == "Include")
            f.list(f.a).AddInclusion(e);
        if (start == "Exclude")
            f.list(f.a).AddExclusion(e);
        f.list(f.b).AddExclusion(e);
        f.fill();
        for (const QString& status : after) {
            QVERIFY(f.press(0));
            QCOMPARE(f.lv.topLevelItem(0)->text(1), status);
            QVERIFY(f.lv.topLevelItem(0)->isSelected());
            QCOMPARE(f.list(f.a).IsInclusion(e), status == "Include");
            QCOMPARE(f.list(f.a).IsExclusion(e), status == "Exclude");
            // What the line shows is what a fresh fill shows.
            const QString shown = f.statuses();
            f.fill();
            QCOMPARE(f.statuses(), shown);
        }
        QVERIFY(f.list(f.b).IsExclusion(e)); // the other lists are left alone
        QVERIFY(f.undo.isEmpty());
    }

    void pressesThatChangeNothing()
    {
        Fixture f;
        f.at(1);
        f.fill();
        // Below the last line.
        const QRect last = f.lv.visualItemRect(f.lv.topLevelItem(2));
        QVERIFY(!MembershipLinePressed(f.ws, f.table, f.rs.get(), &f.lv, QPoint(5, last.bottom() + 10)));
        QCOMPARE(f.statuses(), QString("A=By Filter B=By Filter C=By Filter"));
        // A record whose e-mail value is null or empty.
        for (int id : {3, 5}) {
            f.at(id);
            f.fill();
            QVERIFY(!f.press(1));
            QCOMPARE(f.statuses(), QString("A=By Filter B=By Filter C=By Filter"));
            QVERIFY(f.lv.topLevelItem(1)->isSelected()); // the line is still selected
        }
        for (Node* n : {f.a, f.b, f.c})
            QVERIFY(f.list(n).Inclusions.isEmpty() && f.list(n).Exclusions.isEmpty());
    }

    void buttonsChangeEveryList()
    {
        Fixture f;
        f.at(2); // BOB@EXAMPLE.ORG
        f.list(f.a).AddExclusion("bob@example.org");
        f.list(f.c).AddInclusion("bob@example.org");
        f.fill();
        QVERIFY(f.all(MembershipCommand::IncludeInAll));
        QCOMPARE(f.statuses(), QString("A=Include B=Include C=Include"));
        for (Node* n : {f.a, f.b, f.c}) {
            QCOMPARE(f.list(n).Inclusions.size(), 1);
            QVERIFY(f.list(n).Exclusions.isEmpty());
        }
        QVERIFY(f.all(MembershipCommand::ExcludeFromAll));
        QCOMPARE(f.statuses(), QString("A=Exclude B=Exclude C=Exclude"));
        QVERIFY(f.all(MembershipCommand::ClearAll));
        QCOMPARE(f.statuses(), QString("A=By Filter B=By Filter C=By Filter"));
        for (Node* n : {f.a, f.b, f.c})
            QVERIFY(f.list(n).Inclusions.isEmpty() && f.list(n).Exclusions.isEmpty());
        QCOMPARE(f.undo, QStringList({"caption", "caption", "caption"}));
    }

    void buttonsWithoutAValueDoNothing()
    {
        Fixture f;
        f.at(3); // null e-mail
        f.fill();
        using C = MembershipCommand;
        for (auto cmd : {C::IncludeInAll, C::ExcludeFromAll, C::ClearAll})
            QVERIFY(!f.all(cmd));
        f.at(1);
        f.table->as<VTTable>()->EMailField.clear();
        QVERIFY(!f.all(MembershipCommand::IncludeInAll));
        QVERIFY(f.undo.isEmpty()); // no undo point when nothing changes
        for (Node* n : {f.a, f.b, f.c})
            QVERIFY(f.list(n).Inclusions.isEmpty());
    }

    void clearTableStatusesKeepsFilters()
    {
        Fixture f;
        for (Node* n : {f.a, f.b}) {
            f.list(n).AddInclusion("ann@example.com");
            f.list(n).AddExclusion("gus@example.com");
            f.list(n).AddDefaultFilter("EMail");
        }
        ClearTableStatuses(f.ws, f.table);
        for (Node* n : {f.a, f.b}) {
            QVERIFY(f.list(n).Inclusions.isEmpty() && f.list(n).Exclusions.isEmpty());
            QCOMPARE(int(f.list(n).Filters.size()), 1);
        }
        // A table without lists, and no table, are left as they are.
        Node* other = f.ws.addKindNode(f.table->parent, kind::Table(), "Other", std::make_unique<VTTable>());
        ClearTableStatuses(f.ws, other);
        ClearTableStatuses(f.ws, nullptr);
    }
};

VT_TEST(MembershipTest)
#include "MembershipTest.moc"
