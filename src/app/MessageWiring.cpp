/*
 * Builds the message pane and the attachment view, places them in the main window's frames, and
 * ties their signals to menu and toolbar state. It registers the new-message, insert-signature,
 * preview and open-attachment commands. Each command first checks that the selected node is of the
 * kind it needs.
 */
#include "Program.h"

#include "PaneFrame.h"
#include "frmMain.h"
#include "messages/AttachmentView.h"
#include "messages/MessageEditing.h"
#include "messages/MessagePane.h"
#include "messages/frmPreview.h"
#include "platform/Prompt.h"
#include "send/MessageExtras.h"
#include "send/TestSend.h"
#include "texts/ResText.h"

#include <QAction>
#include <QMenu>

namespace vt {

void InstallMessages(frmMain& main)
{
    // The message pane.
    auto* pane = new MessagePane(main.workspace(), *main.datTable, &main.BoundDatabaseName);
    main.grpMessage->setContent(pane);
    main.grpMessage->setShowNode([pane](Node* n) { pane->showNode(n); });
    // Insert Signature is offered while the body has the focus.
    QObject::connect(pane, &MessagePane::bodyFocusChanged, &main, [&main](bool on) {
        main.mnuMessageInsertSignature->setEnabled(on);
        // The toolbar button is found by its resource text and may be missing, so it is only
        // toggled when found.
        if (QAction* b = main.toolButton(ResText(2157)))
            b->setEnabled(on);
    });
    QObject::connect(pane, &MessagePane::backgroundMenuRequested, &main,
                     [&main](const QPoint& at) { main.popupMenu(main.mnuMessage, at); });
    QObject::connect(main.mnuMessage, &QMenu::aboutToShow, pane, [&main, pane] {
        // This is checked each time the menu opens, so Rename from Subject is enabled only while
        // the subject box is not empty.
        main.mnuMessageRenameFromSubject->setEnabled(!pane->txtMessageSubject->text().isEmpty());
    });

    main.setCommand(Command::MailListNewMessage, [&main] {
        if (Node* n = NewMessage(main.workspace(), main.undoRedo(), main.mnuMailListNewMessage->text()))
            main.nodeClick(n);
    });
    main.setCommand(Command::MessageInsertSignature, [&main, pane] {
        const Node* n = main.workspace().selectedNode();
        if (n && n->is(kind::Message()))
            pane->InsertSignature(main.undoRedo(), main.mnuMessageInsertSignature->text());
    });
    main.setCommand(Command::MessagePreview, [&main, pane] {
        const Node* n = main.workspace().selectedNode();
        if (!n || !n->is(kind::Message()))
            return;
        // The preview dialog lives on the stack and runs modally. sendTest captures it by
        // reference, which holds only while exec() runs.
        frmPreview preview(&main);
        preview.setUnsubscribe(UnsubscribeSettings());
        // This snapshot of the message at the time the preview opens is what every test send uses,
        // whatever message is passed to it.
        const MessageText shown = pane->message();
        preview.sendTest = [&main, &preview, shown](long position) {
            SendTestCommand(&preview, main.workspace(), [shown](const VTMessage&) { return shown; }, position);
        };
        // If load() fails, no dialog is shown.
        if (preview.load(main.workspace(), pane->message()))
            preview.exec();
    });

    // The attachment view.
    auto* view = new AttachmentView;
    main.oleAttachment->setContent(view);
    // With no node, the view is given an empty path.
    main.oleAttachment->setShowNode([view](Node* n) { view->showFile(n ? n->text : QString()); });
    // Shared by the Open command and the view's own open request, so both check the selection and
    // report a failure the same way.
    auto open = [&main] {
        const Node* n = main.workspace().selectedNode();
        if (!n || !n->is(kind::Attachment()))
            return;
        QString error;
        if (!OpenAttachment(n->text, &error))
            ShowError(error);
    };
    main.setCommand(Command::AttachmentOpen, open);
    QObject::connect(view, &AttachmentView::openRequested, &main, open);
}

} // namespace vt
