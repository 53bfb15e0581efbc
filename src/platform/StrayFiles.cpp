#include "StrayFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/types.h>

namespace vt {
namespace {

constexpr qint64 kSaveQuietSeconds = 10 * 60;

QString exeOf(const QString& pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Whether the process pid may still be writing a part file: it runs, and is
// this program (a pid is reused by other programs once its process ends).
bool maybeWriting(const QString& pidText)
{
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const QString exe = exeOf(pidText);
    // A process that runs but cannot be looked into is given the benefit of the doubt.
    return exe.isEmpty() || exe == exeOf(QStringLiteral("self"));
}

} // namespace

QStringList RemoveStraySaveFiles(const QString& file)
{
    const QFileInfo fi(file);
    const QDir dir = fi.absoluteDir();
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(fi.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDateTime quietSince = QDateTime::currentDateTimeUtc().addSecs(-kSaveQuietSeconds);
    QStringList removed;
    for (const QFileInfo& e : dir.entryInfoList({fi.fileName() + QStringLiteral(".??????")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (!pattern.match(e.fileName()).hasMatch() || e.isSymLink() || e.lastModified().toUTC() > quietSince)
            continue;
        if (QFile::remove(e.absoluteFilePath()))
            removed << e.fileName();
    }
    return removed;
}

QStringList RemoveStrayPartFiles(const QString& folder)
{
    static const QRegularExpression pattern(QStringLiteral("^new-([0-9]{1,10})-[0-9]{1,20}\\.part$"));
    QStringList removed;
    for (const QFileInfo& e : QDir(folder).entryInfoList({QStringLiteral("new-*.part")},
                                                         QDir::Files | QDir::Hidden | QDir::System)) {
        const auto m = pattern.match(e.fileName());
        if (!m.hasMatch() || e.isSymLink() || maybeWriting(m.captured(1)))
            continue;
        if (QFile::remove(e.absoluteFilePath()))
            removed << e.fileName();
    }
    return removed;
}

} // namespace vt
