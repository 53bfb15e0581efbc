// Removing, renaming, copying, pasting and dragging tree nodes, and the Edit
// commands on text boxes, through the installed program over the default
// workspace (Outbox; Default.mdb with the table Contacts, under it MailList1
// > Message1, and the query Subscribers). After each command the workspace
// file written by Save is read back and compared whole.
#include "ProgramFixture.h"

#include "../common/TestMain.h"

#include "app/PaneFrame.h"
#include "db/Attach.h"
#include "db/DataControl.h"
#include "db/TablePane.h"
#include "messages/MessagePane.h"
#include "platform/Prompt.h"
#include "send/OutboxFile.h"
#include "send/OutboxPane.h"
#include "workspace/NodeCommands.h"

#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QUrl>

using namespace vt;

namespace {

// The tree as lines: indentation, kind and text; a mail list adds its filter
// fields, inclusions and exclusions, a message its subject and body.
QStringList dump(const Workspace& ws, const QString& dir)
{
    // Walks the tree depth first, indenting two blanks per level. The test directory's path is
    // replaced by "%dir", so the expected lines do not depend on where the program was installed.
    // Worked example: the default list has one filter with no value (shown as "-") and no
    // inclusions or exclusions, which gives "[Or EMail Is Not Empty -] + -". A message body's CR
    // LF is shown as "/".
    QStringList lines;
    std::function<void(const Node*, int)> walk = [&](const Node* n, int depth) {
        QString line = QString(depth * 2, ' ') + n->tag + ' ' + QString(n->text).replace(dir, "%dir");
        if (const auto* l = n->as<VTMailList>()) {
            QStringList f, i, e;
            for (const VTFilter& x : l->Filters)
                f << x.PrevOp + ' ' + x.FieldName + ' ' + x.Relation + ' ' + x.Value.value_or("-");
            for (const VTIndividual& x : l->Inclusions)
                i << x.Name;
            for (const VTIndividual& x : l->Exclusions)
                e << x.Name;
            line += " [" + f.join(';') + "] +" + i.join(',') + " -" + e.join(',');
        }
        if (const auto* m = n->as<VTMessage>())
            line += " {" + m->Subject.value_or("") + '|' + QString(m->Message.value_or("")).replace("\r\n", "/") + '}';
        lines << line;
        for (const auto& c : n->children)
            walk(c.get(), depth + 1);
    };
    for (const auto& r : ws.roots())
        walk(r.get(), 0);
    return lines;
}

// Adds one attachment, notes.txt, to Message1 through AddAttachments, which gives the seven-line
// start tree kStart.
struct Fixture : apptest::ProgramFixture {
    Node* table = nullptr;
    Node* query = nullptr;
    Node* list = nullptr;
    Node* message = nullptr;
    Node* attachment = nullptr;
    QString attachedFile;

    Fixture()
    {
        // Focus and keys only reach the tree inside an active window. If activation does not
        // happen in time, the fixture only warns.
        QApplication::setActiveWindow(win.get());
        if (!QTest::qWaitForWindowActive(win.get()))
            qWarning("main window not active");
        table = find(kind::Table(), "Contacts");
        query = find(kind::Query(), "Subscribers");
        list = find(kind::MailList(), "MailList1");
        message = find(kind::Message(), "Message1");
        attachedFile = dir.file("notes.txt");
        vttest::writeAll(attachedFile, "notes");
        AddAttachments(ws(), message, {attachedFile});
        // Message1 has no other children, so the new attachment is its first child.
        attachment = message->children.front().get();
        win->tvTreeView->expandAll();
    }

    // The tree as it stands in memory now.
    QStringList tree() { return dump(ws(), dir.path()); }
    // File > Save, then the file read back into a workspace of its own.
    QStringList saved()
    {
        win->runCommand(Command::FileSave);
        Workspace back;
        // The saved file is read into a separate Workspace with its own attach routine, so the
        // lines show what Save wrote and not the live objects.
        LoadWorkspace(back, AppFilePath("Veltrana.vtd"), MakeAttachRoutine(back));
        return dump(back, dir.path());
    }
    // A click on the node, leaving the focus in the tree.
    void select(const Node* n)
    {
        click(n);
        // Waits until the tree has the focus, since key sends its keys to the tree.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(win->tvTreeView));
    }
    void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(win->tvTreeView, Qt::Key(k), m); }
    QString undoCaption() const { return win->mnuEditUndo->text(); }
    MessagePane* messagePane() { return MessagePane::find(win.get()); }

    // Drag events on the tree's viewport at a node; returns whether the
    // tree accepted the last one.
    bool dragTo(const Node* n, QMimeData& data, bool dropIt)
    {
        QWidget* vp = win->tvTreeView->viewport();
        const QPoint at = pointOf(n);
        // The events go in the order a real drag sends them: enter, then move. Acceptance is read
        // from the move event. The drag ends with a drop when dropIt is set and with a leave
        // otherwise.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &move);
        const bool accepted = move.isAccepted();
        if (dropIt) {
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(vp, &drop);
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(vp, &leave);
        }
        return accepted;
    }
};

const QString kDefaultList = "MailList MailList1 [Or EMail Is Not Empty -] + -";
const QStringList kStart{"Outbox Outbox",
                         "Database %dir/Documents/Default.mdb",
                         "  Table Contacts",
                         "    " + kDefaultList,
                         "      Message Message1 {|}",
                         "        Attachment %dir/notes.txt",
                         "  Query Subscribers"};

// Removes count lines starting at the first line equal to line, which must be present in lines.
// For example, the mail list with count 3 takes the list, its message and its attachment.
QStringList without(QStringList lines, const QString& line, int count = 1)
{
    const int at = int(lines.indexOf(line));
    lines.erase(lines.begin() + at, lines.begin() + at + count);
    return lines;
}

} // namespace

class NodeCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void removingADatabaseTakesItsSubtreeAndLeavesTheFile()
    {
        Fixture f;
        ScriptedPrompt sp;
        QCOMPARE(f.tree(), kStart);
        Node* db = f.database();
        const QString file = db->text;
        const QByteArray bytes = vttest::readAll(file);
        // A node copied elsewhere is forgotten too.
        f.select(f.list);
        f.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f.ws().copiedNode(), f.list);

        f.select(db);
        sp.answer(Prompt::Answer::Yes);
        f.key(Qt::Key_Delete);
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to remove " + file + "?"});
        QCOMPARE(sp.asked().front().icon, Prompt::Icon::Question);
        QCOMPARE(sp.asked().front().buttons, Prompt::Buttons::YesNo);
        // Only the Outbox node is left, and no objects remain.
        QCOMPARE(f.ws().nodeCount(), 1);
        QCOMPARE(f.ws().objectCount(), 0);
        QVERIFY(!f.ws().copiedNode());
        // Removing the database node leaves the database file on disk byte for byte.
        QCOMPARE(vttest::readAll(file), bytes);
        QCOMPARE(f.undoCaption(), "&Undo Delete " + file);
        // The Outbox is what is left, and the panes show it.
        QCOMPARE(f.ws().selectedNode(), f.ws().roots().front().get());
        QCOMPARE(f.win->currentPane(), f.win->pane(frmMain::PaneKind::Outbox));
        QVERIFY(f.win->lblTitle1->text().startsWith("Outbox"));
        QCOMPARE(f.saved(), QStringList{"Outbox Outbox"});

        // A single undo brings back the whole subtree.
        f.win->mnuEditUndo->trigger();
        QCOMPARE(f.tree(), kStart);
        QVERIFY(sp.unexpected().isEmpty());
    }

    void answeringNoChangesNothing()
    {
        Fixture f;
        ScriptedPrompt sp;
        f.select(f.message);
        f.win->mnuEditCopy->trigger();
        // No means nothing is removed, no undo point is made, and the copied node is kept.
        sp.answer(Prompt::Answer::No);
        f.win->toolButton("Delete")->trigger();
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(f.tree(), kStart);
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));
        QCOMPARE(f.ws().copiedNode(), f.message);
        QVERIFY(sp.unexpected().isEmpty());
    }

    void removeEachKind_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("lines");
        // lines counts the lines a removal takes from kStart. A list goes with its message and
        // attachment (3), a message with its attachment (2), and an attachment or a query alone
        // (1).
        QTest::newRow("mail list, its menu") << "list" << "menu" << "    " + kDefaultList << 3;
        QTest::newRow("message, Del key") << "message" << "key" << "      Message Message1 {|}" << 2;
        QTest::newRow("attachment, toolbar") << "attachment" << "toolbar" << "        Attachment %dir/notes.txt" << 1;
        QTest::newRow("query, Edit menu") << "query" << "edit" << "  Query Subscribers" << 1;
    }
    void removeEachKind()
    {
        QFETCH(QString, which);
        QFETCH(QString, way);
        QFETCH(QString, line);
        QFETCH(int, lines);
        Fixture f;
        ScriptedPrompt sp;
        Node* n = which == "list" ? f.list : which == "message" ? f.message : which == "query" ? f.query : f.attachment;
        const QString text = n->text;
        f.select(n);
        sp.answer(Prompt::Answer::Yes);
        if (way == "menu")
            f.win->kindMenu(n->tag)->actions().last()->trigger();
        else if (way == "key")
            f.key(Qt::Key_Delete);
        else if (way == "toolbar")
            f.win->toolButton("Delete")->trigger();
        else
            f.win->mnuEditDelete->trigger();
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to remove " + text + "?"});
        const QStringList expected = without(kStart, line, lines);
        QCOMPARE(f.tree(), expected);
        // A query comes back whenever its database is attached again, without
        // its mail lists.
        QCOMPARE(f.saved(), which == "query" ? kStart : expected);
        QCOMPARE(f.undoCaption(), "&Undo Delete " + text);
        QVERIFY(QFile::exists(f.attachedFile));
        // The panes show the node selected now.
        Node* s = f.ws().selectedNode();
        QVERIFY(s);
        // The title starts with the kind before the colon, for example "Table" in "Table:
        // Contacts".
        QCOMPARE(f.win->lblTitle1->text().section(':', 0, 0), s->tag);
        f.win->toolButton("Undo")->trigger();
        QCOMPARE(f.tree(), kStart);
        QVERIFY(sp.unexpected().isEmpty());
    }

    // Delete on a table acts on its data: the current record goes, from the
    // single-record view or from the grid; the node stays.
    void deleteOnATableDeletesTheRecord_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("single record") << false;
        QTest::newRow("grid") << true;
    }
    void deleteOnATableDeletesTheRecord()
    {
        QFETCH(bool, grid);
        Fixture f;
        ScriptedPrompt sp;
        f.select(f.table);
        if (grid)
            qobject_cast<TablePane*>(f.win->grpTable->content())->opbTableViewGrid->click();
        db::RecordsetPtr rs = f.win->datTable->Recordset();
        QVERIFY(rs);
        // The record count taken before the delete, to check below that exactly one record went.
        const long before = rs->RecordCount();
        sp.answer(Prompt::Answer::Yes);
        f.win->toolButton("Delete")->trigger();
        QCOMPARE(sp.texts(), QStringList{"Are you sure you want to delete this record?"});
        QCOMPARE(f.win->datTable->Recordset()->RecordCount(), before - 1);
        QCOMPARE(f.tree(), kStart);
        // A deleted record gives no undo point, and the tree is unchanged.
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));
    }

    // Delete on the Outbox deletes the selected messages' files.
    void deleteOnTheOutboxDeletesItsSelectedMessages()
    {
        Fixture f;
        ScriptedPrompt sp;
        OutboxMessage m;
        m.sender = "sales@example.org";
        m.recipient = "ann@example.com";
        m.toText = "Ann";
        m.subject = "Hello";
        m.body = "Hi";
        // One message file is written straight into the Outbox folder, so the Outbox list shows
        // one item.
        const QString file = OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(m));
        f.select(f.ws().roots().front().get());
        QTreeWidget* list = f.win->grpOutbox->lvOutbox;
        QCOMPARE(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        sp.answer(Prompt::Answer::Yes);
        f.win->mnuEditDelete->trigger();
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(f.tree(), kStart);
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));
    }

    void pasteRules_data()
    {
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("pasted");
        // A mail list may go under a table or a query, a message under a mail list, and an
        // attachment under a message. Every other pair is refused.
        QTest::newRow("mail list onto table") << "list" << "table" << true;
        QTest::newRow("mail list onto query") << "list" << "query" << true;
        QTest::newRow("message onto mail list") << "message" << "list" << true;
        QTest::newRow("attachment onto message") << "attachment" << "message" << true;
        QTest::newRow("message onto table") << "message" << "table" << false;
        QTest::newRow("mail list onto mail list") << "list" << "list" << false;
        QTest::newRow("mail list onto message") << "list" << "message" << false;
        QTest::newRow("attachment onto mail list") << "attachment" << "list" << false;
        QTest::newRow("table onto database") << "table" << "db" << false;
        QTest::newRow("database onto outbox") << "db" << "outbox" << false;
    }
    void pasteRules()
    {
        QFETCH(QString, copied);
        QFETCH(QString, target);
        QFETCH(bool, pasted);
        Fixture f;
        ScriptedPrompt sp;
        const QHash<QString, Node*> nodes{{"list", f.list},       {"message", f.message},
                                          {"attachment", f.attachment}, {"table", f.table},
                                          {"query", f.query},     {"db", f.database()},
                                          {"outbox", f.ws().roots().front().get()}};
        Node* c = nodes[copied];
        Node* t = nodes[target];
        f.select(c);
        f.key(Qt::Key_C, Qt::ControlModifier);
        f.select(t);
        const size_t children = t->children.size();
        f.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(t->children.size(), children + (pasted ? 1 : 0));
        if (pasted) {
            const Node* copy = t->children.back().get();
            QCOMPARE(copy->text, c->text);
            QCOMPARE(copy->tag, c->tag);
            // The copy is a new node with its own key, not the copied node moved or shared.
            QVERIFY(copy != c && copy->key != c->key);
        }
        QCOMPARE(f.undoCaption(), pasted ? QString("&Undo Paste") : QString("Can't Undo"));
        // The selection stays on the target.
        QCOMPARE(f.ws().selectedNode(), t);
        QVERIFY(sp.asked().empty());
    }

    // A mail list pasted twice: two deep copies with everything under them,
    // taken from the list as it is when pasting.
    void pastingTwiceGivesTwoDeepCopies()
    {
        Fixture f;
        ScriptedPrompt sp;
        auto* ml = f.list->as<VTMailList>();
        ml->AddInclusion("ann@example.com");
        ml->AddInclusion("bob@example.com");
        ml->AddExclusion("cy@example.com");
        f.select(f.list);
        f.win->toolButton("Copy")->trigger();
        // The subject and body are changed after Copy but before Paste. The copies carry the
        // changes, which shows that copying is done at the time of pasting.
        f.message->as<VTMessage>()->Subject = "Hello";
        f.message->as<VTMessage>()->Message = "Dear [FirstName]\r\nBye";
        f.select(f.query);
        // Pasted once from the toolbar and once from the Edit menu, which gives the query two
        // copies after the original under the table.
        f.win->toolButton("Paste")->trigger();
        f.win->mnuEditPaste->trigger();

        const QString list = "    MailList MailList1 [Or EMail Is Not Empty -] +ann@example.com,bob@example.com "
                             "-cy@example.com";
        const QStringList copy{list, "      Message Message1 {Hello|Dear [FirstName]/Bye}",
                               "        Attachment %dir/notes.txt"};
        const QStringList expected = QStringList{"Outbox Outbox", "Database %dir/Documents/Default.mdb",
                                                 "  Table Contacts"}
                                     + copy + QStringList{"  Query Subscribers"} + copy + copy;
        QCOMPARE(f.tree(), expected);
        QCOMPARE(f.saved(), expected);
        // The copies own their objects.
        Node* first = f.query->children.front().get();
        QVERIFY(first->as<VTMailList>() != ml);
        // An exclusion added to a copy leaves the original's inclusion of the same address in
        // place.
        first->as<VTMailList>()->AddExclusion("ann@example.com");
        QVERIFY(ml->IsInclusion("ann@example.com"));
        QVERIFY(first->children.front()->as<VTMessage>() != f.message->as<VTMessage>());

        // Undo goes back to the first paste.
        f.win->mnuEditUndo->trigger();
        // One undo removes only the second copy, its three lines at the end.
        QCOMPARE(f.saved(), expected.mid(0, expected.size() - 3));
        QVERIFY(sp.asked().empty());
    }

    // With the focus in a text box the Edit commands edit its text, even
    // while a node is copied.
    void editCommandsOnTextBoxes()
    {
        Fixture f;
        ScriptedPrompt sp;
        f.message->as<VTMessage>()->Message = "Line1\r\nLine2";
        f.select(f.message);
        f.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f.ws().copiedNode(), f.message);
        QPlainTextEdit* body = f.messagePane()->txtMessageBody;
        body->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(body));

        // Delete just before the line break takes CR LF as one.
        QTextCursor c = body->textCursor();
        c.setPosition(5);
        body->setTextCursor(c);
        // The body "Line1\nLine2" is stored as "Line1\r\nLine2". Deleting at 5 removes the box's
        // one line break, and both stored characters go with it.
        f.win->toolButton("Delete")->trigger();
        QCOMPARE(f.message->as<VTMessage>()->Message.value(), QString("Line1Line2"));
        QCOMPARE(body->textCursor().position(), 5);

        // Paste puts the clipboard's text in, not the node.
        QGuiApplication::clipboard()->setText("Hi ");
        c.setPosition(0);
        body->setTextCursor(c);
        f.win->mnuEditPaste->trigger();
        QCOMPARE(f.message->as<VTMessage>()->Message.value(), QString("Hi Line1Line2"));
        // Paste inserted text and left the message's single attachment unchanged.
        QCOMPARE(f.message->children.size(), size_t(1));

        // Select All, then Cut: the text goes to the clipboard.
        f.win->mnuEditSelectAll->trigger();
        f.win->toolButton("Cut")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Hi Line1Line2"));
        QCOMPARE(f.message->as<VTMessage>()->Message.value(), QString());
        // Because the text was cut, the copied node is gone; the clipboard holds text now.
        QVERIFY(!f.ws().copiedNode()); // Copy and Cut forget the node first
        // Edits of box text make no undo point of their own.
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));

        // A read-only box keeps its text.
        QLineEdit* subject = f.messagePane()->txtMessageSubject;
        subject->setText("Fixed");
        subject->setReadOnly(true);
        subject->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(subject));
        subject->setCursorPosition(0);
        f.win->mnuEditDelete->trigger();
        QCOMPARE(subject->text(), QString("Fixed"));
        QVERIFY(sp.asked().empty());
    }

    // With the focus in the tree the Edit menu offers Copy for the node and
    // Paste where the copied node may go; its keys work whatever the menu
    // showed when it was last open.
    void editMenuFollowsTheTree()
    {
        Fixture f;
        frmMain& w = *f.win;
        f.select(f.list);
        // Emitting aboutToShow runs the menu's update without opening the menu. With nothing
        // copied yet, Paste and Select All are off.
        emit w.mnuEdit->aboutToShow();
        QVERIFY(w.mnuEditCopy->isEnabled() && w.mnuEditCut->isEnabled());
        QVERIFY(!w.mnuEditPaste->isEnabled());
        QVERIFY(!w.mnuEditSelectAll->isEnabled());
        emit w.mnuEdit->aboutToHide();
        f.key(Qt::Key_X, Qt::ControlModifier); // Cut copies a node and leaves it
        QCOMPARE(f.ws().copiedNode(), f.list);
        QCOMPARE(f.tree(), kStart);

        // The copied list may go under the query, so Paste is offered there. Under the message it
        // is not offered.
        f.select(f.query);
        emit w.mnuEdit->aboutToShow();
        QVERIFY(w.mnuEditPaste->isEnabled());
        emit w.mnuEdit->aboutToHide();
        f.select(f.message);
        emit w.mnuEdit->aboutToShow();
        QVERIFY(!w.mnuEditPaste->isEnabled());
        emit w.mnuEdit->aboutToHide();
        f.select(f.query);
        // Ctrl+V pastes on the query although the menu last showed Paste disabled, for the
        // message.
        f.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.query->children.size(), size_t(1));
    }

    void renameInPlace()
    {
        Fixture f;
        ScriptedPrompt sp;
        // F2 on a table starts nothing.
        f.select(f.table);
        // A table cannot be renamed in place; F2 neither starts an editor nor makes an undo point.
        f.key(Qt::Key_F2);
        QVERIFY(!f.win->tvTreeView->editing());
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));

        f.select(f.list);
        f.key(Qt::Key_F2);
        // The undo point is made when the edit starts, before any text changes.
        QCOMPARE(f.undoCaption(), QString("&Undo Rename"));
        QVERIFY(f.win->tvTreeView->editing());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Friends");
        QTest::keyClick(editor, Qt::Key_Return);
        // Retried, since the new name may be committed after the Return is handled.
        QTRY_COMPARE(f.list->text, QString("Friends"));
        QCOMPARE(f.win->lblTitle1->text(), QString("MailList: Friends"));
        QCOMPARE(f.saved()[3], QString("    MailList Friends [Or EMail Is Not Empty -] + -"));

        // Cancelled: the name stays, the undo point too.
        f.select(f.message);
        // The editor is started from the Message menu this time.
        f.win->mnuMessageRename->trigger();
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, "X");
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(f.message->text, QString("Message1"));
        // Escape keeps the old name, but the undo point made when the edit started stays.
        QCOMPARE(f.undoCaption(), QString("&Undo Rename"));

        // Its Undo goes back to the state before the cancelled edit.
        f.win->mnuEditUndo->trigger();
        // That undo point was taken after the list became Friends, so the list keeps its new name.
        QCOMPARE(f.tree()[3], QString("    MailList Friends [Or EMail Is Not Empty -] + -"));
        QCOMPARE(f.tree()[4], QString("      Message Message1 {|}"));
        QVERIFY(sp.asked().empty());
    }

    void renameFromSubject()
    {
        Fixture f;
        f.select(f.message);
        QLineEdit* subject = f.messagePane()->txtMessageSubject;
        emit f.win->mnuMessage->aboutToShow();
        QVERIFY(!f.win->mnuMessageRenameFromSubject->isEnabled());
        // Blanks at both ends remain in the node's name in memory. Only the saved file drops them,
        // from both the name and the subject.
        subject->setText("  Spring news ");
        emit f.win->mnuMessage->aboutToShow();
        QVERIFY(f.win->mnuMessageRenameFromSubject->isEnabled());
        f.win->mnuMessageRenameFromSubject->trigger();
        QCOMPARE(f.message->text, QString("  Spring news "));
        QCOMPARE(f.undoCaption(), QString("&Undo Rename From Subject"));
        // The workspace file keeps names and texts without outer blanks.
        QCOMPARE(f.saved()[4], QString("      Message Spring news {Spring news|}"));
    }

    void droppedFilesBecomeAttachmentsInOrder()
    {
        Fixture f;
        ScriptedPrompt sp;
        QStringList files;
        QList<QUrl> urls;
        // The files are made in the order c, a, b. The attachments follow the drop's order, not
        // the alphabet.
        for (const char* name : {"c.pdf", "a.txt", "b.png"}) {
            files << f.dir.file(name);
            vttest::writeAll(files.back(), name);
            urls << QUrl::fromLocalFile(files.back());
        }
        QMimeData data;
        data.setUrls(urls);
        // Only a message takes files.
        QVERIFY(!f.dragTo(f.list, data, false));
        QVERIFY(!f.dragTo(f.attachment, data, false));
        QMimeData web;
        web.setUrls({QUrl("https://example.com/a.txt")});
        QVERIFY(!f.dragTo(f.message, web, false));
        QVERIFY(f.dragTo(f.message, data, true));

        // The new attachments come after the existing notes.txt, the sixth line, and before the
        // query.
        const QStringList expected = kStart.mid(0, 6) +
                                     QStringList{"        Attachment %dir/c.pdf", "        Attachment %dir/a.txt",
                                                 "        Attachment %dir/b.png"} +
                                     kStart.mid(6);
        QCOMPARE(f.tree(), expected);
        QCOMPARE(f.saved(), expected);
        // No undo point; the panes show the node dropped on.
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));
        QCOMPARE(f.ws().selectedNode(), f.message);
        QTRY_COMPARE(f.win->currentPane(), f.win->grpMessage);
        QVERIFY(sp.asked().empty());
    }

    void addAttachmentCommand()
    {
        Fixture f;
        ScriptedPrompt sp;
        f.select(f.message);
        QVERIFY(f.win->mnuMessageNewAttachment->isVisible());
        // A cancelled file dialog adds nothing and makes no undo point.
        sp.answerFiles({});
        f.win->mnuMessageNewAttachment->trigger();
        QCOMPARE(f.undoCaption(), QString("Can't Undo"));

        const QStringList files{f.dir.file("one.txt"), f.dir.file("two.txt")};
        // These two files are never written; the attachments are made from the paths the dialog
        // returns.
        sp.answerFiles(files);
        f.win->mnuMessageNewAttachment->trigger();
        QCOMPARE(sp.asked().back().kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(sp.asked().back().title, QString("Add Attachment"));
        const QStringList expected =
            kStart.mid(0, 6) + QStringList{"        Attachment %dir/one.txt", "        Attachment %dir/two.txt"} +
            kStart.mid(6);
        QCOMPARE(f.saved(), expected);
        QCOMPARE(f.undoCaption(), QString("&Undo Add Attachment"));
        f.win->mnuEditUndo->trigger();
        QCOMPARE(f.tree(), kStart);
        QVERIFY(sp.unexpected().isEmpty());
    }

    // A left-button drag copies the node; dropping it pastes.
    void draggingANodeCopiesAndPastes()
    {
        Fixture f;
        ScriptedPrompt sp;
        QSignalSpy started(f.win->tvTreeView, &ExplorerTree::nodeDragStarted);
        QWidget* vp = f.win->tvTreeView->viewport();
        const QPoint from = f.pointOf(f.list);
        // Starting a drag runs a blocking QDrag loop until something is dropped. Cancelling it
        // after 200 ms lets the test go on.
        QTimer::singleShot(200, [] { QDrag::cancel(); });
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // The mouse is moved 30 pixels down with the left button held. The test expects this move
        // to start the drag.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(0, 30), vp->mapToGlobal(from + QPoint(0, 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &move);
        QCOMPARE(started.size(), 1);
        QCOMPARE(f.ws().copiedNode(), f.list);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from + QPoint(0, 30));

        QMimeData node;
        // The node type carries no data. The tree pastes the node copied when the drag started, so
        // the message refuses the drop and the query takes it.
        node.setData(ExplorerTree::NodeMimeType(), {});
        QVERIFY(!f.dragTo(f.message, node, false));
        QVERIFY(f.dragTo(f.query, node, true));
        QCOMPARE(f.query->children.size(), size_t(1));
        // The pasted list brings its message and attachment, so the last saved line is the
        // attachment under the copy.
        QCOMPARE(f.saved().last(), QString("        Attachment %dir/notes.txt"));
        QCOMPARE(f.undoCaption(), QString("&Undo Paste"));
        QTRY_COMPARE(f.win->lblTitle1->text(), QString("Query: Subscribers"));
        QCOMPARE(f.win->currentPane(), f.win->grpTable);
    }

    void rightButtonDragStartsNothing()
    {
        Fixture f;
        ScriptedPrompt sp;
        QSignalSpy started(f.win->tvTreeView, &ExplorerTree::nodeDragStarted);
        QWidget* vp = f.win->tvTreeView->viewport();
        const QPoint from = f.pointOf(f.list);
        const QPoint to = f.pointOf(f.query);
        const apptest::Popup p = apptest::popupDuring([&] {
            QTest::mousePress(vp, Qt::RightButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::RightButton, {});
            QCoreApplication::sendEvent(vp, &move);
            QTest::mouseRelease(vp, Qt::RightButton, {}, to);
        });
        QCOMPARE(started.size(), 0);
        // A right-button drag opens no popup menu and copies nothing.
        QVERIFY(!p.menu);
        QVERIFY(!f.ws().copiedNode());
        QCOMPARE(f.tree(), kStart);
        // The node pressed on is selected, and shown.
        QCOMPARE(f.ws().selectedNode(), f.list);
        QTRY_COMPARE(f.win->currentPane(), f.win->grpMailList);
    }

    // The panes follow the selected node however it changes.
    void panesFollowTheSelection()
    {
        Fixture f;
        // At start the loaded workspace's selected table is shown.
        QCOMPARE(f.ws().selectedNode(), f.table);
        QCOMPARE(f.win->currentPane(), f.win->grpTable);
        QCOMPARE(f.win->lblTitle1->text(), QString("Table: Contacts"));
        QVERIFY(f.win->mnuTable->menuAction()->isVisible());

        // Pressed on one node, released on another.
        QWidget* vp = f.win->tvTreeView->viewport();
        // The press picks the node. Releasing over another node does not change the selection.
        QTest::mousePress(vp, Qt::LeftButton, {}, f.pointOf(f.message));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointOf(f.query));
        QTRY_COMPARE(f.win->lblTitle1->text(), "Message: Message1");
        QCOMPARE(f.win->currentPane(), f.win->grpMessage);

        // Moved by the program.
        f.ws().setSelectedNode(f.list);
        QTRY_COMPARE(f.win->currentPane(), f.win->grpMailList);
        QCOMPARE(f.win->lblTitle1->text(), QString("MailList: MailList1"));
        QVERIFY(f.win->mnuMailList->menuAction()->isVisible());
    }
};

VT_TEST(NodeCommandsTest)
#include "NodeCommandsTest.moc"
