/*
 * Checks reading and writing of the workspace file and the default workspace made when none
 * exists. The file is an INI-style ProfileFile of [Databases\n\…] sections with Count entries.
 * Tests parse bytes and call ReadWorkspace with FakeDatabases::routine, which attaches only the
 * paths listed in dbs.tables. A database it cannot attach is reported through a ScriptedPrompt.
 * OneMessage::roundTrip writes, reparses and reads into a fresh Workspace. Message bodies are
 * stored as pieces of at most 128 characters with ..CrLf.. marking line breaks, and the tests fix
 * which blanks and quotes survive.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "WorkspaceTestUtil.h"

#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "workspace/InitWorkspace.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

using namespace vt;

namespace {
// Byte-exact: the load-and-save test expects SaveWorkspace to reproduce it. Section order, with
// children before their Count section, and CRLF endings therefore matter. The one message body is
// two pieces joined by the ..CrLf.. marker.
const char kExample[] =
    "[General]\r\nVersion=1.1\r\n"
    "[Databases\\1]\r\nName=C:\\Data\\Contacts.mdb\r\nConnect=\r\nReadOnly=False\r\nODBC=False\r\n"
    "[Databases\\1\\Tables\\1]\r\nName=People\r\nEMailField=EMail\r\nIsQuery=False\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1]\r\nName=MailList1\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions]\r\nCount=0\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Exclusions]\r\nCount=0\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Filters\\1]\r\nPrevOp=Or\r\nFieldName=EMail\r\nFieldType=10\r\n"
    "Relation=Is Not Empty\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Filters]\r\nCount=1\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1]\r\nName=Message1\r\nFrom=Sales Office\r\nTo=[EMail]\r\n"
    "Subject=News\r\nMessage1=Dear [Name],..CrLf..\r\nMessage2=see you soon.\r\nLines=2\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1\\Attachments]\r\nCount=0\r\n"
    "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages]\r\nCount=1\r\n"
    "[Databases\\1\\Tables\\1\\MailLists]\r\nCount=1\r\n"
    "[Databases\\1\\Tables]\r\nCount=1\r\n"
    "[Databases\\1\\Queries]\r\nCount=0\r\n"
    "[Databases]\r\nCount=1\r\n";

// A workspace with one database, table and mail list holding one message.
struct OneMessage {
    Workspace ws;
    FakeDatabases dbs;
    VTMessage* msg = nullptr;
    VTMailList* list = nullptr;
    // list and msg stay valid after the unique_ptrs move into the nodes, because the objects
    // themselves do not move.
    OneMessage()
    {
        dbs.tables["/data/c.db"] = {"People"};
        dbs.routine(ws)("/data/c.db", false, "", false);
        Node* table = ws.roots().back()->children.front().get();
        auto ml = std::make_unique<VTMailList>();
        list = ml.get();
        Node* ln = ws.addKindNode(table, kind::MailList(), "MailList1", std::move(ml));
        auto m = std::make_unique<VTMessage>();
        msg = m.get();
        ws.addKindNode(ln, kind::Message(), "Message1", std::move(m));
    }
    // Saves, loads into a fresh workspace and returns the message found there.
    const VTMessage* roundTrip(Workspace& out, ProfileFile* written = nullptr)
    {
        ProfileFile p;
        WriteWorkspace(ws, p);
        if (written)
            *written = p;
        ProfileFile in;
        in.parse(p.toBytes());
        ReadWorkspace(out, in, dbs.routine(out));
        // Walks database, table, list and message, taking the first child each time. The Outbox
        // root comes before them, so the database is the last root.
        return out.roots().back()->children.front()->children.front()->children.front()->as<VTMessage>();
    }
};
} // namespace

class WorkspaceFileTest : public QObject {
    Q_OBJECT
private slots:
    void exampleLoadsAndSavesToSameBytes()
    {
        vttest::ProgramDir dir;
        QVERIFY(vttest::writeAll(dir.file("Veltrana.vtd"), kExample));
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables["C:\\Data\\Contacts.mdb"] = {"People"};
        // Loads from the file path, not from a parsed ProfileFile. This covers reading the file
        // from disk.
        LoadWorkspace(ws, dir.file("Veltrana.vtd"), dbs.routine(ws));

        // The Outbox root comes first, then the one database.
        QCOMPARE(int(ws.roots().size()), 2);
        QCOMPARE(ws.roots()[0]->tag, QString("Outbox"));
        Node* list = ws.roots()[1]->children[0]->children[0].get();
        QCOMPARE(list->text, QString("MailList1"));
        const VTMailList* ml = list->as<VTMailList>();
        QCOMPARE(int(ml->Filters.size()), 1);
        // A filter with no Value line stays unset instead of becoming empty.
        QVERIFY(!ml->Filters[0].Value.has_value()); // never set, and kept so
        const VTMessage* m = list->children[0]->as<VTMessage>();
        // The piece "Dear [Name],..CrLf.." followed by "see you soon." joins into two
        // CRLF-separated lines.
        QCOMPARE(*m->Message, QString("Dear [Name],\r\nsee you soon."));

        QVERIFY(SaveWorkspace(ws, dir.file("again.vtd")));
        QCOMPARE(vttest::readAll(dir.file("again.vtd")), QByteArray(kExample));
    }

    void bodyRoundTrip_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("readBack");
        // Pieces hold at most 128 characters, so 129 characters split into 128 plus the single
        // "b".
        const QString l128(128, 'a'), l129 = QString(128, 'a') + 'b';
        QTest::newRow("128 one piece") << l128 << QStringList{l128} << l128;
        QTest::newRow("129 two pieces") << l129 << QStringList{l128, "b"} << l129;
        QTest::newRow("two lines") << "x\r\ny" << QStringList{"x..CrLf..", "y"} << "x\r\ny";
        // The empty second line becomes an empty last piece. On reading back the body ends after
        // one CRLF.
        QTest::newRow("trailing CRLF lost")
            << "x\r\n\r\n" << QStringList{"x..CrLf..", ""} << "x\r\n";
        QTest::newRow("empty line inside")
            << "x\r\n\r\ny" << QStringList{"x..CrLf..", "..CrLf..", "y"} << "x\r\n\r\ny";
        // On reading, leading blanks are trimmed, and so are the trailing blanks of the last line.
        QTest::newRow("leading blanks lost") << "  x" << QStringList{"  x"} << "x";
        QTest::newRow("trailing blanks of last line lost") << "x  " << QStringList{"x  "} << "x";
        // Blanks just before a marker sit inside the piece, so they survive.
        QTest::newRow("trailing blanks before marker kept")
            << "x  \r\ny" << QStringList{"x  ..CrLf..", "y"} << "x  \r\ny";
        // The 128-character cut leaves one blank at the end of the first piece and one at the
        // start of the second. Both are trimmed on reading, so "b" follows the a's directly.
        QTest::newRow("blanks at 128 cut lost")
            << QString(127, 'a') + "  b" << QStringList{QString(127, 'a') + " ", " b"}
            << QString(127, 'a') + "b";
        // Quotes around a whole line are removed on reading.
        QTest::newRow("quoted line loses quotes") << "\"Hi\"" << QStringList{"\"Hi\""} << "Hi";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße\r\nZoë") << QStringList{QString::fromUtf8("Grüße..CrLf.."), QString::fromUtf8("Zoë")}
                                   << QString::fromUtf8("Grüße\r\nZoë");
        // No pieces, so Lines=0, and the message reads back as empty.
        QTest::newRow("empty body") << "" << QStringList{} << "";
    }
    void bodyRoundTrip()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, pieces);
        QFETCH(QString, readBack);
        QCOMPARE(SplitMessageBody(body), pieces);
        OneMessage one;
        one.msg->Message = body;
        Workspace out;
        ProfileFile written;
        const VTMessage* m = one.roundTrip(out, &written);
        const QString s = "Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1";
        // Lines records how many pieces were written.
        QCOMPARE(written.read(s, "Lines"), QString::number(pieces.size()));
        QCOMPARE(m->Message.value_or(QString()), readBack);
    }

    void version10JoinsWithLineBreaks()
    {
        // In 1.0 each piece is its own line. In 1.1 pieces are simply concatenated, and only the
        // marker makes a break.
        QCOMPARE(JoinMessageBody({"x", "y"}, "1.0"), QString("x\r\ny"));
        QCOMPARE(JoinMessageBody({"x", "y"}, "1.1"), QString("xy"));
        QCOMPARE(JoinMessageBody({"x..CrLf..", "y"}, "1.1"), QString("x\r\ny"));
        // A file without a version is a 1.0 file.
        QByteArray file(kExample);
        // Removing the [General] section and the marker turns the example into a 1.0 file. The
        // body must still read as two lines.
        file.replace("[General]\r\nVersion=1.1\r\n", "");
        file.replace("Message1=Dear [Name],..CrLf..", "Message1=Dear [Name],");
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables["C:\\Data\\Contacts.mdb"] = {"People"};
        ProfileFile in;
        in.parse(file);
        ReadWorkspace(ws, in, dbs.routine(ws));
        const VTMessage* m = ws.roots()[1]->children[0]->children[0]->children[0]->as<VTMessage>();
        QCOMPARE(*m->Message, QString("Dear [Name],\r\nsee you soon."));
    }

    void textFieldsRoundTrip()
    {
        OneMessage one;
        // The quotes and the trailing blank are dropped on reading, so From comes back as Sales.
        one.msg->From = "\"Sales\" ";
        one.msg->ToHdr = "[EMail]";
        one.msg->Subject = QString(300, 's');
        one.list->AddInclusion("ann@example.com");
        one.list->AddExclusion("zed@example.com");
        VTFilter f;
        f.PrevOp = "And";
        f.FieldName = "Age";
        f.FieldType = 4;
        f.Relation = "Greater than";
        f.Value = "";
        one.list->Filters.push_back(f);
        Workspace out;
        ProfileFile written;
        const VTMessage* m = one.roundTrip(out, &written);
        // The 300-character subject comes back cut to 254 characters.
        QCOMPARE(*m->From, QString("Sales"));
        QCOMPARE(*m->Subject, QString(254, 's'));
        // A body that was never set stays absent after the round trip.
        QVERIFY(!m->Message.has_value());
        const VTMailList* ml = out.roots().back()->children[0]->children[0]->as<VTMailList>();
        // Inclusion matches the address ignoring case.
        QVERIFY(ml->IsInclusion("ANN@example.com"));
        QVERIFY(ml->IsExclusion("zed@example.com"));
        // A Value set to empty is written as "Value=" and reads back present and empty, which
        // differs from the unset filter in the example.
        QCOMPARE(ml->Filters[0].Value.value_or("unset"), QString()); // set to empty: "Value="
        // The default "absent" is not returned, which shows the key was written.
        QCOMPARE(written.read("Databases\\1\\Tables\\1\\MailLists\\1\\Filters\\1", "Value", "absent"), QString());
    }

    void sameIndividualIncludedAndExcludedEndsExcluded()
    {
        QByteArray file(kExample);
        file.replace("[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions]\r\nCount=0\r\n",
                     "[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions\\1]\r\nName=Ann@x\r\n"
                     "[Databases\\1\\Tables\\1\\MailLists\\1\\Inclusions]\r\nCount=1\r\n");
        file.replace("[Databases\\1\\Tables\\1\\MailLists\\1\\Exclusions]\r\nCount=0\r\n",
                     "[Databases\\1\\Tables\\1\\MailLists\\1\\Exclusions\\1]\r\nName=ann@x\r\n"
                     "[Databases\\1\\Tables\\1\\MailLists\\1\\Exclusions]\r\nCount=1\r\n");
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables["C:\\Data\\Contacts.mdb"] = {"People"};
        ProfileFile in;
        in.parse(file);
        ReadWorkspace(ws, in, dbs.routine(ws));
        const VTMailList* ml = ws.roots()[1]->children[0]->children[0]->as<VTMailList>();
        // The same address in both lists, in different case, ends up excluded and not included.
        QVERIFY(!ml->IsInclusion("ann@x"));
        QVERIFY(ml->IsExclusion("ann@x"));
    }

    // A database that cannot be attached is reported and kept, unavailable,
    // with its tables, lists and messages as the file gives them.
    void missingDatabaseReportedAndKept()
    {
        QByteArray file(kExample);
        // Adds a second database that FakeDatabases knows. The first one's path is not in
        // dbs.tables.
        file.replace("[Databases]\r\nCount=1", "[Databases\\2]\r\nName=/data/other.db\r\n[Databases]\r\nCount=2");
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables["/data/other.db"] = {"Friends"};
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        ProfileFile in;
        in.parse(file);
        ReadWorkspace(ws, in, dbs.routine(ws));
        // Exactly one report, for the database that could not be attached.
        QCOMPARE(sp.texts(), QStringList{"Could not find file 'C:\\Data\\Contacts.mdb'."});
        // Roots are the Outbox, the missing database and the attached other.db.
        QCOMPARE(int(ws.roots().size()), 3);
        const Node* missing = ws.roots()[1].get();
        QCOMPARE(missing->text, QString("C:\\Data\\Contacts.mdb"));
        // The reported text is stored as the node's Unavailable reason.
        QCOMPARE(missing->as<VTDatabase>()->Unavailable, sp.texts().front());
        QCOMPARE(missing->children[0]->text, QString("People"));
        QCOMPARE(missing->children[0]->as<VTTable>()->EMailField, QString("EMail"));
        QCOMPARE(missing->children[0]->children[0]->children[0]->text, QString("Message1"));
        QCOMPARE(ws.roots()[2]->text, QString("/data/other.db"));
        // The file gives other.db no tables, so the Friends table comes only from the database and
        // has no lists.
        QVERIFY(ws.roots()[2]->children[0]->children.empty());
    }

    void tableNoLongerInDatabaseLeftOut()
    {
        Workspace ws;
        FakeDatabases dbs;
        // The database now has Customers in place of People. The file's People table, with its
        // list and message, is dropped and does not reach the saved file.
        dbs.tables["C:\\Data\\Contacts.mdb"] = {"Customers"};
        ProfileFile in;
        in.parse(kExample);
        ReadWorkspace(ws, in, dbs.routine(ws));
        QCOMPARE(ws.objectCount(), 2); // database and its one table, no lists
        ProfileFile out;
        WriteWorkspace(ws, out);
        QVERIFY(!out.toBytes().contains("People"));
    }

    void garbageLoadsWhatItCan_data()
    {
        // nodes counts every node, Outbox included.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("nodes");
        QByteArray ex(kExample);
        auto with = [&](const char* from, const char* to) {
            QByteArray f = ex;
            f.replace(from, to);
            return f;
        };
        // The example gives 5 nodes: Outbox, database, table, list, message.
        QTest::newRow("as written") << ex << 5;
        // An unreadable database count loads no database, leaving only the Outbox.
        QTest::newRow("count not a number") << with("[Databases]\r\nCount=1", "[Databases]\r\nCount=one") << 1;
        // A huge Count adds no nodes beyond the sections actually present.
        QTest::newRow("huge database count")
            << with("[Databases]\r\nCount=1", "[Databases]\r\nCount=2000000000") << 5;
        QTest::newRow("huge list count")
            << with("MailLists]\r\nCount=1", "MailLists]\r\nCount=2000000000") << 5;
        // A huge or unreadable Lines value still keeps the message node.
        QTest::newRow("huge lines") << with("Lines=2", "Lines=2000000000") << 5;
        QTest::newRow("lines not a number") << with("Lines=2", "Lines=x") << 5;
        // A negative message count drops the message, leaving 4 nodes.
        QTest::newRow("negative count") << with("Messages]\r\nCount=1", "Messages]\r\nCount=-3") << 4;
        QTest::newRow("field type not a number") << with("FieldType=10", "FieldType=ten") << 5;
        QTest::newRow("flag neither word") << with("ReadOnly=False", "ReadOnly=Perhaps") << 5;
        QTest::newRow("far position only") // the database x, not attached, kept unavailable
            << with("[Databases]\r\nCount=1", "[Databases\\1999999999]\r\nName=x\r\n[Databases]\r\nCount=2000000000")
            << 6;
        // Positions come from every section under a folder, whatever order.
        QTest::newRow("message known by its attachments only")
            << with("[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\1]", "[Elsewhere]") << 5;
        // Position 12 with nothing at 2..11 adds one node, M12, not eleven.
        QTest::newRow("positions 1 and 12")
            << with("[Databases\\1\\Tables\\1\\MailLists\\1\\Messages]\r\nCount=1",
                    "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages\\12]\r\nName=M12\r\n"
                    "[Databases\\1\\Tables\\1\\MailLists\\1\\Messages]\r\nCount=12")
            << 6;
        // The explicit length keeps the embedded NUL bytes. Only the Outbox results.
        QTest::newRow("binary bytes") << QByteArray("\x00\xff\xfe[\x01\x02]\r\n=\x80\x81\r\n[Databases]\r\nCount=7\x00", 30)
                                      << 1;
        QTest::newRow("empty file") << QByteArray() << 1;
    }
    void garbageLoadsWhatItCan()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, nodes);
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables["C:\\Data\\Contacts.mdb"] = {"People"};
        ScriptedPrompt sp; // any report is recorded, none is expected to block
        ProfileFile in;
        in.parse(file);
        ReadWorkspace(ws, in, dbs.routine(ws));
        QCOMPARE(ws.nodeCount(), nodes);
        // Even a garbage file raises at most one prompt.
        QVERIFY(sp.asked().size() <= 1);
    }

    void defaultWorkspace()
    {
        vttest::ProgramDir dir;
        // The stored mail Name becomes From of the default message.
        SaveSetting("Internet Mail", "Name", "Sales Office");
        Workspace ws;
        FakeDatabases dbs;
        // The default database is Documents/Default.mdb in the program folder. Its first table,
        // Contacts, gets the list and Other gets nothing.
        dbs.tables[dir.file("Documents/Default.mdb")] = {"Contacts", "Other"};
        InitWorkspace(ws, dir.file("Veltrana.vtd"), dbs.routine(ws));
        QCOMPARE(int(ws.roots().size()), 2);
        Node* table = ws.roots()[1]->children[0].get();
        QCOMPARE(table->text, QString("Contacts"));
        Node* list = table->children.at(0).get();
        QCOMPARE(list->text, QString("MailList1"));
        QVERIFY(list->expanded);
        const VTMailList* ml = list->as<VTMailList>();
        QCOMPARE(int(ml->Filters.size()), 1);
        QCOMPARE(ml->Filters[0].Relation, QString("Is Not Empty"));
        QCOMPARE(ml->Filters[0].PrevOp, QString("Or"));
        QCOMPARE(ml->Filters[0].FieldName, QString("EMail"));
        QCOMPARE(int(ml->Filters[0].FieldType), 10);
        Node* msg = list->children.at(0).get();
        QCOMPARE(msg->text, QString("Message1"));
        QCOMPARE(*msg->as<VTMessage>()->ToHdr, QString("[EMail]"));
        QCOMPARE(*msg->as<VTMessage>()->From, QString("Sales Office"));
        QVERIFY(!msg->as<VTMessage>()->Subject.has_value());
        QVERIFY(!QFile::exists(dir.file("Veltrana.vtd"))); // not written until saved

        // The default filter setting off: the list gets no row.
        SaveSetting("General", "DefaultFilter", "False");
        Workspace ws2;
        InitWorkspace(ws2, dir.file("Veltrana.vtd"), dbs.routine(ws2));
        QVERIFY(ws2.roots()[1]->children[0]->children[0]->as<VTMailList>()->Filters.empty());
    }

    void defaultWorkspaceWithoutDatabase()
    {
        vttest::ProgramDir dir;
        Workspace ws;
        FakeDatabases dbs; // Default.mdb missing: silently only the Outbox
        ScriptedPrompt sp;
        InitWorkspace(ws, dir.file("Veltrana.vtd"), dbs.routine(ws));
        QCOMPARE(ws.nodeCount(), 1);
        // A missing default database is not reported.
        QVERIFY(sp.asked().empty());
    }

    // A workspace file that is there but cannot be read is reported and
    // gives the Outbox alone (no default workspace to be saved over it).
    void unreadableFileReported_data()
    {
        QTest::addColumn<bool>("folder"); // a folder where the file should be, else a file without permissions
        QTest::newRow("folder") << true;
        QTest::newRow("no read permission") << false;
    }
    void unreadableFileReported()
    {
        QFETCH(bool, folder);
        // root reads files regardless of their permission bits, so that row cannot fail and is
        // skipped.
        if (!folder && geteuid() == 0)
            QSKIP("root reads files without permissions");
        vttest::ProgramDir dir;
        const QString file = dir.file("Veltrana.vtd");
        if (folder) {
            QVERIFY(QDir().mkpath(file));
        } else {
            QVERIFY(vttest::writeAll(file, kExample));
            // Leaves the owner only the write bit, so opening for reading fails.
            QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        }
        Workspace ws;
        FakeDatabases dbs;
        dbs.tables[dir.file("Documents/Default.mdb")] = {"Contacts"};
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        // InitWorkspace returns false, and it does not fall back to the default database, so only
        // the Outbox exists.
        QVERIFY(!InitWorkspace(ws, file, dbs.routine(ws)));
        QCOMPARE(ws.nodeCount(), 1);
        QCOMPARE(sp.texts().size(), 1);
        // The message begins with the file path and then the reason, which varies by case and is
        // not compared.
        QVERIFY2(sp.texts()[0].startsWith("The workspace file " + file + " could not be read: "), qPrintable(sp.texts()[0]));
        QVERIFY(sp.texts()[0].endsWith(". The workspace starts empty; the file is left as it is."));
        QVERIFY(sp.unexpected().isEmpty());
        // A missing file is no failure.
        Workspace fresh;
        QVERIFY(InitWorkspace(fresh, dir.file("other.vtd"), dbs.routine(fresh)));
    }
};

VT_TEST(WorkspaceFileTest)
#include "WorkspaceFileTest.moc"
