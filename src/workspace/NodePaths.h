#pragma once
#include <QString>
#include <QStringList>

namespace vt {

class Workspace;
struct Node;

// Nodes named by their path in the tree, "Database/Table/MailList/Message",
// as the command line shows and takes them. A database is named by its file
// name (the text of its node without the folders); a "/" or "\" inside a
// name is written "\/" or "\\".
QString NodePathSegment(const Node* n);
QString NodePath(const Node* n);
QStringList SplitNodePath(const QString& path);

// The node at path; a database may also be named by the whole text of its
// node. nullptr and *error when there is none.
Node* FindNodeByPath(const Workspace& ws, const QString& path, QString* error);

// The Message node whose StableKey is key; nullptr when none.
Node* FindMessageByKey(const Workspace& ws, const QString& key);

// The message's StableKey, made (a new random key) when it has none; empty
// for a node that is not a message.
QString EnsureStableKey(Node* messageNode);

} // namespace vt
