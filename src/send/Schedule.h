#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

// When a scheduled sending runs: once at a date and time, or every day,
// week (on the weekday of when) or month (on its day of the month) at its
// time of day. Times are local.
struct ScheduleRequest {
    enum class Repeat { Once, Daily, Weekly, Monthly };
    Repeat repeat = Repeat::Once;
    QDateTime when;
};

// systemd's calendar text: "2026-12-24 08:00:00", "*-*-* 08:00:00",
// "Thu *-*-* 08:00:00", "*-*-24 08:00:00".
QString OnCalendarText(const ScheduleRequest& r);
// The five time fields of a crontab line ("0 8 24 12 *" for once: cron has
// no year, so that line runs every year until removed).
QString CronTimeText(const ScheduleRequest& r);

// A command line for sh: every argument quoted where it needs it.
QString ShellCommandLine(const QStringList& args);

// What a schedule runs: program (veltrana-send) generating the message with
// the stable key and sending it, on the program directory dir; an earlier
// run's leftovers of the message are replaced. passwordFile is optional.
QStringList ScheduledCommand(const QString& program, const QString& dir, const QString& key,
                             const QString& passwordFile = {});
// The crontab line of it.
QString CrontabLine(const ScheduleRequest& r, const QStringList& command);

// Runs a program to its end (stdin closed) and returns its exit code, -1
// when it could not start; *output gets what it printed. Tests install one
// that records the command lines instead.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual int run(const QString& program, const QStringList& args, QString* output);
};
CommandRunner& commandRunner();
// Installs r (not owned); nullptr restores the one that runs programs.
void setCommandRunner(CommandRunner* r);

// One timer of this program in the user's systemd.
struct ScheduledTimer {
    QString unit;        // "veltrana-send-<key>-<time>.timer"
    QString description; // what it sends
    QString calendar;    // its OnCalendar text
    QString next;        // the next run as systemd prints it; empty when none
};

// The user's systemd timers of scheduled sendings, through systemd-run and
// systemctl --user.
namespace SystemdTimers {
// Whether a user systemd runs and answers.
bool Available();
// The arguments of systemd-run that make the timer.
QStringList CreateArguments(const ScheduleRequest& r, const QString& unit, const QString& description,
                            const QStringList& command);
// A new unit name for the message's key (without ".timer").
QString NewUnitName(const QString& key, const QDateTime& now = QDateTime::currentDateTime());
// Makes the timer; false and *error when systemd-run fails.
bool Create(const ScheduleRequest& r, const QString& key, const QString& description, const QStringList& command,
            QString* error);
// The timers of this program, in the order systemd lists them.
QList<ScheduledTimer> List();
// Stops and removes a timer; false and *error when systemctl fails.
bool Cancel(const QString& unit, QString* error);
} // namespace SystemdTimers

} // namespace vt
