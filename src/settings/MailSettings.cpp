/*
 * Turns the "Internet Mail" texts of the settings store into typed values and back: flags, the
 * "RemoteHost" text as host and port, and the security text as SmtpSecurity.
 * ReadMailServerSettings gathers these readers into the one record a session needs; the functions
 * here only read the store through GetSetting.
 */
#include "MailSettings.h"

#include "platform/Settings.h"

namespace vt {

QString FlagText(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

bool SettingFlag(const QString& section, const QString& key, bool defaultValue)
{
    const QString v = GetSetting(section, key, FlagText(defaultValue)).trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Numbers such as "2" give true and "0.0" false; any other text, like "yes", falls back to
    // defaultValue.
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? n != 0 : defaultValue;
}

bool IsSettingBlank(const QString& section, const QString& key)
{
    return GetSetting(section, key).trimmed().isEmpty();
}

bool MailSettingsUsable()
{
    return !IsSettingBlank(mail::InternetMail, mail::EMail) && !IsSettingBlank(mail::InternetMail, mail::RemoteHost);
}

namespace {
// Only 1 to 5 ASCII digits valued 1 to 65535 pass: "00025" gives 25, while "0", "70000", "+25" and
// "" fail and leave port untouched.
bool parsePort(QStringView text, quint16& port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int n = text.toInt();
    if (n < 1 || n > 65535)
        return false;
    port = quint16(n);
    return true;
}
} // namespace

SmtpServer SplitRemoteHost(const QString& remoteHost)
{
    const QString s = remoteHost.trimmed();
    SmtpServer r;
    QStringView host = s;
    QStringView port;
    // "[::1]:2525" gives host "::1" and port 2525; "[::1]" alone keeps the default 25; a missing
    // ']' or anything but ":port" after it gives an empty server.
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {};
        host = QStringView(s).mid(1, close - 1);
        QStringView rest = QStringView(s).mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return {};
            port = rest.mid(1);
            if (!parsePort(port, r.port))
                return {};
        }
    } else if (s.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        host = QStringView(s).left(colon);
        if (!parsePort(QStringView(s).mid(colon + 1), r.port))
            return {};
    }
    // More than one colon without brackets: a bare IPv6 address.
    r.host = host.trimmed().toString();
    if (r.host.isEmpty() || r.host.contains(QLatin1Char(' ')))
        return {};
    return r;
}

QString JoinRemoteHost(const QString& host, int port)
{
    const QString h = host.trimmed();
    // Port 0 and port 25 are left out, matching SplitRemoteHost's default; an empty host stays
    // empty whatever the port.
    if (h.isEmpty() || port == 0 || port == mail::SmtpPort)
        return h;
    // A colon in the host marks an IPv6 address, which needs brackets: "::1" with 2525 gives
    // "[::1]:2525".
    if (h.contains(QLatin1Char(':')))
        return QLatin1Char('[') + h + QStringLiteral("]:") + QString::number(port);
    return h + QLatin1Char(':') + QString::number(port);
}

QString SecurityText(SmtpSecurity s)
{
    switch (s) {
    case SmtpSecurity::None: return QStringLiteral("None");
    case SmtpSecurity::StartTls: return QStringLiteral("STARTTLS");
    case SmtpSecurity::Tls: return QStringLiteral("SSL/TLS");
    // Automatic has no text, so ParseSecurity, which tries only the other three, reads an empty
    // setting back as Automatic.
    case SmtpSecurity::Automatic: break;
    }
    return {};
}

SmtpSecurity ParseSecurity(const QString& text)
{
    const QString t = text.trimmed();
    for (SmtpSecurity s : {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls})
        if (t.compare(SecurityText(s), Qt::CaseInsensitive) == 0)
            return s;
    return SmtpSecurity::Automatic;
}

SmtpSecurity DefaultSecurityForPort(int port)
{
    return port == mail::SmtpsPort ? SmtpSecurity::Tls : SmtpSecurity::StartTls;
}

MailServerSettings ReadMailServerSettings()
{
    MailServerSettings s;
    s.server = SplitRemoteHost(GetSetting(mail::InternetMail, mail::RemoteHost));
    s.security = ParseSecurity(GetSetting(mail::InternetMail, mail::Security));
    s.userName = GetSetting(mail::InternetMail, mail::UserName).trimmed();
    s.caFile = GetSetting(mail::InternetMail, mail::CACertificates).trimmed();
    return s;
}

} // namespace vt
