/*
 * Shared steps for imports that build a new database file: ask for its path, then copy a template
 * there through a temporary file that replaces the target only once complete.
 */
#include "ImportTarget.h"

#include "db/Attach.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"

#include <QFile>
#include <QFileInfo>

namespace vt {

QString AskNewDatabaseFile(const QString& title, const QString& proposed)
{
    QString path = prompt().saveFileName(title, QStringLiteral("Access (*.mdb)"), proposed);
    if (path.isEmpty())
        return path;
    // Only a missing suffix gets .mdb: list becomes list.mdb, list.txt stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mdb");
    return path;
}

void CopyTemplateDatabase(const QString& templateName, const QString& target)
{
    CloseAllDatabases();
    const QString source = AppFilePath(QStringLiteral("Templates/") + templateName);
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    QFile from(source);
    if (!from.copy(temp))
        throw VtError(ResText(2404).arg(source, from.errorString()));
    QFile::setPermissions(temp, QFile::permissions(temp) | QFile::WriteOwner);
    ReplaceWithFinished(temp, target);
}

void ReplaceWithFinished(const QString& temp, const QString& target)
{
    // The old target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    QFile made(temp);
    if (!made.rename(target)) {
        const QString why = made.errorString();
        QFile::remove(temp);
        throw VtError(why);
    }
}

} // namespace vt
