#pragma once
// The membership list of the single-record view: for the current record, its
// status in every mail list of the table (Include, Exclude or By Filter), a
// press on a line to change it, and the three buttons that change it in all
// lists at once. Plain routines over the list widget and the record set, so
// the record view that holds the controls calls them from its handlers.
#include <QString>
#include <functional>

class QPoint;
class QTreeWidget;

namespace vt {

class Workspace;
struct Node;

namespace db {
class Recordset;
}

// Where a line keeps its mail list node's key and its status word ("Inclusion",
// "Exclusion" or empty) in column 0.
inline constexpr int MembershipKeyRole = Qt::UserRole;
inline constexpr int MembershipTagRole = Qt::UserRole + 1;

// Gives lv its two columns "Mail List" and "Status" (2540 twips each, texts
// from their tags when the window is localized) and report-style behaviour.
void SetupMembershipList(QTreeWidget* lv);

// The current record's value of the table's e-mail field as text; empty when
// the table has no e-mail field or the value cannot be read (no current
// record, null).
QString CurrentEMail(const Node* tableNode, db::Recordset* rs);

// Refills lv: one line per mail list under tableNode, in tree order, with the
// list's status for the current record when the table has an e-mail field.
void FillMembershipList(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv);

// A press at pos (lv's viewport coordinates; any button): the line at that
// height, wherever along it, becomes the selected line, and the current
// record's status in its list moves on By Filter -> Include -> Exclude -> By
// Filter. Takes no undo point. True when a status changed.
bool MembershipLinePressed(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv,
                           const QPoint& pos);

// The three buttons beside the list.
enum class MembershipCommand { IncludeInAll, ExcludeFromAll, ClearAll };
// Includes the current record's e-mail value in every list of the table,
// excludes it from all, or clears its status in all; first takes an undo
// point with caption through saveUndoPoint, and refills lv afterwards.
// Nothing happens (false) when the table has no lists, no e-mail field, or
// the current record has no e-mail value.
bool ChangeMembershipInAll(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv,
                           MembershipCommand command, const QString& caption,
                           const std::function<void(const QString& caption)>& saveUndoPoint);

// Forgets every inclusion and exclusion of the mail lists under tableNode
// (their filter rows stay): the table's e-mail field has changed, so the
// stored values name nobody. Takes no undo point and asks nothing.
void ClearTableStatuses(Workspace& ws, Node* tableNode);

} // namespace vt
