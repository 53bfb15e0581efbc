#include "PaneFrame.h"
#include "Program.h"

#include "frmMain.h"
#include "messages/MessagePane.h"
#include "send/OutboxList.h"
#include "send/OutboxPane.h"
#include "send/SendCommands.h"
#include "send/TestSend.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

namespace vt {
namespace {

// Generation takes the message as the message pane shows it (a From line the
// user is still typing in has not reached the message yet); a message the
// pane is not showing is taken as stored.
MessageText shownTexts(frmMain& main, const VTMessage& msg)
{
    const MessagePane* pane = MessagePane::find(&main);
    const Node* shown = pane ? pane->shownNode() : nullptr;
    if (!shown || shown->as<VTMessage>() != &msg)
        return TextsOf(msg);
    return pane->message();
}

bool textBoxHasFocus()
{
    QWidget* f = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f);
}

} // namespace

void InstallOutbox(frmMain& main)
{
    OutboxPane* outbox = main.grpOutbox;
    outbox->setSendAllButton(main.tbOutbox->findChild<QAction*>(QStringLiteral("tbOutboxSendAll")));
    // The title names the count only while the Outbox node is selected.
    QObject::connect(outbox, &OutboxPane::filled, &main, [&main](int count) {
        const Node* n = main.workspace().selectedNode();
        if (n && n->is(kind::Outbox()))
            main.lblTitle1->setText(OutboxTitle(n->tag, count));
    });
    main.pane(frmMain::PaneKind::Outbox)->setShowNode([outbox](Node*) { outbox->FillOutboxList(); });

    QObject::connect(main.mnuOutbox, &QMenu::aboutToShow, &main, [&main] {
        const bool any = OutboxHasFiles();
        main.mnuOutboxSendAll->setEnabled(any);
        main.mnuOutboxDeleteAll->setEnabled(any);
    });
    main.setCommand(Command::OutboxDeleteAll, [outbox] { outbox->DeleteAll(); });
    main.setCommand(Command::OutboxSendAll, [&main, outbox] {
        // The list is refilled where it shows; elsewhere (Send All from the
        // question at exit) the next click on the Outbox fills it.
        SendAllCommand(&main, [&main, outbox] {
            const Node* n = main.workspace().selectedNode();
            if (n && n->is(kind::Outbox()))
                outbox->FillOutboxList();
        });
    });
    main.setCommand(Command::MessageSend, [&main] {
        SendMessageCommand(&main, main.workspace(),
                           [&main](const VTMessage& msg) { return shownTexts(main, msg); });
    });
    main.setCommand(Command::MessageSendTest, [&main] {
        SendTestCommand(&main, main.workspace(), [&main](const VTMessage& msg) { return shownTexts(main, msg); });
    });

    // Edit > Delete with the Outbox node selected (and no text box holding
    // the focus) deletes the selected Outbox messages. The removal of tree
    // nodes, when installed, owns Edit > Delete and routes that case to
    // DeleteOutboxItems itself.
    if (!main.hasCommand(Command::EditDelete))
        main.setCommand(Command::EditDelete, [&main, outbox] {
            const Node* n = main.workspace().selectedNode();
            if (n && n->is(kind::Outbox()) && !textBoxHasFocus())
                outbox->DeleteOutboxItems();
        });
}

} // namespace vt
