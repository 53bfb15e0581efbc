#pragma once
#include "send/Generate.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace vt::cli {

// Progress on standard error. On a terminal one line redrawn in place: a bar,
// the count, the rate and the time left. Otherwise one plain line every few
// seconds (a log stays readable), and always one at the end.
class ProgressMeter {
public:
    ProgressMeter(FILE* out, bool terminal, int plainIntervalMs);
    // A new stage ("Generating", "Sending") of total steps.
    void begin(const QString& what, int total);
    void update(int done, int total);
    // Ends the stage: the final count and time.
    void end();
    void setEnabled(bool on) { m_enabled = on; }

    // The texts, public for their format.
    static QString durationText(qint64 seconds);  // "0:42", "1:02:03"
    static QString barLine(const QString& what, int done, int total, double rate, qint64 secondsLeft, int width);

private:
    void draw(bool final);
    FILE* m_out;
    bool m_terminal;
    int m_interval;
    bool m_enabled = true;
    bool m_open = false; // a terminal line waits for its end
    QString m_what;
    int m_done = 0;
    int m_total = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_drawn;
};

// Generation's sink for the command line: progress to the meter, the log
// kept for the end.
class ConsoleGenerationSink : public GenerationSink {
public:
    explicit ConsoleGenerationSink(ProgressMeter& meter) : m_meter(meter) {}
    void progress(int position, int count, const QString& label) override;
    void log(const QString& entry) override { m_log += entry; }
    QString logText() const { return m_log; }

private:
    ProgressMeter& m_meter;
    bool m_begun = false;
    QString m_log;
};

} // namespace vt::cli
