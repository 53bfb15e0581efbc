/*
 * Gets a mail password either from a file that only the current user may access, or from a shell
 * command's output. In both cases only the first line is kept, and failures return nullopt with
 * the reason written to *error.
 */
#include "PasswordSource.h"

#include <QFile>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::cli {
namespace {
// Keeps the text before the first LF and drops a trailing CR, so "abc\r\nxyz" gives "abc". Empty
// input gives an empty string.
QString firstLine(const QByteArray& bytes)
{
    QString s = QString::fromUtf8(bytes);
    const qsizetype end = s.indexOf('\n');
    if (end >= 0)
        s.truncate(end);
    if (s.endsWith('\r'))
        s.chop(1);
    return s;
}
} // namespace

std::optional<QString> ReadPasswordFile(const QString& path, QString* error)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) {
        *error = QStringLiteral("The password file %1 cannot be read: %2.").arg(path, qt_error_string(errno));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("The password file %1 is not a file.").arg(path);
        return std::nullopt;
    }
    // Any group or other permission bit refuses the file. For example, mode 0644 & 077 is 044, and
    // the message shows "0644"; mode 0600 passes.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        *error = QStringLiteral("The password file %1 may be read or changed by others (mode %2); it must belong to "
                                "you with mode 0600 (chmod 600 %1).")
                     .arg(path, QString::number(st.st_mode & 07777, 8).rightJustified(4, '0'));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The password file %1 cannot be read: %2.").arg(path, f.errorString());
        return std::nullopt;
    }
    // At most 64 KiB is read. An empty file yields an empty string rather than nullopt.
    return firstLine(f.read(64 * 1024));
}

std::optional<QString> RunPasswordCommand(const QString& command, QString* error)
{
    QProcess p;
    // Its messages go where ours go; a pinentry asks on the terminal itself.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("The password command could not be started: %1.").arg(p.errorString());
        return std::nullopt;
    }
    // Closing its standard input makes any read of stdin by the command see end of input instead
    // of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        // After the one-minute timeout the command is killed and given two more seconds to exit.
        p.kill();
        p.waitForFinished(2000);
        *error = QStringLiteral("The password command did not finish within a minute.");
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("The password command failed (exit code %1).").arg(p.exitCode());
        return std::nullopt;
    }
    const QString line = firstLine(p.readAllStandardOutput());
    if (line.isEmpty()) {
        *error = QStringLiteral("The password command printed no password.");
        return std::nullopt;
    }
    return line;
}

} // namespace vt::cli
