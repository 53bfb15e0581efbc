/*
 * Tests how mail settings are discovered from a fake home directory holding Wine registry files, a
 * Eudora ini, a Thunderbird profile, an msmtp file and git configuration. Each case writes only
 * the sources it needs, may preset some stored values, runs DiscoverMailSettings, then compares
 * the values stored under Internet Mail and whether the user must still be asked. The main data
 * table shows the order in which sources are consulted: a later source fills only keys that are
 * still empty. A second table damages one source at a time and checks that git still supplies the
 * server without any prompt. The remaining tests cover FillMailSettings keeping security and user
 * name with their server, and the Eudora path helpers.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "Fixtures.h"

#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/Wildcard.h"
#include "settings/DiscoverMailSettings.h"
#include "settings/EudoraPath.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace vt;
using vttest::RegKey;

namespace {
// Returned by stored() for an absent key, so a missing key can be told apart from a key stored as
// an empty string.
const QString None = QStringLiteral("<none>");
// The settings section that every discovered value is read from and written to.
const QString IM = QStringLiteral("Internet Mail");

using Values = QList<QPair<QString, QString>>;

// The four Microsoft sources as the user's branch of the registry holds them.
QList<RegKey> internetMailAndNews(const Values& v)
{
    return {{"Software\\Microsoft\\Internet Mail and News\\Mail", v}};
}
// Account 00000001 is the news account and holds a decoy server, so a row passes only if discovery
// follows Default Mail Account. The default account id points at 00000002; any other id names a
// key that is not written.
QList<RegKey> accountManager(const QString& key, const Values& v, const QString& account = "00000002")
{
    return {{key, {{"Default Mail Account", account}, {"Default News Account", "00000001"}}},
            {key + "\\Accounts\\00000001", {{"SMTP Server", "news.wrong.example"}}},
            {key + "\\Accounts\\00000002", v}};
}
// Values go only under the subkey of the MS Exchange Settings profile. Naming a different
// DefaultProfile therefore leaves the default profile without a key.
QList<RegKey> messagingProfile(const Values& v, const QString& profile = "MS Exchange Settings")
{
    const QString key = "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";
    return {{key, {{"DefaultProfile", profile}}},
            {key + "\\MS Exchange Settings\\5748ba2d8efdcf119e65444553540000", v}};
}
const QString IAM = "Software\\Microsoft\\Internet Account Manager";
const QString OMI = "Software\\Microsoft\\Office\\8.0\\Outlook\\OMI Account Manager";

// Concatenates the key lists of several sources into one user.reg, so several Microsoft sources
// can be present at once.
QByteArray userReg(const QList<QList<RegKey>>& sources)
{
    QList<RegKey> all;
    for (const auto& s : sources)
        all += s;
    return vttest::wineRegistry(all);
}

// Eudora registered in the machine's classes, installed in C:\Eudora.
QByteArray eudoraRegistered(const QString& commandLine = "C:\\Eudora\\EUDORA.EXE /m")
{
    // The command line is the key's default value, the one with an empty name. The default points
    // at C:\Eudora, which matches where writeSources places EUDORA.INI under drive_c.
    return vttest::wineRegistry({{"Software\\Classes\\Software\\Qualcomm\\Eudora\\CommandLine\\Current", {{"", commandLine}}}});
}
// The spaces around the server value exercise trimming.
const QByteArray kEudoraIni = "[Settings]\r\nSMTPServer= mail.eudora.example \r\nPOPAccount=eve@eudora.example\r\n"
                              "RealName=Eve Eudora\r\n";

// Discovery must follow a chain: default account to identity to address and name, and default SMTP
// server to its hostname and port. The Thunderbird row expects "smtp.bird.example:587".
const QByteArray kPrefs = R"(user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.identity.id1.useremail", "tom@bird.example");
user_pref("mail.identity.id1.fullName", "Tom Bird");
user_pref("mail.smtp.defaultserver", "smtp1");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.bird.example");
user_pref("mail.smtpserver.smtp1.port", 587);
)";
// Supplies a server and an address but no name.
const QByteArray kMsmtp = "account default\nhost relay.msmtp.example\nfrom max@msmtp.example\n";
const QByteArray kGit = "[user]\n\tname = Gil Git\n\temail = gil@git.example\n[sendemail]\n\tsmtpServer = smtp.git.example\n";

// A null member means that file is not written at all. Rows fill the members positionally, so
// Sources{QByteArray(), eudoraRegistered(), kEudoraIni} sets only system and eudoraIni.
struct Sources {
    QByteArray user, system, eudoraIni, prefs, msmtp, git;
};

void writeSources(const vttest::SourcesHome& home, const Sources& s)
{
    if (!s.user.isNull())
        home.write(".wine/user.reg", s.user);
    if (!s.system.isNull())
        home.write(".wine/system.reg", s.system);
    if (!s.eudoraIni.isNull())
        home.write(".wine/drive_c/Eudora/EUDORA.INI", s.eudoraIni);
    if (!s.prefs.isNull()) {
        // Path is relative to .thunderbird, which is why prefs.js is written under ab12.default.
        home.write(".thunderbird/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=ab12.default\nDefault=1\n");
        home.write(".thunderbird/ab12.default/prefs.js", s.prefs);
    }
    if (!s.msmtp.isNull())
        home.write(".msmtprc", s.msmtp);
    if (!s.git.isNull())
        home.write(".gitconfig", s.git);
}

QString stored(const QString& key) { return HasSetting(IM, key) ? GetSetting(IM, key) : None; }
} // namespace

// Required so that Sources can be used as a QTest column type.
Q_DECLARE_METATYPE(Sources)

class DiscoveryTest : public QObject {
    Q_OBJECT
private slots:
    // In every row, mustAsk is true exactly when RemoteHost or EMail ends up absent or empty. MAPI
    // matches the source that completed both ("True" for Microsoft sources, "False" for Eudora)
    // and stays absent when that source is a Linux one or when nothing completed them.
    void sources_data()
    {
        QTest::addColumn<Sources>("sources");
        QTest::addColumn<QStringList>("preset"); // key=value
        QTest::addColumn<QString>("remoteHost");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mapi");
        QTest::addColumn<bool>("mustAsk");

        const Values full = {{"SMTP Server", "smtp.acct.example"},
                             {"SMTP Email Address", "al@acct.example"},
                             {"SMTP Display Name", "Al Account"}};
        // The server comes from Internet Mail and News, so the account manager's own server is
        // ignored and it supplies only the address and name.
        QTest::newRow("news server only, then the account manager")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", "smtp.imn.example"}}),
                                accountManager(IAM, full)})}
            << QStringList() << "smtp.imn.example" << "al@acct.example" << "Al Account" << "True" << false;
        // Both ends are trimmed, but the double space inside the name is kept.
        QTest::newRow("values trimmed")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", "  smtp.imn.example\t"},
                                                     {"Sender EMail", " ian@imn.example "},
                                                     {"Sender Name", "  Ian  Imn  "}})})}
            << QStringList() << "smtp.imn.example" << "ian@imn.example" << "Ian  Imn" << "True" << false;
        QTest::newRow("Outlook account manager")
            << Sources{userReg({accountManager(OMI, full)})} << QStringList() << "smtp.acct.example"
            << "al@acct.example" << "Al Account" << "True" << false;
        QTest::newRow("messaging profile")
            << Sources{userReg({messagingProfile({{"001e6600", "smtp.wms.example"},
                                                  {"001e6605", "wes@wms.example"},
                                                  {"001e6607", "Wes Wms"}})})}
            << QStringList() << "smtp.wms.example" << "wes@wms.example" << "Wes Wms" << "True" << false;
        QTest::newRow("default profile without its key")
            << Sources{userReg({messagingProfile({{"001e6600", "smtp.wms.example"}}, "Missing Profile")})}
            << QStringList() << None << None << None << None << true;
        // Account 00000009 has no key, so nothing is read, not even the decoy server of account
        // 00000001.
        QTest::newRow("account name pointing nowhere")
            << Sources{userReg({accountManager(IAM, full, "00000009")})} << QStringList() << None << None << None
            << None << true;
        QTest::newRow("only Eudora")
            << Sources{QByteArray(), eudoraRegistered(), kEudoraIni} << QStringList() << "mail.eudora.example"
            << "eve@eudora.example" << "Eve Eudora" << "False" << false;
        QTest::newRow("Eudora with a quoted command line")
            << Sources{QByteArray(), eudoraRegistered("\"C:\\\\Eudora\\\\EUDORA.EXE\" %1"), kEudoraIni}
            << QStringList() << "mail.eudora.example" << "eve@eudora.example" << "Eve Eudora" << "False" << false;
        // The search for EUDORA.EXE is case-sensitive, so Eudora.exe yields no path (see "case
        // matters" below).
        QTest::newRow("Eudora command line without EUDORA.EXE")
            << Sources{QByteArray(), eudoraRegistered("C:\\Eudora\\Eudora.exe"), kEudoraIni} << QStringList() << None
            << None << None << None << true;
        // Keys missing from the ini are still written, as empty strings, but no MAPI marker is
        // written.
        QTest::newRow("Eudora.ini without the keys: written empty, no marker")
            << Sources{QByteArray(), eudoraRegistered(), "[Settings]\r\nOther=1\r\n"} << QStringList() << ""
            << "" << "" << None << true;
        // The preset Name wins over the registry's. Internet Mail and News gives the server, and
        // Eudora completes the address, hence "False".
        QTest::newRow("what is set stays; a later source completes the rest")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", "smtp.imn.example"},
                                                     {"Sender Name", "Ian Imn"}})}),
                       eudoraRegistered(), kEudoraIni}
            << QStringList{"Name=Set By User"} << "smtp.imn.example" << "eve@eudora.example" << "Set By User"
            << "False" << false;
        // A preset of only whitespace is treated as empty and overwritten.
        QTest::newRow("blank setting counts as empty")
            << Sources{userReg({accountManager(IAM, full)})} << QStringList{"EMail=   "} << "smtp.acct.example"
            << "al@acct.example" << "Al Account" << "True" << false;
        // The preset server and address already make the settings usable, so no source is read
        // even though each of them has a name.
        QTest::newRow("usable already: nothing read, Name stays empty")
            << Sources{userReg({internetMailAndNews({{"Sender Name", "Ian Imn"}}), accountManager(IAM, full)}),
                       eudoraRegistered(), kEudoraIni, kPrefs, kMsmtp, kGit}
            << QStringList{"EMail=me@here.example", "RemoteHost=smtp.here.example"} << "smtp.here.example"
            << "me@here.example" << None << None << false;
        // 255 characters are rejected and 254 are accepted. The overlong server is dropped while
        // the address from the same source is still taken.
        QTest::newRow("overlong value does not fit")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", QString(255, 'h')},
                                                     {"Sender EMail", "ian@imn.example"}})})}
            << QStringList() << None << "ian@imn.example" << None << None << true;
        QTest::newRow("longest value that fits")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", QString(254, 'h')}})})}
            << QStringList() << QString(254, 'h') << None << None << None << true;
        QTest::newRow("Thunderbird")
            << Sources{QByteArray(), QByteArray(), QByteArray(), kPrefs} << QStringList() << "smtp.bird.example:587"
            << "tom@bird.example" << "Tom Bird" << None << false;
        // msmtp already completes server and address, so git's name is not used.
        QTest::newRow("msmtp completes them: git not read")
            << Sources{QByteArray(), QByteArray(), QByteArray(), QByteArray(), kMsmtp, kGit} << QStringList()
            << "relay.msmtp.example" << "max@msmtp.example" << None << None << false;
        // git fills the address and name, but its server loses to msmtp's.
        QTest::newRow("msmtp server, git the rest")
            << Sources{QByteArray(), QByteArray(), QByteArray(), QByteArray(), "account default\nhost relay.msmtp.example\n",
                       kGit}
            << QStringList() << "relay.msmtp.example" << "gil@git.example" << "Gil Git" << None << false;
        QTest::newRow("git alone")
            << Sources{QByteArray(), QByteArray(), QByteArray(), QByteArray(), QByteArray(), kGit} << QStringList()
            << "smtp.git.example" << "gil@git.example" << "Gil Git" << None << false;
        QTest::newRow("registry first, Linux sources complete without a marker")
            << Sources{userReg({internetMailAndNews({{"Default SMTP Server", "smtp.imn.example"}})}), QByteArray(),
                       QByteArray(), kPrefs}
            << QStringList() << "smtp.imn.example" << "tom@bird.example" << "Tom Bird" << None << false;
        QTest::newRow("nothing anywhere") << Sources{} << QStringList() << None << None << None << None << true;
    }
    void sources()
    {
        QFETCH(Sources, sources);
        QFETCH(QStringList, preset);
        vttest::ProgramDir dir;
        vttest::SourcesHome home;
        writeSources(home, sources);
        // section(1) with no end index returns everything after the first '=', so a value may
        // itself contain '='.
        for (const QString& p : preset)
            SaveSetting(IM, p.section('=', 0, 0), p.section('=', 1));

        // Must run before the stored values are checked, since those values are only written by
        // discovery.
        QTEST(DiscoverMailSettings(), "mustAsk");
        QTEST(stored("RemoteHost"), "remoteHost");
        QTEST(stored("EMail"), "email");
        QTEST(stored("Name"), "name");
        QTEST(stored("MAPI"), "mapi");
    }

    // A broken source gives nothing, quietly, and the next one still runs.
    void brokenSourcesContributeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // null: make a pipe instead of a file
        QTest::addColumn<QByteArray>("gitconfig");
        QTest::addColumn<QString>("expectedHost");

        // Serves as the last source in every row; its server appearing proves that the broken
        // source before it did not stop discovery.
        const QByteArray git = kGit;
        // The explicit lengths keep the embedded NUL bytes that the char-pointer constructor would
        // stop at.
        QTest::newRow("garbage user.reg") << ".wine/user.reg" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << git
                                          << "smtp.git.example";
        QTest::newRow("garbage Eudora.ini")
            << ".wine/drive_c/Eudora/Eudora.ini" << QByteArray("\0\0\xff\xfe\0[Settings", 14) << git << "smtp.git.example";
        // Cuts prefs.js in the middle of a line.
        QTest::newRow("damaged prefs.js") << ".thunderbird/ab12.default/prefs.js"
                                          << kPrefs.left(kPrefs.size() / 2) << git << "smtp.git.example";
        // A FIFO with no writer: a blocking open for reading would hang the test here.
        QTest::newRow("msmtp file that is a pipe") << ".msmtprc" << QByteArray() << git << "smtp.git.example";
        QTest::newRow("huge msmtp file") << ".msmtprc" << QByteArray(3 * 1024 * 1024, '#') << git << "smtp.git.example";
        // Writing .msmtprc/x turns .msmtprc into a directory.
        QTest::newRow("msmtp folder instead of a file") << ".msmtprc/x" << QByteArray("x") << git << "smtp.git.example";
        // A broken config under .config/git leaves the host absent even though .gitconfig is
        // valid, so git as a whole contributes nothing.
        QTest::newRow("broken git configuration") << ".config/git/config" << QByteArray("[user\n")
                                                  << git << None;
    }
    void brokenSourcesContributeNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, gitconfig);
        vttest::ProgramDir dir;
        vttest::SourcesHome home;
        // Eudora is registered, but no EUDORA.INI is written, so Eudora supplies nothing unless
        // the row itself writes an ini file.
        home.write(".wine/system.reg", eudoraRegistered());
        home.write(".thunderbird/profiles.ini", "[Profile0]\nPath=ab12.default\nDefault=1\n");
        home.write(".gitconfig", gitconfig);
        if (bytes.isNull()) {
            QVERIFY(::mkfifo(QFile::encodeName(home.file(file)).constData(), 0600) == 0);
        } else {
            home.write(file, bytes);
        }
        // Records every question asked; the empty check below shows that a broken source never
        // leads to a prompt.
        vt::ScriptedPrompt prompt;
        DiscoverMailSettings();
        QTEST(stored("RemoteHost"), "expectedHost");
        QVERIFY(prompt.asked().empty());
    }

    // Security and user name belong to the server they were found with: a
    // source that does not supply the server does not supply them either.
    void securityAndUserComeWithTheServer()
    {
        vttest::ProgramDir dir;
        FoundMailSettings tb;
        tb.remoteHost = "smtp.example.org:465";
        tb.security = "SSL/TLS";
        tb.userName = "ann";
        FillMailSettings(tb);
        QCOMPARE(GetSetting(IM, "RemoteHost"), QString("smtp.example.org:465"));
        QCOMPARE(GetSetting(IM, "Security"), QString("SSL/TLS"));
        QCOMPARE(GetSetting(IM, "UserName"), QString("ann"));

        // A second ProgramDir starts with no stored settings, as the absence checks below require.
        // The preset server makes discovery keep relay.example, so the security and user name
        // found with tb's server are not taken either.
        vttest::ProgramDir other;
        SaveSetting(IM, "RemoteHost", "relay.example");
        FillMailSettings(tb);
        QCOMPARE(GetSetting(IM, "RemoteHost"), QString("relay.example"));
        QVERIFY(!HasSetting(IM, "Security"));
        QVERIFY(!HasSetting(IM, "UserName"));
    }

    void eudoraWindowsPath_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("expected");
        // The expected path replaces EUDORA.EXE with the requested file name. Runs of backslashes
        // collapse to one, surrounding quotes and trailing arguments are dropped, the first
        // occurrence is used, and a mismatch in case gives an empty string.
        QTest::newRow("plain") << "C:\\Eudora\\EUDORA.EXE" << "C:\\Eudora\\nndbase.txt";
        QTest::newRow("arguments after") << "C:\\Eudora\\EUDORA.EXE %1" << "C:\\Eudora\\nndbase.txt";
        QTest::newRow("doubled backslashes") << "C:\\\\Program Files\\\\\\Eudora\\\\EUDORA.EXE"
                                             << "C:\\Program Files\\Eudora\\nndbase.txt";
        QTest::newRow("quoted") << "\"C:\\Program Files\\Eudora\\EUDORA.EXE\" /m" << "C:\\Program Files\\Eudora\\nndbase.txt";
        QTest::newRow("first occurrence") << "C:\\EUDORA.EXE\\EUDORA.EXE" << "C:\\nndbase.txt";
        QTest::newRow("case matters") << "C:\\Eudora\\Eudora.exe" << "";
        QTest::newRow("empty") << "" << "";
    }
    void eudoraWindowsPath()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, expected);
        QCOMPARE(EudoraWindowsPath(commandLine, "nndbase.txt"), expected);
    }

    void eudoraPathFindsTheFileInThePrefix()
    {
        vttest::SourcesHome home;
        // With no Wine prefix at all, no path can be found.
        QCOMPARE(EudoraPath("nndbase.txt"), QString()); // no prefix at all
        // The registry holds a short uppercase path, while the directories and file on disk differ
        // in case. The returned path uses the names as they exist on disk.
        home.write(".wine/system.reg", eudoraRegistered("C:\\PROGRA~1\\Eudora\\EUDORA.EXE"));
        home.write(".wine/drive_c/progra~1/eudora/NNDBASE.TXT", "alias joe joe@example.org\r\n");
        const QString p = EudoraPath("nndbase.txt");
        QCOMPARE(p, home.prefix() + "/drive_c/progra~1/eudora/NNDBASE.TXT");
        QVERIFY(FileExists(p));
    }
};
VT_TEST(DiscoveryTest)

#include "DiscoveryTest.moc"
