/*
 * Program entry point: it sets the application's name, organization, version and desktop file
 * name, then hands control to RunProgram.
 */
#include "Startup.h"
#include "VersionInfo.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrana"));
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationVersion(vt::version::VersionNumber());
    QApplication::setDesktopFileName(QStringLiteral("veltrana"));
    return vt::RunProgram(app);
}
