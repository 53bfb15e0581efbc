/*
 * Turns nodes into slash-separated paths and back, and gives messages lasting keys. NodePath joins
 * escaped segments from the root down, and SplitNodePath undoes that escaping. FindNodeByPath
 * walks the tree one level per segment, treating a root database whose text contains '/' as a
 * single segment. EnsureStableKey gives a message a key, and FindMessageByKey searches the whole
 * tree for that key.
 */
#include "NodePaths.h"

#include "Workspace.h"

#include <QUuid>

namespace vt {
namespace {
// Backslashes are doubled before slashes are escaped, so the backslashes added for slashes are not
// doubled again: "a/b\c" becomes "a/b\\c" and then "a\/b\\c".
QString escaped(QString name)
{
    name.replace('\\', QStringLiteral("\\\\"));
    name.replace('/', QStringLiteral("\\/"));
    return name;
}

// Searches depth first and returns the first match in tree order. It never descends below a
// Message node.
Node* findMessage(const std::vector<std::unique_ptr<Node>>& nodes, const QString& key)
{
    for (const auto& n : nodes) {
        if (n->is(kind::Message())) {
            if (const auto* m = n->as<VTMessage>(); m && m->StableKey == key)
                return n.get();
        } else if (Node* found = findMessage(n->children, key)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

QString NodePathSegment(const Node* n)
{
    QString name = n->text;
    // A root database's segment is the text after its last '/', so "/data/Club.mdb" gives
    // "Club.mdb". Text without '/' is kept whole, because lastIndexOf returns -1 and mid(0) is the
    // whole text.
    if (!n->parent && n->is(kind::Database()))
        name = name.mid(name.lastIndexOf('/') + 1);
    return escaped(name);
}

QString NodePath(const Node* n)
{
    QStringList parts;
    for (; n; n = n->parent)
        parts.prepend(NodePathSegment(n));
    return parts.join('/');
}

QStringList SplitNodePath(const QString& path)
{
    // Starting with one empty part means "" splits to [""]. "a\/b/c" splits to ["a/b","c"], and a
    // final lone backslash is kept as a literal character.
    QStringList parts{QString()};
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c == '\\' && i + 1 < path.size())
            parts.last() += path[++i];
        else if (c == '/')
            parts << QString();
        else
            parts.last() += c;
    }
    return parts;
}

Node* FindNodeByPath(const Workspace& ws, const QString& path, QString* error)
{
    // A database by the whole text of its node (a path of its own).
    const Node* start = nullptr;
    QString rest = path;
    for (const auto& root : ws.roots()) {
        // The path matches a database when it equals that database's whole text, or starts with
        // the text followed by '/'.
        if (root->is(kind::Database()) && root->text.contains('/') &&
            (path == root->text || path.startsWith(root->text + '/'))) {
            start = root.get();
            rest = path.mid(root->text.size() + 1);
            break;
        }
    }
    QStringList parts = SplitNodePath(rest);
    // When the path names only the database, the split would give [""]. Clearing it makes the
    // database itself the result.
    if (start && rest.isEmpty())
        parts.clear();
    const std::vector<std::unique_ptr<Node>>* level = start ? &start->children : &ws.roots();
    Node* node = const_cast<Node*>(start);
    QString walked = start ? NodePath(start) : QString();
    for (const QString& part : parts) {
        Node* next = nullptr;
        for (const auto& c : *level) {
            // Each child's segment is unescaped before comparing, so it matches the split part.
            // Attachments never match, so no path reaches an attachment.
            if (!c->is(kind::Attachment()) && SplitNodePath(NodePathSegment(c.get())).value(0) == part) {
                next = c.get();
                break;
            }
        }
        // The message names the deepest node reached, or the missing database when the first
        // segment fails.
        if (!next) {
            *error = walked.isEmpty()
                         ? QStringLiteral("The workspace has no database named \"%1\".").arg(part)
                         : QStringLiteral("%1 has nothing named \"%2\".").arg(walked, part);
            return nullptr;
        }
        node = next;
        level = &next->children;
        walked = NodePath(next);
    }
    if (!node)
        *error = QStringLiteral("No path was given.");
    return node;
}

Node* FindMessageByKey(const Workspace& ws, const QString& key)
{
    // An empty key never matches, so messages that never got a key cannot be found.
    return key.isEmpty() ? nullptr : findMessage(ws.roots(), key);
}

QString EnsureStableKey(Node* messageNode)
{
    auto* m = messageNode ? messageNode->as<VTMessage>() : nullptr;
    if (!m)
        return {};
    if (m->StableKey.isEmpty())
        m->StableKey = QUuid::createUuid().toString(QUuid::Id128).left(16);
    return m->StableKey;
}

} // namespace vt
