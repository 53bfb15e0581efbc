/*
 * Drives the whole program against a local SMTP test server to check the Send path: the
 * confirmation questions with their icons and buttons, and the merge of subject and body from the
 * default contact database. It also covers the Outbox files written when sending waits, Send All
 * and deletion in the Outbox pane, and the Outbox question on exit. SendProgram builds each case:
 * it starts the server, saves Internet Mail settings that point at it, collects the error logs the
 * send windows would show, and puts placeholders into Message1. ScriptedPrompt returns queued
 * answers in order and records each question, so every test queues its answers before the action
 * that asks.
 */
#include "../common/TestMain.h"
#include "../send/SmtpTestServer.h"
#include "ProgramFixture.h"

#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/OutboxFile.h"
#include "send/OutboxPane.h"
#include "send/frmSendSMTP.h"
#include "settings/frmOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QTreeWidget>
#include <sqlite3.h>

using namespace vt;

namespace {
// The exact texts the program shows; tests compare whole strings, so these must match it character
// for character.
const QString kOutboxNotEmpty = "You currently have messages in the Oubox.  If you send now, those messages will be "
                                "sent as well. Are you sure you want to send now?";
const QString kUnsentLeft = "You have unsent messages in the 'Outbox'.  You may send them later or delete them by "
                            "selecting a command from the Outbox menu.";
const QString kPlacedInOutbox = "Your e-mail messages will be placed in your 'Outbox' folder.  To send them, select "
                                "the 'Outbox' folder and choose the 'Send All' command.";
const QString kNoSender = "Your e-mail address is not set, so the messages would have no sender. Enter it on the "
                          "Internet Mail tab of View > Options, then choose Send again.";
// The Yes/No/Cancel question asked when the Outbox already holds files of the same message; files
// is their count, for example 5 in earlierFilesOfTheSameMessage, which leaves the other message's
// file out of it.
QString sameMessage(int files)
{
    return QString("The Outbox already holds %1 messages of News for [FirstName], made by an earlier Send.\n\n"
                   "Yes replaces them: they are deleted and the message is made again for every member.\n"
                   "No keeps them as they are and makes nothing new.\n"
                   "Cancel stops here.")
        .arg(files);
}

// The merge fields of one contact; the map that holds them is keyed by e-mail address.
struct Member {
    QString first, last, city;
};

// The members of MailList1 (its default row: EMail is not empty), read from
// the default database itself.
QMap<QString, Member> members(const QString& dbPath)
{
    QMap<QString, Member> r;
    sqlite3* db = nullptr;
    // If the database cannot be opened read-only, the map comes back empty and every member count
    // in the callers is zero.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return r;
    sqlite3_stmt* st = nullptr;
    // Only rows with a non-empty EMail are taken, the same rows MailList1 sends to.
    sqlite3_prepare_v2(db, "SELECT EMail, FirstName, LastName, City FROM Contacts WHERE EMail <> ''", -1, &st,
                       nullptr);
    // Reads column c of the current row as UTF-8 text.
    auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
    while (sqlite3_step(st) == SQLITE_ROW)
        r.insert(text(0), {text(1), text(2), text(3)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

// The whole program, its mail settings pointing at a real server, and the
// error logs the send windows showed.
struct SendProgram {
    SmtpTestServer server;
    apptest::ProgramFixture f;
    QStringList logs;

    explicit SendProgram(const QString& remoteHost = {}, const QStringList& serverOptions = {})
        : server(serverOptions), f([&](vttest::ProgramDir&) {
              SaveSetting("Internet Mail", "Name", "Sales Office");
              SaveSetting("Internet Mail", "EMail", "sales@example.org");
              SaveSetting("Internet Mail", "RemoteHost", remoteHost.isEmpty() ? server.remoteHost() : remoteHost);
          })
    {
        // Sends error logs into logs instead of a window; the destructor resets the shower to an
        // empty function so no later test writes into a destroyed SendProgram.
        frmSendSMTP::setErrorLogShower([this](const QString& log) { logs << log; });
        // The message of the default workspace, with placeholders to merge.
        VTMessage* msg = message()->as<VTMessage>();
        msg->Subject = "News for [FirstName]";
        // The second body line starts with a dot, and roadOfOneMessage expects it to arrive
        // unchanged, which in SMTP needs the sender to double a leading dot.
        msg->Message = "Dear [FirstName] [LastName],\r\n.see you in [City].";
    }
    ~SendProgram() { frmSendSMTP::setErrorLogShower({}); }

    Node* message() { return f.find(kind::Message(), "Message1"); }
    Node* outbox() { return f.find(kind::Outbox()); }
    QStringList outboxFiles() const { return ListOutboxFiles(AppFilePath("Outbox")); }
    QMap<QString, Member> members() const { return ::members(AppFilePath("Documents/Default.mdb")); }
    QStringList received() const
    {
        // Takes the first envelope recipient of each received message without quotes and sorts the
        // list, so the result does not depend on delivery order.
        QStringList r;
        for (const QJsonObject& m : server.messages())
            r << m["rcpt_tos"].toArray()[0].toString().remove('"');
        r.sort();
        return r;
    }
    // The first action of a toolbar, or null if it has none; the tests use it as the toolbar's
    // main button.
    QAction* button(QToolBar* tb) const { return tb->actions().value(0); }
    // The question Send asks first.
    QString confirmation() const
    {
        // The count comes from the database rather than from the program, so the question only
        // matches if both read the same rows.
        return QString("Send News for [FirstName] to %1 members of MailList1?").arg(members().size());
    }
};
} // namespace

class SendTest : public QObject {
    Q_OBJECT
private slots:
    void roadOfOneMessage()
    {
        // Message1 under MailList1 of the default workspace, Send with
        // "SendImmediate" on: asked once, one merged mail per member, the
        // Outbox empty, nothing said.
        SendProgram p;
        QVERIFY(p.server.port());
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes);
        p.f.click(p.message());
        // Ctrl+M on the selected message is the Send command.
        QTest::keyClick(p.f.win.get(), Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(sp.texts(), QStringList{p.confirmation()});
        QCOMPARE(sp.asked()[0].icon, Prompt::Icon::Question);
        QCOMPARE(sp.asked()[0].buttons, Prompt::Buttons::YesNo);

        const QMap<QString, Member> want = p.members();
        // Guards against a database so small that the merge checks below would prove little.
        QVERIFY(want.size() > 30);
        // Every member's mail reached the server, or was refused by it (the
        // server refuses malformed addresses such as "dario@@example.net"),
        // and each refusal is a line of the error log.
        const QStringList received = p.received();
        for (const QString& a : received)
            QVERIFY2(want.contains(a), qPrintable(a));
        // All refusals come in one log, one CRLF-separated line each, so refused plus received
        // must equal the number of members.
        QCOMPARE(p.logs.size(), 1);
        const QStringList refusals = p.logs[0].split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(refusals.size() + received.size(), want.size());
        QCOMPARE(refusals.filter("malformed address").size(), refusals.size());
        QVERIFY(received.contains("ada.albers@example.com"));
        for (const QJsonObject& m : p.server.messages()) {
            // The member is looked up by the delivered recipient, so each mail is checked against
            // that contact's own fields.
            const Member who = want[m["rcpt_tos"].toArray()[0].toString().remove('"')];
            const QJsonObject h = m["headers"].toObject();
            QCOMPARE(h["From"].toString(), QString("Sales Office <sales@example.org>"));
            QCOMPARE(h["Subject"].toString(), "News for " + who.first);
            // The expected body gains a CRLF after its last line.
            QCOMPARE(m["body"].toString(),
                     QString("Dear %1 %2,\r\n.see you in %3.\r\n").arg(who.first, who.last, who.city));
        }
        QVERIFY(p.outboxFiles().isEmpty());
    }

    void generateNowSendLater()
    {
        // "SendImmediate" off: Send only fills the Outbox and says so; the
        // Outbox pane lists what waits; Send All from its toolbar delivers it.
        SendProgram p;
        SaveSetting("General", "SendImmediate", "False");
        ScriptedPrompt sp;
        // Yes to the confirmation, then Ok to the notice that the mails were placed in the Outbox.
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok);
        p.f.click(p.message());
        p.button(p.f.win->tbMessage1)->trigger();
        QCOMPARE(sp.texts(), (QStringList{p.confirmation(), kPlacedInOutbox}));
        QCOMPARE(sp.asked()[1].icon, Prompt::Icon::Information);
        QVERIFY(p.server.messages().isEmpty());
        const QMap<QString, Member> want = p.members();
        QCOMPARE(p.outboxFiles().size(), want.size());

        p.f.click(p.outbox());
        OutboxPane* pane = p.f.win->grpOutbox;
        // The title counts the unsent items, one file per member here.
        QCOMPARE(p.f.win->lblTitle1->text(), QString("Outbox: %1 Unsent Items").arg(want.size()));
        QCOMPARE(pane->lvOutbox->topLevelItemCount(), want.size());
        QVERIFY(p.button(p.f.win->tbOutbox)->isEnabled());
        QTreeWidgetItem* item = pane->lvOutbox->findItems("ada.albers@example.com", Qt::MatchExactly).value(0);
        QVERIFY(item);
        QCOMPARE(item->text(1), QString("News for Ada"));
        pane->lvOutbox->scrollToItem(item);
        const QRect r = pane->lvOutbox->visualItemRect(item);
        // Clicking the row's centre shows its body in the preview, where the message's CRLF line
        // ends appear as plain line breaks.
        QTest::mouseClick(pane->lvOutbox->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(pane->txtOutbox->toPlainText(), QString("Dear Ada Albers,\n.see you in Bergen."));

        sp.clear();
        p.button(p.f.win->tbOutbox)->trigger();
        QCOMPARE(sp.texts(), QStringList());
        // Each refusal line in the log ends with CRLF, so delivered mails plus counted refusals
        // must equal the members; with no log the refusals count as zero.
        QCOMPARE(p.server.messages().size() + (p.logs.isEmpty() ? 0 : p.logs[0].count("\r\n")), want.size());
        QVERIFY(p.outboxFiles().isEmpty());
        QCOMPARE(p.f.win->lblTitle1->text(), QString("Outbox: Empty"));
        QCOMPARE(pane->lvOutbox->topLevelItemCount(), 0);
        // With the Outbox empty, Send All is disabled again.
        QVERIFY(!p.button(p.f.win->tbOutbox)->isEnabled());
    }

    // The only column is the answer given to the Outbox-not-empty question.
    void outboxAlreadyHoldsFiles_data()
    {
        QTest::addColumn<Prompt::Answer>("answer");
        QTest::newRow("no: nothing happens") << Prompt::Answer::No;
        QTest::newRow("yes: both are sent") << Prompt::Answer::Yes;
    }
    void outboxAlreadyHoldsFiles()
    {
        QFETCH(Prompt::Answer, answer);
        SendProgram p;
        OutboxMessage old;
        old.sender = "sales@example.org";
        old.recipient = "earlier@example.com";
        old.toText = "Earlier";
        old.body = "from before";
        // One earlier file from another send, so Send must ask the not-empty question after the
        // confirmation.
        OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(old));
        ScriptedPrompt sp;
        // Yes to the confirmation, then the row's answer to kOutboxNotEmpty.
        sp.answer(Prompt::Answer::Yes).answer(answer);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        QCOMPARE(sp.texts(), (QStringList{p.confirmation(), kOutboxNotEmpty}));
        QCOMPARE(sp.asked()[1].icon, Prompt::Icon::Question);
        if (answer == Prompt::Answer::No) {
            // No leaves the earlier file alone, makes none for the members and sends nothing.
            QCOMPARE(p.outboxFiles().size(), 1);
            QVERIFY(p.server.messages().isEmpty());
        } else {
            QVERIFY(p.received().contains("earlier@example.com"));
            QVERIFY(p.received().contains("ada.albers@example.com"));
            QVERIFY(p.outboxFiles().isEmpty());
        }
    }

    // Each row gives the message's subject and body, the expected question and its icon.
    void sendIsDeliberate_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("question"); // {n} stands for the number of members
        QTest::addColumn<Prompt::Icon>("icon");
        QTest::newRow("subject and text") << "News for [FirstName]" << "Dear [FirstName]"
                                          << "Send News for [FirstName] to {n} members of MailList1?"
                                          << Prompt::Icon::Question;
        QTest::newRow("no subject") << "" << "Dear [FirstName]"
                                    << "This message has no subject.\n\nSend (no subject) to {n} members of MailList1?"
                                    << Prompt::Icon::Warning;
        // A body of only spaces and line breaks counts as no text.
        QTest::newRow("no text") << "Hi" << " \r\n "
                                 << "This message has no text.\n\nSend Hi to {n} members of MailList1?"
                                 << Prompt::Icon::Warning;
        // What a double click on New Message makes.
        QTest::newRow("blank message")
            << "" << "" << "This message has no subject and no text.\n\nSend (no subject) to {n} members of MailList1?"
            << Prompt::Icon::Warning;
    }
    void sendIsDeliberate()
    {
        // No to the question: nothing is made and nothing is sent.
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, question);
        QFETCH(Prompt::Icon, icon);
        SendProgram p;
        VTMessage* msg = p.message()->as<VTMessage>();
        msg->Subject = subject;
        msg->Message = body;
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::No);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        // {n} is replaced with the member count before the comparison.
        QCOMPARE(sp.texts(), QStringList{QString(question).replace("{n}", QString::number(p.members().size()))});
        QCOMPARE(sp.asked()[0].icon, icon);
        QCOMPARE(sp.unexpected(), QStringList());
        QVERIFY(p.outboxFiles().isEmpty());
        QVERIFY(p.server.messages().isEmpty());
        QVERIFY(p.logs.isEmpty());
    }

    void optionStopsTheQuestion()
    {
        // Cleared in View > Options, the check box lets Send go on unasked.
        SendProgram p;
        {
            // The dialog lives in its own scope, so it is gone before Send runs and only the saved
            // setting carries the change.
            frmOptions dlg(p.f.win.get());
            QVERIFY(dlg.chkAskBeforeSend->isChecked());
            dlg.chkAskBeforeSend->click();
            dlg.cmdOK->click();
        }
        QCOMPARE(GetSetting("General", "AskBeforeSend"), QString("False"));
        ScriptedPrompt sp;
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        QCOMPARE(sp.texts(), QStringList());
        QVERIFY(p.received().contains("ada.albers@example.com"));
        // A fresh dialog reads the saved value, which shows that OK stored it.
        frmOptions again;
        QVERIFY(!again.chkAskBeforeSend->isChecked());
    }

    void emptySenderStopsBeforeAnything()
    {
        SendProgram p;
        // An address made only of spaces and angle brackets counts as no address.
        SaveSetting("Internet Mail", "EMail", " <> ");
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        QCOMPARE(sp.texts(), QStringList{kNoSender});
        QCOMPARE(sp.asked()[0].icon, Prompt::Icon::Warning);
        QVERIFY(p.outboxFiles().isEmpty());
        QVERIFY(p.server.messages().isEmpty());
    }

    // Columns: the answer to the same-message question, and whether SendImmediate is switched on
    // before the second Send.
    void earlierFilesOfTheSameMessage_data()
    {
        QTest::addColumn<Prompt::Answer>("answer");
        QTest::addColumn<bool>("immediate");
        QTest::newRow("yes: replaced") << Prompt::Answer::Yes << false;
        QTest::newRow("no: kept") << Prompt::Answer::No << false;
        QTest::newRow("cancel: nothing happens") << Prompt::Answer::Cancel << false;
        QTest::newRow("no, sending at once: the kept ones are sent") << Prompt::Answer::No << true;
    }
    void earlierFilesOfTheSameMessage()
    {
        // A Send cut short left 5 of the message's files in the Outbox (and
        // another message's file waits there too). Sending the message again
        // never makes a second file for a member.
        QFETCH(Prompt::Answer, answer);
        QFETCH(bool, immediate);
        SendProgram p;
        SaveSetting("General", "SendImmediate", "False");
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        const int members = p.members().size();
        QStringList files = p.outboxFiles();
        QCOMPARE(files.size(), members);
        // Keeping only the first five files stands for a Send that was cut short.
        for (const QString& f : files.mid(5))
            QVERIFY(QFile::remove(f));
        // The five files' contents are kept so the outcome can be told apart: replaced files
        // differ, kept files are byte-identical.
        QMap<QString, QByteArray> earlier;
        for (const QString& f : files.mid(0, 5))
            earlier[f] = vttest::readAll(f);
        OutboxMessage other;
        other.sender = "sales@example.org";
        other.recipient = "other@example.com";
        other.subject = "Another message";
        const QByteArray otherText = OutboxFileText(other);
        // write returns the path of the file it wrote, kept to check later that this file is never
        // touched.
        const QString otherFile = OutboxWriter(AppFilePath("Outbox")).write(otherText);

        sp.clear();
        sp.answer(Prompt::Answer::Yes).answer(answer);
        QStringList want{p.confirmation(), sameMessage(5)};
        if (immediate) {
            // The other message would go too: asked as ever.
            SaveSetting("General", "SendImmediate", "True");
            sp.answer(Prompt::Answer::Yes);
            want << kOutboxNotEmpty;
        } else if (answer != Prompt::Answer::Cancel) {
            sp.answer(Prompt::Answer::Ok);
            want << kPlacedInOutbox;
        }
        p.f.win->mnuMessageSend->trigger();
        QCOMPARE(sp.texts(), want);
        // The same-message question also offers Cancel, unlike the confirmation.
        QCOMPARE(sp.asked()[1].buttons, Prompt::Buttons::YesNoCancel);
        QCOMPARE(sp.unexpected(), QStringList());

        if (immediate) {
            // Nothing new was made: the five and the other message went out.
            QCOMPARE(p.server.messages().size(), 6);
            QVERIFY(p.outboxFiles().isEmpty());
            return;
        }
        QStringList recipients;
        for (const QString& f : p.outboxFiles())
            recipients << QString::fromUtf8(vttest::readAll(f)).section("RCPT TO: <", 1).section('>', 0, 0);
        QCOMPARE(vttest::readAll(otherFile), otherText);
        if (answer == Prompt::Answer::Yes) {
            // The five went; every member has one new file.
            QCOMPARE(recipients.size(), members + 1);
            QCOMPARE(QSet<QString>(recipients.begin(), recipients.end()).size(), members + 1);
            for (auto i = earlier.cbegin(); i != earlier.cend(); ++i)
                QVERIFY(vttest::readAll(i.key()) != i.value());
        } else {
            // The five kept files plus the other message's file, and nothing new.
            QCOMPARE(recipients.size(), 6);
            for (auto i = earlier.cbegin(); i != earlier.cend(); ++i)
                QCOMPARE(vttest::readAll(i.key()), i.value());
        }
    }

    void unreachableServer()
    {
        // "Connection Error", then the word about what waits in the Outbox.
        SendProgram p("127.0.0.1:1");
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok).answer(Prompt::Answer::Ok);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        QCOMPARE(sp.texts().size(), 3);
        QCOMPARE(sp.texts()[0], p.confirmation());
        // Only the prefix is compared, because the reason text after the host and port can vary.
        QVERIFY(sp.texts()[1].startsWith("Connection Error\n\n127.0.0.1, port 1: ")); // host, port, reason
        QCOMPARE(sp.texts()[2], kUnsentLeft);
        QCOMPARE(sp.asked()[1].icon, Prompt::Icon::Warning);
        QCOMPARE(sp.asked()[2].icon, Prompt::Icon::Information);
        // After the failure, every member's file stays in the Outbox.
        QCOMPARE(p.outboxFiles().size(), p.members().size());
    }

    void exitQuestionSendsTheOutbox()
    {
        SendProgram p;
        SaveSetting("General", "SendImmediate", "False");
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok);
        p.f.click(p.message());
        p.f.win->mnuMessageSend->trigger();
        QVERIFY(!p.outboxFiles().isEmpty());
        sp.clear();
        // No to saving the data, then Yes to sending the Outbox the first Send left full.
        sp.answer(Prompt::Answer::No).answer(Prompt::Answer::Yes);
        p.f.win->close();
        QCOMPARE(sp.texts(), (QStringList{"Do you wish to save your data?",
                                          "You have unsent messages in your Outbox.  Do you want to send them now?"}));
        QVERIFY(p.received().contains("ada.albers@example.com"));
        QVERIFY(p.outboxFiles().isEmpty());
    }

    void outboxMenuAndDelete()
    {
        SendProgram p;
        frmMain& w = *p.f.win;
        p.f.click(p.outbox());
        // Emitting aboutToShow runs the menu's update without opening it, so the enabled state of
        // Send All and Delete All can be read.
        emit w.mnuOutbox->aboutToShow();
        QVERIFY(!w.mnuOutboxSendAll->isEnabled());
        QVERIFY(!w.mnuOutboxDeleteAll->isEnabled());
        QCOMPARE(w.lblTitle1->text(), QString("Outbox: Empty"));

        for (const char* n : {"Ann", "Bob", "Cy"}) {
            // Each file has only a recipient and a display name; the list below is searched by
            // those names.
            OutboxMessage m;
            m.recipient = QString(n).toLower() + "@example.com";
            m.toText = n;
            OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(m));
        }
        p.f.click(p.outbox());
        QCOMPARE(w.lblTitle1->text(), QString("Outbox: 3 Unsent Items"));
        emit w.mnuOutbox->aboutToShow();
        QVERIFY(w.mnuOutboxSendAll->isEnabled());
        QVERIFY(w.mnuOutboxDeleteAll->isEnabled());

        // Del in the list deletes the selected messages after asking.
        QTreeWidget* list = w.grpOutbox->lvOutbox;
        // Two of the three are selected, so one file must be left.
        list->findItems("Ann", Qt::MatchExactly).value(0)->setSelected(true);
        list->findItems("Cy", Qt::MatchExactly).value(0)->setSelected(true);
        list->setFocus();
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to delete the messages(es)?"});
        QCOMPARE(w.lblTitle1->text(), QString("Outbox: 1 Unsent Items"));
        QCOMPARE(p.outboxFiles().size(), 1);

        sp.clear();
        sp.answer(Prompt::Answer::Yes);
        // Delete All asks its own question, separate from the one for deleting a selection.
        w.mnuOutboxDeleteAll->trigger();
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to empty the Outbox?"});
        QCOMPARE(w.lblTitle1->text(), QString("Outbox: Empty"));
        QVERIFY(p.outboxFiles().isEmpty());
    }
};

VT_TEST(SendTest)
#include "SendTest.moc"
