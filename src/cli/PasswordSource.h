#pragma once
#include <QString>
#include <optional>

namespace vt::cli {

// The first line of a password file. The file must be a regular file of the
// user running the program that nobody else may read or write (mode 0600 or
// stricter); otherwise nullopt and *error says why.
std::optional<QString> ReadPasswordFile(const QString& path, QString* error);

// The first line a command prints (run by /bin/sh, as msmtp's passwordeval);
// nullopt and *error when it cannot run, fails, prints nothing or takes
// longer than a minute.
std::optional<QString> RunPasswordCommand(const QString& command, QString* error);

} // namespace vt::cli
