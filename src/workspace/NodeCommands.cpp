/*
 * Implements the tree commands that change nodes: removing with confirmation, checking a paste,
 * deep copying, and adding attachments. Copying recurses by kind: copyTree picks a copier, a mail
 * list copies its message children, and a message copies its attachment children. Children of any
 * other kind are not copied. PasteNode first confirms that both nodes are still in the workspace,
 * then applies CanPaste, and takes an undo point before copying anything.
 */
#include "NodeCommands.h"

#include "UndoRedo.h"
#include "Workspace.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"

#include <memory>

namespace vt {
namespace {
constexpr int kSureToRemove = 1108;

// An attachment node carries only its text, the file name, and has no data object.
Node* copyAttachment(Workspace& ws, const Node* from, Node* to)
{
    return ws.addKindNode(to, kind::Attachment(), from->text);
}

Node* copyMessage(Workspace& ws, const Node* from, Node* to)
{
    auto m = std::make_unique<VTMessage>();
    // When the source has no VTMessage, the copy gets an empty message with all fields unset.
    // StableKey is never copied, so a scheduled sending keeps naming the original.
    if (const auto* src = from->as<VTMessage>()) {
        m->From = src->From;
        m->ToHdr = src->ToHdr;
        m->Subject = src->Subject;
        m->Message = src->Message;
    }
    Node* n = ws.addKindNode(to, kind::Message(), from->text, std::move(m));
    for (const auto& c : from->children)
        if (c->is(kind::Attachment()))
            copyAttachment(ws, c.get(), n);
    return n;
}

Node* copyMailList(Workspace& ws, const Node* from, Node* to)
{
    auto list = std::make_unique<VTMailList>();
    if (const auto* src = from->as<VTMailList>()) {
        list->Filters = src->Filters;
        // Names are appended one by one so each new list builds its own index over its own items.
        for (const VTIndividual& i : src->Inclusions)
            list->Inclusions.append(i.Name);
        for (const VTIndividual& i : src->Exclusions)
            list->Exclusions.append(i.Name);
    }
    Node* n = ws.addKindNode(to, kind::MailList(), from->text, std::move(list));
    for (const auto& c : from->children)
        if (c->is(kind::Message()))
            copyMessage(ws, c.get(), n);
    return n;
}

Node* copyTree(Workspace& ws, const Node* from, Node* to)
{
    if (from->is(kind::MailList()))
        return copyMailList(ws, from, to);
    if (from->is(kind::Message()))
        return copyMessage(ws, from, to);
    if (from->is(kind::Attachment()))
        return copyAttachment(ws, from, to);
    // Databases, tables and queries are never copied.
    return nullptr;
}

// A node's place is within the tree; the copied node may have gone.
bool inTree(const Workspace& ws, const Node* n) { return n && ws.nodeByKey(n->key) == n; }
} // namespace

bool CanRename(const Node* n) { return n && (n->is(kind::MailList()) || n->is(kind::Message())); }

bool RemoveSelectedNode(Workspace& ws, UndoRedo& undo, const QString& deleteCaption)
{
    Node* n = ws.selectedNode();
    if (!n)
        return false;
    if (prompt().ask(ResText(kSureToRemove) + n->text + QLatin1Char('?')) != Prompt::Answer::Yes)
        return false;
    undo.SaveUndoPoint(deleteCaption + QLatin1Char(' ') + n->text);
    // The copied node is cleared before removal, since it may lie inside the subtree being
    // removed.
    ws.setCopiedNode(nullptr);
    // Children go before their parent, each with its object (Workspace::removeNode).
    ws.removeNode(n);
    return true;
}

bool CanPaste(const Node* copied, const Node* target)
{
    if (!copied || !target)
        return false;
    // Both the kind and the matching data object are required, so a target node without one
    // refuses the paste.
    if (copied->is(kind::MailList()))
        return (target->is(kind::Table()) || target->is(kind::Query())) && target->as<VTTable>();
    if (copied->is(kind::Message()))
        return target->is(kind::MailList()) && target->as<VTMailList>();
    if (copied->is(kind::Attachment()))
        return target->is(kind::Message()) && target->as<VTMessage>();
    return false;
}

Node* PasteNode(Workspace& ws, UndoRedo& undo, const QString& caption, Node* copied, Node* target)
{
    // The copied node may have been removed since it was copied. inTree rejects it by looking up
    // its key.
    if (!inTree(ws, copied) || !inTree(ws, target) || !CanPaste(copied, target))
        return nullptr;
    undo.SaveUndoPoint(caption);
    return copyTree(ws, copied, target);
}

int AddAttachments(Workspace& ws, Node* message, const QStringList& files)
{
    if (!message || !message->is(kind::Message()))
        return 0;
    int added = 0;
    for (const QString& f : files) {
        // Empty names are skipped and not counted: {"a.pdf", "", "b.doc"} adds 2 nodes. No undo
        // point is taken here.
        if (f.isEmpty())
            continue;
        ws.addKindNode(message, kind::Attachment(), f);
        ++added;
    }
    return added;
}

} // namespace vt
