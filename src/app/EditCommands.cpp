// The Edit commands (Cut, Copy, Paste, Delete, Select All) on the focused
// text box or on the tree, removing and renaming nodes, attaching files to a
// message, and dragging nodes and files onto the tree.
#include "Program.h"

#include "ExplorerTree.h"
#include "PaneFrame.h"
#include "db/DataControl.h"
#include "db/TablePane.h"
#include "frmMain.h"
#include "messages/MessagePane.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "send/OutboxPane.h"
#include "workspace/NodeCommands.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QUrl>

namespace vt {
namespace {

// The focused text box: a line, a plain text box or a rich text box.
QWidget* focusedTextBox()
{
    // Only these three editor classes count; any other focused widget yields null, and the Edit
    // commands go on to their tree handling.
    QWidget* f = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f))
        return f;
    return nullptr;
}

// Runs line(box) for a QLineEdit, text(box) for either multi-line box.
template <class L, class T> void onBox(QWidget* w, L line, T text)
{
    // Both multi-line classes go to the same text callable, so it must be a generic lambda that
    // accepts either pointer type.
    if (auto* le = qobject_cast<QLineEdit*>(w))
        line(le);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        text(pe);
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        text(te);
}

// Delete in a text box: the selection, or else the character after the
// cursor, where CR LF counts as one; the cursor stays. A read-only box keeps
// its text.
void deleteInBox(QWidget* w)
{
    onBox(
        w,
        [](QLineEdit* le) {
            if (le->isReadOnly())
                return;
            // When no text is selected and a CR LF pair sits at the cursor, both characters are
            // selected so that del removes them together.
            if (!le->hasSelectedText() && le->text().mid(le->cursorPosition(), 2) == QLatin1String("\r\n"))
                le->setSelection(le->cursorPosition(), 2);
            le->del();
        },
        [](auto* box) {
            if (box->isReadOnly())
                return;
            QTextCursor c = box->textCursor();
            if (!c.hasSelection()) {
                const QTextDocument* doc = box->document();
                const int pos = c.position();
                // QTextDocument can hold a line break as a paragraph or line separator, so a CR
                // followed by any of the three is removed as one unit. For example, with "a", CR,
                // LF, "b" and the cursor at 1, the anchor is kept while the cursor moves 2
                // characters.
                const QChar next = doc->characterAt(pos + 1);
                if (doc->characterAt(pos) == u'\r' &&
                    (next == u'\n' || next == QChar::ParagraphSeparator || next == QChar::LineSeparator))
                    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2);
                else
                    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            }
            c.removeSelectedText();
            // Writing the cursor back leaves the box's cursor where the text was removed.
            box->setTextCursor(c);
        });
}

// The files of a drag: the local files of its URL list, in order.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile() && !u.toLocalFile().isEmpty())
            files << u.toLocalFile();
    return files;
}

class EditCommands {
public:
    // Holds references, so frmMain and its workspace must outlive this object, which the installed
    // commands keep alive.
    explicit EditCommands(frmMain& main) : m_main(main), m_ws(main.workspace()) {}

    bool treeHasFocus() const { return QApplication::focusWidget() == m_main.tvTreeView; }

    void copy()
    {
        // Every copy first clears the copied node, so copying text, or copying with neither a text
        // box nor the tree focused, drops an earlier node copy.
        m_ws.setCopiedNode(nullptr);
        if (QWidget* box = focusedTextBox())
            onBox(box, [](QLineEdit* le) { le->copy(); }, [](auto* te) { te->copy(); });
        else if (treeHasFocus())
            m_ws.setCopiedNode(m_ws.selectedNode());
    }

    void cut()
    {
        // Runs the full copy first, so the clipboard and the copied node are set before any text
        // is removed.
        copy();
        // A node is only copied; it stays where it is.
        QWidget* box = focusedTextBox();
        if (!box)
            return;
        onBox(
            box,
            [](QLineEdit* le) {
                if (!le->isReadOnly() && le->hasSelectedText())
                    le->del();
            },
            [](auto* te) {
                // textCursor() returns a copy, but removeSelectedText acts on the document, so the
                // selected text is still removed.
                if (!te->isReadOnly())
                    te->textCursor().removeSelectedText();
            });
    }

    void paste()
    {
        if (QWidget* box = focusedTextBox()) {
            onBox(box, [](QLineEdit* le) { le->paste(); }, [](auto* te) { te->paste(); });
            return;
        }
        // With the tree focused, the node copied earlier is pasted onto the selected node; with
        // nothing focused, nothing happens.
        if (treeHasFocus())
            pasteOnto(m_ws.selectedNode());
    }

    // The selection stays on the target and no node click runs: the target's
    // pane does not show its children.
    void pasteOnto(Node* target)
    {
        PasteNode(m_ws, m_main.undoRedo(), m_main.mnuEditPaste->text(), m_ws.copiedNode(), target);
    }

    void selectAll()
    {
        // Select All with the tree focused does nothing.
        if (QWidget* box = focusedTextBox())
            onBox(box, [](QLineEdit* le) { le->selectAll(); }, [](auto* te) { te->selectAll(); });
    }

    void editDelete()
    {
        if (QWidget* box = focusedTextBox()) {
            deleteInBox(box);
            return;
        }
        Node* n = m_ws.selectedNode();
        if (!n)
            return;
        if (n->is(kind::Table()))
            deleteTableData();
        else if (n->is(kind::Outbox()))
            m_main.grpOutbox->DeleteOutboxItems();
        else
            removeSelected(m_main.mnuEditDelete->text());
    }

    // A table node goes only with its database: Delete acts on its data.
    void deleteTableData()
    {
        auto* pane = qobject_cast<TablePane*>(m_main.grpTable->content());
        if (!pane)
            return;
        // Checked in order: the single-record view's delete button, then the field delete command
        // while the Field menu is shown, else the grid's current record.
        if (pane->opbTableViewSingle->isChecked()) {
            pane->cmdTableViewSingleDelete->click(); // a disabled button does nothing
        } else if (m_main.mnuField->menuAction()->isVisible()) {
            m_main.runCommand(Command::FieldDelete);
        } else if (db::RecordsetPtr rs = m_main.datTable->Recordset()) {
            try {
                // A VtError from the delete is swallowed.
                rs->Delete();
            } catch (const VtError&) {
                // The grid keeps the record; nothing to report.
            }
        }
    }

    void removeSelected(const QString& caption)
    {
        // After a removal the node now selected is clicked so its pane shows; with no selection
        // left, nothing is shown.
        if (!RemoveSelectedNode(m_ws, m_main.undoRedo(), caption))
            return;
        if (Node* s = m_ws.selectedNode())
            m_main.nodeClick(s);
    }

    void rename(const QString& caption)
    {
        Node* n = m_ws.selectedNode();
        if (!CanRename(n))
            return;
        // The undo point is saved before the in-place edit opens, so it is kept even if the edit
        // is then cancelled.
        m_main.undoRedo().SaveUndoPoint(caption);
        ExplorerTree* tree = m_main.tvTreeView;
        const QModelIndex i = m_ws.indexOf(n);
        // The node is scrolled into view and the tree focused so the editor opens on a visible row
        // and takes the typing.
        tree->scrollTo(i);
        tree->setFocus(Qt::OtherFocusReason);
        tree->edit(i);
    }

    void labelEdited(Node* n, const QString& text)
    {
        // A node that cannot be renamed, or unchanged text, leaves everything as it is.
        if (!CanRename(n) || n->text == text)
            return;
        m_ws.setNodeText(n, text);
        if (n == m_ws.selectedNode())
            m_main.nodeClick(n); // the title and the status bar name it anew
    }

    void renameFromSubject()
    {
        Node* n = m_ws.selectedNode();
        const MessagePane* pane = MessagePane::find(&m_main);
        // Acts only when the message pane shows this very message, so the subject read belongs to
        // the selected node.
        if (!n || !n->is(kind::Message()) || !pane || pane->shownNode() != n)
            return;
        const QString subject = pane->txtMessageSubject->text();
        if (subject.isEmpty())
            return;
        m_main.undoRedo().SaveUndoPoint(m_main.mnuMessageRenameFromSubject->text());
        m_ws.setNodeText(n, subject);
        m_main.nodeClick(n);
    }

    void addAttachment()
    {
        Node* n = m_ws.selectedNode();
        if (!n || !n->is(kind::Message()))
            return;
        const QString caption = m_main.mnuMessageNewAttachment->text();
        // The menu text, without its accelerator marks, titles the file dialog; a cancelled dialog
        // returns no files, and then no undo point is saved.
        const QStringList files = prompt().openFileNames(StripAccelerators(caption), QStringLiteral("All Files (*)"),
                                                         QString());
        if (files.isEmpty())
            return;
        m_main.undoRedo().SaveUndoPoint(caption);
        AddAttachments(m_ws, n, files);
    }

    // --- Dragging ---

    bool dragStart()
    {
        // Each drag attempt first clears the copied node, so a refused drag, such as one with the
        // right button, leaves none copied.
        m_ws.setCopiedNode(nullptr);
        if (m_main.tvTreeView->lastButton() != Qt::LeftButton || !m_ws.selectedNode())
            return false;
        m_ws.setCopiedNode(m_ws.selectedNode()); // Copy with the focus in the tree
        return m_ws.copiedNode() != nullptr;
    }

    bool dragOver(Node* n, const QMimeData* data) const
    {
        if (!n || !data)
            return false;
        // Files are accepted only over a message and only if at least one of them is a local file;
        // a node drag is judged by CanPaste with the node copied at drag start.
        if (data->hasUrls())
            return n->is(kind::Message()) && !droppedFiles(data).isEmpty();
        if (data->hasFormat(ExplorerTree::NodeMimeType()))
            return CanPaste(m_ws.copiedNode(), n);
        return false;
    }

    void drop(Node* n, const QMimeData* data)
    {
        if (!n || !data)
            return;
        if (data->hasUrls()) {
            // Files land on a message as attachments, in the order dropped.
            AddAttachments(m_ws, n, droppedFiles(data));
        } else if (data->hasFormat(ExplorerTree::NodeMimeType())) {
            pasteOnto(n);
        }
    }

private:
    frmMain& m_main;
    Workspace& m_ws;
};

} // namespace

void InstallEditCommands(frmMain& main)
{
    // One shared object is captured by every handler below and lives as long as any of them.
    auto e = std::make_shared<EditCommands>(main);
    main.setCommand(Command::EditCut, [e] { e->cut(); });
    main.setCommand(Command::EditCopy, [e] { e->copy(); });
    main.setCommand(Command::EditPaste, [e] { e->paste(); });
    main.setCommand(Command::EditDelete, [e] { e->editDelete(); });
    main.setCommand(Command::EditSelectAll, [e] { e->selectAll(); });

    const std::pair<Command, QAction*> deletes[] = {{Command::DatabaseDelete, main.mnuDatabaseDelete},
                                                    {Command::MailListDelete, main.mnuMailListDelete},
                                                    {Command::MessageDelete, main.mnuMessageDelete},
                                                    {Command::AttachmentDelete, main.mnuAttachmentDelete}};
    // The init-capture copies the structured binding's pointer, which the lambda could not capture
    // directly; each delete command passes its own menu item's text.
    for (const auto& [c, item] : deletes)
        main.setCommand(c, [e, item = item] { e->removeSelected(item->text()); });

    main.setCommand(Command::MailListRename, [e, &main] { e->rename(main.mnuMailListRename->text()); });
    main.setCommand(Command::MessageRename, [e, &main] { e->rename(main.mnuMessageRename->text()); });
    main.setCommand(Command::MessageRenameFromSubject, [e] { e->renameFromSubject(); });
    main.setCommand(Command::MessageNewAttachment, [e] { e->addAttachment(); });

    Workspace& ws = main.workspace();
    QObject::connect(&ws, &Workspace::labelEdited, &main, [e](Node* n, const QString& text) { e->labelEdited(n, text); });
    // F2 acts only on the selected node and only on mail lists and messages, going through
    // runCommand so it runs the same routine as the menu items.
    QObject::connect(main.tvTreeView, &ExplorerTree::renameRequested, &main, [&main, &ws](const QModelIndex& i) {
        const Node* n = ws.nodeOf(i);
        if (n && n == ws.selectedNode() && n->is(kind::MailList()))
            main.runCommand(Command::MailListRename);
        else if (n && n == ws.selectedNode() && n->is(kind::Message()))
            main.runCommand(Command::MessageRename);
    });

    ExplorerTree* tree = main.tvTreeView;
    // Without these handlers the ExplorerTree refuses every drag.
    tree->dragStart = [e] { return e->dragStart(); };
    // nodeOf turns the index into a node; a null node is refused by dragOver and ignored by drop.
    tree->dragOver = [e, &ws](const QModelIndex& i, const QMimeData* d) { return e->dragOver(ws.nodeOf(i), d); };
    tree->drop = [e, &ws](const QModelIndex& i, const QMimeData* d) { e->drop(ws.nodeOf(i), d); };
}

} // namespace vt
