// The ACT! import through the installed program, on a contact file and its
// e-mail file written here in FoxPro's format: the new database's rows, the
// attached table and its e-mail field, the saved workspace file, and the
// failures that leave an earlier import as it was.
#include "../app/ProgramFixture.h"
#include "../common/TestMain.h"
#include "../db/DbTestUtil.h"

#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace vt;
using apptest::ProgramFixture;

namespace {

// Writes a Visual FoxPro table (header 0x30, code page 1252, the container
// name after the descriptors). argv: path, fields [[name, type, length]],
// records [[deleted, value...]] (null: a blank cell).
const char* kWriter = R"(
import sys, json, struct
path, fields, rows = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
rec_len = 1 + sum(f[2] for f in fields)
hdr_len = 32 + 32 * len(fields) + 1 + 263
out = bytearray(struct.pack('<BBBBIHH', 0x30, 126, 12, 12, len(rows), hdr_len, rec_len))
out += bytes(16) + bytes([0, 0x03]) + bytes(2)
offset = 1
for name, kind, length in fields:
    out += name.encode().ljust(11, b'\0') + kind.encode() + struct.pack('<IBBB', offset, length, 0, 0) + bytes(13)
    offset += length
out += b'\r' + bytes(263)
for row in rows:
    out += b'*' if row[0] else b' '
    for (name, kind, length), v in zip(fields, row[1:]):
        s = b'' if v is None else str(v).encode('cp1252')
        out += s.rjust(length) if kind == 'N' else s.ljust(length)
out += b'\x1a'
open(path, 'wb').write(out)
)";

void writeTable(const QString& path, const QJsonArray& fields, const QJsonArray& rows)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromUtf8(kWriter), path,
             QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

const QJsonArray kContactFields{QJsonArray{"CONTACT", "C", 30}, QJsonArray{"COMPANY", "C", 30}};
const QJsonArray kContacts{QJsonArray{false, "Ann Lee", "Acme"}, QJsonArray{false, "Bo Ek", "Björk AB"},
                           QJsonArray{false, "Cy Day", "Delta"}, QJsonArray{false, "Di Fox", "Echo"}};
const QJsonArray kEdbFields{QJsonArray{"PREFERENCE", "N", 3}, QJsonArray{"RECNO_REF", "N", 8},
                            QJsonArray{"LOGON", "C", 64}};

// The rows of a table, "field|field;...", in their order.
QString rowsOf(const QString& file, const QString& select)
{
    const QByteArray sql = "SELECT group_concat(r, ';') FROM (SELECT " + select.toUtf8() + " AS r FROM CONTACTS ORDER BY rowid)";
    return dbtest::scalar(file, sql.constData());
}

} // namespace

class ActTest : public QObject {
    Q_OBJECT
private slots:
    // The contact file CONTACTS.DBF becomes CONTACTS.mdb beside it, an
    // earlier CONTACTS.mdb replaced: the contacts in their order with the
    // address of their last preferred e-mail row (other preferences, deleted
    // rows and rows of a deleted contact ignored); the linked tables gone;
    // attached, its e-mail field EMAIL; an undo point; in the saved workspace.
    void importsBesideTheContactFile()
    {
        ProgramFixture f;
        const QString act = f.dir.file("ACT");
        QDir().mkpath(act);
        // The second record is marked deleted: the e-mail rows count it.
        QJsonArray contacts = kContacts;
        contacts.insert(1, QJsonArray{true, "Old Guy", "Gone"});
        writeTable(act + "/CONTACTS.DBF", kContactFields, contacts);
        writeTable(act + "/CONTACTS.EDB", kEdbFields,
                   QJsonArray{QJsonArray{false, 0, 1, "ann@acme.example"}, QJsonArray{false, 1, 3, "bo@home.example"},
                              QJsonArray{false, 0, 4, "first@delta.example"},
                              QJsonArray{false, 0, 4, "cy@delta.example"}, QJsonArray{true, 0, 5, "deleted@x.example"},
                              QJsonArray{false, 2, 1, "ann@home.example"}, QJsonArray{false, 0, 2, "old@x.example"}});
        const QString target = act + "/CONTACTS.mdb";
        QVERIFY(dbtest::makeDb(target, "CREATE TABLE Earlier (a INTEGER);"));

        ScriptedPrompt sp;
        sp.answerFile(act + "/CONTACTS.DBF");
        f.win->mnuFileImportAct->trigger();
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('\n')));
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(sp.asked()[0].title, ResText(2179));

        QCOMPARE(rowsOf(target, "CONTACT || '|' || COMPANY || '|' || ifnull(EMAIL, '')"),
                 QString("Ann Lee|Acme|ann@acme.example;Bo Ek|Björk AB|;Cy Day|Delta|cy@delta.example;Di Fox|Echo|"));
        QCOMPARE(dbtest::scalar(target, "SELECT group_concat(name) FROM sqlite_master WHERE type IN ('table', 'view')"),
                 QString("CONTACTS"));
        QVERIFY(!QFile::exists(target + ".tmp"));

        Node* table = f.find(kind::Table(), "CONTACTS");
        QVERIFY(table);
        QCOMPARE(table->parent->text, target);
        QCOMPARE(table->as<VTTable>()->EMailField, QString("EMAIL"));
        QVERIFY(f.win->undoRedo().canUndo());

        f.win->fileSave();
        QVERIFY(QString::fromUtf8(vttest::readAll(f.dir.file("Veltrana.vtd"))).contains(target));

        // Imported again (the e-mail rows changed): the same node shows the new file.
        writeTable(act + "/CONTACTS.EDB", kEdbFields, QJsonArray{QJsonArray{false, 0, 5, "di@echo.example"}});
        const int roots = int(f.ws().roots().size());
        sp.answerFile(act + "/CONTACTS.DBF");
        f.win->runCommand(Command::FileImportAct);
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(int(f.ws().roots().size()), roots);
        QCOMPARE(f.ws().selectedNode(), table);
        QCOMPARE(rowsOf(target, "ifnull(EMAIL, '')"), QString(";;;di@echo.example"));
    }

    void failuresKeepTheEarlierDatabase_data()
    {
        QTest::addColumn<QJsonArray>("edbFields");
        QTest::addColumn<QJsonArray>("edbRows");
        QTest::addColumn<QString>("message");
        QTest::newRow("no e-mail file") << QJsonArray() << QJsonArray() << ResText(2409).arg("%1/CONTACTS.edb");
        QTest::newRow("contact past the last")
            << kEdbFields << QJsonArray{QJsonArray{false, 0, 1, "a@x.example"}, QJsonArray{false, 0, 5, "b@x.example"}}
            << ResText(2416).arg("2", "%1/CONTACTS.edb", "5", "4");
        QTest::newRow("no contact number")
            << kEdbFields << QJsonArray{QJsonArray{false, 0, QJsonValue(), "a@x.example"}}
            << ResText(2417).arg("1", "%1/CONTACTS.edb", "RECNO_REF");
        QTest::newRow("empty preference")
            << kEdbFields << QJsonArray{QJsonArray{false, QJsonValue(), 1, "a@x.example"}}
            << ResText(2417).arg("1", "%1/CONTACTS.edb", "PREFERENCE");
        QTest::newRow("no LOGON field")
            << QJsonArray{QJsonArray{"PREFERENCE", "N", 3}, QJsonArray{"RECNO_REF", "N", 8}}
            << QJsonArray{QJsonArray{false, 0, 1}} << QString();
    }

    // A failure is shown, nothing is attached, an earlier import stays as it
    // was and no half-made file is left; the undo point was taken first.
    void failuresKeepTheEarlierDatabase()
    {
        QFETCH(QJsonArray, edbFields);
        QFETCH(QJsonArray, edbRows);
        QFETCH(QString, message);
        ProgramFixture f;
        const QString act = f.dir.file("ACT");
        QDir().mkpath(act);
        writeTable(act + "/CONTACTS.dbf", kContactFields, kContacts);
        if (!edbFields.isEmpty())
            writeTable(act + "/CONTACTS.edb", edbFields, edbRows);
        const QString target = act + "/CONTACTS.mdb";
        QVERIFY(dbtest::makeDb(target, "CREATE TABLE Earlier (a INTEGER); INSERT INTO Earlier VALUES (7);"));
        const QByteArray before = vttest::readAll(target);
        const int roots = int(f.ws().roots().size());

        ScriptedPrompt sp;
        sp.answerFile(act + "/CONTACTS.dbf").answer(Prompt::Answer::Ok);
        f.win->runCommand(Command::FileImportAct);
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('\n')));
        QCOMPARE(sp.asked().size(), size_t(2));
        QCOMPARE(sp.asked()[1].icon, Prompt::Icon::Critical);
        if (message.isEmpty())
            QVERIFY(sp.texts().last().contains("LOGON"));
        else
            QCOMPARE(sp.texts().last(), message.arg(act));
        QCOMPARE(vttest::readAll(target), before);
        QVERIFY(!QFile::exists(target + ".tmp"));
        QCOMPARE(int(f.ws().roots().size()), roots);
        QVERIFY(!f.find(kind::Table(), "CONTACTS"));
        QVERIFY(f.win->undoRedo().canUndo());
    }

    // Cancelling the file dialog does nothing, not even an undo point.
    void cancel()
    {
        ProgramFixture f;
        ScriptedPrompt sp;
        sp.answerFile(QString());
        f.win->runCommand(Command::FileImportAct);
        QVERIFY(sp.unexpected().isEmpty());
        QVERIFY(!f.win->undoRedo().canUndo());
    }
};

VT_TEST(ActTest)
#include "ActTest.moc"
