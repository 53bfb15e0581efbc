/*
 * Opens databases through the engine and turns one into a workspace subtree. AddVTDatabase opens
 * the source with OpenDB, reads the name of every table and query together with a guessed e-mail
 * field, and closes the database. Only then does it add a Database node, with one Table or Query
 * child per item read. The three FindEMailField overloads all reduce to the vector form.
 * MakeAttachRoutine wraps AddVTDatabase in a callback bound to one workspace.
 */
#include "Attach.h"

#include "db/engine/OdbcDriver.h"
#include "db/engine/Recordset.h"
#include "platform/Prompt.h"
#include "platform/Wildcard.h"
#include "workspace/Workspace.h"

namespace vt {

db::DatabasePtr OpenDB(const VTDatabase& db, const QString& databaseName)
{
    // Every database the engine holds is closed before this one opens.
    CloseAllDatabases();
    if (db.ODBC) {
        // A source whose password is not known for this run asks for it.
        db::SetPasswordQuestion([](const QString& source) {
            return prompt().secretInput("The data source refused the login without a password.\n\n" + source
                                            + "\n\nPassword:",
                                        QStringLiteral("Veltrana"));
        });
    }
    // The default type must be set before OpenDatabase, which opens through the engine with it.
    db::Engine().setDefaultType(db.ODBC ? db::dbUseODBC : db::dbUseJet);
    return db::Engine().OpenDatabase(databaseName, 0, db.ReadOnly, db.Connect);
}

void CloseAllDatabases() { db::Engine().CloseAll(); }

QString FindEMailField(const std::vector<db::FieldInfo>* fields)
{
    QString found;
    if (!fields)
        return found;
    // The last text field whose name matches wins: an E or e followed anywhere later by "mail" in
    // any case, such as EMail or E_Mail. With fields EMail and WorkEMail, WorkEMail is chosen. A
    // field that is not text never matches.
    for (const db::FieldInfo& f : *fields)
        if (f.type == db::dbText && WildcardMatch(f.name, QStringLiteral("*[Ee]*[Mm][Aa][Ii][Ll]*")))
            found = f.name;
    return found;
}

QString FindEMailField(const db::FieldList* fields)
{
    if (!fields)
        return {};
    const auto infos = fields->infos();
    return FindEMailField(&infos);
}

QString FindEMailField(const db::TableDef* table)
{
    if (!table)
        return {};
    std::vector<db::FieldInfo> infos;
    for (const auto& f : table->Fields())
        infos.push_back(f->info());
    return FindEMailField(&infos);
}

void AddVTDatabase(Workspace& ws, const QString& name, bool readOnly, const QString& connect, bool odbc)
{
    auto obj = std::make_unique<VTDatabase>();
    obj->ODBC = odbc;
    // A password never stays in the workspace (nor in its file): it is kept
    // in memory for the run.
    const bool viaOdbc = odbc || db::ConnectType(connect).compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0;
    // A connection counts as ODBC either by the flag or by a connect type of "ODBC" in any case;
    // any other connect string is stored as given.
    obj->Connect = viaOdbc ? db::TakePassword(connect) : connect;
    obj->ReadOnly = readOnly;
    db::DatabasePtr db = OpenDB(*obj, name);
    // A null database returns with the tree untouched.
    if (!db)
        return;
    // A database the engine cannot update is marked read-only even when the caller asked for
    // writing.
    obj->ReadOnly = readOnly || !db->Updatable();

    // Read everything first, so that a failure leaves the tree untouched.
    struct Item {
        QString name;
        QString email;
        bool query;
    };
    std::vector<Item> items;
    for (const auto& t : db->TableDefs()) {
        // Tables whose attributes share any bit with this mask are left out of the tree.
        if (t->Attributes() & long(0x80000003))
            continue;
        items.push_back({t->Name(), FindEMailField(t.get()), false});
    }
    for (const db::QueryDef& q : db->QueryDefs())
        items.push_back({q.Name, FindEMailField(&q.Fields), true});
    // The name is read before Close, while the handle is still open.
    const QString shown = db->Name();
    db->Close();

    // The database node is selected first; if it has children, the first child is selected
    // instead.
    Node* dbNode = ws.addKindNode(nullptr, kind::Database(), shown, std::move(obj));
    ws.setSelectedNode(dbNode);
    for (const Item& it : items) {
        auto t = std::make_unique<VTTable>();
        t->EMailField = it.email;
        // Each node's record source selects all rows of the item by its bracketed name, so a name
        // with spaces still works.
        t->SelectStatement = "SELECT * FROM [" + it.name + "]";
        t->IsQuery = it.query;
        ws.addKindNode(dbNode, it.query ? kind::Query() : kind::Table(), it.name, std::move(t));
    }
    if (!dbNode->children.empty())
        ws.setSelectedNode(dbNode->children.front().get());
}

AttachDatabaseFn MakeAttachRoutine(Workspace& ws)
{
    // ws is captured by reference, so the returned function must not outlive the workspace.
    return [&ws](const QString& name, bool readOnly, const QString& connect, bool odbc) {
        AddVTDatabase(ws, name, readOnly, connect, odbc);
    };
}

} // namespace vt
