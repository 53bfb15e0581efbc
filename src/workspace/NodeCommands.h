#pragma once
// The commands on tree nodes, apart from any widget: removing a node with its
// subtree, renaming, the paste rules and deep copies of mail lists, messages
// and attachments, and attaching files to a message.
#include <QString>
#include <QStringList>

namespace vt {

class UndoRedo;
class Workspace;
struct Node;

// Only mail lists and messages have names the user may change; the texts of
// the other kinds identify a database, a table or query, a file, or are fixed.
bool CanRename(const Node* n);

// Removes the selected node and everything under it, after asking "Are you
// sure you want to remove <text>?" and taking an undo point labelled
// deleteCaption + " " + text. The copied node is forgotten. Files are never
// touched. False (nothing changed) when nothing is selected or the answer is
// not Yes.
bool RemoveSelectedNode(Workspace& ws, UndoRedo& undo, const QString& deleteCaption);

// Whether a copied node may be pasted onto target: a mail list onto a table
// or query, a message onto a mail list, an attachment onto a message.
bool CanPaste(const Node* copied, const Node* target);

// Pastes a deep copy of copied as the last child of target when the pair is
// allowed (CanPaste), after an undo point labelled caption: a mail list with
// its filter rows, inclusions, exclusions and messages; a message with its
// texts and attachments; an attachment node. The copy keeps the names and
// takes new keys; the selection stays. Returns the new node, or nullptr when
// nothing was pasted (then no undo point is taken).
Node* PasteNode(Workspace& ws, UndoRedo& undo, const QString& caption, Node* copied, Node* target);

// Appends an Attachment node per file, in order, to a Message node. Returns
// how many were added (none when message is not a Message node).
int AddAttachments(Workspace& ws, Node* message, const QStringList& files);

} // namespace vt
