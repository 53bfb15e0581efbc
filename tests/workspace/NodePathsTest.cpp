/*
 * Checks the text paths that name workspace nodes, and the stable keys that find a message again
 * after a save and load. Tree builds a database with one table, a list whose name holds a slash
 * and a message whose name holds a backslash. NodePath and SplitNodePath must therefore escape and
 * unescape both characters. FindNodeByPath resolves such text back to a node and reports the
 * failing step. Saving goes through WriteWorkspace into a ProfileFile, and loading back goes
 * through ReadWorkspace with the same fake database routine.
 */
#include "../common/TestMain.h"
#include "WorkspaceTestUtil.h"

#include "platform/ProfileFile.h"
#include "workspace/NodePaths.h"
#include "workspace/WorkspaceFile.h"

#include <QTest>

using namespace vt;

namespace {
// /data/c.db with the table People, a list "A/B" and the message "Mail\1".
struct Tree {
    Workspace ws;
    FakeDatabases dbs;
    Node* message = nullptr;
    Tree()
    {
        // dbs.routine(ws) attaches /data/c.db as the last root, with People as its first child.
        dbs.tables["/data/c.db"] = {"People"};
        dbs.routine(ws)("/data/c.db", false, "", false);
        Node* table = ws.roots().back()->children.front().get();
        Node* list = ws.addKindNode(table, kind::MailList(), "A/B", std::make_unique<VTMailList>());
        message = ws.addKindNode(list, kind::Message(), "Mail\\1", std::make_unique<VTMessage>());
    }
    QByteArray saved() const
    {
        ProfileFile p;
        WriteWorkspace(ws, p);
        return p.toBytes();
    }
};
} // namespace

class NodePathsTest : public QObject {
    Q_OBJECT
private slots:
    void pathsNameNodesBothWays()
    {
        Tree t;
        QCOMPARE(NodePath(t.message), QString("c.db/People/A\\/B/Mail\\\\1"));
        QCOMPARE(SplitNodePath(NodePath(t.message)), (QStringList{"c.db", "People", "A/B", "Mail\\1"}));
        QString error;
        QCOMPARE(FindNodeByPath(t.ws, NodePath(t.message), &error), t.message);
        // The database also by the whole text of its node.
        QCOMPARE(FindNodeByPath(t.ws, "/data/c.db/People/A\\/B/Mail\\\\1", &error), t.message);
        QCOMPARE(FindNodeByPath(t.ws, "c.db", &error), t.ws.roots().back().get());
        // An unescaped / splits A/B into two components. The lookup stops at People and names the
        // first missing component in the error.
        QVERIFY(!FindNodeByPath(t.ws, "c.db/People/A/B", &error));
        QCOMPARE(error, QString("c.db/People has nothing named \"A\"."));
        QVERIFY(!FindNodeByPath(t.ws, "d.db/People", &error));
        QCOMPARE(error, QString("The workspace has no database named \"d.db\"."));
    }

    void stableKeySurvivesSaveAndRename()
    {
        Tree t;
        // Never scheduled: the file has no key, as older files.
        QVERIFY(!t.saved().contains("StableKey"));
        // A key is 16 characters. Later calls return the one already made instead of making a new
        // one.
        const QString key = EnsureStableKey(t.message);
        QCOMPARE(key.size(), 16);
        QCOMPARE(EnsureStableKey(t.message), key); // made once
        t.ws.setNodeText(t.message, "Renamed");
        const QByteArray bytes = t.saved();
        // The key is written as its own CRLF-terminated line, after the rename, so it does not
        // depend on the node's text.
        QVERIFY2(bytes.contains("StableKey=" + key.toLatin1() + "\r\n"), bytes.constData());

        Workspace again;
        ProfileFile in;
        in.parse(bytes);
        ReadWorkspace(again, in, t.dbs.routine(again));
        // The message is found by key in a workspace read fresh from the bytes, not by its name.
        Node* found = FindMessageByKey(again, key);
        QVERIFY(found);
        QCOMPARE(found->text, QString("Renamed"));
        QVERIFY(!FindMessageByKey(again, "0000000000000000"));
        QVERIFY(!FindMessageByKey(again, ""));
        // Saved again unchanged.
        ProfileFile out;
        WriteWorkspace(again, out);
        // Reading then writing reproduces the same bytes, StableKey included.
        QCOMPARE(out.toBytes(), bytes);
    }
};

VT_TEST(NodePathsTest)
#include "NodePathsTest.moc"
