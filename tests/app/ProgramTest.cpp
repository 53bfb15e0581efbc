// The installed program: a first start shows the default workspace, and its
// nodes show their panes.
#include "ProgramFixture.h"

#include "../common/TestMain.h"

#include "app/PaneFrame.h"
#include "db/DataControl.h"

using namespace vt;

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsTheDefaultWorkspace()
    {
        // The fixture's constructor runs the whole start-up and load sequence, so the default
        // workspace is already in the tree before any check.
        apptest::ProgramFixture f;
        // database() gives the second root, or null when the workspace has only one root, so this
        // fails when no database was opened.
        QVERIFY(f.database());
        QVERIFY(f.database()->text.endsWith("Documents/Default.mdb"));
        Node* contacts = f.find(kind::Table(), "Contacts");
        QVERIFY(contacts);
        Node* list = f.find(kind::MailList(), "MailList1");
        // The parent checks pin the tree's shape, not just the names.
        QVERIFY(list && list->parent == contacts);
        auto* msg = f.find(kind::Message(), "Message1");
        QVERIFY(msg && msg->parent == list);
        QCOMPARE(msg->as<VTMessage>()->ToHdr, QString("[EMail]"));
        QCOMPARE(f.win->datTable->objectName(), QString("datTable"));
    }
};

VT_TEST(ProgramTest)
#include "ProgramTest.moc"
