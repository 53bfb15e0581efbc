#pragma once
#include <QString>

namespace vt {

// The mail settings in the settings store: the sender, the server and the
// mail options. Values are texts; flags are "True" and "False".
namespace mail {
inline const QString InternetMail = QStringLiteral("Internet Mail");
inline const QString Signature = QStringLiteral("Signature");
inline const QString General = QStringLiteral("General");

inline const QString Name = QStringLiteral("Name");             // Internet Mail: sender's full name
inline const QString EMail = QStringLiteral("EMail");           // Internet Mail: sender's address
inline const QString RemoteHost = QStringLiteral("RemoteHost"); // Internet Mail: "host" or "host:port"
inline const QString MAPI = QStringLiteral("MAPI");             // Internet Mail: which source completed them
inline const QString Security = QStringLiteral("Security");     // Internet Mail: "None", "STARTTLS", "SSL/TLS"
inline const QString UserName = QStringLiteral("UserName");     // Internet Mail: login name; empty for none
inline const QString CACertificates = QStringLiteral("CACertificates"); // Internet Mail: PEM file of extra CAs
inline const QString Connections = QStringLiteral("Connections"); // Internet Mail: sessions at once, default 1
inline const QString MaxPerMinute = QStringLiteral("MaxPerMinute"); // Internet Mail: absent = no limit
inline const QString MaxPerHour = QStringLiteral("MaxPerHour");     // Internet Mail: absent = no limit
inline const QString RetryWait = QStringLiteral("RetryWait");  // Internet Mail: seconds a 4xx is retried, default 600
inline const QString Text = QStringLiteral("Text");             // Signature: may span lines ("\n")
inline const QString BCC = QStringLiteral("BCC");               // General: blind copy of every message
inline const QString DefaultFilter = QStringLiteral("DefaultFilter"); // General, default "True"
inline const QString SendImmediate = QStringLiteral("SendImmediate"); // General, default "True"
inline const QString AskBeforeSend = QStringLiteral("AskBeforeSend"); // General, default "True"
inline const QString Unsubscribe = QStringLiteral("Unsubscribe"); // section
inline const QString UnsubscribeMailTo = QStringLiteral("MailTo"); // Unsubscribe: address template, empty for none
inline const QString UnsubscribeURL = QStringLiteral("URL");       // Unsubscribe: web address template, empty for none
inline const QString SendAttachments = QStringLiteral("SendAttachments"); // General, default "True"

constexpr bool DefaultFilterDefault = true;
constexpr bool SendImmediateDefault = true;
constexpr bool AskBeforeSendDefault = true;
constexpr bool SendAttachmentsDefault = true;
constexpr quint16 SmtpPort = 25;
constexpr quint16 SubmissionPort = 587;
constexpr quint16 SmtpsPort = 465;
constexpr int MaxConnections = 32;
constexpr int DefaultRetryWait = 600; // seconds
} // namespace mail

// "True" or "False".
QString FlagText(bool on);

// A flag of the store: "True" and "False" in any letter case, or a number
// (non-zero is true); a missing or unreadable value gives defaultValue.
bool SettingFlag(const QString& section, const QString& key, bool defaultValue);

// True when a setting is empty or holds only blanks.
bool IsSettingBlank(const QString& section, const QString& key);

// A usable configuration: "EMail" and "RemoteHost" both hold something.
bool MailSettingsUsable();

// The server of "RemoteHost": "host", "host:port", "[v6-address]:port" or a
// bare IPv6 address; the port defaults to 25. host is empty when the text
// names no host or its port is not a number from 1 to 65535.
struct SmtpServer {
    QString host;
    quint16 port = mail::SmtpPort;
    bool isValid() const { return !host.isEmpty(); }
};
SmtpServer SplitRemoteHost(const QString& remoteHost);

// How the connection to the server is protected. Automatic (no "Security"
// setting) uses STARTTLS when the server offers it and goes on in clear text
// otherwise, except on port 465, which expects TLS from the first byte.
enum class SmtpSecurity { Automatic, None, StartTls, Tls };
// "None", "STARTTLS", "SSL/TLS"; empty for Automatic.
QString SecurityText(SmtpSecurity s);
// The setting's text (letter case ignored); anything else is Automatic.
SmtpSecurity ParseSecurity(const QString& text);
// What a person choosing this port most likely needs: SSL/TLS for 465,
// STARTTLS for 587, and for any other port STARTTLS as well (a server that
// does not offer it is then refused rather than used in clear text).
SmtpSecurity DefaultSecurityForPort(int port);

// Everything the session needs to reach and log in to the server, read
// from "Internet Mail".
struct MailServerSettings {
    SmtpServer server;
    SmtpSecurity security = SmtpSecurity::Automatic;
    QString userName; // empty: no login
    QString caFile;   // extra trusted CAs (PEM); empty for none
};
MailServerSettings ReadMailServerSettings();

// The "RemoteHost" text for a server: the host alone for port 25 (or 0),
// otherwise "host:port" ("[address]:port" for an IPv6 address).
QString JoinRemoteHost(const QString& host, int port);

} // namespace vt
