/*
 * Installs Message > Schedule. For a selected message it checks that the sending program is next
 * to the executable, then opens the schedule dialog with the node's path, a routine giving the
 * message's stable key, the program and the program folder.
 */
#include "Program.h"

#include "frmMain.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "send/frmSchedule.h"
#include "workspace/NodePaths.h"
#include "workspace/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vt {

void InstallSchedule(frmMain& main)
{
    main.setCommand(Command::MessageSchedule, [&main] {
        Node* n = main.workspace().selectedNode();
        // Any selection other than a message node carrying a VTMessage does nothing.
        if (!n || !n->is(kind::Message()) || !n->as<VTMessage>())
            return;
        // A program that is not there or is not executable is reported, and no dialog opens.
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/veltrana-send");
        if (!QFileInfo(program).isExecutable()) {
            ShowError(QStringLiteral("Scheduled sending runs %1, which is not there.").arg(program));
            return;
        }
        QString dir = ProgramDir();
        // A trailing slash is dropped except from a lone "/". For example, "/opt/app/" becomes
        // "/opt/app".
        if (dir.endsWith('/') && dir.size() > 1)
            dir.chop(1);
        // The schedule names the message by its stable key; a new key is
        // saved at once so that the schedule finds it.
        const auto key = [&main, n] {
            // This is read before EnsureStableKey runs, so the workspace is saved only when the
            // key has just been made, not each time the dialog asks for it.
            const bool made = n->as<VTMessage>()->StableKey.isEmpty();
            const QString k = EnsureStableKey(n);
            if (made)
                main.fileSave();
            return k;
        };
        // exec makes the dialog modal, and the dialog is destroyed when the command returns.
        frmSchedule dlg(&main, NodePath(n), key, program, dir);
        dlg.exec();
    });
}

} // namespace vt
