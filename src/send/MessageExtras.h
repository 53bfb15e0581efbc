#pragma once
#include "Attachments.h"
#include "lists/DistinctAddresses.h"
#include "messages/MessageEditing.h"
#include "messages/Unsubscribe.h"

namespace vt {

struct Node;
struct OutboxMessage;

// What every message of a generation run carries beyond its merged texts:
// the message's attachments (read and encoded once, when the setting
// SendAttachments is on), the List-Unsubscribe links of the settings with the
// [Unsubscribe] placeholder, and the register that sends each address once.
class MessageExtras {
public:
    // row is the member record set's current row; the attachments are read
    // here. Throws VtError naming an attachment that cannot be read.
    MessageExtras(const Node* messageNode, const MergeRecord& row);

    // The row as the message's templates see it (with [Unsubscribe]).
    const MergeRecord& record() const { return m_record; }
    // Checks the placeholders of the message and of the unsubscribe
    // addresses; tells about the first unknown one and returns false.
    bool checkFields(const MessageText& msg, const QString& emailField) const;
    // Moves on to the row's current member: merges its unsubscribe links.
    void next() { m_record.update(); }
    // The record that had the address first in this run, or 0 (the address
    // is then remembered with record).
    int duplicateOf(const QString& address, int record) { return m_seen.add(address, record); }
    // Puts the attachments and the member's unsubscribe links into m.
    void apply(OutboxMessage& m) const;

    const AttachmentParts& attachments() const { return m_attachments; }
    // How many made files may wait to be written: fewer when the
    // attachments are large, so that the queue holds about 64 MB at most.
    int writeQueueDepth() const;

private:
    AttachmentParts m_attachments;
    UnsubscribeTemplates m_unsubscribe;
    UnsubscribeRecord m_record;
    AddressRegister m_seen;
};

// Whether the setting SendAttachments is on (the default).
bool SendAttachmentsSetting();
// The unsubscribe addresses of the settings.
UnsubscribeTemplates UnsubscribeSettings();

} // namespace vt
