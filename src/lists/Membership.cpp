/*
 * Fills and edits a two-column view of the mail lists under a table node, showing for the current
 * record's e-mail value whether each list includes it, excludes it, or neither. Each line keeps
 * its list's node key and a status tag in item data roles; a press on a line reads the tag and
 * moves the status one step on, changing the list along with the label. ChangeMembershipInAll
 * applies one command to every list under the table and then refills the view.
 */
#include "Membership.h"

#include "MailLists.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace vt {
namespace {

const VTTable* tableOf(const Node* tableNode) { return tableNode ? tableNode->as<VTTable>() : nullptr; }

VTMailList* listOf(Workspace& ws, const QString& key) { return dynamic_cast<VTMailList*>(ws.object(key)); }

void setStatus(QTreeWidgetItem* line, int textId, int tagId)
{
    line->setText(1, ResText(textId));
    // The tag stores the resource text itself, so a later comparison with ResText of the same id
    // tells the status apart; an id of 0 stores an empty tag.
    line->setData(0, MembershipTagRole, tagId ? ResText(tagId) : QString());
}

} // namespace

void SetupMembershipList(QTreeWidget* lv)
{
    lv->setColumnCount(2);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setAllColumnsShowFocus(true);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The status column takes the rest of the width, so a narrow list needs no
    // sideways scrolling.
    lv->header()->setStretchLastSection(true);
    setColumnTags(lv, {QStringLiteral("2161"), QStringLiteral("2162")});
    lv->setHeaderLabels({ResText(2161), ResText(2162)});
    // The first column is 2540 twips, 169 pixels at 96 dpi.
    const int width = int(2540 * lv->logicalDpiX() / 1440.0 + 0.5);
    lv->setColumnWidth(0, width);
}

QString CurrentEMail(const Node* tableNode, db::Recordset* rs)
{
    const VTTable* t = tableOf(tableNode);
    if (!t || t->EMailField.isEmpty())
        return {};
    return CurrentFieldText(rs, t->EMailField);
}

void FillMembershipList(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv)
{
    lv->clear();
    // Without child nodes there is nothing to list; children that are not mail lists are skipped
    // below.
    if (!tableNode || tableNode->children.empty())
        return;
    const VTTable* t = tableOf(tableNode);
    const bool hasField = t && !t->EMailField.isEmpty();
    const QString e = CurrentEMail(tableNode, rs);
    QList<QTreeWidgetItem*> lines;
    for (const auto& child : tableNode->children) {
        const VTMailList* list = listOf(ws, child->key);
        if (!list)
            continue;
        auto* line = new QTreeWidgetItem(QStringList{child->text});
        line->setData(0, MembershipKeyRole, child->key);
        // Without an e-mail field the status column stays blank.
        if (hasField) {
            // Inclusion is tested first, so a value held in both sets shows as included.
            if (list->IsInclusion(e))
                setStatus(line, 1119, txt::Inclusion);
            else if (list->IsExclusion(e))
                setStatus(line, 1120, txt::Exclusion);
            else
                setStatus(line, 1121, 0);
        }
        lines.append(line);
    }
    // All lines are added in one call once built.
    lv->addTopLevelItems(lines);
}

bool MembershipLinePressed(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv,
                           const QPoint& pos)
{
    // Probe 23 twips from the left edge so a press anywhere along a line counts.
    const int x = std::max(1, int(23 * lv->logicalDpiX() / 1440.0 + 0.5));
    QTreeWidgetItem* line = lv->itemAt(QPoint(x, pos.y()));
    if (!line)
        return false;
    // The pressed line is selected even when no status change follows.
    lv->setCurrentItem(line);
    line->setSelected(true);
    const VTTable* t = tableOf(tableNode);
    if (!t || t->EMailField.isEmpty())
        return false;
    const QString e = CurrentEMail(tableNode, rs);
    if (e.isEmpty())
        return false;
    VTMailList* list = listOf(ws, line->data(0, MembershipKeyRole).toString());
    if (!list)
        return false;
    const QString tag = line->data(0, MembershipTagRole).toString();
    // Presses cycle included, excluded, neither, included; the label and the list change together.
    if (tag == ResText(txt::Inclusion)) {
        setStatus(line, 1120, txt::Exclusion);
        list->AddExclusion(e);
    } else if (tag == ResText(txt::Exclusion)) {
        setStatus(line, 1121, 0);
        list->RemoveStatus(e);
    } else {
        setStatus(line, 1119, txt::Inclusion);
        list->AddInclusion(e);
    }
    return true;
}

bool ChangeMembershipInAll(Workspace& ws, const Node* tableNode, db::Recordset* rs, QTreeWidget* lv,
                           MembershipCommand command, const QString& caption,
                           const std::function<void(const QString&)>& saveUndoPoint)
{
    const VTTable* t = tableOf(tableNode);
    if (!tableNode || tableNode->children.empty() || !t || t->EMailField.isEmpty())
        return false;
    const QString e = CurrentEMail(tableNode, rs);
    if (e.isEmpty())
        return false;
    // The undo point is taken only after every check has passed, so a command that does nothing
    // leaves none.
    if (saveUndoPoint)
        saveUndoPoint(caption);
    for (const auto& child : tableNode->children) {
        VTMailList* list = listOf(ws, child->key);
        if (!list)
            continue;
        switch (command) {
        case MembershipCommand::IncludeInAll: list->AddInclusion(e); break;
        case MembershipCommand::ExcludeFromAll: list->AddExclusion(e); break;
        case MembershipCommand::ClearAll: list->RemoveStatus(e); break;
        }
    }
    // The view is refilled from the lists rather than edited line by line.
    if (lv)
        FillMembershipList(ws, tableNode, rs, lv);
    return true;
}

void ClearTableStatuses(Workspace& ws, Node* tableNode)
{
    if (!tableNode)
        return;
    for (const auto& child : tableNode->children) {
        if (VTMailList* list = listOf(ws, child->key)) {
            // Both sets are emptied on every mail list under the table; no undo point is taken
            // here.
            list->Inclusions.clear();
            list->Exclusions.clear();
        }
    }
}

} // namespace vt
