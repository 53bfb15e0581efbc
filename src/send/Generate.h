#pragma once
#include "messages/MessageEditing.h"

#include <QString>
#include <functional>
#include <optional>

namespace vt {

class frmSendSMTP;
class Workspace;
class VTDatabase;
class VTMailList;
class VTMessage;
class VTTable;
struct Node;

// The texts a message is generated from (MessageText: From written as typed,
// To, Subject and body merged with each member's row; body lines end in CR LF),
// as the message holds them.
MessageText TextsOf(const VTMessage& msg);

// Where the texts of the message being sent come from: the boxes of the
// message pane showing it, or the message itself (TextsOf) when empty.
using MessageTextsFn = std::function<MessageText(const VTMessage&)>;

// The selected Message node and the objects above it that generation reads:
// its mail list, the list's table and the table's database.
struct MessageSource {
    const Node* messageNode = nullptr;
    const Node* listNode = nullptr;
    const Node* databaseNode = nullptr; // its text is the database name
    const VTMessage* msg = nullptr;
    const VTMailList* list = nullptr;
    const VTTable* table = nullptr;
    const VTDatabase* db = nullptr;
};
// nullopt unless a Message node is selected and its ancestors are complete.
std::optional<MessageSource> SelectedMessage(const Workspace& ws);

// What identifies a message's Outbox files across program runs (node keys
// do not last beyond a run): a digest of the names on its path in the tree,
// database, table, mail list and message. Written into every file it makes.
QString MessageKey(const MessageSource& s);

// The number of members of the message's mail list, counted the way
// generation selects them; 0 when generation would make nothing (no e-mail
// field, an empty list) or the database cannot be read (generation then
// reports why).
long CountMembers(const MessageSource& s);

// Generates the selected message (a Message node) into the Outbox: one file
// per member of its mail list. Reports problems itself and then closes the
// send window; rows without a usable address go to the window's error log.
void CreateMessages(const Workspace& ws, frmSendSMTP& win, const MessageTextsFn& texts = {});

// messageKey goes into every file (MessageKey).
void GenerateOutboxFiles(frmSendSMTP& win, const QString& databaseName, const VTMailList& list,
                         const VTDatabase& db, const VTTable& table, const MessageText& msg,
                         const QString& messageKey = {});

} // namespace vt
