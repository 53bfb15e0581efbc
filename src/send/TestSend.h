#pragma once
#include "Generate.h"
#include "OutboxFile.h"

#include <optional>

class QWidget;

namespace vt {

// The one message of a test send: the message merged with the member at
// position (from 0 in the list's member rows; the first member when out of
// range), addressed to `to`, "[Test] " before its subject, with the
// message's attachments and unsubscribe links and without the Bcc. nullopt
// after telling the user why when it cannot be made (no e-mail field, an
// empty list, an unknown placeholder, an unreadable attachment or database).
std::optional<OutboxMessage> MakeTestMessage(const MessageSource& s, const MessageText& msg, long position,
                                             const QString& sender, const QString& to);

// Message > Send Test... (and the preview's "Send this one to me"): asks for
// the address (the sender's own offered), makes the test message in a folder
// of its own and sends it at once through the send window; the Outbox and
// its files are not touched. position as for MakeTestMessage; -1 for the
// first member.
void SendTestCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts = {}, long position = -1);

} // namespace vt
