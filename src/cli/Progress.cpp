/*
 * Reports progress on a stream. On a terminal it redraws a single bar line in place at most every
 * 100 ms; otherwise it prints a full line per interval. The order of calls is begin, then update
 * any number of times, then end, and draw keeps the timers and the open-line flag used by the
 * other three. ConsoleGenerationSink feeds generation progress into a meter.
 */
#include "Progress.h"

#include <QLocale>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vt::cli {
namespace {
// Redraws of the terminal line at most this often.
constexpr int kTerminalIntervalMs = 100;

int terminalWidth(FILE* out)
{
    winsize ws{};
    // Falls back to 80 columns when the size cannot be read or is under 40.
    if (::ioctl(fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40)
        return ws.ws_col;
    return 80;
}

QString rateText(double rate)
{
    // From 10 a second upward the rate is rounded to a whole number (12.6 gives "13"); below that
    // it keeps one decimal (3.14 gives "3.1").
    return rate >= 10 ? QString::number(qRound(rate)) : QString::number(rate, 'f', 1);
}
} // namespace

ProgressMeter::ProgressMeter(FILE* out, bool terminal, int plainIntervalMs)
    : m_out(out), m_terminal(terminal), m_interval(plainIntervalMs)
{
}

QString ProgressMeter::durationText(qint64 s)
{
    if (s < 0)
        s = 0;
    // For example, 3725 seconds gives "1:02:05", and 125 seconds gives "2:05"; negative values
    // show as "0:00".
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

QString ProgressMeter::barLine(const QString& what, int done, int total, double rate, qint64 secondsLeft, int width)
{
    const QString count = QStringLiteral("%1/%2").arg(done).arg(total);
    const QString tail = QStringLiteral(" %1  %2/s  %3 left").arg(count, rateText(rate),
                                                                  secondsLeft < 0 ? QStringLiteral("?:??")
                                                                                  : durationText(secondsLeft));
    const QString head = what + QStringLiteral(" [");
    // The bar takes whatever room is left, clamped to 10–50 characters. For example, width 80,
    // "Sending", 5 of 20 at 2.5/s with 6 seconds left: the head is 9 characters and the tail 23,
    // so the room is 80 − 1 − 33 = 46, and 46 × 5 / 20 fills 11 characters.
    const int room = width - 1 - int(head.size() + 1 + tail.size());
    const int bar = qBound(10, room, 50);
    const int filled = total > 0 ? int(qint64(bar) * qMin(done, total) / total) : 0;
    return head + QString(filled, '#') + QString(bar - filled, '-') + ']' + tail;
}

void ProgressMeter::begin(const QString& what, int total)
{
    if (m_open)
        end();
    m_what = what;
    m_total = total;
    m_done = 0;
    m_clock.start();
    m_drawn.invalidate();
}

void ProgressMeter::update(int done, int total)
{
    // The counts are stored even when drawing is skipped, so end() reports the latest values.
    m_done = done;
    m_total = total;
    if (!m_enabled)
        return;
    if (m_drawn.isValid() && m_drawn.elapsed() < (m_terminal ? kTerminalIntervalMs : m_interval))
        return;
    // The first plain-text update only starts the timer, so a quick job prints nothing until its
    // final line. On a terminal the first update draws straight away.
    if (!m_terminal && !m_drawn.isValid()) {
        m_drawn.start(); // the first plain line after one interval
        return;
    }
    draw(false);
}

void ProgressMeter::end()
{
    // On a terminal, a line left open is finished with a newline even when the total is zero.
    if (m_enabled && (m_total > 0 || m_open))
        draw(true);
    m_open = false;
    m_total = 0;
}

void ProgressMeter::draw(bool final)
{
    m_drawn.start();
    const double seconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
    const double rate = seconds > 0 ? m_done / seconds : 0;
    // The time left is the remainder divided by the rate, rounded: 50 done in 20 seconds is 2.5 a
    // second, so with 200 in total, 150 / 2.5 gives 60 seconds, shown as "1:00". It is −1 before
    // any rate is known.
    const qint64 left = rate > 0 ? qint64((m_total - m_done) / rate + 0.5) : -1;
    QString line;
    if (m_terminal) {
        // The carriage return redraws over the same line, and ESC [K clears whatever the previous,
        // longer line left behind.
        line = QLatin1Char('\r') + barLine(m_what, m_done, m_total, rate, final ? 0 : left, terminalWidth(m_out)) +
               QStringLiteral("\x1b[K");
        if (final)
            line += '\n';
        m_open = !final;
    } else if (final) {
        line = QStringLiteral("%1: %2 of %3 in %4 (%5 a second)\n")
                   .arg(m_what).arg(m_done).arg(m_total).arg(durationText(qint64(seconds + 0.5)), rateText(rate));
    } else {
        line = QStringLiteral("%1: %2 of %3, %4 a second, about %5 left\n")
                   .arg(m_what).arg(m_done).arg(m_total)
                   .arg(rateText(rate), left < 0 ? QStringLiteral("?") : durationText(left));
    }
    std::fputs(line.toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}

void ConsoleGenerationSink::progress(int position, int count, const QString&)
{
    // The meter is begun on the first call, with the count that call gives.
    if (!m_begun) {
        m_meter.begin(QStringLiteral("Generating"), count);
        m_begun = true;
    }
    m_meter.update(position, count);
}

} // namespace vt::cli
