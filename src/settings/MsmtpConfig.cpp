#include "MsmtpConfig.h"

#include "MailSettings.h"

#include <QFileInfo>
#include <QHash>

#include <vector>

namespace vt {
namespace {

constexpr qint64 kMaxConfigBytes = 1024 * 1024;
using Account = QHash<QString, QString>;

// An argument: the rest of the line, or a double-quoted text in which \" and
// \\ stand for themselves. nullopt for an unterminated quote.
std::optional<QString> argument(QStringView arg)
{
    if (!arg.startsWith(QLatin1Char('"')))
        return arg.toString();
    QString out;
    for (qsizetype i = 1; i < arg.size(); ++i) {
        const QChar c = arg[i];
        if (c == QLatin1Char('"'))
            return i + 1 == arg.size() ? std::optional<QString>(out) : std::nullopt;
        if (c == QLatin1Char('\\') && i + 1 < arg.size())
            out += arg[++i];
        else
            out += c;
    }
    return std::nullopt;
}

// A switch such as "tls": on when given without an argument.
bool isOn(const Account& a, const QString& key, bool defaultValue)
{
    auto it = a.constFind(key);
    if (it == a.constEnd())
        return defaultValue;
    return it->isEmpty() || it->compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<FoundMailSettings> ParseMsmtpConfig(const QByteArray& text)
{
    // An account starts with the defaults as they stand where it is declared,
    // then takes every setting of the accounts it names, in order, then its
    // own. Copying whole accounts would cost the square of a long chain of
    // them, so each account keeps only its own settings and where it came
    // from, and only the settings read below are resolved, account by account.
    struct Declared {
        qsizetype defaultsAt = 0; // how many "defaults" settings came before it
        std::vector<int> parents;
        Account own;
    };
    std::vector<std::pair<QString, QString>> defaults; // in file order
    std::vector<Declared> declared;
    QHash<QString, int> index;
    int current = -1; // -2: the defaults; -1: nowhere yet
    const QString s = QString::fromUtf8(text);
    for (QStringView line : QStringView(s).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        qsizetype sp = 0;
        while (sp < line.size() && !line[sp].isSpace())
            ++sp;
        const QString command = line.left(sp).toString();
        const QStringView rest = line.mid(sp).trimmed();
        if (command == QLatin1String("defaults")) {
            current = -2;
            continue;
        }
        if (command == QLatin1String("account")) {
            const qsizetype colon = rest.indexOf(QLatin1Char(':'));
            const QString name = (colon < 0 ? rest : rest.left(colon)).trimmed().toString();
            if (name.isEmpty() || index.contains(name))
                return std::nullopt;
            Declared d;
            d.defaultsAt = qsizetype(defaults.size());
            if (colon >= 0)
                for (QStringView parent : rest.mid(colon + 1).split(QLatin1Char(','))) {
                    auto it = index.constFind(parent.trimmed().toString());
                    if (it == index.constEnd())
                        return std::nullopt;
                    d.parents.push_back(*it);
                }
            current = int(declared.size());
            index.insert(name, current);
            declared.push_back(std::move(d));
            continue;
        }
        const auto value = argument(rest);
        if (!value)
            return std::nullopt;
        if (current == -2)
            defaults.emplace_back(command, *value);
        else if (current >= 0)
            declared[size_t(current)].own.insert(command, *value);
    }

    auto defaultAccount = index.constFind(QStringLiteral("default"));
    // The settings read below, resolved for every account in the order of
    // declaration (a parent always comes before the accounts naming it).
    static const QStringList kRead = {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("tls"),
                                      QStringLiteral("tls_starttls"), QStringLiteral("from"),
                                      QStringLiteral("user"), QStringLiteral("auth")};
    std::vector<Account> resolved(defaultAccount == index.constEnd() ? 0 : size_t(*defaultAccount) + 1);
    Account defaultsSoFar; // declarations come in file order, so do their defaults
    size_t defaultsRead = 0;
    for (size_t k = 0; k < resolved.size(); ++k) {
        const Declared& d = declared[k];
        for (; defaultsRead < size_t(d.defaultsAt); ++defaultsRead)
            defaultsSoFar.insert(defaults[defaultsRead].first, defaults[defaultsRead].second);
        for (const QString& key : kRead) {
            std::optional<QString> v;
            if (auto it = defaultsSoFar.constFind(key); it != defaultsSoFar.constEnd())
                v = *it;
            for (int p : d.parents)
                if (auto it = resolved[size_t(p)].constFind(key); it != resolved[size_t(p)].constEnd())
                    v = *it;
            if (auto it = d.own.constFind(key); it != d.own.constEnd())
                v = *it;
            if (v)
                resolved[k].insert(key, *v);
        }
    }

    FoundMailSettings found;
    if (resolved.empty())
        return found;
    const Account& a = resolved.back();
    const QString host = a.value(QStringLiteral("host")).trimmed();
    int port = mail::SmtpPort;
    if (a.contains(QStringLiteral("port"))) {
        bool ok = false;
        port = a.value(QStringLiteral("port")).trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return std::nullopt;
    } else if (isOn(a, QStringLiteral("tls"), false) && !isOn(a, QStringLiteral("tls_starttls"), true)) {
        port = 465; // TLS from the first byte
    }
    if (!host.isEmpty())
        found.remoteHost = JoinRemoteHost(host, port);
    if (a.contains(QStringLiteral("tls")))
        found.security = SecurityText(!isOn(a, QStringLiteral("tls"), false) ? SmtpSecurity::None
                                      : isOn(a, QStringLiteral("tls_starttls"), true) ? SmtpSecurity::StartTls
                                                                                     : SmtpSecurity::Tls);
    if (!a.value(QStringLiteral("user")).trimmed().isEmpty())
        found.userName = a.value(QStringLiteral("user")).trimmed();
    // "from" may be a pattern for choosing accounts or hold substitutions
    // such as %U; only a plain address is the sender's.
    const QString from = a.value(QStringLiteral("from")).trimmed();
    if (!from.isEmpty() && !from.contains(QLatin1Char('%')) && !from.contains(QLatin1Char('*'))
        && !from.contains(QLatin1Char('?')))
        found.email = from;
    return found;
}

FoundMailSettings ReadMsmtpSettings()
{
    QString path = MailSourcesHome() + QStringLiteral("/.msmtprc");
    if (!QFileInfo::exists(path))
        path = MailSourcesConfigHome() + QStringLiteral("/msmtp/config");
    const auto bytes = ReadSourceFile(path, kMaxConfigBytes);
    if (!bytes)
        return {};
    return ParseMsmtpConfig(*bytes).value_or(FoundMailSettings{});
}

} // namespace vt
