// The message pane, New Message, Insert Signature and the preview, driven
// through the controls of the installed program over the default workspace
// (Contacts > MailList1 > Message1).
#include "ProgramFixture.h"

#include "../common/TestMain.h"

#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "messages/MessagePane.h"
#include "messages/frmPreview.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "texts/ResText.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace vt;

namespace {

// The program with Message1 shown in the message pane and the window active,
// so that focus moves as a user's clicks move it.
struct MessageFixture : apptest::ProgramFixture {
    MessagePane* pane = nullptr;
    Node* list = nullptr;
    Node* message = nullptr;

    // prepare is passed on to ProgramFixture. The tests here use it to store settings, such as the
    // sender name or the signature, that the program should find.
    explicit MessageFixture(const std::function<void(vttest::ProgramDir&)>& prepare = {}) : ProgramFixture(prepare)
    {
        // Focus only follows setFocus and clicks inside an active window. If activation does not
        // happen in time, the fixture only warns, and the tests still run.
        QApplication::setActiveWindow(win.get());
        if (!QTest::qWaitForWindowActive(win.get()))
            qWarning("main window not active");
        pane = MessagePane::find(win.get());
        list = find(kind::MailList(), "MailList1");
        message = find(kind::Message(), "Message1");
        // Leaves Message1 shown in the message pane before each test starts.
        click(message);
    }

    VTMessage* msg() { return message->as<VTMessage>(); }
    // Looks a box up by its object name, so the box names in the data tables must match those
    // names exactly. An unknown name gives null.
    QWidget* box(const QString& name) { return pane->findChild<QWidget*>(name); }

    // A click on the field name, as the user makes it.
    void clickField(const QString& name)
    {
        // A field name that is not in the list fails the test, and the name is given in the
        // failure message.
        const auto items = pane->lbxMessageFields->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        // Clicks the middle of the item's rectangle, so the pane reacts as it would to a mouse
        // click rather than to a programmatic change of the current item.
        const QRect r = pane->lbxMessageFields->visualItemRect(items.front());
        QTest::mouseClick(pane->lbxMessageFields->viewport(), Qt::LeftButton, {}, r.center());
    }

    // A click that leaves the caret of a box at pos.
    void clickAt(QWidget* b, int pos)
    {
        // Scans the line edit from left to right along its middle row and clicks the first pixel
        // that maps to pos. For example, pos 0 is usually reached at x = 0. If no pixel maps
        // there, the test fails.
        if (auto* e = qobject_cast<QLineEdit*>(b)) {
            for (int x = 0; x < e->width(); ++x) {
                const QPoint p(x, e->height() / 2);
                if (e->cursorPositionAt(p) == pos) {
                    QTest::mouseClick(e, Qt::LeftButton, {}, p);
                    return;
                }
            }
            QFAIL("no point of the line puts the caret there");
        }
        // Any other box is taken to be the body. A cursor is built at pos, and the click goes to
        // the centre of that cursor's rectangle.
        auto* body = qobject_cast<QPlainTextEdit*>(b);
        QTextCursor c(body->document());
        c.setPosition(pos);
        QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->cursorRect(c).center());
    }

    // The toolbar action with resource text 2157. The tests use it alongside the Message menu's
    // Insert Signature item.
    QAction* signatureButton() { return win->toolButton(ResText(2157)); }
};

QString selectedText(QWidget* b)
{
    if (auto* e = qobject_cast<QLineEdit*>(b))
        return e->selectedText();
    // QTextCursor marks line breaks in a selection with U+2029. They are turned into "\n" so that
    // data rows can write line breaks plainly.
    return qobject_cast<QPlainTextEdit*>(b)->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
}

int caretOf(QWidget* b)
{
    if (auto* e = qobject_cast<QLineEdit*>(b))
        return e->cursorPosition();
    return qobject_cast<QPlainTextEdit*>(b)->textCursor().position();
}

QString textOf(QWidget* b)
{
    if (auto* e = qobject_cast<QLineEdit*>(b))
        return e->text();
    return qobject_cast<QPlainTextEdit*>(b)->toPlainText();
}

// Runs f; a modal window that opens meanwhile is looked at and closed.
// True when one opened.
bool modalDuring(const std::function<void()>& f, const std::function<void(QWidget*)>& look = {})
{
    // A 20 ms timer runs while f does. A modal window started by f runs its own event loop, so the
    // timer fires inside it. The timer hands the first modal it finds to look and then closes it,
    // which lets the modal's exec return to f. Only the first modal is handled; later ones are
    // left alone. If f opens no modal, the timer finds nothing and the result is false.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || seen)
            return;
        seen = true;
        if (look)
            look(m);
        m->close();
    });
    poll.start(20);
    f();
    return seen;
}

// Bruno, Jonas and Rosa, by hand.
void includeThree(VTMailList* list)
{
    // With the filters cleared, the list consists of the three addresses added by hand, which is
    // why the preview counts three records.
    list->Filters.clear();
    for (const char* a : {"bruno.brandt@example.org", "jonas.jansen@example.com", "rosa.rossi@example.net"})
        list->AddInclusion(QString::fromLatin1(a));
}

// Builds a single filter row that matches one city, joined to any earlier rows with "Or".
VTFilter cityIs(const QString& city)
{
    VTFilter f;
    f.PrevOp = "Or";
    f.FieldName = "City";
    f.FieldType = 10;
    f.Relation = "Equal to";
    f.Value = city;
    return f;
}

} // namespace

class MessageTest : public QObject {
    Q_OBJECT
private slots:
    void newMessage_data()
    {
        QTest::addColumn<QString>("emailField");
        QTest::addColumn<QString>("to");
        // If the table names an e-mail field, the new message's To line holds that field's
        // placeholder. If it names none, the To line holds the empty brackets.
        QTest::newRow("e-mail field") << "EMail" << "[EMail]";
        QTest::newRow("no e-mail field") << "" << "[]";
    }
    void newMessage()
    {
        QFETCH(QString, emailField);
        QFETCH(QString, to);
        // The sender name is stored before the program starts, so New Message can fill From with
        // it.
        MessageFixture f([](vttest::ProgramDir&) { SaveSetting("Internet Mail", "Name", "Ann Sender"); });
        f.list->parent->as<VTTable>()->EMailField = emailField;
        f.click(f.list);
        // A first new message, Message2, is made from the toolbar. The command that follows makes
        // the third, so the list ends with three messages.
        f.win->toolButton(ResText(2152))->trigger(); // Message2
        // Making Message2 moved the selection to it, so the list is selected again for the command
        // to act on.
        f.win->nodeClick(f.list);
        f.win->runCommand(Command::MailListNewMessage); // Message3
        Node* n = f.ws().selectedNode();
        QVERIFY(n && n->is(kind::Message()));
        QCOMPARE(n->text, QString("Message3"));
        QCOMPARE(n->parent, f.list);
        QCOMPARE(int(f.list->children.size()), 3);
        const auto* m = n->as<VTMessage>();
        QCOMPARE(m->From, OptText("Ann Sender"));
        QCOMPARE(m->ToHdr, OptText(to));
        QCOMPARE(m->Subject, OptText(QString()));
        QCOMPARE(m->Message, OptText(QString()));
        // Shown at once, with the body as the insertion target.
        QCOMPARE(f.win->currentPane(), f.win->grpMessage);
        QCOMPARE(f.pane->txtMessageTo->text(), to);
        QCOMPARE(f.pane->txtMessageFrom->text(), QString("Ann Sender"));
        QCOMPARE(f.pane->InsertTarget(), static_cast<QWidget*>(f.pane->txtMessageBody));
        QCOMPARE(f.win->mnuEditUndo->text(), QString("&Undo New Message"));
        // Undo takes back only the last new message; Message2 stays.
        f.win->runCommand(Command::EditUndo);
        QVERIFY(!f.find(kind::Message(), "Message3"));
        QVERIFY(f.find(kind::Message(), "Message2"));
    }

    void showMessageFillsThePane()
    {
        MessageFixture f;
        // The message object is changed directly. Clicking the list and then the message makes the
        // pane load it afresh.
        f.msg()->Subject = "Hi [FirstName]";
        f.msg()->Message = "Line one\r\nLine two";
        f.click(f.list);
        f.click(f.message);
        QCOMPARE(f.win->currentPane(), f.win->grpMessage);
        QStringList names;
        for (int i = 0; i < f.pane->lbxMessageFields->count(); ++i)
            names << f.pane->lbxMessageFields->item(i)->text();
        QCOMPARE(names, (QStringList{"ID", "FirstName", "LastName", "EMail", "Company", "City", "Age", "JoinDate",
                                     "Subscribed"}));
        QCOMPARE(f.pane->txtMessageTo->text(), QString("[EMail]"));
        QCOMPARE(f.pane->txtMessageSubject->text(), QString("Hi [FirstName]"));
        // The box shows LF line breaks, while the message the pane hands out keeps CR LF.
        QCOMPARE(f.pane->txtMessageBody->toPlainText(), QString("Line one\nLine two"));
        QCOMPARE(f.pane->message().body, QString("Line one\r\nLine two"));
        QCOMPARE(f.pane->InsertTarget(), static_cast<QWidget*>(f.pane->txtMessageBody));
        // Showing writes nothing back: a field never given a value stays so.
        QVERIFY(!f.msg()->Message->isEmpty());
        QCOMPARE(f.msg()->Message, OptText("Line one\r\nLine two"));
    }

    void tableThatCannotBeOpened()
    {
        MessageFixture f;
        // The select names a table that does not exist, so the field list stays empty. The rest of
        // the message is still shown, and no prompt appears.
        f.list->parent->as<VTTable>()->SelectStatement = "SELECT * FROM [NoSuchTable]";
        f.msg()->Subject = "Still shown";
        ScriptedPrompt sp;
        f.click(f.list);
        f.click(f.message);
        QCOMPARE(f.pane->lbxMessageFields->count(), 0);
        QCOMPARE(f.pane->txtMessageSubject->text(), QString("Still shown"));
        QVERIFY(sp.asked().empty());
    }

    // Every keystroke is in the message before the user leaves the box.
    void typingWritesBack_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored"); // after typing "ab", Enter (body only), "c"
        // From is emptied first, so it holds only what is typed. To keeps its "[EMail]" and gets
        // the typing after it. The body stores the Enter as CR LF.
        QTest::newRow("From") << "txtMessageFrom" << "ab c";
        QTest::newRow("To") << "txtMessageTo" << "[EMail]ab c";
        QTest::newRow("Subject") << "txtMessageSubject" << "ab c";
        QTest::newRow("body") << "txtMessageBody" << "ab\r\nc";
    }
    void typingWritesBack()
    {
        QFETCH(QString, box);
        QFETCH(QString, stored);
        MessageFixture f;
        QWidget* b = f.box(box);
        f.msg()->From = QString();
        f.click(f.list);
        f.click(f.message);
        // Waits for the focus to arrive before typing, since keys go to whichever box has it.
        b->setFocus();
        QTRY_VERIFY(b->hasFocus());
        // Moves the caret to the end without selecting, so typing adds to the existing To text
        // instead of replacing it.
        if (auto* e = qobject_cast<QLineEdit*>(b))
            e->end(false);
        QTest::keyClicks(b, "ab");
        // In the body, Return makes a line break. The line edits get a space instead.
        if (box == "txtMessageBody")
            QTest::keyClick(b, Qt::Key_Return);
        else
            QTest::keyClick(b, Qt::Key_Space);
        QTest::keyClicks(b, "c");
        // The box still has the focus, so any value found below was written without the user
        // leaving the box.
        QVERIFY(b->hasFocus());
        const QHash<QString, OptText> now{{"txtMessageFrom", f.msg()->From},
                                          {"txtMessageTo", f.msg()->ToHdr},
                                          {"txtMessageSubject", f.msg()->Subject},
                                          {"txtMessageBody", f.msg()->Message}};
        QCOMPARE(now.value(box), OptText(stored));
        // What preview and sending read is the same.
        const MessageText m = f.pane->message();
        const QHash<QString, QString> read{{"txtMessageFrom", m.from},
                                           {"txtMessageTo", m.to},
                                           {"txtMessageSubject", m.subject},
                                           {"txtMessageBody", m.body}};
        QCOMPARE(read.value(box), stored);
    }

    // A message removed while shown (here by Undo, which rebuilds every
    // node) is never written to again.
    void removedMessageIsNotWritten()
    {
        MessageFixture f;
        f.win->nodeClick(f.list);
        f.win->runCommand(Command::MailListNewMessage);
        // Becomes null if the pane widget is deleted. It is checked after the typing to show that
        // the pane survived the undo.
        QPointer<MessagePane> pane = f.pane;
        f.pane->txtMessageSubject->setFocus();
        f.win->runCommand(Command::EditUndo);
        QTest::keyClicks(f.pane->txtMessageSubject, "typed after the undo");
        // A text change made by the program goes through the same write-back path as typing.
        f.pane->txtMessageFrom->setText("changed");
        QVERIFY(pane);
        // After the undo rebuilt the nodes, the pane shows no node, so the typing had nowhere to
        // go.
        QVERIFY(!f.pane->shownNode());
    }

    // A click on a field name inserts its placeholder where the user left
    // the To line, the Subject line or the body.
    void insertField_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result"); // as the box shows it
        QTest::addColumn<int>("caretAfter");
        // Worked example: in "Hello there" the caret is at 6, after the blank. "[FirstName] " (12
        // characters) goes in there, and the caret ends at 6 + 12 = 18. At the end of the body a
        // "\n" follows the insertion and the caret stays before it, for example at 4 + 12 = 16.
        // "Grüße an " is 9 characters long, so the caret ends at 21.
        QTest::newRow("subject, after its first blank")
            << "txtMessageSubject" << "Hello there" << 6 << "Hello [FirstName] there" << 18;
        QTest::newRow("end of the To line: no line break") << "txtMessageTo" << "[EMail]" << 7 << "[EMail][FirstName] "
                                                            << 19;
        QTest::newRow("end of the body: a line break follows")
            << "txtMessageBody" << "Dear" << 4 << "Dear[FirstName] \n" << 16;
        QTest::newRow("start of the body") << "txtMessageBody" << "Dear" << 0 << "[FirstName] Dear" << 12;
        QTest::newRow("empty body") << "txtMessageBody" << "" << 0 << "[FirstName] \n" << 12;
        QTest::newRow("non-ASCII text") << "txtMessageSubject" << QString::fromUtf8("Grüße an ") << 9
                                        << QString::fromUtf8("Grüße an [FirstName] ") << 21;
    }
    void insertField()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        MessageFixture f;
        QWidget* b = f.box(box);
        if (auto* e = qobject_cast<QLineEdit*>(b))
            e->setText(text);
        else
            qobject_cast<QPlainTextEdit*>(b)->setPlainText(text);
        // The box is focused before the click, so the click only places the caret.
        b->setFocus();
        f.clickAt(b, caret);
        QCOMPARE(caretOf(b), caret);
        // The click moves the focus to the field list. The pane inserts into the box the focus
        // left.
        f.clickField("FirstName"); // leaves the box
        QCOMPARE(f.pane->InsertTarget(), b);
        QCOMPARE(textOf(b), result);
        QCOMPARE(caretOf(b), caretAfter);
        QVERIFY(b->hasFocus());
        // Written back at once, the body with CR LF.
        const MessageText m = f.pane->message();
        const QString stored = box == "txtMessageBody" ? m.body : box == "txtMessageTo" ? m.to : m.subject;
        // In the body the stored text has CR LF where the box shows LF. The two line edits store
        // exactly what they show.
        QCOMPARE(stored, box == "txtMessageBody" ? QString(result).replace("\n", "\r\n") : result);
        // The node's own message object agrees with what the pane hands out.
        QCOMPARE(box == "txtMessageBody" ? *f.msg()->Message : box == "txtMessageTo" ? *f.msg()->ToHdr
                                                                                    : *f.msg()->Subject,
                 stored);
    }

    // Two clicks on field names in a row insert one after the other; a field
    // name clicked after another message was shown goes to that message's
    // body, at the end when the remembered position lies past it.
    void insertionTargetAcrossMessages()
    {
        MessageFixture f;
        f.pane->txtMessageSubject->setText("Hi ");
        f.pane->txtMessageSubject->setFocus();
        f.clickAt(f.pane->txtMessageSubject, 3);
        f.clickField("FirstName");
        // The second field name goes in right after the first: "Hi " + "[FirstName] " +
        // "[LastName] ".
        f.clickField("LastName");
        QCOMPARE(f.pane->txtMessageSubject->text(), QString("Hi [FirstName] [LastName] "));
        // A long body, left with the caret far in.
        f.pane->txtMessageBody->setPlainText(QString(40, 'x'));
        f.pane->txtMessageBody->setFocus();
        f.clickAt(f.pane->txtMessageBody, 30);
        // Moving the focus to the tree leaves the body, and the pane remembers caret 30 as the
        // place to insert.
        f.win->tvTreeView->setFocus();
        QCOMPARE(f.pane->InsertPosition(), 30);
        f.win->nodeClick(f.list);
        // The new message's body is empty, so the remembered 30 lies past its end. The field goes
        // at the end, and the caret stops at 7, the length of "[City] ", before the added line
        // break.
        f.win->runCommand(Command::MailListNewMessage);
        f.clickField("City");
        QCOMPARE(f.pane->txtMessageBody->toPlainText(), QString("[City] \n"));
        QCOMPARE(caretOf(f.pane->txtMessageBody), 7);
        QCOMPARE(f.ws().selectedNode()->as<VTMessage>()->Message, OptText("[City] \r\n"));
    }

    // A click inside a placeholder selects it whole, brackets included.
    void clickSelectsPlaceholder_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("selected");
        // Worked example in "Dear [Name], hi": '[' is at 5 and ']' at 10. Carets 6 to 10 fall
        // inside the placeholder and select it. Caret 5, before '[', and caret 11, after ']',
        // select nothing. A caret between "[]" selects the empty placeholder. With two openings,
        // the one nearer the caret is used. In the body the brackets may span a line break.
        QTest::newRow("between e and ]") << "txtMessageTo" << "Dear [Name], hi" << 10 << "[Name]";
        QTest::newRow("right after [") << "txtMessageTo" << "Dear [Name], hi" << 6 << "[Name]";
        QTest::newRow("right after ]") << "txtMessageTo" << "Dear [Name], hi" << 11 << "";
        QTest::newRow("right before [") << "txtMessageSubject" << "Dear [Name], hi" << 5 << "";
        QTest::newRow("empty name") << "txtMessageSubject" << "a [] b" << 3 << "[]";
        QTest::newRow("no closing bracket") << "txtMessageSubject" << "a [Name b" << 5 << "";
        QTest::newRow("inner of two openings") << "txtMessageSubject" << "[a [Name]" << 6 << "[Name]";
        QTest::newRow("body, second line") << "txtMessageBody" << "Hello\n[FirstName] and [City]" << 10
                                           << "[FirstName]";
        QTest::newRow("body, across a line break") << "txtMessageBody" << "[Open\nClose]" << 3 << "[Open\nClose]";
    }
    void clickSelectsPlaceholder()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, selected);
        MessageFixture f;
        QWidget* b = f.box(box);
        if (auto* e = qobject_cast<QLineEdit*>(b))
            e->setText(text);
        else
            qobject_cast<QPlainTextEdit*>(b)->setPlainText(text);
        // The caret is placed by a real click, which is what makes the pane select the
        // placeholder.
        f.clickAt(b, caret);
        QCOMPARE(selectedText(b), selected);
    }

    void leavingCollapsesTheSelection()
    {
        MessageFixture f;
        f.pane->txtMessageTo->setText("To [EMail] now");
        f.pane->txtMessageTo->setFocus();
        // Caret 5 lies inside "[EMail]", which spans 3 to 10, so the placeholder is selected.
        f.clickAt(f.pane->txtMessageTo, 5);
        QCOMPARE(f.pane->txtMessageTo->selectedText(), QString("[EMail]"));
        // Leaving the To line drops its selection. The position kept for insertion is the start of
        // the selection, not the caret.
        f.pane->txtMessageSubject->setFocus();
        QVERIFY(!f.pane->txtMessageTo->hasSelectedText());
        QCOMPARE(f.pane->InsertTarget(), static_cast<QWidget*>(f.pane->txtMessageTo));
        QCOMPARE(f.pane->InsertPosition(), 3); // the start of the selection
        // The From line is never a target.
        f.pane->txtMessageFrom->setFocus();
        QCOMPARE(f.pane->InsertTarget(), static_cast<QWidget*>(f.pane->txtMessageSubject));
    }

    void insertSignatureFollowsTheBody()
    {
        MessageFixture f;
        QAction* item = f.win->mnuMessageInsertSignature;
        QAction* button = f.signatureButton();
        QVERIFY(button);
        // At start the focus is in the tree, so the command is offered neither in the menu nor on
        // the toolbar.
        QVERIFY(!item->isEnabled());
        QVERIFY(!button->isEnabled());
        f.pane->txtMessageBody->setFocus();
        // Focus in the body is what turns both on.
        QVERIFY(item->isEnabled() && button->isEnabled());
        // Opening the Message menu leaves it offered.
        bool whileOpen = false;
        const apptest::Popup p = apptest::popupDuring([&] {
            // Queued before the menu opens, so it runs inside the menu's own event loop while the
            // menu is the active popup.
            QTimer::singleShot(0, f.win->mnuMessage, [&] {
                whileOpen = QApplication::activePopupWidget() == f.win->mnuMessage && item->isEnabled();
            });
            f.win->popupMenu(f.win->mnuMessage, f.win->mapToGlobal(QPoint(50, 50)));
        });
        QCOMPARE(p.menu, f.win->mnuMessage);
        QVERIFY(whileOpen);
        QVERIFY(item->isEnabled());
        // The closed menu hands the activation and the focus back to the body
        // (later, under load; the offscreen platform may leave the window
        // inactive, as a window manager would not).
        QApplication::setActiveWindow(f.win.get());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.pane->txtMessageBody));
        f.pane->txtMessageTo->setFocus();
        // Retried, since the state is updated after the focus change rather than at once.
        QTRY_VERIFY(!item->isEnabled() && !button->isEnabled());
        f.pane->txtMessageBody->setFocus();
        f.win->tvTreeView->setFocus();
        // Focus passing from the body to the tree turns both off again.
        QVERIFY(!item->isEnabled() && !button->isEnabled());
    }

    void insertSignature_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("body"); // stored, after "Dear Ann,\r\nbye" and the command
        QTest::addColumn<bool>("undoPoint");
        // With no setting there is nothing to insert and no undo point. Inside the text, the
        // signature goes in at caret 9, after "Dear Ann,", with no extra line break. At caret 13,
        // the end of "Dear Ann,\nbye", a line break follows it, and an LF in the setting is stored
        // as CR LF.
        QTest::newRow("empty setting: nothing") << "" << 3 << "Dear Ann,\r\nbye" << false;
        QTest::newRow("inside the text") << "--\r\nAnn" << 9 << "Dear Ann,--\r\nAnn\r\nbye" << true;
        QTest::newRow("at the end: a line break follows") << "--\nAnn" << 13 << "Dear Ann,\r\nbye--\r\nAnn\r\n"
                                                           << true;
    }
    void insertSignature()
    {
        QFETCH(QString, signature);
        QFETCH(int, caret);
        QFETCH(QString, body);
        QFETCH(bool, undoPoint);
        MessageFixture f([&](vttest::ProgramDir&) {
            // For the empty row no setting is stored at all.
            if (!signature.isEmpty())
                SaveSetting("Signature", "Text", signature);
        });
        // The box is given LF line breaks; the message stores them as CR LF.
        f.pane->txtMessageBody->setPlainText("Dear Ann,\nbye");
        f.pane->txtMessageBody->setFocus();
        f.clickAt(f.pane->txtMessageBody, caret);
        f.signatureButton()->trigger();
        QCOMPARE(*f.msg()->Message, body);
        QCOMPARE(f.win->mnuEditUndo->isEnabled(), undoPoint);
        QCOMPARE(f.win->mnuEditUndo->text(), undoPoint ? QString("&Undo Insert Signature") : QString("Can't Undo"));
        if (undoPoint) {
            // Undo brings the body back as it was before.
            f.win->runCommand(Command::EditUndo);
            // The node is looked up again after Undo rather than reused through msg().
            QCOMPARE(*f.find(kind::Message(), "Message1")->as<VTMessage>()->Message, QString("Dear Ann,\r\nbye"));
        }
    }

    void renameFromSubjectFollowsTheSubject()
    {
        MessageFixture f;
        auto openMenu = [&] {
            return apptest::popupDuring([&] { f.win->popupMenu(f.win->mnuMessage, f.win->mapToGlobal(QPoint(9, 9))); });
        };
        f.pane->txtMessageSubject->clear();
        // With an empty subject, the Message menu offers no renaming.
        QCOMPARE(openMenu().menu, f.win->mnuMessage);
        QVERIFY(!f.win->mnuMessageRenameFromSubject->isEnabled());
        // A single blank is enough to turn the item on; it is not trimmed away for this check.
        QTest::keyClicks(f.pane->txtMessageSubject, " ");
        openMenu();
        QVERIFY(f.win->mnuMessageRenameFromSubject->isEnabled());
    }

    void rightClickOnThePaneOpensTheMessageMenu()
    {
        MessageFixture f;
        // The label serves as a piece of the pane's background. The context menu event is sent to
        // it directly, and the menu that pops up is recorded.
        QWidget* background = f.pane->lblMessageBody;
        const QPoint at(2, 2);
        const apptest::Popup p = apptest::popupDuring([&] {
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, background->mapToGlobal(at));
            QApplication::sendEvent(background, &e);
        });
        QCOMPARE(p.menu, f.win->mnuMessage);
    }

    // Preview of a list of three (the contacts of Utrecht).
    void previewSteps()
    {
        MessageFixture f;
        includeThree(f.list->as<VTMailList>());
        f.msg()->From = "[FirstName] <me@example.com>";
        f.msg()->Subject = "Hello [FirstName]";
        f.msg()->Message = "Dear [FirstName] [LastName],\r\nsee you in [City].";
        f.click(f.list);
        f.click(f.message);
        frmPreview w(f.win.get());
        ScriptedPrompt sp;
        // load reports success and raises no prompt for a list whose three records all have the
        // fields used.
        QVERIFY(w.load(f.ws(), f.pane->message()));
        QVERIFY(sp.asked().empty());
        QCOMPARE(w.windowTitle(), QString("Preview"));
        QCOMPARE(w.emailField(), QString("EMail"));
        QCOMPARE(w.datPreview->Caption(), QString("Record 1 of 3"));
        QCOMPARE(w.txtFrom->text(), QString("[FirstName] <me@example.com>"));
        QCOMPARE(w.txtTo->text(), QString("bruno.brandt@example.org"));
        QCOMPARE(w.txtSubject->text(), QString("Hello Bruno"));
        // A line break is added after the body, so the box holds three blocks.
        QCOMPARE(w.txtMessage->toPlainText(), QString("Dear Bruno Brandt,\nsee you in Utrecht.\n"));
        QCOMPARE(w.txtMessage->document()->blockCount(), 3); // one line break added
        w.datPreview->cmdNext->click();
        QCOMPARE(w.datPreview->Caption(), QString("Record 2 of 3"));
        QCOMPARE(w.txtTo->text(), QString("jonas.jansen@example.com"));
        QCOMPARE(w.txtSubject->text(), QString("Hello Jonas"));
        QCOMPARE(w.txtMessage->toPlainText(), QString("Dear Jonas Jansen,\nsee you in Utrecht.\n"));
        w.datPreview->cmdLast->click();
        QCOMPARE(w.datPreview->Caption(), QString("Record 3 of 3"));
        QCOMPARE(w.txtSubject->text(), QString("Hello Rosa"));
        // Next on the last record keeps it where it is.
        w.datPreview->cmdNext->click(); // stays on the last
        QCOMPARE(w.datPreview->Caption(), QString("Record 3 of 3"));
        w.datPreview->cmdFirst->click();
        QCOMPARE(w.txtSubject->text(), QString("Hello Bruno"));
        // Its own read-only rows, although the database is attached for writing.
        QVERIFY(!f.database()->as<VTDatabase>()->ReadOnly);
        QVERIFY(w.datPreview->ReadOnly());
        QVERIFY(!w.datPreview->Recordset()->Updatable());
        QVERIFY(w.txtTo->isReadOnly() && w.txtSubject->isReadOnly() && w.txtMessage->isReadOnly());
        QVERIFY(!w.txtFrom->isReadOnly());
        QVERIFY(sp.asked().empty());
    }

    // The command shows the window modally; it reads the message as the pane
    // holds it, typed but not yet anywhere else.
    void previewCommand()
    {
        MessageFixture f;
        includeThree(f.list->as<VTMailList>());
        f.pane->txtMessageSubject->setFocus();
        // Only typed into the box. The preview must read it from the pane, so the first record
        // shows that record's last name.
        QTest::keyClicks(f.pane->txtMessageSubject, "For [LastName]");
        QString caption, subject;
        // The preview opens as a modal window. It is read and closed from inside its own event
        // loop.
        const bool shown = modalDuring([&] { f.win->toolButton(ResText(2154))->trigger(); }, [&](QWidget* m) {
            auto* w = qobject_cast<frmPreview*>(m);
            QVERIFY(w);
            caption = w->datPreview->Caption();
            subject = w->txtSubject->text();
        });
        QVERIFY(shown);
        QCOMPARE(caption, QString("Record 1 of 3"));
        QCOMPARE(subject, QString("For Brandt"));
    }

    // What stops the preview: one message each, and no window.
    void previewRefuses_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message"); // empty: any text
        QTest::newRow("placeholder naming no field")
            << "subject" << "The field, Nickname, does not exist in the database.";
        QTest::newRow("missing field in the body") << "body" << "The field, Street, does not exist in the database.";
        QTest::newRow("empty condition") << "no rows of the list" << "The mail list does not contain any recepients.";
        QTest::newRow("a list without members") << "nobody" << "The mail list does not contain any recepients.";
        QTest::newRow("no e-mail field") << "no e-mail field" << "The EMail field was not defined in the table.";
        QTest::newRow("e-mail field gone from the table")
            << "e-mail field gone" << "The Email Address field, Mail, does not exist in the database.";
        QTest::newRow("query the engine refuses") << "bad query" << "";
    }
    void previewRefuses()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        MessageFixture f;
        VTMailList* list = f.list->as<VTMailList>();
        VTTable* table = f.list->parent->as<VTTable>();
        // Every row starts from a filter that selects people, and then makes one change that
        // should stop the preview.
        list->Filters = {cityIs("Utrecht")};
        if (what == "subject")
            f.msg()->Subject = "Hi [Nickname]";
        else if (what == "body")
            f.msg()->Message = "Dear [FirstName],\r\nat [Street]";
        else if (what == "no rows of the list")
            list->Filters.clear();
        else if (what == "nobody")
            list->Filters = {cityIs("Atlantis")};
        else if (what == "no e-mail field")
            table->EMailField.clear();
        else if (what == "e-mail field gone")
            table->EMailField = "Mail";
        else if (what == "bad query")
            list->Filters.front().FieldName = "NoSuchColumn";
        f.click(f.list);
        f.click(f.message);
        ScriptedPrompt sp;
        // One Ok is queued, because exactly one message is expected.
        sp.answer(Prompt::Answer::Ok);
        const bool shown = modalDuring([&] { f.win->runCommand(Command::MessagePreview); });
        // No preview window was opened.
        QVERIFY(!shown);
        QCOMPARE(int(sp.asked().size()), 1);
        if (!message.isEmpty())
            QCOMPARE(sp.texts().front(), message);
        QVERIFY(!sp.texts().front().isEmpty());
        QCOMPARE(sp.asked().front().title, QString("Veltrana"));
    }
};

VT_TEST(MessageTest)
#include "MessageTest.moc"
