#include "SendCommands.h"

#include "OutboxList.h"
#include "frmSendSMTP.h"
#include "platform/Prompt.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

namespace vt {
namespace {
const QString kOutboxNotEmpty = QStringLiteral(
    "You currently have messages in the Oubox.  If you send now, those messages will be sent as well. "
    "Are you sure you want to send now?");
const QString kUnsentLeft = QStringLiteral(
    "You have unsent messages in the 'Outbox'.  You may send them later or delete them by selecting a "
    "command from the Outbox menu.");
} // namespace

void SendMessageCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts)
{
    // Without a message there is nothing to generate, and delivering the
    // Outbox unasked is not what Send means.
    const Node* n = ws.selectedNode();
    if (!n || !n->is(kind::Message()))
        return;
    try {
        const bool immediate = SettingFlag(mail::General, mail::SendImmediate, mail::SendImmediateDefault);
        if (immediate && OutboxHasFiles() && prompt().ask(kOutboxNotEmpty) != Prompt::Answer::Yes)
            return;
        // The window's error log appears when it is released, after the
        // closing message.
        frmSendSMTP win(owner);
        win.session().bCreateMessages = true;
        win.session().bSendMessages = immediate;
        win.session().createMessages = [&] { CreateMessages(ws, win, texts); };
        win.run();
        if (OutboxHasFiles())
            prompt().inform(immediate ? kUnsentLeft : ResText(1158), Prompt::Icon::Information);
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
