/*
 * Runs the Field menu commands against the table selected in the workspace. tableNode picks out a
 * Table or Query node that carries a VTTable. The design commands (new, delete, rename) open the
 * parent database through a DesignSession, whose destructor closes it and calls reshow so the pane
 * is bound again. The e-mail, find and sort commands work on the VTTable or on the pane's data
 * control without opening the database. Each callback in the context may be empty and is checked
 * before it is called.
 */
#include "FieldCommands.h"

#include "Attach.h"
#include "DataBinding.h"
#include "DataControl.h"
#include "frmFieldNew.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QLineEdit>

namespace vt {
namespace {

// The selected node when it is a table or query with its VTTable.
Node* tableNode(const FieldCommandContext& c)
{
    Node* n = c.ws ? c.ws->selectedNode() : nullptr;
    if (!n || !(n->is(kind::Table()) || n->is(kind::Query())) || !n->as<VTTable>())
        return nullptr;
    return n;
}

bool askYesNo(int text)
{
    return prompt().ask(ResText(text)) == Prompt::Answer::Yes;
}

// The engine opened for a design change of the selected table: the pane's
// record set detached so the table is free, and the table's definition (none
// for a query). When it ends, the database is closed and the selected node
// shown again. A database that cannot be opened ends the command silently.
class DesignSession {
public:
    explicit DesignSession(const FieldCommandContext& c) : m_c(c)
    {
        Node* t = tableNode(c);
        if (!t || !t->parent)
            return;
        const auto* pDB = t->parent->as<VTDatabase>();
        if (!pDB)
            return;
        // If OpenDB throws or returns null, m_db stays empty: opened() is then false and the
        // destructor does nothing.
        CloseAllDatabases();
        try {
            m_db = OpenDB(*pDB, t->parent->text);
        } catch (const VtError&) {
            return;
        }
        if (!m_db)
            return;
        // The pane's record set is dropped so the table is not held open while its design changes.
        if (c.dat)
            c.dat->setRecordset(nullptr);
        try {
            // An engine error while looking up the name leaves def empty, and the commands then
            // return.
            def = m_db->TableDefs(t->text);
        } catch (const VtError&) {
        }
    }
    ~DesignSession()
    {
        // def is reset first so it is not used after Close.
        def.reset();
        if (!m_db)
            return;
        m_db->Close();
        m_db.reset();
        // reshow runs only when a database was opened, so a session that failed to open leaves the
        // pane as it was.
        if (m_c.reshow)
            m_c.reshow();
    }
    bool opened() const { return bool(m_db); }
    DesignSession(const DesignSession&) = delete;
    DesignSession& operator=(const DesignSession&) = delete;

    std::unique_ptr<db::TableDef> def;

private:
    // This is a reference, so the context must outlive the session; each command keeps both on its
    // own stack.
    const FieldCommandContext& m_c;
    db::DatabasePtr m_db;
};

} // namespace

QString ProposeFieldName(const db::TableDef& def)
{
    const QString base = ResText(txt::Field);
    // With the base text "Field", a table with Field1 and Field2 gets Field3, and one with only
    // Field2 gets Field1.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!def.findField(name))
            return name;
    }
}

void FieldNew(const FieldCommandContext& c)
{
    // Both an open database and a table definition are needed, so a query ends the command here.
    DesignSession s(c);
    if (!s.opened() || !s.def)
        return;
    frmFieldNew dlg(c.parent);
    dlg.mpTableDef = s.def.get();
    dlg.txtName->setText(ProposeFieldName(*s.def));
    dlg.txtName->selectAll();
    dlg.exec();
}

void FieldDelete(const FieldCommandContext& c)
{
    Node* t = tableNode(c);
    if (!t || c.currentField.isEmpty())
        return;
    if (!askYesNo(1107))
        return;
    auto* pTable = t->as<VTTable>();
    // The statuses and EMailField are cleared before the engine is asked, so they stay cleared
    // even when DeleteField then fails.
    if (c.currentField == pTable->EMailField) {
        if (c.clearTableStatuses)
            c.clearTableStatuses();
        pTable->EMailField.clear();
    }
    // The session opens only after the user has answered yes.
    DesignSession s(c);
    if (!s.def)
        return;
    try {
        s.def->DeleteField(c.currentField);
    } catch (const VtError& e) {
        ShowError(e);
    }
}

void FieldRename(const FieldCommandContext& c)
{
    if (!tableNode(c) || c.currentField.isEmpty())
        return;
    const std::optional<QString> name = prompt().input(ResText(1109), ResText(1114), c.currentField);
    if (!name || name->isEmpty())
        return;
    DesignSession s(c);
    if (!s.def)
        return;
    try {
        s.def->Fields(c.currentField).setName(*name);
    } catch (const VtError& e) {
        ShowError(e);
    }
}

void FieldEMail(const FieldCommandContext& c)
{
    Node* t = tableNode(c);
    if (!t || c.currentField.isEmpty())
        return;
    auto* pTable = t->as<VTTable>();
    // Choosing the field that already is the e-mail field does nothing.
    if (c.currentField == pTable->EMailField)
        return;
    // The question is asked only for a table that has an e-mail field and child nodes, since only
    // then are inclusions and exclusions lost.
    if (!pTable->EMailField.isEmpty() && !t->children.empty()) {
        if (!askYesNo(1145))
            return;
        if (c.clearTableStatuses)
            c.clearTableStatuses();
    }
    pTable->EMailField = c.currentField;
    if (c.reshow)
        c.reshow();
}

void FieldFind(const FieldCommandContext& c)
{
    if (!tableNode(c) || c.currentField.isEmpty() || !c.dat)
        return;
    const QString text = ResText(1118) + QStringLiteral("\r\n\r\n\r\nField: ") + c.currentField;
    const std::optional<QString> answer = prompt().input(text, ResText(2151), QStringLiteral("*"));
    if (!answer || answer->isEmpty())
        return;
    // The search runs on the control's current record set, so after a sort it follows the sorted
    // order.
    db::RecordsetPtr rs = c.dat->Recordset();
    if (!rs || !rs->isOpen())
        return;
    // The answer goes between single quotes as typed: one of its own would
    // end the text early and make the rest part of the condition.
    if (answer->contains(u'\'')) {
        ShowError(QStringLiteral("The value to find cannot contain a single quote (').  "
                                 "Use the wildcard ? in its place, for example O?Brien."));
        return;
    }
    try {
        // For field Name and the answer O?Brien, the criterion is [Name] LIKE 'O?Brien'.
        rs->FindFirst("[" + c.currentField + "] LIKE '" + *answer + "'");
    } catch (const VtError& e) {
        ShowError(e);
    }
}

void FieldSort(const FieldCommandContext& c, bool descending)
{
    Node* t = tableNode(c);
    if (!t || c.currentField.isEmpty() || !c.dat || !c.ws)
        return;
    // For example: SELECT * FROM [People] ORDER BY [City] DESC. The VTTable's statement is not
    // changed; only the bound source is.
    QString source = t->as<VTTable>()->SelectStatement + " ORDER BY [" + c.currentField + "]";
    if (descending)
        source += QStringLiteral(" DESC");
    UpdateDataControl(*c.ws, *c.dat, t->parent, source, c.boundDatabaseName);
}

EMailItemState FieldEMailState(const VTTable* table, const db::Recordset* rs, const QString& currentField)
{
    EMailItemState s;
    // checked and enabled are worked out separately, so a field can be checked yet disabled when
    // the record set is closed or lacks that field.
    s.checked = table && !currentField.isEmpty() && currentField == table->EMailField;
    if (rs && rs->isOpen() && !currentField.isEmpty())
        if (const db::Field* f = rs->Fields().find(currentField))
            s.enabled = f->Type() == db::dbText;
    return s;
}

} // namespace vt
