#include "Startup.h"

#include "frmHelp.h"
#include "Program.h"
#include "frmMain.h"
#include "frmSplash.h"
#include "platform/Prompt.h"
#include "settings/DiscoverMailSettings.h"

#include <QApplication>

namespace vt {

int RunProgram(QApplication& app)
{
    // The help key of a failure report opens its topic.
    QtPrompt::setHelpHandler([](const QString& file, int topic) {
        ShowHelp(QApplication::activeWindow(), file, HelpRequest::Topic, topic);
    });

    RunMailSettingsDiscovery();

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
