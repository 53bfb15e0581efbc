/*
 * Turns a ScheduleRequest into systemd calendar text or crontab time fields, builds the command
 * line a schedule runs, and manages the user's systemd timers by running systemd-run and systemctl
 * --user. Every program is run through commandRunner(), which returns the runner installed by
 * setCommandRunner or else a static one built on QProcess. Create names each unit with
 * kUnitPrefix, which is what List filters on; Cancel takes a unit name as List reports it.
 */
#include "Schedule.h"

#include <QProcess>
#include <QRegularExpression>

namespace vt {
namespace {
const QString kUnitPrefix = QStringLiteral("veltrana-send-");
CommandRunner* g_runner = nullptr;

// Seconds are always written as 00, so 08:05:37 becomes "08:05:00".
QString timeOfDay(const QDateTime& when) { return when.time().toString(QStringLiteral("HH:mm:00")); }

// Indexed by dayOfWeek() - 1, because Qt numbers Monday 1 through Sunday 7.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

int systemctl(const QStringList& args, QString* output)
{
    return commandRunner().run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args, output);
}
} // namespace

QString OnCalendarText(const ScheduleRequest& r)
{
    const QDate d = r.when.date();
    switch (r.repeat) {
    case ScheduleRequest::Repeat::Once: return d.toString(QStringLiteral("yyyy-MM-dd ")) + timeOfDay(r.when);
    case ScheduleRequest::Repeat::Daily: return QStringLiteral("*-*-* ") + timeOfDay(r.when);
    case ScheduleRequest::Repeat::Weekly:
        return QLatin1String(kWeekdays[d.dayOfWeek() - 1]) + QStringLiteral(" *-*-* ") + timeOfDay(r.when);
    case ScheduleRequest::Repeat::Monthly:
        // The day is zero-padded to two digits, so the 5th gives "*-*-05 08:00:00".
        return QStringLiteral("*-*-%1 ").arg(d.day(), 2, 10, QChar('0')) + timeOfDay(r.when);
    }
    return {};
}

QString CronTimeText(const ScheduleRequest& r)
{
    const QDate d = r.when.date();
    // cron's first field is the minute and its second the hour, so 08:05 gives "5 8".
    const QString hm = QStringLiteral("%1 %2").arg(r.when.time().minute()).arg(r.when.time().hour());
    switch (r.repeat) {
    case ScheduleRequest::Repeat::Once: return hm + QStringLiteral(" %1 %2 *").arg(d.day()).arg(d.month());
    case ScheduleRequest::Repeat::Daily: return hm + QStringLiteral(" * * *");
    // % 7 maps Qt's Sunday (7) to cron's 0 and leaves Monday through Saturday as 1 to 6.
    case ScheduleRequest::Repeat::Weekly: return hm + QStringLiteral(" * * %1").arg(d.dayOfWeek() % 7);
    case ScheduleRequest::Repeat::Monthly: return hm + QStringLiteral(" %1 * *").arg(d.day());
    }
    return {};
}

QString ShellCommandLine(const QStringList& args)
{
    // Arguments made only of these characters pass unquoted. Any other argument is wrapped in
    // single quotes, and each embedded quote is closed, escaped and reopened, so it's becomes
    // 'it'\''s'.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList quoted;
    for (const QString& a : args)
        quoted << (plain.match(a).hasMatch() ? a : '\'' + QString(a).replace('\'', QStringLiteral("'\\''")) + '\'');
    return quoted.join(' ');
}

QStringList ScheduledCommand(const QString& program, const QString& dir, const QString& key,
                             const QString& passwordFile)
{
    QStringList c{program, QStringLiteral("--dir"), dir, QStringLiteral("generate"), QStringLiteral("key:") + key,
                  QStringLiteral("--send"), QStringLiteral("--replace")};
    if (!passwordFile.isEmpty())
        c << QStringLiteral("--password-file") << passwordFile;
    return c;
}

QString CrontabLine(const ScheduleRequest& r, const QStringList& command)
{
    // cron takes "%" for a line break: it is escaped.
    return CronTimeText(r) + ' ' + ShellCommandLine(command).replace('%', QStringLiteral("\\%"));
}

int CommandRunner::run(const QString& program, const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that does not start within 10 s, or is killed after 30 s, gives -1 with *output
    // left untouched.
    if (!p.waitForStarted(10000))
        return -1;
    // With stdin closed, a program reading input sees end of file instead of waiting for the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

CommandRunner& commandRunner()
{
    static CommandRunner real;
    // The static runner is used whenever no runner is installed.
    return g_runner ? *g_runner : real;
}

void setCommandRunner(CommandRunner* r) { g_runner = r; }

namespace SystemdTimers {

bool Available()
{
    // The user's service manager answers on its bus only while it runs.
    QString out;
    // Only exit code 0 counts; any output is ignored.
    return systemctl({QStringLiteral("show-environment")}, &out) == 0;
}

QStringList CreateArguments(const ScheduleRequest& r, const QString& unit, const QString& description,
                            const QStringList& command)
{
    QStringList a{QStringLiteral("--user"), QStringLiteral("--unit=") + unit,
                  QStringLiteral("--description=") + description, QStringLiteral("--on-calendar=") + OnCalendarText(r),
                  // A run missed while the computer was off happens when it is back.
                  QStringLiteral("--timer-property=Persistent=true")};
    // The command comes after every option, so systemd-run takes it as the program and its
    // arguments.
    return a + command;
}

QString NewUnitName(const QString& key, const QDateTime& now)
{
    // The timestamp to the second keeps two schedules of one key apart unless both are made within
    // the same second.
    return kUnitPrefix + key + '-' + now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

bool Create(const ScheduleRequest& r, const QString& key, const QString& description, const QStringList& command,
            QString* error)
{
    QString out;
    const int code = commandRunner().run(QStringLiteral("systemd-run"),
                                         CreateArguments(r, NewUnitName(key), description, command), &out);
    if (code == 0)
        return true;
    *error = out.trimmed().isEmpty() ? QStringLiteral("systemd-run failed (exit code %1).").arg(code) : out.trimmed();
    return false;
}

QList<ScheduledTimer> List()
{
    QList<ScheduledTimer> timers;
    QString out;
    // A failing listing gives an empty list.
    if (systemctl({QStringLiteral("list-units"), QStringLiteral("--all"), QStringLiteral("--type=timer"),
                   QStringLiteral("--plain"), QStringLiteral("--no-legend"), QStringLiteral("--no-pager"),
                   kUnitPrefix + '*'},
                  &out) != 0)
        return timers;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        // With --plain and --no-legend, the first space-separated field of a line is the unit
        // name; lines naming other units are skipped.
        const QString unit = line.trimmed().section(' ', 0, 0);
        if (!unit.startsWith(kUnitPrefix) || !unit.endsWith(QLatin1String(".timer")))
            continue;
        ScheduledTimer t;
        t.unit = unit;
        QString props;
        // One systemctl show runs per timer, and its exit code is not checked: a failed call
        // leaves that timer's fields empty.
        systemctl({QStringLiteral("show"), QStringLiteral("--property=Description"),
                   QStringLiteral("--property=TimersCalendar"), QStringLiteral("--property=NextElapseUSecRealtime"),
                   unit},
                  &props);
        for (const QString& p : props.split('\n', Qt::SkipEmptyParts)) {
            const QString name = p.section('=', 0, 0);
            // section('=', 1) keeps everything after the first '=', so values that contain '='
            // stay whole.
            const QString value = p.section('=', 1).trimmed();
            if (name == QLatin1String("Description"))
                t.description = value;
            else if (name == QLatin1String("NextElapseUSecRealtime"))
                t.next = value;
            else if (name == QLatin1String("TimersCalendar")) {
                // "{ OnCalendar=*-*-* 08:00:00 ; next_elapse=... }"
                static const QRegularExpression cal(QStringLiteral("OnCalendar=([^;}]*)"));
                if (const auto m = cal.match(value); m.hasMatch())
                    t.calendar = m.captured(1).trimmed();
            }
        }
        timers << t;
    }
    return timers;
}

bool Cancel(const QString& unit, QString* error)
{
    QString out;
    const int code = systemctl({QStringLiteral("stop"), unit}, &out);
    if (code == 0)
        return true;
    *error = out.trimmed().isEmpty() ? QStringLiteral("systemctl failed (exit code %1).").arg(code) : out.trimmed();
    return false;
}

} // namespace SystemdTimers

} // namespace vt
