/*
 * Tests scheduled sending: how a request (a repeat kind and a date and time) becomes a systemd
 * OnCalendar text and a cron time text, how the scheduled command is quoted for a shell and for
 * crontab, and how the frmSchedule dialog behaves with and without a user systemd. FakeSystemd
 * installs itself as the process-wide CommandRunner for as long as it lives. It records every
 * command line and answers systemd-run, list-units, show and stop from its own list of timers, so
 * the dialog can create, list and cancel timers without touching the real system.
 */
#include "../common/TestMain.h"

#include "platform/Prompt.h"
#include "send/Schedule.h"
#include "send/frmSchedule.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace vt;

namespace {
// Records the command lines and answers as a user systemd with the timers
// it was given would (or as a machine without one).
class FakeSystemd : public CommandRunner {
public:
    // When running is false every command returns 1, as on a machine without a user systemd. A
    // non-zero failWith makes systemd-run fail with that code and an error text. description and
    // calendar keep the values from the last systemd-run for show to report.
    bool running = true;
    QStringList calls;
    QStringList timers; // unit names
    QString description;
    QString calendar;
    int failWith = 0;

    // Each test declares the fake before the dialog, so the dialog is destroyed first and the
    // runner is unset only after the dialog can no longer call it.
    FakeSystemd() { setCommandRunner(this); }
    ~FakeSystemd() override { setCommandRunner(nullptr); }

    int run(const QString& program, const QStringList& args, QString* output) override
    {
        // Every call is recorded before anything else, including calls made while running is
        // false.
        calls << program + ' ' + args.join(' ');
        if (!running)
            return 1;
        if (program == "systemd-run") {
            if (failWith) {
                *output = "Failed to start transient timer unit: Unit already exists.";
                return failWith;
            }
            QString unit;
            for (const QString& a : args) {
                // The prefixes are 7, 14 and 14 characters long, so mid() keeps just the value;
                // for example "--unit=veltrana-send-k1-x" gives "veltrana-send-k1-x".
                if (a.startsWith("--unit="))
                    unit = a.mid(7);
                else if (a.startsWith("--description="))
                    description = a.mid(14);
                else if (a.startsWith("--on-calendar="))
                    calendar = a.mid(14);
            }
            // The fake names the timer by adding ".timer" to the unit name it was given.
            timers << unit + ".timer";
            return 0;
        }
        // args.value(1) is the word after the first argument, and value() gives an empty string
        // when it is missing. Each timer gets one line ending in " loaded active waiting x"; for
        // two timers a and b that is "a loaded active waiting x\nb loaded active waiting x\n", and
        // no timers give empty output.
        if (args.value(1) == "list-units") {
            *output = timers.isEmpty() ? QString() : timers.join(" loaded active waiting x\n") + " loaded active waiting x\n";
            return 0;
        }
        // Echoes the last description and calendar together with a fixed next elapse time, which
        // the dialog shows in its third column.
        if (args.value(1) == "show") {
            *output = "Description=" + description + "\nTimersCalendar={ OnCalendar=" + calendar +
                      " ; next_elapse=Thu 2027-01-07 08:30:00 UTC }\nNextElapseUSecRealtime=Thu 2027-01-07 08:30:00 UTC\n";
            return 0;
        }
        // Removes the named unit, so a later list-units no longer shows it.
        if (args.value(1) == "stop") {
            timers.removeAll(args.value(2));
            return 0;
        }
        // Anything else succeeds with no output, including the show-environment call the dialog
        // uses to find out whether systemd answers.
        return 0; // show-environment
    }
};

// The space in the path makes every command line below test quoting.
const QString kProgram = "/opt/velt rana/veltrana-send";
} // namespace

class ScheduleTest : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("cron");
        // 2027-01-07 is a Thursday.
        QTest::newRow("once") << 0 << "2027-01-07 08:30:00" << "30 8 7 1 *";
        QTest::newRow("daily") << 1 << "*-*-* 08:30:00" << "30 8 * * *";
        QTest::newRow("weekly") << 2 << "Thu *-*-* 08:30:00" << "30 8 * * 4";
        QTest::newRow("monthly") << 3 << "*-*-07 08:30:00" << "30 8 7 * *";
    }
    void texts()
    {
        QFETCH(int, repeat);
        QFETCH(QString, calendar);
        QFETCH(QString, cron);
        // The int column is cast to Repeat, so the rows rely on the enum's order: 0 once, 1 daily,
        // 2 weekly, 3 monthly.
        ScheduleRequest r{ScheduleRequest::Repeat(repeat), QDateTime(QDate(2027, 1, 7), QTime(8, 30))};
        QCOMPARE(OnCalendarText(r), calendar);
        QCOMPARE(CronTimeText(r), cron);
    }

    void commandLineQuoted()
    {
        // The arguments are the program, the data directory, the message key and the password
        // file, and the result is the argument list of the scheduled run.
        const QStringList c = ScheduledCommand(kProgram, "/home/ann/My Veltrana", "abc123", "/home/ann/pw 100%");
        // Only words that need it are quoted: "generate", "key:abc123" and the options stay bare,
        // while paths with spaces or "%" get single quotes.
        QCOMPARE(ShellCommandLine(c), QString("'/opt/velt rana/veltrana-send' --dir '/home/ann/My Veltrana' generate "
                                              "key:abc123 --send --replace --password-file '/home/ann/pw 100%'"));
        ScheduleRequest r{ScheduleRequest::Repeat::Daily, QDateTime(QDate(2027, 1, 7), QTime(8, 30))};
        // cron reads "%" as a line break.
        QVERIFY(CrontabLine(r, c).startsWith("30 8 * * * '/opt/velt rana/veltrana-send' "));
        // In the crontab form the "%" becomes "\%", still inside the single quotes.
        QVERIFY(CrontabLine(r, c).endsWith("'/home/ann/pw 100\\%'"));
        // A single quote inside a word closes the quote, adds an escaped quote and opens a new
        // one: it's becomes 'it'\''s'.
        QCOMPARE(ShellCommandLine({"it's"}), QString("'it'\\''s'"));
    }

    void createsListsAndCancelsTimers()
    {
        FakeSystemd systemd;
        int keys = 0;
        // The key callback counts its calls and always returns "k1", which ends up in both the
        // unit name and the command.
        frmSchedule dlg(nullptr, "c.db/People/News/March", [&keys] { ++keys; return QString("k1"); }, kProgram,
                        "/home/ann/vt");
        QVERIFY(dlg.usesSystemd());
        QVERIFY(dlg.lvTimers && !dlg.txtCrontab);
        QCOMPARE(dlg.lvTimers->topLevelItemCount(), 0);
        QCOMPARE(keys, 0); // the key is made only for a timer
        dlg.dtWhen->setDateTime(QDateTime(QDate(2027, 1, 7), QTime(8, 30)));
        // Index 2 is weekly, so the calendar becomes "Thu *-*-* 08:30:00" for the chosen Thursday.
        dlg.cboRepeat->setCurrentIndex(2);
        // Clearing the calls made while the dialog was built leaves the systemd-run from Create at
        // index 0.
        systemd.calls.clear();
        dlg.cmdCreate->click();
        QCOMPARE(keys, 1);
        const QString run = systemd.calls.value(0);
        QVERIFY2(run.startsWith("systemd-run --user --unit=veltrana-send-k1-"), qPrintable(run));
        // The fake joins the arguments with single spaces and adds no quotes, so the program path
        // shows up here unquoted.
        QVERIFY2(run.contains(" --description=Veltrana: send c.db/People/News/March --on-calendar=Thu *-*-* 08:30:00 "
                              "--timer-property=Persistent=true /opt/velt rana/veltrana-send --dir /home/ann/vt "
                              "generate key:k1 --send --replace"),
                 qPrintable(run));
        QCOMPARE(dlg.lvTimers->topLevelItemCount(), 1);
        QTreeWidgetItem* item = dlg.lvTimers->topLevelItem(0);
        QCOMPARE(item->text(0), QString("c.db/People/News/March"));
        QCOMPARE(item->text(1), QString("Thu *-*-* 08:30:00"));
        // The third column is the next elapse time reported by the fake's show answer.
        QCOMPARE(item->text(2), QString("Thu 2027-01-07 08:30:00 UTC"));

        // Cancelling asks first; No keeps it.
        dlg.lvTimers->setCurrentItem(item);
        QVERIFY(dlg.cmdCancelTimer->isEnabled());
        ScriptedPrompt sp;
        // The queued answer No makes the cancel leave the timer in place, as the count of one
        // below shows.
        sp.answer(Prompt::Answer::No);
        dlg.cmdCancelTimer->click();
        QCOMPARE(systemd.timers.size(), 1);
        dlg.lvTimers->setCurrentItem(dlg.lvTimers->topLevelItem(0));
        sp.answer(Prompt::Answer::Yes);
        systemd.calls.clear();
        dlg.cmdCancelTimer->click();
        QVERIFY2(systemd.calls.value(0).startsWith("systemctl --user stop veltrana-send-k1-"), qPrintable(systemd.calls.value(0)));
        QCOMPARE(dlg.lvTimers->topLevelItemCount(), 0);
        QVERIFY(sp.unexpected().isEmpty());
    }

    void refusesAPastTimeAndReportsFailures()
    {
        FakeSystemd systemd;
        frmSchedule dlg(nullptr, "m", [] { return QString("k1"); }, kProgram, "/d");
        ScriptedPrompt sp;
        // Two Ok answers are queued, one for each message box the two failed attempts show.
        sp.answer(Prompt::Answer::Ok).answer(Prompt::Answer::Ok);
        // One hour ago is in the past whatever the clock says, so createTimer refuses before
        // calling systemd-run.
        dlg.dtWhen->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
        QVERIFY(!dlg.createTimer());
        QVERIFY(sp.texts().value(0).contains("That time has passed"));
        dlg.dtWhen->setDateTime(QDateTime::currentDateTime().addDays(2));
        systemd.failWith = 1;
        QVERIFY(!dlg.createTimer());
        // The report joins a fixed text with the output systemd-run gave, and no timer is added.
        QCOMPARE(sp.texts().value(1), QString("The timer could not be made: Failed to start transient timer unit: "
                                              "Unit already exists."));
        QVERIFY(systemd.timers.isEmpty());
    }

    void showsTheCrontabLineWithoutSystemd()
    {
        FakeSystemd systemd;
        // The show-environment probe returns 1, so the dialog builds the crontab field and no
        // timer list.
        systemd.running = false;
        frmSchedule dlg(nullptr, "m", [] { return QString("k1"); }, kProgram, "/d");
        QVERIFY(!dlg.usesSystemd());
        QVERIFY(!dlg.lvTimers && dlg.txtCrontab);
        dlg.dtWhen->setDateTime(QDateTime(QDate(2027, 1, 7), QTime(8, 30)));
        // Index 3 is monthly, so the day of month stays 7 and month and weekday become "*".
        dlg.cboRepeat->setCurrentIndex(3);
        QCOMPARE(dlg.txtCrontab->text(),
                 QString("30 8 7 * * '/opt/velt rana/veltrana-send' --dir /d generate key:k1 --send --replace"));
        dlg.txtPasswordFile->setText("/home/ann/.vtpw");
        // The crontab text is rebuilt as soon as the password file field changes, and the new
        // option is added at the end.
        QVERIFY(dlg.txtCrontab->text().endsWith(" --password-file /home/ann/.vtpw"));
        // Nothing ran but the question whether systemd answers.
        QCOMPARE(systemd.calls, QStringList{"systemctl --user show-environment"});
    }
};

VT_TEST(ScheduleTest)
#include "ScheduleTest.moc"
