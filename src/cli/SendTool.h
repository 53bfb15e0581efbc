#pragma once
#include <QStringList>

namespace vt::cli {

// The exit codes of veltrana-send.
enum Exit {
    ExitDelivered = 0, // everything delivered (or nothing to do)
    ExitKept = 1,      // some messages stay in the Outbox for later (4xx, connection lost, Outbox busy)
    ExitRefused = 2,   // refused before sending: bad usage or path, no settings, a check failed
    ExitFailed = 3,    // other failures: the database, the Outbox, a message refused for good
};

// The usage text of --help.
QString UsageText();

// Runs the command line (the arguments without the program name) in the
// running QCoreApplication; returns the exit code.
int RunSendTool(const QStringList& args);

} // namespace vt::cli
