#pragma once
#include "db/engine/Database.h"
#include "messages/MessageEditing.h"

#include <QString>
#include <functional>
#include <optional>

namespace vt {

class SmtpSession;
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

// The members of the list: the table's rows that meet the list's criteria.
// Empty when the list selects nobody.
QString membersSql(const VTMailList& list, const VTTable& table);
// The message's database, opened read-only on a connection of its own.
db::DatabasePtr openMembersDatabase(const MessageSource& s);

// The number of members of the message's mail list, counted the way
// generation selects them; 0 when generation would make nothing (no e-mail
// field, an empty list) or the database cannot be read (generation then
// reports why).
long CountMembers(const MessageSource& s);

// What generation tells while it runs: the send window shows it in its label
// and error log, the command line on standard error.
class GenerationSink {
public:
    virtual ~GenerationSink() = default;
    // Record position of count is being made; label is the text to show
    // ("Creating Message 37 of 1000"). Called at most 25 times a second and
    // for the last record.
    virtual void progress(int position, int count, const QString& label) = 0;
    // One entry of the error log (a member without a usable address, an
    // unusable Bcc), ending in CR LF.
    virtual void log(const QString& entry) = 0;
};

struct GenerationResult {
    bool completed = false; // false: stopped, and the reason was reported
    int written = 0;        // Outbox files made
    int skipped = 0;        // members logged and left out
};

// Generates the message into the Outbox: one file per member of its mail
// list, each carrying the message's key (MessageKey). sender is the address
// of the settings. Problems that stop it (no e-mail field, an empty list, an
// unknown placeholder, an unreadable database) are reported through the
// prompt; files written before a failure stay in the Outbox.
// The run records its progress beside the Outbox files until it is done
// (GenerationRecord). continuing: a run of the message that was cut short is
// continued, making files only for the members it has not made (a new run
// when there is none).
GenerationResult GenerateOutboxFiles(const MessageSource& s, const MessageText& msg, const QString& sender,
                                     GenerationSink& sink, bool continuing = false);

// Generates the selected message (a Message node) for the send session:
// progress in its label, skipped members in its error log; the session is
// asked to close when generation stops.
void CreateMessages(const Workspace& ws, SmtpSession& session, const MessageTextsFn& texts = {},
                    bool continuing = false);

} // namespace vt
