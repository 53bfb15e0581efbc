/*
 * Implements the command-line Prompt. Messages are printed as prefixed lines on standard error;
 * questions, text and passwords are read from the terminal only when interactive is on and
 * standard input is a terminal. The constructor installs the object with setPrompt and the
 * destructor restores the one it replaced, so nested instances must end in reverse order. An
 * unanswered question sets the refused flag and returns FallbackAnswer or nullopt, while a
 * Critical or Warning box sets the failed flag, and the caller reads both flags afterwards.
 */
#include "ConsolePrompt.h"

#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace vt::cli {
namespace {
// Asks on the terminal: the question on standard error, then the line typed
// (without echo when hidden); nullopt at the end of input. Echo goes off
// (and what was typed ahead is dropped) before the question shows, so an
// answer typed after it is never lost.
std::optional<QString> readLine(const QString& question, bool hidden)
{
    // When standard input is not a terminal, tcgetattr fails, so echo is never changed and the
    // line is still read.
    termios saved{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden && tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fputs(qPrintable(QStringLiteral("veltrana-send: ") + question), stderr);
    std::fflush(stderr);
    // fgets reads at most 4095 bytes of one line; any trailing CR and LF characters are removed
    // below.
    char buf[4096];
    const bool got = std::fgets(buf, sizeof buf, stdin) != nullptr;
    if (hidden && tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (!got)
        return std::nullopt;
    QString line = QString::fromLocal8Bit(buf);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString choices(Prompt::Buttons b)
{
    switch (b) {
    case Prompt::Buttons::Ok: return {};
    case Prompt::Buttons::OkCancel: return QStringLiteral(" [o]k/[c]ancel: ");
    case Prompt::Buttons::YesNo: return QStringLiteral(" [y]es/[n]o: ");
    case Prompt::Buttons::YesNoCancel: return QStringLiteral(" [y]es/[n]o/[c]ancel: ");
    }
    return {};
}
} // namespace

void Say(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace('\n', QStringLiteral("\n  "));
    std::fputs(qPrintable(QStringLiteral("veltrana-send: ") + t + '\n'), stderr);
    std::fflush(stderr);
}

ConsolePrompt::ConsolePrompt() { m_previous = setPrompt(this); }

ConsolePrompt::~ConsolePrompt() { setPrompt(m_previous); }

bool ConsolePrompt::canAsk() const { return m_interactive && ::isatty(STDIN_FILENO); }

Prompt::Answer ConsolePrompt::message(const Box& box)
{
    // Recorded before the box is shown, so a warning counts as a failure even when it needs no
    // answer.
    if (box.icon == Icon::Critical || box.icon == Icon::Warning)
        m_failed = true;
    if (box.buttons == Buttons::Ok) {
        Say(box.text);
        return Answer::Ok;
    }
    // Only the letters or words of the offered buttons count. A Cancel answer, an empty line, end
    // of input or any other text falls through to the refusal below.
    const bool offersYes = box.buttons == Buttons::YesNo || box.buttons == Buttons::YesNoCancel;
    if (canAsk()) {
        const QString a =
            readLine(box.text.trimmed() + choices(box.buttons), false).value_or(QString()).trimmed().toLower();
        if (offersYes && (a == "y" || a == "yes"))
            return Answer::Yes;
        if (offersYes && (a == "n" || a == "no"))
            return Answer::No;
        if (!offersYes && (a == "o" || a == "ok"))
            return Answer::Ok;
    } else {
        Say(box.text + QStringLiteral("\n(not answered: nobody to ask; --interactive asks on the terminal)"));
    }
    m_refused = true;
    return FallbackAnswer(box.buttons);
}

std::optional<QString> ConsolePrompt::input(const QString& promptText, const QString&, const QString& defaultValue)
{
    if (canAsk()) {
        if (auto line = readLine(promptText + ' ', false))
            return line->isEmpty() ? defaultValue : *line;
    } else {
        Say(promptText + QStringLiteral("\n(not answered: nobody to ask; --interactive asks on the terminal)"));
    }
    m_refused = true;
    return std::nullopt;
}

std::optional<QString> ConsolePrompt::secretInput(const QString& promptText, const QString&)
{
    // A password source that gives a value wins over asking. If it gives nullopt, the source has
    // already said why, so the message below is printed only when no source was set.
    if (m_password)
        if (auto p = m_password())
            return p;
    if (canAsk()) {
        if (auto line = readLine(promptText + ' ', true))
            return line;
    } else if (!m_password) {
        Say(promptText + QStringLiteral("\nThe keyring has no password for it. Give --password-file FILE or "
                                        "--password-command COMMAND. Nothing was sent."));
    }
    m_refused = true;
    return std::nullopt;
}

QString ConsolePrompt::openFileName(const QString& title, const QString&, const QString&)
{
    Say(title + QStringLiteral(": no file can be chosen here."));
    m_refused = true;
    return {};
}

QString ConsolePrompt::saveFileName(const QString& title, const QString& filter, const QString& dir)
{
    // Saving is refused the same way as opening, with the same message.
    return openFileName(title, filter, dir);
}

bool ConsolePrompt::printSetup() { return false; }

} // namespace vt::cli
