/*
 * Checks the program's platform helpers: wildcard matching, program-relative paths and file tests,
 * stored settings, the profile file reader and writer, the removal of temporary files left by
 * interrupted writes, and the scripted prompt that other tests rely on. Tests that touch the disk
 * first create a vttest::ProgramDir. As the comparisons show, AppFilePath and the settings file
 * then resolve inside that folder, so the program's own folder is left alone.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"

#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/StrayFiles.h"
#include "platform/Wildcard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vt;

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    // The rows cover these pattern rules: ? is one character, * is any run including none, # is
    // one digit, and brackets hold a list or range that ! negates. The whole text must match,
    // letter case counts, and an unclosed bracket is literal.
    void wildcard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << "abc" << "abc" << true;
        QTest::newRow("whole text only") << "abcd" << "abc" << false;
        QTest::newRow("case matters") << "ABC" << "abc" << false;
        QTest::newRow("question one char") << "abc" << "a?c" << true;
        QTest::newRow("question needs a char") << "ac" << "a?c" << false;
        QTest::newRow("star empty run") << "ac" << "a*c" << true;
        QTest::newRow("star long run") << "a-long-c" << "a*c" << true;
        // The star cannot stop at the first c, since "Yc" would be left over, so it takes "XcY"
        // and the match ends on the last c.
        QTest::newRow("star backtracks") << "aXcYc" << "a*c" << true;
        // With no c at the end, no length of the star's run lets the rest match.
        QTest::newRow("star then literal fails") << "aXcY" << "a*c" << false;
        QTest::newRow("hash digit") << "a1" << "a#" << true;
        QTest::newRow("hash not letter") << "ab" << "a#" << false;
        QTest::newRow("list hit") << "b" << "[abc]" << true;
        QTest::newRow("list miss") << "d" << "[abc]" << false;
        QTest::newRow("range") << "m" << "[a-z]" << true;
        QTest::newRow("range case") << "M" << "[a-z]" << false;
        QTest::newRow("negated list") << "d" << "[!abc]" << true;
        QTest::newRow("negated list miss") << "a" << "[!abc]" << false;
        QTest::newRow("outbox pattern") << "MSG1A2B.TMP" << "MSG*.TMP" << true;
        // The text must end in .TMP; a further extension breaks the match.
        QTest::newRow("outbox pattern other ext") << "MSG1.TMP.bak" << "MSG*.TMP" << false;
        QTest::newRow("unclosed bracket literal") << "[a" << "[a" << true;
        QTest::newRow("empty both") << "" << "" << true;
        QTest::newRow("star matches empty") << "" << "*" << true;
        // Forty letters against twenty stars and a b that never comes: trying every split of the
        // text among the stars would take an enormous number of steps. The row checks that the
        // matcher still reaches its false answer.
        QTest::newRow("many stars no blowup") << QString(40, 'a') << QString(20, '*') + "b" << false;
    }
    void wildcard()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(WildcardMatch(text, pattern), match);
    }

    // With the third argument true, letter case is ignored for literals and ranges alike.
    void wildcardIgnoringCase()
    {
        QVERIFY(WildcardMatch("ABC", "a*c", true));
        QVERIFY(WildcardMatch("M", "[a-z]", true));
        QVERIFY(!WildcardMatch("ABD", "a*c", true));
    }

    // Backslashes in the relative name become forward slashes under the program folder. FileExists
    // accepts wildcards in the file name, compares case-sensitively, and gives false for a folder
    // or an empty path.
    void appFilePathAndFileExists()
    {
        vttest::ProgramDir dir;
        QCOMPARE(AppFilePath("Veltrana.vtd"), dir.path() + "/Veltrana.vtd");
        QCOMPARE(AppFilePath("Outbox\\MSG1.TMP"), dir.path() + "/Outbox/MSG1.TMP");
        QVERIFY(!FileExists(AppFilePath("Outbox/MSG*.TMP")));  // folder missing
        QVERIFY(vttest::writeAll(AppFilePath("Outbox/msg1.tmp"), "x"));
        // "msg1.tmp" in lower case does not match the pattern.
        QVERIFY(!FileExists(AppFilePath("Outbox/MSG*.TMP")));  // case-sensitive
        QVERIFY(vttest::writeAll(AppFilePath("Outbox/MSG1F.TMP"), "x"));
        QVERIFY(FileExists(AppFilePath("Outbox/MSG*.TMP")));
        QVERIFY(FileExists(AppFilePath("Outbox/MSG1F.TMP")));
        QVERIFY(!FileExists(AppFilePath("Outbox")));  // a folder is not a file
        QVERIFY(!FileExists(QString()));
    }

    // A setting that was never saved gives the default passed in. The settings file lies under the
    // ProgramDir, so nothing outside the test folder changes.
    void settingsIsolatedAndDefaults()
    {
        vttest::ProgramDir dir;
        QCOMPARE(GetSetting("Settings", "MainLeft", "1000"), QString("1000"));
        SaveSetting("Settings", "MainLeft", "1234");
        QCOMPARE(GetSetting("Settings", "MainLeft", "1000"), QString("1234"));
        QVERIFY(settingsFile().startsWith(dir.path()));
        QVERIFY(HasSetting("Settings", "MainLeft"));
        // Once deleted, the key is absent, not merely empty.
        DeleteSetting("Settings", "MainLeft");
        QVERIFY(!HasSetting("Settings", "MainLeft"));
    }

    // The value is the text after the first equals sign, trimmed, with one matching pair of quotes
    // removed and trimmed again, and it is at most 254 characters long.
    void profileRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("Key=value") << "value";
        QTest::newRow("blanks trimmed") << QByteArray("Key =   value  ") << "value";
        QTest::newRow("after first equals") << QByteArray("Key=a=b") << "a=b";
        QTest::newRow("double quotes removed") << QByteArray("Key=\"News\"") << "News";
        QTest::newRow("single quotes removed") << QByteArray("Key='News'") << "News";
        // Only the outer pair of quotes is removed, so the inner quotes stay.
        QTest::newRow("one pair only") << QByteArray("Key=\"\"x\"\"") << "\"x\"";
        // A quote with no partner at the end is kept.
        QTest::newRow("unmatched quote kept") << QByteArray("Key=\"x") << "\"x";
        QTest::newRow("blanks inside quotes trimmed again") << QByteArray("Key=\" x \"") << "x";
        QTest::newRow("cut to 254") << QByteArray("Key=") + QByteArray(300, 'x') << QString(254, 'x');
        // 253 letters, two blanks and a y make 256 characters. Cut to 254, they end in one blank,
        // which the trim removes, leaving 253 letters.
        QTest::newRow("cut then trimmed")
            << QByteArray("Key=") + QByteArray(253, 'x') + QByteArray("  y") << QString(253, 'x');
        QTest::newRow("empty") << QByteArray("Key=") << "";
        // Key names, like the section names in profileRead, are matched without regard to case.
        QTest::newRow("key case ignored") << QByteArray("kEY=v") << "v";
        QTest::newRow("utf8") << QByteArray("Key=Zoë") << QString::fromUtf8("Zoë");
    }
    void profileRead()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        ProfileFile p;
        // Each row is one key line under a section named "Sec", read back as "SEC" and "key".
        p.parse("[Sec]\r\n" + line + "\r\n");
        QCOMPARE(p.read("SEC", "key", "default"), expected);
    }

    void profileMissingGivesDefault()
    {
        ProfileFile p;
        // A line with no equals sign is skipped, and a section with no keys still parses.
        p.parse("[A]\r\nx=1\r\nnot a key line\r\n[B]\r\n");
        QCOMPARE(p.read("A", "y", "d"), QString("d"));
        QCOMPARE(p.read("C", "x", "d"), QString("d"));
        // value() tells a missing key apart from an empty one by giving no value at all.
        QVERIFY(!p.value("A", "y").has_value());
        // Without a default, a present key gives its stored text.
        QCOMPARE(p.read("A", "x"), QString("1"));
        // A later duplicate section feeds the first one; its keys answer first.
        p.parse("[A]\r\nx=1\r\n[a]\r\nx=2\r\ny=3\r\n");
        QCOMPARE(p.read("A", "x"), QString("1"));
        QCOMPARE(p.read("A", "y"), QString("3"));
    }

    // Sections and keys keep the order in which they were first written. Writing an existing key
    // in any letter case replaces the value where the key stands and keeps the name as first
    // written.
    void profileWriteOrderAndRemove()
    {
        ProfileFile p;
        p.write("General", "Version", "1.1");
        p.write("S", "A", "1");
        p.write("S", "B", "2");
        p.write("s", "a", "3");   // replaced in place, names without case
        p.write("S", "C", "x\r\ny"); // a line break cannot escape its line
        p.removeKey("S", "B");
        // "x\r\ny" comes out as "x  y": the CR and the LF each become a blank.
        QCOMPARE(p.toBytes(), QByteArray("[General]\r\nVersion=1.1\r\n[S]\r\nA=3\r\nC=x  y\r\n"));
        QCOMPARE(p.read("S", "C"), QString("x  y"));
    }

    // Saving writes only what the object holds, so sections that were already in the file are gone
    // afterwards.
    void profileSaveReplacesWhole()
    {
        vttest::ProgramDir dir;
        const QString f = dir.file("w.vtd");
        QVERIFY(vttest::writeAll(f, "[Old]\r\nk=v\r\n"));
        ProfileFile p;
        p.write("New", "k", "v");
        QVERIFY(p.save(f));
        QCOMPARE(vttest::readAll(f), QByteArray("[New]\r\nk=v\r\n"));
        // Loading a file that does not exist gives an empty profile rather than an error.
        ProfileFile missing(dir.file("nope.vtd"));
        QVERIFY(missing.sectionNames().isEmpty());
        // A folder that does not exist cannot be written: reported, not thrown.
        QVERIFY(!p.save(dir.file("no/such/dir/w.vtd")));
        // The failure leaves its reason in errorString.
        QVERIFY(!p.errorString().isEmpty());
    }

    // Only names an interrupted save or Outbox write leaves go, and only
    // when no live writer may still be at them.
    void strayTemporaryFilesRemoved()
    {
        vttest::ProgramDir dir;
        // An hour back, so aged files count as left behind, while fresh ones may still be in use.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        auto make = [&](const QString& name, bool aged) {
            QVERIFY(vttest::writeAll(dir.file(name), "x"));
            if (aged) {
                QFile f(dir.file(name));
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
            }
        };
        make("Veltrana.vtd", true);
        make("Veltrana.vtd.aBcDeF", true);  // left by a save cut short
        make("Veltrana.vtd.GhIjKl", false); // a save may be writing it now
        make("Veltrana.vtd.bak", true);     // not a name the program writes
        // A seven-character suffix is not the six characters a save leaves, so this file stays.
        make("Veltrana.vtd.aBcDeFg", true);
        make("Undo.vtd.aBcDeF", true);      // another file's
        // Only the aged six-character temporary of this very file is removed, and the call returns
        // the names it removed.
        QCOMPARE(RemoveStraySaveFiles(dir.file("Veltrana.vtd")), QStringList{"Veltrana.vtd.aBcDeF"});
        QStringList left = QDir(dir.path()).entryList({"*.vtd*"}, QDir::Files);
        left.sort();
        QCOMPARE(left, QStringList({"Undo.vtd.aBcDeF", "Veltrana.vtd", "Veltrana.vtd.GhIjKl", "Veltrana.vtd.aBcDeFg",
                                    "Veltrana.vtd.bak"}));

        // A process that has already ended; the test treats its pid as belonging to no running
        // writer.
        QProcess ended;
        ended.start("true");
        QVERIFY(ended.waitForFinished());
        QProcess other; // runs, but is another program: a pid reused
        other.start("sleep", {"30"});
        QVERIFY(other.waitForStarted());
        const QString gone = QString::number(ended.processId());
        const QString running = QString::number(other.processId());
        const QString self = QString::number(QCoreApplication::applicationPid());
        QVERIFY(QDir(dir.path()).mkpath("Outbox"));
        // Kept: this process's own part file, one whose pid is not a number, a name that is not a
        // part file, and a .tmp file even when its process has ended.
        const QStringList kept = {"new-" + self + "-2.part", "new-x-1.part", "MSG1.TMP", "new-" + gone + "-4.tmp"};
        // Removed: the part file of an ended process, and the part file of a running process that
        // is another program.
        const QStringList stray = {"new-" + gone + "-1.part", "new-" + running + "-3.part"};
        for (const QString& name : kept + stray)
            make("Outbox/" + name, false);
        QStringList removed = RemoveStrayPartFiles(dir.file("Outbox"));
        other.kill();
        other.waitForFinished();
        removed.sort();
        QStringList expected = stray;
        expected.sort();
        QCOMPARE(removed, expected);
        left = QDir(dir.file("Outbox")).entryList(QDir::Files);
        left.sort();
        expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
    }

    void scriptedPrompt()
    {
        // Answers are used in the order they were queued, one kind for message boxes and another
        // for input boxes; prompt() reaches sp while sp exists.
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes).answerInput(QString("typed"));
        QCOMPARE(prompt().ask("Sure?"), Prompt::Answer::Yes);
        QCOMPARE(prompt().input("Name?", "T", "").value_or("none"), QString("typed"));
        // Not expected: recorded, answered with the box's cautious choice.
        QCOMPARE(prompt().ask("Again?", Prompt::Buttons::YesNoCancel), Prompt::Answer::Cancel);
        QCOMPARE(sp.unexpected(), QStringList{"Again?"});
        // ShowError raises a single OK-only box, with the program's name as its title and the
        // error's text as its text.
        ShowError(VtError("Broken"));
        QCOMPARE(sp.asked().back().title, QString("Veltrana"));
        QCOMPARE(sp.asked().back().text, QString("Broken"));
        QCOMPARE(sp.asked().back().buttons, Prompt::Buttons::Ok);
    }
};

VT_TEST(PlatformTest)
#include "PlatformTest.moc"
