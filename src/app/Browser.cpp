/*
 * Finds a command that starts a web browser from the freedesktop configuration, and starts it on a
 * URL. XdgDirs::fromEnvironment gathers the config and data search paths and the desktop names.
 * FindBrowser first reads the "Default Applications" group of each mimeapps.list, then the "MIME
 * Cache" group of each applications directory's mimeinfo.cache. In both passes it takes the first
 * listed desktop entry that is installed, not hidden and has an Exec line, and
 * BrowserCommandFromExec cuts that line before its field codes. StartBrowser splits the command,
 * appends the URL and starts it detached.
 */
#include "Browser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace vt {
namespace {

// The types are tried in this order, so any https handler wins over every http one, and both over
// text/html.
const QStringList kTypes = {QStringLiteral("x-scheme-handler/https"), QStringLiteral("x-scheme-handler/http"),
                            QStringLiteral("text/html")};

// The keys of one group of a desktop-entry style file ("[Group]", "Key=Value").
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> keys;
    QFile f(path);
    // A file over 4 MiB is read as if it had none of the group's keys.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > 4 * 1024 * 1024)
        return keys;
    bool in = false;
    const QString header = '[' + group + ']';
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A header turns reading on only for the matching group; the next header of any other
        // group turns it off again.
        if (line.startsWith(u'[')) {
            in = line == header;
            continue;
        }
        if (!in)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines with no '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) // the first entry of a key counts
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

QStringList splitList(const QString& v)
{
    QStringList r;
    // For example, "a.desktop;;b.desktop; " gives [a.desktop, b.desktop].
    for (const QString& s : v.split(u';', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            r << s.trimmed();
    return r;
}

QStringList applicationDirs(const XdgDirs& d)
{
    QStringList r;
    if (!d.dataHome.isEmpty())
        r << d.dataHome + QStringLiteral("/applications");
    for (const QString& dir : d.dataDirs)
        r << dir + QStringLiteral("/applications");
    return r;
}

// The mimeapps.list files in order of precedence.
QStringList mimeappsFiles(const XdgDirs& d)
{
    QStringList dirs;
    if (!d.configHome.isEmpty())
        dirs << d.configHome;
    dirs << d.configDirs;
    dirs << applicationDirs(d);
    QStringList files;
    // Directories keep their order: config home, config dirs, then application dirs. Within one
    // directory, each desktop's "<desktop>-mimeapps.list" comes before the plain mimeapps.list.
    for (const QString& dir : dirs) {
        for (const QString& desktop : d.desktops)
            files << dir + '/' + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// The Exec line of an installed desktop entry, or empty.
QString execOf(const QString& id, const XdgDirs& d)
{
    // An id with a slash, or one not ending in ".desktop", is refused before any path is built
    // from it.
    if (id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
        return {};
    for (const QString& dir : applicationDirs(d)) {
        const QString path = dir + '/' + id;
        if (!QFile::exists(path))
            continue;
        const auto entry = readGroup(path, QStringLiteral("Desktop Entry"));
        // The first directory holding the id decides: a hidden entry there ends the search, and
        // lower directories are not tried.
        if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            return {};
        return entry.value(QStringLiteral("Exec"));
    }
    return {};
}

QStringList splitPaths(const QString& v, const QStringList& fallback)
{
    QStringList r;
    for (const QString& s : v.split(u':', Qt::SkipEmptyParts))
        r << s;
    // An unset or empty variable, or one of separators only such as "::", gives the fallback.
    return r.isEmpty() ? fallback : r;
}

} // namespace

XdgDirs XdgDirs::fromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = QDir::homePath();
    XdgDirs d;
    // The default is used only when the variable is unset; a variable set to an empty value stays
    // empty, and applicationDirs and mimeappsFiles then skip it.
    d.configHome = env.value(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    d.configDirs = splitPaths(env.value(QStringLiteral("XDG_CONFIG_DIRS")), {QStringLiteral("/etc/xdg")});
    d.dataHome = env.value(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    d.dataDirs = splitPaths(env.value(QStringLiteral("XDG_DATA_DIRS")),
                            {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // Names are lowercased, so "ubuntu:GNOME" gives ubuntu then gnome.
    for (const QString& s : env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        d.desktops << s.toLower();
    return d;
}

QString BrowserCommandFromExec(const QString& exec)
{
    QString s = exec;
    // A quoted field code is cut first so that its opening quote goes too: `firefox "%u"` and
    // `firefox %u` both give `firefox`.
    const qsizetype quoted = s.indexOf(QLatin1String("\"%"));
    if (quoted >= 0)
        s = s.left(quoted);
    else if (const qsizetype pct = s.indexOf(u'%'); pct >= 0)
        s = s.left(pct);
    return s.trimmed();
}

QString FindBrowser(const XdgDirs& dirs)
{
    const QStringList files = mimeappsFiles(dirs);
    // Defaults, by type and then by file precedence; an entry that is not
    // installed is passed over.
    for (const QString& type : kTypes) {
        for (const QString& file : files) {
            const auto defaults = readGroup(file, QStringLiteral("Default Applications"));
            for (const QString& id : splitList(defaults.value(type))) {
                // An entry that is not installed gives an empty Exec and so an empty command, and
                // the next id is tried.
                const QString cmd = BrowserCommandFromExec(execOf(id, dirs));
                if (!cmd.isEmpty())
                    return cmd;
            }
        }
    }
    // No default: the applications the desktop registered for the types.
    for (const QString& type : kTypes) {
        for (const QString& dir : applicationDirs(dirs)) {
            const auto cache = readGroup(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"));
            for (const QString& id : splitList(cache.value(type))) {
                const QString cmd = BrowserCommandFromExec(execOf(id, dirs));
                if (!cmd.isEmpty())
                    return cmd;
            }
        }
    }
    return {};
}

bool StartBrowser(const QString& command, const QString& url, QString* error)
{
    // splitCommand honours quotes, so a program path with spaces stays one argument.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty()) {
        if (error)
            *error = QStringLiteral("No web browser is set.");
        return false;
    }
    const QString program = args.takeFirst();
    args << url;
    if (!QProcess::startDetached(program, args)) {
        if (error)
            *error = QStringLiteral("The web browser could not be started: %1").arg(command);
        return false;
    }
    return true;
}

} // namespace vt
