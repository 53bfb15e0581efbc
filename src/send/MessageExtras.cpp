/*
 * Builds the extras of a generation run from the settings and the message. The attachments are
 * loaded once, or left empty when the attachment setting is off. The unsubscribe templates are
 * read, and the member row is wrapped together with them. checkFields and apply then use these for
 * each member, and writeQueueDepth sizes the write queue from the encoded attachment size.
 */
#include "MessageExtras.h"

#include "OutboxFile.h"
#include "messages/MailMerge.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"

#include <algorithm>

namespace vt {

bool SendAttachmentsSetting() { return SettingFlag(mail::General, mail::SendAttachments, mail::SendAttachmentsDefault); }

UnsubscribeTemplates UnsubscribeSettings()
{
    return {GetSetting(mail::Unsubscribe, mail::UnsubscribeMailTo), GetSetting(mail::Unsubscribe, mail::UnsubscribeURL)};
}

// m_record is built from m_unsubscribe, so it relies on m_unsubscribe being declared, and
// therefore initialised, before it.
MessageExtras::MessageExtras(const Node* messageNode, const MergeRecord& row)
    : m_attachments(AttachmentParts::load(SendAttachmentsSetting() ? AttachmentPaths(messageNode) : QStringList())),
      m_unsubscribe(UnsubscribeSettings()), m_record(row, m_unsubscribe)
{
}

bool MessageExtras::checkFields(const MessageText& msg, const QString& emailField) const
{
    // The && chain stops at the first check that fails, so only the first unknown placeholder is
    // reported.
    return CheckFields(msg.to, m_record, emailField) && CheckFields(msg.subject, m_record, emailField) &&
           CheckFields(msg.body, m_record, emailField) &&
           CheckUnsubscribeFields(m_unsubscribe, m_record, emailField);
}

int MessageExtras::writeQueueDepth() const
{
    constexpr qsizetype kQueueBytes = 64 * 1024 * 1024;
    const qsizetype size = m_attachments.parts().size();
    // Up to 256 KB of attachments keeps the full depth of 256 files. Above that the depth is 64 MB
    // divided by the size: a 1 MB part gives 64, and a 100 MB part gives 0, which is raised to 2.
    return size <= kQueueBytes / 256 ? 256 : int(std::max<qsizetype>(2, kQueueBytes / size));
}

void MessageExtras::apply(OutboxMessage& m) const
{
    m.listUnsubscribe = m_record.links().headerValue();
    m.oneClick = m_record.links().oneClick();
    m.boundary = m_attachments.boundary();
    m.attachmentParts = m_attachments.parts();
}

} // namespace vt
