#include "cli/SendTool.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The same settings as the window program.
    QCoreApplication::setApplicationName(QStringLiteral("Veltrana"));
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    return vt::cli::RunSendTool(QCoreApplication::arguments().mid(1));
}
