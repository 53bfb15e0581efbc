/*
 * Checks the Wine registry reader and the mapping of Windows paths onto a Wine prefix. Each test
 * makes a scratch home with vttest::SourcesHome and writes user.reg and/or system.reg under .wine
 * there. It then opens keys with OpenRegistryKey and reads them with stringValue, which gives an
 * empty optional when the key or value is absent or is not plain text. WinePathToUnix is checked
 * two ways: against dosdevices drive links made in the prefix, and against a bare drive_c with no
 * dosdevices folder.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "Fixtures.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vt;

namespace {
// A user.reg as Wine writes it, with the awkward parts of the format.
const char* const kUserReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Microsoft\\Internet Account Manager] 1700000000
#time=1da0b8e4a6c2f10
"Default Mail Account"="00000001"

[Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001] 1700000000
#time=1da0b8e4a6c2f10
"Account Name"="Mail \"Home\""
"Connection Type"=dword:00000003
"SMTP Display Name"="J\x00fcrgen \x4e2d"
"SMTP Email Address"="  juergen@example.org  "
"SMTP Server"=str:"smtp.example.org"
"POP3 Server"="pop.example.org"
"Path"=str(2):"%USERPROFILE%\\Mail"
"Multi"=str(7):"a\0b\0"
"Blob"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\
  17,18,19,1a
"Tab and octal"="a\tb\101"
"Dup"="first"
"Dup"="second"
"Open"="no closing quote
@="the default"

[Software\\Wine\\Deep\\Leaf] 1700000000
"x"="y"

[Software\\Odd\\Name \] x\x00e9] 1700000000
"v"="odd"

[software\\WINE\\deep\\leaf] 1700000000
"z"="w"
)";

// Machine hive for the classes-root test. It holds a default (@) value, a value only the machine
// has, and a value "Both" that the user hive's copy must override.
const char* const kSystemReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

[Software\\Classes\\Software\\Qualcomm\\Eudora\\CommandLine\\Current] 1700000000
@="C:\\Program Files\\Qualcomm\\Eudora\\EUDORA.EXE %1"
"Only machine"="m"
"Both"="machine"

[Software\\Classes\\.txt] 1700000000
@="txtfile"
)";

// Has no signature line; the test prepends one before writing it as user.reg. This puts the same
// classes key in both hives with different "Both" values.
const char* const kUserClasses = R"(
[Software\\Classes\\Software\\Qualcomm\\Eudora\\CommandLine\\Current] 1700000000
"Both"="user"
)";
} // namespace

class RegistryTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a key path under CurrentUser, a value name, whether a text value must be
    // found, and the expected text. Rows with found false need an empty optional: dword, str(7)
    // multi-string and hex data are not text. A value whose closing quote is missing is dropped,
    // not read up to the end of the line.
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        // Most rows read from the account key, so its full path is built once.
        const QString acct = "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001";
        QTest::newRow("plain") << "Software\\Microsoft\\Internet Account Manager" << "Default Mail Account" << true << "00000001";
        QTest::newRow("escaped quotes") << acct << "Account Name" << true << "Mail \"Home\"";
        QTest::newRow("hex escapes") << acct << "SMTP Display Name" << true << QString::fromUtf8("Jürgen 中");
        QTest::newRow("blanks kept by the reader") << acct << "SMTP Email Address" << true << "  juergen@example.org  ";
        QTest::newRow("str: prefix") << acct << "SMTP Server" << true << "smtp.example.org";
        QTest::newRow("expand string unexpanded") << acct << "Path" << true << "%USERPROFILE%\\Mail";
        // \101 is octal 65, so the stored "a\tb\101" reads back as a, tab, b, A.
        QTest::newRow("tab and octal escapes") << acct << "Tab and octal" << true << "a\tbA";
        QTest::newRow("last line wins") << acct << "Dup" << true << "second";
        // An empty value name selects the line written with @, the key's default value.
        QTest::newRow("default value") << acct << "" << true << "the default";
        // Both the upper-cased key path and the lower-cased value name must still match.
        QTest::newRow("names ignore case") << acct.toUpper() << "smtp server" << true << "smtp.example.org";
        // A leading separator, a doubled one and a trailing one are all ignored during lookup.
        QTest::newRow("extra backslashes") << "\\Software\\\\Microsoft\\Internet Account Manager\\"
                                           << "Default Mail Account" << true << "00000001";
        QTest::newRow("dword is not text") << acct << "Connection Type" << false << "";
        QTest::newRow("multi string is not text") << acct << "Multi" << false << "";
        QTest::newRow("binary is not text") << acct << "Blob" << false << "";
        QTest::newRow("unterminated string") << acct << "Open" << false << "";
        QTest::newRow("missing value") << acct << "Nothing" << false << "";
        QTest::newRow("missing key") << "Software\\Microsoft\\Nothing" << "x" << false << "";
        // In the file the header escapes the ] and writes é as a \x escape. The caller passes the
        // plain name.
        QTest::newRow("escaped key name") << QString::fromUtf8("Software\\Odd\\Name ] xé") << "v" << true << "odd";
        // Two headers that differ only in case name one key, so x from the first header and z from
        // the second are both read under the mixed-case path.
        QTest::newRow("key named twice: first header") << "Software\\Wine\\Deep\\Leaf" << "x" << true << "y";
        QTest::newRow("key named twice: second header") << "Software\\Wine\\Deep\\Leaf" << "z" << true << "w";
        // Deep exists only as a parent of Leaf. It has no values, so x is not found there.
        QTest::newRow("key without a header of its own") << "Software\\Wine\\Deep" << "x" << false << "";
    }
    void values()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QFETCH(QString, value);
        vttest::SourcesHome home;
        home.write(".wine/user.reg", kUserReg);
        // Opens from the CurrentUser root and asks for text in one chain. A missing key yields a
        // closed key, whose stringValue is also empty.
        const auto v = OpenRegistryKey(RegistryRoot::CurrentUser, key).stringValue(name);
        // found decides only whether the optional is set; the text is compared only when it is.
        QCOMPARE(v.has_value(), found);
        if (found)
            QCOMPARE(*v, value);
    }

    void keysOpenRelativeAndImplicitParents()
    {
        vttest::SourcesHome home;
        home.write(".wine/user.reg", kUserReg);
        // Opened once and reused below as the base for relative opens.
        const RegistryKey mgr = OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager");
        QVERIFY(mgr.isOpen());
        QCOMPARE(mgr.open("Accounts\\00000001").stringValue("POP3 Server").value_or(""), QString("pop.example.org"));
        // The file never names account 00000002, so it does not open even though its parent does.
        QVERIFY(!mgr.open("Accounts\\00000002").isOpen());
        // Parents exist though the file has no header for them.
        QVERIFY(OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\Wine\\Deep").isOpen());
        // A default-constructed key is closed. Opening a child of it or reading from it gives
        // nothing instead of failing.
        QVERIFY(!RegistryKey().open("x").isOpen());
        QVERIFY(!RegistryKey().stringValue("x"));
    }

    // A key hundreds of levels deep: every level above it opens.
    void deepKeyOpensAtEveryLevel()
    {
        vttest::SourcesHome home;
        QString path = "Software";
        // Builds Software\K0\…\K599, a path 601 components long.
        for (int i = 0; i < 600; ++i)
            path += "\\K" + QString::number(i);
        // The header text in the file doubles each backslash, as Wine's format escapes them. The
        // lookup path keeps single ones.
        QByteArray header = path.toLatin1();
        header.replace("\\", "\\\\");
        // The file holds a single header, with the timestamp 0, and one value under it.
        home.write(".wine/user.reg", "WINE REGISTRY Version 2\n\n[" + header + "] 0\n\"v\"=\"deep\"\n");
        QCOMPARE(OpenRegistryKey(RegistryRoot::CurrentUser, path).stringValue("v").value_or(""), QString("deep"));
        // section(…, 0, 300) keeps components 0 through 300, which is Software plus K0..K299: an
        // implicit parent halfway down.
        QVERIFY(OpenRegistryKey(RegistryRoot::CurrentUser, path.section('\\', 0, 300)).isOpen());
        // A lower-case path still matches K0\K1.
        QVERIFY(OpenRegistryKey(RegistryRoot::CurrentUser, "software\\k0\\k1").isOpen());
        // K2 is a child of K1, not of K0, so skipping a level finds nothing.
        QVERIFY(!OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\K0\\K2").isOpen());
        QVERIFY(!OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\K").isOpen()); // a head of a name is no key
    }

    void classesRootMergesUserOverMachine()
    {
        vttest::SourcesHome home;
        home.write(".wine/system.reg", kSystemReg);
        home.write(".wine/user.reg", QByteArray("WINE REGISTRY Version 2\n") + kUserClasses);
        // ClassesRoot paths resolve under Software\Classes in both hives. The user's values take
        // priority, and values found only in the machine hive stay visible.
        const RegistryKey k = OpenRegistryKey(RegistryRoot::ClassesRoot, "Software\\Qualcomm\\Eudora\\CommandLine\\Current");
        QVERIFY(k.isOpen());
        QCOMPARE(k.stringValue("Both").value_or(""), QString("user"));
        QCOMPARE(k.stringValue("Only machine").value_or(""), QString("m"));
        QCOMPARE(k.stringValue("").value_or(""), QString("C:\\Program Files\\Qualcomm\\Eudora\\EUDORA.EXE %1"));
        // .txt exists only in the machine hive, yet it still opens through ClassesRoot.
        QCOMPARE(OpenRegistryKey(RegistryRoot::ClassesRoot, ".txt").stringValue("").value_or(""), QString("txtfile"));
        // The machine's branch is not the user's.
        QVERIFY(!OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\Classes\\.txt").isOpen());
        // LocalMachine reads system.reg directly, so the same path opens there.
        QVERIFY(OpenRegistryKey(RegistryRoot::LocalMachine, "Software\\Classes\\.txt").isOpen());
    }

    // Each row is the whole content of user.reg. A null array means no file is written at all.
    void brokenOrMissingFilesFindNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The first line "WINE REGISTRY Version 2\n" is 24 bytes, so mid(24) removes the signature
        // and leaves every key intact.
        QTest::newRow("no signature") << QByteArray(kUserReg).mid(24);
        // The explicit length is needed because the bytes contain NUL, which would otherwise end
        // the literal early.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[Software\\\\Microsoft]\n\x01\x02", 27);
        // A REGEDIT4 export with full root names must not be read as a Wine file, even though its
        // value lines look alike.
        QTest::newRow("regedit export, not a Wine file")
            << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager]\n"
                          "\"Default Mail Account\"=\"00000001\"\n");
        // QByteArray() is null, unlike an empty array, so the isNull check below writes no file.
        QTest::newRow("no file") << QByteArray();
    }
    void brokenOrMissingFilesFindNothing()
    {
        QFETCH(QByteArray, bytes);
        vttest::SourcesHome home;
        if (!bytes.isNull())
            home.write(".wine/user.reg", bytes);
        QVERIFY(!OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager").isOpen());
        // An empty path must not open, not even as the root itself.
        QVERIFY(!OpenRegistryKey(RegistryRoot::CurrentUser, "").isOpen());
    }

    void truncatedFileKeepsWhatItHas()
    {
        vttest::SourcesHome home;
        const QByteArray whole(kUserReg);
        // Cuts the file five bytes into the "Connection Type" line, leaving "Conn with no closing
        // quote. Values read before the cut survive, and the partial one is not found.
        home.write(".wine/user.reg", whole.left(whole.indexOf("\"Connection Type\"") + 5));
        const RegistryKey k = OpenRegistryKey(RegistryRoot::CurrentUser,
                                              "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001");
        QCOMPARE(k.stringValue("Account Name").value_or(""), QString("Mail \"Home\""));
        QVERIFY(!k.stringValue("Connection Type"));
    }

    void changedFileIsReadAgain()
    {
        vttest::SourcesHome home;
        home.write(".wine/user.reg", vttest::wineRegistry({{"Software\\A", {{"v", "one"}}}}));
        QCOMPARE(OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\A").stringValue("v").value_or(""), QString("one"));
        // The rewrite stores a longer value under the same key. The second open must see it, so no
        // earlier reading of the file may be kept.
        home.write(".wine/user.reg", vttest::wineRegistry({{"Software\\A", {{"v", "second value"}}}}));
        QCOMPARE(OpenRegistryKey(RegistryRoot::CurrentUser, "Software\\A").stringValue("v").value_or(""),
                 QString("second value"));
    }

    // expected is relative to the prefix. An empty expected means WinePathToUnix must return a
    // null QString.
    void winePaths_data()
    {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("expected"); // relative to the prefix; "" for none
        QTest::newRow("exact case") << "C:\\Program Files\\Eudora\\Eudora.ini" << "dosdevices/c:/Program Files/Eudora/Eudora.ini";
        // Each existing component is matched case-insensitively and replaced by its spelling on
        // disk.
        QTest::newRow("case ignored") << "c:\\PROGRAM FILES\\eudora\\EUDORA.INI" << "dosdevices/c:/Program Files/Eudora/Eudora.ini";
        // Components that exist are still corrected. From the first missing one onward, the
        // caller's spelling is kept.
        QTest::newRow("missing file kept as written") << "C:\\program files\\Eudora\\nndbase.txt"
                                                      << "dosdevices/c:/Program Files/Eudora/nndbase.txt";
        QTest::newRow("missing folder kept as written") << "C:\\Nowhere\\x.ini" << "dosdevices/c:/Nowhere/x.ini";
        QTest::newRow("other drive") << "D:\\data\\f.txt" << "dosdevices/d:/data/f.txt";
        // E: has no link under dosdevices, so there is no mapping.
        QTest::newRow("unmapped drive") << "E:\\x.ini" << "";
        // A path without a drive letter, or a relative one, cannot be mapped.
        QTest::newRow("no drive") << "\\Program Files\\x.ini" << "";
        QTest::newRow("relative") << "Eudora.ini" << "";
        QTest::newRow("empty") << "" << "";
    }
    void winePaths()
    {
        QFETCH(QString, windowsPath);
        QFETCH(QString, expected);
        vttest::SourcesHome home;
        home.write(".wine/drive_c/Program Files/Eudora/Eudora.ini", "[Settings]\n");
        home.write(".wine/data-d/data/f.txt", "x");
        // c: and d: are relative symlinks inside dosdevices that point to drive_c and data-d in
        // the prefix.
        QDir(home.prefix()).mkpath("dosdevices");
        QVERIFY(QFile::link("../drive_c", home.prefix() + "/dosdevices/c:"));
        QVERIFY(QFile::link("../data-d", home.prefix() + "/dosdevices/d:"));
        // The result keeps the dosdevices link in the path instead of the link's target, as the
        // expected values show.
        QCOMPARE(WinePathToUnix(windowsPath), expected.isEmpty() ? QString() : home.prefix() + '/' + expected);
    }

    void driveCWithoutDosdevices()
    {
        vttest::SourcesHome home;
        home.write(".wine/drive_c/Eudora/EUDORA.INI", "[Settings]\n");
        // With no dosdevices folder, C: falls back to drive_c directly, and case correction still
        // gives EUDORA.INI as stored on disk.
        QCOMPARE(WinePathToUnix("C:\\Eudora\\Eudora.ini"), home.prefix() + "/drive_c/Eudora/EUDORA.INI");
    }
};
VT_TEST(RegistryTest)

#include "RegistryTest.moc"
