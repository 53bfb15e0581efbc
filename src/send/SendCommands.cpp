#include "SendCommands.h"

#include "GenerationRecord.h"
#include "MimeText.h"
#include "OutboxList.h"
#include "frmSendSMTP.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QLocale>

namespace vt {
namespace {
const QString kOutboxNotEmpty = QStringLiteral(
    "You currently have messages in the Oubox.  If you send now, those messages will be sent as well. "
    "Are you sure you want to send now?");
const QString kUnsentLeft = QStringLiteral(
    "You have unsent messages in the 'Outbox'.  You may send them later or delete them by selecting a "
    "command from the Outbox menu.");

Prompt::Answer ask(const QString& text, Prompt::Buttons buttons, Prompt::Icon icon)
{
    Prompt::Box b;
    b.text = text;
    b.buttons = buttons;
    b.icon = icon;
    return prompt().message(b);
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

QString SenderProblemText(AddressProblem p)
{
    const QString where = QStringLiteral(
        "Enter it on the Internet Mail tab of View > Options, then choose Send again.");
    if (p == AddressProblem::Empty)
        return QStringLiteral("Your e-mail address is not set, so the messages would have no sender. ") + where;
    return QStringLiteral("Your e-mail address cannot be used: ") + AddressProblemText(p) + QStringLiteral(". ") +
           where;
}

QString SendQuestionText(const QString& subject, const QString& body, long members, const QString& list)
{
    QString warning;
    if (blank(subject) && blank(body))
        warning = QStringLiteral("This message has no subject and no text.");
    else if (blank(subject))
        warning = QStringLiteral("This message has no subject.");
    else if (blank(body))
        warning = QStringLiteral("This message has no text.");
    const QString question =
        QStringLiteral("Send %1 to %2 %3 of %4?")
            .arg(blank(subject) ? QStringLiteral("(no subject)") : SingleLine(subject),
                 QLocale().toString(qlonglong(members)),
                 members == 1 ? QStringLiteral("member") : QStringLiteral("members"), list);
    return warning.isEmpty() ? question : warning + QStringLiteral("\n\n") + question;
}

QString SameMessageQuestionText(const QString& subject, int files)
{
    return QStringLiteral("The Outbox already holds %1 %2 of %3, made by an earlier Send.\n\n"
                          "Yes replaces them: they are deleted and the message is made again for every member.\n"
                          "No keeps them as they are and makes nothing new.\n"
                          "Cancel stops here.")
        .arg(QLocale().toString(files), files == 1 ? QStringLiteral("message") : QStringLiteral("messages"),
             blank(subject) ? QStringLiteral("(no subject)") : SingleLine(subject));
}

QString ContinueQuestionText(const QString& subject, int files)
{
    return QStringLiteral("An earlier Send of %1 stopped before a message was made for every member; "
                          "the Outbox holds %2 %3 it made.\n\n"
                          "Yes continues it: messages are made only for the members who have none yet.\n"
                          "No starts over: its messages are deleted and the message is made again for every member.\n"
                          "Cancel stops here.")
        .arg(blank(subject) ? QStringLiteral("(no subject)") : SingleLine(subject), QLocale().toString(files),
             files == 1 ? QStringLiteral("message") : QStringLiteral("messages"));
}

void SendMessageCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts)
{
    // Without a message there is nothing to generate, and delivering the
    // Outbox unasked is not what Send means.
    const std::optional<MessageSource> source = SelectedMessage(ws);
    if (!source)
        return;
    try {
        // Messages without a sender cannot be delivered or answered: nothing
        // is made until the address is set.
        const QString sender = StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail)).trimmed();
        if (const AddressProblem p = CheckAddress(sender); p != AddressProblem::None) {
            ask(SenderProblemText(p), Prompt::Buttons::Ok, Prompt::Icon::Warning);
            return;
        }
        const MessageText text = texts ? texts(*source->msg) : TextsOf(*source->msg);
        // Sending to a whole list is never a click's side effect. When the
        // list cannot be counted, generation reports why and makes nothing.
        if (SettingFlag(mail::General, mail::AskBeforeSend, mail::AskBeforeSendDefault)) {
            const long members = CountMembers(*source);
            const bool warn = blank(text.subject) || blank(text.body);
            if (members > 0 &&
                ask(SendQuestionText(text.subject, text.body, members, source->listNode->text),
                    Prompt::Buttons::YesNo, warn ? Prompt::Icon::Warning : Prompt::Icon::Question) !=
                    Prompt::Answer::Yes)
                return;
        }
        const bool immediate = SettingFlag(mail::General, mail::SendImmediate, mail::SendImmediateDefault);
        // Files of this message from an earlier Send (one cut short, or one
        // whose sending failed): making them again beside the old ones would
        // mail those members twice.
        const QString key = MessageKey(*source);
        const QStringList earlier = OutboxFilesOfMessage(OutboxFolder(), key);
        bool generate = true;
        const auto deleteEarlier = [&earlier] {
            if (DeleteOutboxFiles(earlier) == earlier.size())
                return true;
            ShowError(QStringLiteral("Some messages of the earlier Send could not be removed from the Outbox; "
                                     "nothing was made or sent."));
            return false;
        };
        // A run of this message cut short (a crash, a kill) can go on where it
        // stopped, so no member gets the message twice.
        bool continuing = false;
        if (LoadGenerationMark(OutboxFolder(), key)) {
            const Prompt::Answer a = ask(ContinueQuestionText(text.subject, int(earlier.size())),
                                         Prompt::Buttons::YesNoCancel, Prompt::Icon::Question);
            if (a == Prompt::Answer::Cancel)
                return;
            continuing = a == Prompt::Answer::Yes;
            // Starting over: the old run's files and record go first.
            if (!continuing && !deleteEarlier())
                return;
            if (!continuing && !RemoveGenerationMark(OutboxFolder(), key)) {
                ShowError(QStringLiteral("The record of the earlier Send cannot be removed from the Outbox; "
                                         "nothing was made or sent."));
                return;
            }
        } else if (!earlier.isEmpty()) {
            const Prompt::Answer a = ask(SameMessageQuestionText(text.subject, int(earlier.size())),
                                         Prompt::Buttons::YesNoCancel, Prompt::Icon::Question);
            if (a == Prompt::Answer::Cancel)
                return;
            generate = a == Prompt::Answer::Yes;
            if (generate && !deleteEarlier())
                return;
        }
        // Other messages waiting in the Outbox would go out with this one.
        const qsizetype waiting =
            ListOutboxFiles(OutboxFolder()).size() - (generate && !continuing ? 0 : earlier.size());
        if (immediate && waiting > 0 && prompt().ask(kOutboxNotEmpty) != Prompt::Answer::Yes)
            return;
        if (generate || immediate) {
            // The window's error log appears when it is released, after the
            // closing message.
            frmSendSMTP win(owner);
            win.session().bCreateMessages = generate;
            win.session().bSendMessages = immediate;
            win.session().createMessages = [&] { CreateMessages(ws, win.session(), texts, continuing); };
            win.run();
            if (OutboxHasFiles())
                prompt().inform(immediate ? kUnsentLeft : ResText(1158), Prompt::Icon::Information);
        } else if (OutboxHasFiles()) {
            prompt().inform(ResText(1158), Prompt::Icon::Information);
        }
    } catch (...) {
        // A failure ends the command; the window has reported its own.
    }
}

void SendAllCommand(QWidget* owner, const std::function<void()>& afterClose)
{
    try {
        frmSendSMTP win(owner);
        win.session().bSendMessages = true;
        win.run();
        if (afterClose)
            afterClose();
    } catch (...) {
    }
}

} // namespace vt
