/*
 * Builds one merged copy of a mail-list message for a chosen member and sends it at once to an
 * address the user types. SendTestCommand checks the configured sender and the typed recipient,
 * then has MakeTestMessage open the members database, pick a row and merge the message with it. It
 * writes the result into a fresh temporary folder that the send window's session takes as its
 * outbox.
 */
#include "TestSend.h"

#include "MessageExtras.h"
#include "MimeText.h"
#include "SendCommands.h"
#include "frmSendSMTP.h"
#include "messages/MailMerge.h"
#include "messages/RecordsetRecord.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QTemporaryDir>

namespace vt {
namespace {
// Shows a one-button box; it is a warning unless the caller passes None or Information.
void tell(const QString& text, Prompt::Icon icon = Prompt::Icon::Warning)
{
    Prompt::Box b;
    b.text = text;
    b.icon = icon;
    prompt().message(b);
}
} // namespace

std::optional<OutboxMessage> MakeTestMessage(const MessageSource& s, const MessageText& msg, long position,
                                             const QString& sender, const QString& to)
{
    const VTTable& table = *s.table;
    if (table.EMailField.isEmpty()) {
        tell(ResText(1103), Prompt::Icon::None);
        return std::nullopt;
    }
    const QString sql = membersSql(*s.list, table);
    if (sql.isEmpty()) {
        tell(ResText(1104), Prompt::Icon::None);
        return std::nullopt;
    }
    db::DatabasePtr db;
    try {
        db = openMembersDatabase(s);
        // Closes the database on every way out of the try block, including the early returns and a
        // VtError, but only once openMembersDatabase has returned.
        struct Closer {
            db::DatabasePtr& db;
            ~Closer() { db->Close(); }
        } closer{db};
        db::RecordsetPtr rs = db->OpenRecordset(sql, db::dbOpenDynaset);
        if (!rs || rs->RecordCount() < 1) {
            tell(ResText(1104), Prompt::Icon::None);
            return std::nullopt;
        }
        rs->MoveLast();
        rs->MoveFirst();
        // Only a position strictly inside the rows moves the cursor: with 5 rows, 3 selects the
        // fourth, while 0, 5 or -1 keep the first.
        if (position > 0 && position < rs->RecordCount())
            rs->setAbsolutePosition(position);
        RecordsetRecord row(*rs);
        MessageExtras extras(s.messageNode, row);
        if (!extras.checkFields(msg, table.EMailField))
            return std::nullopt;
        // next() runs before the merge; to, subject and body are merged against extras.record(),
        // while fromText is taken as written.
        extras.next();
        OutboxMessage m;
        m.sender = sender;
        m.recipient = to;
        m.fromText = msg.from;
        m.toText = MergeFields(msg.to, extras.record());
        m.subject = QStringLiteral("[Test] ") + MergeFields(msg.subject, extras.record());
        m.body = MergeFields(msg.body, extras.record());
        m.dateText = DateHeaderText();
        m.messageId = NewMessageId(WireAddress(sender));
        extras.apply(m);
        return m;
    } catch (const VtError& e) {
        ShowError(e);
        return std::nullopt;
    }
}

void SendTestCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts, long position)
{
    const std::optional<MessageSource> source = SelectedMessage(ws);
    if (!source)
        return;
    try {
        // The sender from the mail settings, angle brackets stripped and trimmed, must pass the
        // address check before anything is asked; it is then offered as the default answer.
        const QString sender = StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail)).trimmed();
        if (const AddressProblem p = CheckAddress(sender); p != AddressProblem::None) {
            tell(SenderProblemText(p));
            return;
        }
        const std::optional<QString> typed =
            prompt().input(QStringLiteral("Send a test of this message to:"), ResText(2500), sender);
        if (!typed)
            return;
        const QString to = StripAngleAddress(*typed).trimmed();
        if (const AddressProblem p = CheckAddress(to); p != AddressProblem::None) {
            tell(QStringLiteral("The test cannot be sent to \"%1\": %2.").arg(SingleLine(*typed), AddressProblemText(p)));
            return;
        }
        const std::optional<OutboxMessage> m =
            MakeTestMessage(*source, texts ? texts(*source->msg) : TextsOf(*source->msg), position, sender, to);
        if (!m)
            return;
        // A folder of its own: the Outbox, and whatever waits in it, stays as it is.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            ShowError(QStringLiteral("The test message cannot be made: no temporary folder (%1).")
                          .arg(folder.errorString()));
            return;
        }
        // The temporary folder is removed when it goes out of scope at the end of this function,
        // after the send window below has been destroyed.
        OutboxWriter(folder.path()).write(OutboxFileText(*m));
        int sent = 0;
        {
            // The inner block destroys the window before the result is told; its destructor shuts
            // the session down and shows any error log first.
            frmSendSMTP win(owner);
            win.session().setOutboxFolder(folder.path());
            win.session().bSendMessages = true;
            win.run();
            sent = win.session().sentCount();
        }
        // Success is judged only by the session's count of sent messages.
        if (sent > 0)
            tell(QStringLiteral("The test message was sent to %1.").arg(to), Prompt::Icon::Information);
        else
            tell(QStringLiteral("The test message could not be sent to %1.").arg(to));
    } catch (const VtError& e) {
        ShowError(e);
    }
}

} // namespace vt
