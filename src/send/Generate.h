#pragma once
#include "messages/MessageEditing.h"

#include <QString>
#include <functional>

namespace vt {

class frmSendSMTP;
class Workspace;
class VTDatabase;
class VTMailList;
class VTMessage;
class VTTable;

// The texts a message is generated from (MessageText: From written as typed,
// To, Subject and body merged with each member's row; body lines end in CR LF),
// as the message holds them.
MessageText TextsOf(const VTMessage& msg);

// Where the texts of the message being sent come from: the boxes of the
// message pane showing it, or the message itself (TextsOf) when empty.
using MessageTextsFn = std::function<MessageText(const VTMessage&)>;

// Generates the selected message (a Message node) into the Outbox: one file
// per member of its mail list. Reports problems itself and then closes the
// send window; rows without an address go to the window's error log.
void CreateMessages(const Workspace& ws, frmSendSMTP& win, const MessageTextsFn& texts = {});

void GenerateOutboxFiles(frmSendSMTP& win, const QString& databaseName, const VTMailList& list,
                         const VTDatabase& db, const VTTable& table, const MessageText& msg);

} // namespace vt
