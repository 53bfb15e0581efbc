/*
 * Tests the Outbox pane against real files in a temporary program directory. Each case creates a
 * vttest::ProgramDir, writes messages into its Outbox with OutboxWriter, then builds a Pane wired
 * to a Send All action. It checks what FillOutboxList returns, the filled signal, the listed
 * columns and the Send All state. It also checks the body shown when a row becomes current, and
 * which files DeleteOutboxItems and DeleteAll remove after a scripted prompt answer.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"

#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "send/OutboxFile.h"
#include "send/OutboxList.h"
#include "send/OutboxPane.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace vt;

namespace {
// Sender, recipient and From name are fixed, so only the To name, subject and body differ between
// cases.
OutboxMessage message(const QString& to, const QString& subject, const QString& body)
{
    OutboxMessage m;
    m.sender = "sales@example.org";
    m.recipient = "someone@example.com";
    m.toText = to;
    m.fromText = "Sales";
    m.subject = subject;
    m.body = body;
    return m;
}

// Writes the message as Outbox file text into the program directory's Outbox; the writer's result
// is not used by this file's tests.
QString write(const OutboxMessage& m) { return OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(m)); }

// The pane over the program directory's Outbox, with a Send All button.
struct Pane {
    QAction sendAll{"Send All"};
    OutboxPane pane;
    Pane() { pane.setSendAllButton(&sendAll); }
    // Sorted so that comparisons do not depend on the order in which the pane lists the files.
    QStringList column(int c) const
    {
        QStringList r;
        for (int i = 0; i < pane.lvOutbox->topLevelItemCount(); ++i)
            r << pane.lvOutbox->topLevelItem(i)->text(c);
        r.sort();
        return r;
    }
    // Returns null when no row's column 0 exactly matches, so callers verify the pointer before
    // using it.
    QTreeWidgetItem* item(const QString& to) const
    {
        const auto found = pane.lvOutbox->findItems(to, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
};
} // namespace

class OutboxPaneTest : public QObject {
    Q_OBJECT
private slots:
    void fillOutboxList_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<bool>("sendAll");
        // Unlike "empty folder", the Outbox directory is never created here.
        QTest::newRow("no folder") << "none" << QStringList{} << QStringList{} << false;
        QTest::newRow("empty folder") << "empty" << QStringList{} << QStringList{} << false;
        // An empty To name is not listed, but Send All still has it to send.
        QTest::newRow("only an empty To") << "emptyTo" << QStringList{} << QStringList{} << true;
        // Ann's subject is empty and her body starts with a header-like line, so her listed
        // subject must stay empty. notes.txt holds a To header but must add no row.
        QTest::newRow("mixed") << "mixed"
                               << QStringList{"Ann", QString::fromUtf8("Zoë Ærø")}
                               << QStringList{"", QString::fromUtf8("Grüße aus Köln – ") + QString(60, 'x')}
                               << true;
    }
    void fillOutboxList()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, to);
        QFETCH(QStringList, subjects);
        QFETCH(bool, sendAll);
        vttest::ProgramDir dir;
        if (folder != "none")
            QDir().mkpath(AppFilePath("Outbox"));
        if (folder == "emptyTo" || folder == "mixed")
            write(message("", "not listed", "x"));
        if (folder == "mixed") {
            // A body line that looks like a header is not the subject.
            write(message("Ann", "", "Subject: from the body\r\nhi"));
            write(message(QString::fromUtf8("Zoë Ærø"), subjects[1], QString::fromUtf8("Grüße")));
            vttest::writeAll(AppFilePath("Outbox/notes.txt"), "To: \"Not\"<a message@x>\r\n");
        }
        Pane p;
        // Filling must clear whatever the preview showed before.
        p.pane.txtOutbox->setPlainText("left over");
        QSignalSpy filled(&p.pane, &OutboxPane::filled);
        // The count excludes the empty-To file, so it equals the number of listed names, not the
        // number of files.
        QCOMPARE(p.pane.FillOutboxList(), int(to.size()));
        QCOMPARE(filled.size(), 1);
        QCOMPARE(filled[0][0].toInt(), int(to.size()));
        QCOMPARE(p.column(0), to);
        QStringList s = subjects;
        s.sort();
        QCOMPARE(p.column(1), s);
        QCOMPARE(p.sendAll.isEnabled(), sendAll);
        QVERIFY(p.pane.txtOutbox->toPlainText().isEmpty());
        // Every listed row must have text in column 2.
        for (const QString& sent : p.column(2))
            QVERIFY(!sent.isEmpty());
    }

    void showOutboxBody_data()
    {
        QTest::addColumn<QString>("body");
        // Lines starting with a dot and a lone "." must come back exactly as written.
        QTest::newRow("dots") << ".hidden\r\n.\r\n..two\r\nend";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing line break") << "x\r\n";
        QTest::newRow("quoted-printable") << QString::fromUtf8("Liebe Zoë,\r\n.ünd = gleich\r\n") + QString(200, 'y');
        QTest::newRow("long ASCII line") << QString(1200, 'a') + "\r\n.b";
    }
    void showOutboxBody()
    {
        QFETCH(QString, body);
        vttest::ProgramDir dir;
        write(message("Ann", "s", body));
        Pane p;
        p.pane.FillOutboxList();
        QTreeWidgetItem* item = p.item("Ann");
        QVERIFY(item);
        p.pane.lvOutbox->setCurrentItem(item); // as a click does
        // Setting the current item shows the body in the preview with each CRLF turned into LF.
        QCOMPARE(p.pane.txtOutbox->toPlainText(), QString(body).replace("\r\n", "\n"));
        // The data stored on the item, read back through OutboxBodyText, yields the original body
        // unchanged, CRLFs included.
        QCOMPARE(OutboxBodyText(item->data(0, Qt::UserRole).toString()), body);
    }

    void deleteSelected_data()
    {
        QTest::addColumn<Prompt::Answer>("answer");
        QTest::addColumn<QStringList>("left");
        // Ann and Cy are selected, so Yes leaves only Bob while No leaves all three.
        QTest::newRow("yes") << Prompt::Answer::Yes << QStringList{"Bob"};
        QTest::newRow("no") << Prompt::Answer::No << QStringList{"Ann", "Bob", "Cy"};
    }
    void deleteSelected()
    {
        QFETCH(Prompt::Answer, answer);
        QFETCH(QStringList, left);
        vttest::ProgramDir dir;
        for (const char* n : {"Ann", "Bob", "Cy"})
            write(message(n, "s", "b"));
        Pane p;
        p.pane.FillOutboxList();
        p.item("Ann")->setSelected(true);
        p.item("Cy")->setSelected(true);
        ScriptedPrompt sp;
        sp.answer(answer);
        p.pane.DeleteOutboxItems();
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to delete the messages(es)?"});
        QCOMPARE(sp.asked()[0].icon, Prompt::Icon::Question);
        QCOMPARE(p.column(0), left);
        // The files on disk must match the rows left in the list.
        QCOMPARE(ListOutboxFiles(AppFilePath("Outbox")).size(), left.size());

        // Nothing selected: nothing asked.
        p.pane.lvOutbox->clearSelection();
        p.pane.DeleteOutboxItems();
        // With nothing selected no prompt appears, so the prompt count stays at one.
        QCOMPARE(sp.asked().size(), size_t(1));
    }

    void deleteAll_data()
    {
        QTest::addColumn<Prompt::Answer>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << Prompt::Answer::Yes << 0;
        // The unlisted empty-To file is counted too: after No, both message files remain.
        QTest::newRow("no") << Prompt::Answer::No << 2;
    }
    void deleteAll()
    {
        QFETCH(Prompt::Answer, answer);
        QFETCH(int, left);
        vttest::ProgramDir dir;
        write(message("Ann", "s", "b"));
        write(message("", "unlisted", "b")); // goes too
        vttest::writeAll(AppFilePath("Outbox/keep.txt"), "not a message");
        Pane p;
        p.pane.FillOutboxList();
        ScriptedPrompt sp;
        sp.answer(answer);
        p.pane.DeleteAll();
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to empty the Outbox?"});
        QCOMPARE(ListOutboxFiles(AppFilePath("Outbox")).size(), left);
        // Send All stays enabled exactly when message files remain.
        QCOMPARE(p.sendAll.isEnabled(), left > 0);
        QVERIFY(QFile::exists(AppFilePath("Outbox/keep.txt"))); // only Outbox files go
    }
};

VT_TEST(OutboxPaneTest)
#include "OutboxPaneTest.moc"
