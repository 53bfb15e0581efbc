#include "cli/SendTool.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        // The same settings as the window program.
        QCoreApplication::setApplicationName(QStringLiteral("Veltrana"));
        QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
        code = vt::cli::RunSendTool(QCoreApplication::arguments().mid(1));
    }
    // Sent files are out of the Outbox already (in its hidden ".sent"
    // folder), deleted by a background thread at idle priority; at thousands
    // of files that takes longer than the sending. The program ends without
    // waiting for it: the next run that sends deletes what is left.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
