/*
 * Wraps LoadWorkspace. When a file loads into an empty object map and an attach function exists,
 * it seeds a default database, mail list and message. Each step checks what the previous one
 * produced and returns true early, so whatever was already added is kept.
 */
#include "InitWorkspace.h"

#include "Workspace.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Settings.h"

namespace vt {

bool InitWorkspace(Workspace& ws, const QString& file, const AttachDatabaseFn& attach)
{
    if (!LoadWorkspace(ws, file, attach))
        return false;
    if (ws.objectCount() > 0 || !attach)
        return true;

    try {
        attach(AppFilePath(QStringLiteral("Documents/Default.mdb")), false, QString(), false);
    } catch (const VtError&) {
        return true;
    }
    if (ws.roots().empty())
        return true;
    // The database just attached is taken to be the last root.
    Node* db = ws.roots().back().get();
    if (!db->is(kind::Database()) || db->children.empty())
        return true;
    Node* tableNode = db->children.front().get();
    VTTable* table = tableNode->as<VTTable>();
    if (!table)
        return true;

    auto list = std::make_unique<VTMailList>();
    list->AddDefaultFilter(table->EMailField);
    Node* listNode =
        ws.addKindNode(tableNode, kind::MailList(), ws.UniqueNodeName(kind::MailList(), tableNode), std::move(list));

    auto msg = std::make_unique<VTMessage>();
    msg->From = GetSetting(QStringLiteral("Internet Mail"), QStringLiteral("Name"), QString());
    // For example, an e-mail field named Email gives the To header "[Email]".
    msg->ToHdr = '[' + table->EMailField + ']';
    ws.addKindNode(listNode, kind::Message(), ws.UniqueNodeName(kind::Message(), listNode), std::move(msg));
    return true;
}

} // namespace vt
