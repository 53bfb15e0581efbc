#include "Startup.h"

#include "frmHelp.h"
#include "Program.h"
#include "frmMain.h"
#include "frmSplash.h"
#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/StrayFiles.h"
#include "send/OutboxList.h"
#include "send/SmtpSession.h"
#include "settings/DiscoverMailSettings.h"
#include "settings/frmSMTPDefaults.h"

#include <QApplication>

namespace vt {

int RunProgram(QApplication& app)
{
    // The help key of a failure report opens its topic.
    const auto openTopic = [](const QString& file, int topic) {
        ShowHelp(QApplication::activeWindow(), file, HelpRequest::Topic, topic);
    };
    InstallQtPrompt();
    QtPrompt::setHelpHandler(openTopic);
    frmSMTPDefaults::setHelpHandler(openTopic);

    RunMailSettingsDiscovery();

    // What a save or an Outbox write cut short left behind.
    for (const char* name : {"Veltrana.vtd", "Undo.vtd", "Redo.vtd"})
        RemoveStraySaveFiles(AppFilePath(QLatin1String(name)));
    RemoveStrayPartFiles(OutboxFolder());
    // Files a sender that died was sending go back to the Outbox.
    SmtpSession::recoverClaimedWhenFree(OutboxFolder());

    frmSplash splash;
    splash.show();
    splash.repaint();
    QApplication::processEvents();

    frmMain main;
    InstallProgram(main);
    main.load();

    splash.close();
    main.show();
    return app.exec();
}

} // namespace vt
