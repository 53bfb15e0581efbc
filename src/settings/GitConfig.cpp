/*
 * Reads the user's git configuration and turns its user and sendemail settings into found mail
 * settings for discovery. ReadGitSettings reads the config-home file and then ~/.gitconfig into
 * one GitConfig map. Each file's text goes through GitConfigScanner, which walks it one character
 * at a time, remembers the current section and stores every variable under a key of the form
 * "section.name". An include.path value makes the scanner parse the named file through the
 * Includes cache shared by the whole read; both the include depth and the total number of settings
 * taken over are capped. GitSettingsFromConfig then derives the name, address, host:port, security
 * and user name from the merged map.
 */
#include "GitConfig.h"

#include "MailSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace vt {
namespace {

// Size cap passed to ReadSourceFile, for top-level and included files alike.
constexpr qint64 kMaxConfigBytes = 1024 * 1024;
// An include.path met in a file at this depth fails the whole read instead of recursing, so a file
// that includes itself stops after a bounded number of levels rather than looping.
constexpr int kMaxIncludeDepth = 10;

// Settings taken over from included files in one read, at most: a file
// that includes a large one many times over is refused as git would take
// too long over it too.
constexpr qsizetype kMaxIncludedSettings = 1'000'000;

// Characters allowed in section and variable names; header() also accepts '.' so that the older
// "[section.sub]" form can be read.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('-'); }

// The files included during one read. Each file is parsed once per depth it
// is reached at; its settings are then taken over wherever it is included
// again, so a file included from many places is not parsed again for each.
struct Includes {
    // Keyed by absolute path and the depth the file is parsed at. nullopt means the file could not
    // be read or did not parse, so a broken file met again fails straight from the cache without
    // being read again.
    QHash<QPair<QString, int>, std::optional<GitConfig>> parsed; // nullopt: broken
    // Running total of settings copied from included files during the whole read; include() checks
    // it against kMaxIncludedSettings.
    qsizetype taken = 0;
};

// Scans one file's text in a single pass, with i as the cursor into s and section as the current
// key prefix. Each variable it finds goes into config. Any syntax it does not accept makes run()
// return false, and callers then treat the whole file as broken.
class GitConfigScanner {
public:
    GitConfigScanner(const QString& text, const QString& dir, GitConfig& config, int depth, Includes& includes)
        : s(text), n(text.size()), dir(dir), config(config), depth(depth), includes(includes)
    {
    }

    // Decides by the first character of each item: whitespace is skipped, '#' or ';' starts a
    // comment, '[' starts a header and a letter starts a variable. Anything else, such as a line
    // that begins with a digit or '=', fails the file.
    bool run()
    {
        while (i < n) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
            } else if (c == QLatin1Char('#') || c == QLatin1Char(';')) {
                skipLine();
            } else if (c == QLatin1Char('[')) {
                ++i;
                if (!header())
                    return false;
            } else if (c.isLetter()) {
                if (!variable())
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

private:
    void skipLine()
    {
        // Stops on the newline itself, which run() then skips as whitespace.
        while (i < n && s[i] != QLatin1Char('\n'))
            ++i;
    }

    // "[section]", "[section \"sub\"]" or the older "[section.sub]".
    bool header()
    {
        QString name;
        while (i < n && (isNameChar(s[i]) || s[i] == QLatin1Char('.')))
            name += s[i++];
        if (name.isEmpty())
            return false;
        if (i < n && s[i] == QLatin1Char(']')) {
            ++i;
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            // In the older dotted form the whole name is lowercased, subsection included, e.g.
            // "[Sendemail.Work]" gives "sendemail.work".
            section = dot < 0 ? name.toLower() : name.left(dot).toLower() + QLatin1Char('.') + name.mid(dot + 1).toLower();
            return true;
        }
        // A dotted name followed by anything other than ']' fits neither form.
        if (name.contains(QLatin1Char('.')))
            return false;
        while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
            ++i;
        if (i >= n || s[i] != QLatin1Char('"'))
            return false;
        ++i;
        QString sub;
        for (;;) {
            if (i >= n || s[i] == QLatin1Char('\n'))
                return false;
            QChar c = s[i++];
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\')) {
                if (i >= n || s[i] == QLatin1Char('\n'))
                    return false;
                c = s[i++];
            }
            sub += c;
        }
        if (i >= n || s[i] != QLatin1Char(']'))
            return false;
        ++i;
        // In the quoted form only the section name is lowercased and the subsection keeps its
        // case, e.g. [sendemail "Work"] gives "sendemail.Work".
        section = name.toLower() + QLatin1Char('.') + sub;
        return true;
    }

    bool variable()
    {
        QString name;
        while (i < n && isNameChar(s[i]))
            name += s[i++];
        while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t') || s[i] == QLatin1Char('\r')))
            ++i;
        // A variable that comes before any header has no key to go under, so the file fails.
        if (section.isEmpty())
            return false;
        const QString key = section + QLatin1Char('.') + name.toLower();
        // A bare name with no '=' (at the end of a line, at the end of the file or before a
        // comment) is stored as nullopt, which text() reports as having no text.
        if (i >= n || s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('#') || s[i] == QLatin1Char(';')) {
            skipLine();
            config.insert(key, std::nullopt);
            return true;
        }
        if (s[i] != QLatin1Char('='))
            return false;
        ++i;
        QString value;
        if (!this->value(value))
            return false;
        // The value is stored before the include is followed, so include.path itself also ends up
        // in config.
        config.insert(key, value);
        if (key == QLatin1String("include.path"))
            return include(value);
        return true;
    }

    // A value up to the end of its line: double quotes keep blanks and
    // comment characters, \" \\ \n \t \b are escapes, and a backslash at the
    // end of a line continues it. Blanks around the value are dropped.
    bool value(QString& out)
    {
        // Leading blanks are skipped here. Blanks inside the value are counted and written out
        // only when a later character follows, so trailing blanks disappear, e.g. 'a  b  ' gives
        // 'a  b'.
        while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
            ++i;
        bool quoted = false;
        int blanks = 0;
        while (i < n) {
            QChar c = s[i++];
            // An unquoted newline ends the value; a newline inside an open quote fails the file.
            if (c == QLatin1Char('\n')) {
                if (quoted)
                    return false;
                return true;
            }
            if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char('#'))) {
                skipLine();
                return true;
            }
            if (!quoted && c.isSpace()) {
                if (!out.isEmpty())
                    ++blanks;
                continue;
            }
            for (; blanks; --blanks)
                out += QLatin1Char(' ');
            if (c == QLatin1Char('\\')) {
                if (i >= n)
                    return false;
                c = s[i++];
                switch (c.unicode()) {
                case '\r':
                    if (i < n && s[i] == QLatin1Char('\n'))
                        ++i;
                    continue;
                case '\n': continue;
                case 't': out += QLatin1Char('\t'); continue;
                case 'b': out += QLatin1Char('\b'); continue;
                case 'n': out += QLatin1Char('\n'); continue;
                case '\\':
                case '"': out += c; continue;
                default: return false;
                }
            }
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                continue;
            }
            out += c;
        }
        // The end of the text also ends the value, unless a quote is still open.
        return !quoted;
    }

    bool include(const QString& target)
    {
        // An empty include.path is accepted and includes nothing.
        if (target.isEmpty())
            return true;
        if (depth >= kMaxIncludeDepth)
            return false;
        // '~/' is resolved against MailSourcesHome() and any other relative path against the
        // including file's directory, e.g. "extra.inc" in /home/u/.config/git gives
        // /home/u/.config/git/extra.inc.
        QString path = target;
        if (path.startsWith(QLatin1String("~/")))
            path = MailSourcesHome() + path.mid(1);
        else if (QDir::isRelativePath(path))
            path = dir + QLatin1Char('/') + path;
        const QFileInfo file(path);
        // An included file that does not exist is skipped; it is not an error.
        if (!file.exists())
            return true;
        // The depth is part of the key because the file's own includes count their depth from this
        // one; the same file reached at two depths is parsed twice.
        const auto key = qMakePair(file.absoluteFilePath(), depth + 1);
        auto it = includes.parsed.constFind(key);
        if (it == includes.parsed.constEnd()) {
            std::optional<GitConfig> settings;
            if (const auto bytes = ReadSourceFile(path, kMaxConfigBytes)) {
                settings.emplace();
                const QString text = QString::fromUtf8(*bytes);
                // The nested scanner shares includes, so the includes it meets use and fill the
                // same cache and the same count.
                if (!GitConfigScanner(text, file.absolutePath(), *settings, depth + 1, includes).run())
                    settings.reset();
            }
            it = includes.parsed.insert(key, settings);
        }
        // A broken include, whether cached or just parsed, fails the including file as well.
        if (!it->has_value())
            return false;
        // Every reuse counts the file's full size again, e.g. a file of 1000 settings included
        // 1001 times gives 1,001,000, which is past the cap.
        includes.taken += (*it)->size();
        if (includes.taken > kMaxIncludedSettings)
            return false;
        // Copied into the including file's map after everything that file set before the include
        // line.
        for (auto kv = (*it)->constBegin(); kv != (*it)->constEnd(); ++kv)
            config.insert(kv.key(), kv.value());
        return true;
    }

    // Reference to the caller's text, which must outlive the scanner.
    const QString& s;
    const qsizetype n;
    const QString dir;
    GitConfig& config;
    const int depth;
    Includes& includes;
    qsizetype i = 0;
    // Stays empty until the first header, and variable() refuses keys while it is empty.
    QString section;
};

// The text of a key, or nullopt when the key is absent or was set as a bare name without '='.
std::optional<QString> text(const GitConfig& config, const QString& key)
{
    auto it = config.constFind(key);
    if (it == config.constEnd() || !it->has_value())
        return std::nullopt;
    return **it;
}

// Port from a service name or from a number in 1..65535; anything else gives nullopt, e.g.
// "submission" gives 587 and "70000" gives nullopt.
std::optional<int> portOf(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("smtp"))
        return 25;
    if (v == QLatin1String("submission"))
        return 587;
    if (v == QLatin1String("smtps"))
        return 465;
    bool ok = false;
    const int p = v.toInt(&ok);
    return ok && p >= 1 && p <= 65535 ? std::optional<int>(p) : std::nullopt;
}

} // namespace

// Decodes the bytes as UTF-8 and scans them with a new include cache; depth is the value include()
// compares with kMaxIncludeDepth. On failure, config may already hold the settings read before the
// error.
bool ParseGitConfig(const QByteArray& bytes, const QString& fileDir, GitConfig& config, int depth)
{
    const QString s = QString::fromUtf8(bytes);
    Includes includes;
    return GitConfigScanner(s, fileDir, config, depth, includes).run();
}

FoundMailSettings GitSettingsFromConfig(const GitConfig& config)
{
    FoundMailSettings found;
    found.name = text(config, QStringLiteral("user.name"));
    found.email = text(config, QStringLiteral("user.email"));
    const QString server = text(config, QStringLiteral("sendemail.smtpserver")).value_or(QString()).trimmed();
    // A server that is a path names a sendmail-like program, not a host.
    if (server.isEmpty() || server.startsWith(QLatin1Char('/')) || server.startsWith(QLatin1Char('~')))
        return found;
    // An explicit smtpserverport wins even when it cannot be parsed, and then no host is given.
    // Without it, encryption "ssl" gives 465, and otherwise mail::SmtpPort is used.
    std::optional<int> port = mail::SmtpPort;
    if (const auto p = text(config, QStringLiteral("sendemail.smtpserverport")))
        port = portOf(*p);
    else if (text(config, QStringLiteral("sendemail.smtpencryption")).value_or(QString()).trimmed().toLower()
             == QLatin1String("ssl"))
        port = 465;
    if (port)
        found.remoteHost = JoinRemoteHost(server, *port);
    const QString encryption =
        text(config, QStringLiteral("sendemail.smtpencryption")).value_or(QString()).trimmed().toLower();
    // "ssl" maps to TLS from the start of the connection and "tls" to STARTTLS; any other value
    // leaves security unset.
    if (encryption == QLatin1String("ssl"))
        found.security = SecurityText(SmtpSecurity::Tls);
    else if (encryption == QLatin1String("tls"))
        found.security = SecurityText(SmtpSecurity::StartTls);
    // Security and user name are filled even when no host was set; FillMailSettings takes them
    // only together with a server.
    found.userName = text(config, QStringLiteral("sendemail.smtpuser"));
    return found;
}

FoundMailSettings ReadGitSettings()
{
    GitConfig config;
    // A file that does not exist is skipped. A file that cannot be read or does not parse empties
    // the whole result, even when the other file was fine.
    for (const QString& path : {MailSourcesConfigHome() + QStringLiteral("/git/config"),
                                MailSourcesHome() + QStringLiteral("/.gitconfig")}) {
        if (!QFileInfo::exists(path))
            continue;
        const auto bytes = ReadSourceFile(path, kMaxConfigBytes);
        // git refuses to work with a broken configuration; so does discovery.
        if (!bytes || !ParseGitConfig(*bytes, QFileInfo(path).absolutePath(), config))
            return {};
    }
    return GitSettingsFromConfig(config);
}

} // namespace vt
