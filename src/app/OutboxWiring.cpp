#include "PaneFrame.h"
#include "Program.h"

#include "frmMain.h"
#include "send/OutboxList.h"
#include "send/OutboxPane.h"
#include "send/SendCommands.h"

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

// The text of a box of the message pane, found by its name; nullopt when the
// pane has no such box.
std::optional<QString> boxText(const QWidget* pane, const char* name)
{
    const QWidget* box = pane->findChild<QWidget*>(QString::fromLatin1(name));
    if (!box)
        return std::nullopt;
    if (const auto* e = qobject_cast<const QLineEdit*>(box))
        return e->text();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(box))
        return e->toPlainText();
    if (const auto* e = qobject_cast<const QTextEdit*>(box))
        return e->toPlainText();
    return std::nullopt;
}

// Generation takes the message as the message pane shows it: a From line the
// user is still typing in has not reached the message yet. Without the
// pane's boxes the message's own texts are used.
MessageTexts shownTexts(const frmMain& main, const VTMessage& msg)
{
    MessageTexts t = TextsOf(msg);
    const QWidget* pane = main.grpMessage;
    if (!pane || !pane->isVisible())
        return t;
    auto take = [&](QString& field, const char* name, bool body) {
        if (std::optional<QString> v = boxText(pane, name)) {
            if (body) {
                v->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                v->replace('\n', QStringLiteral("\r\n"));
            }
            field = *v;
        }
    };
    take(t.From, "txtMessageFrom", false);
    take(t.ToHdr, "txtMessageTo", false);
    take(t.Subject, "txtMessageSubject", false);
    take(t.Message, "txtMessageBody", true);
    return t;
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
