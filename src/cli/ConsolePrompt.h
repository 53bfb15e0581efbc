#pragma once
#include "platform/Prompt.h"

#include <functional>

namespace vt::cli {

// The prompt of the command line. Messages go to standard error. The
// questions the command line knows of beforehand are answered by its flags
// (--replace, --keep, --with-waiting) before anything is asked; any other
// question is refused (the box's Cancel, No or OK) and noted, so the program
// can end with the exit code of a refusal. With interactive set and a
// terminal on standard input, questions and passwords are asked there
// instead. It never waits on a terminal otherwise.
class ConsolePrompt : public Prompt {
public:
    ConsolePrompt();  // installs itself
    ~ConsolePrompt() override;

    void setInteractive(bool on) { m_interactive = on; }
    // Where the mail server's password comes from when the keyring has none:
    // nullopt when there is none (the reason already told).
    void setPasswordSource(std::function<std::optional<QString>()> source) { m_password = std::move(source); }

    // A question went unanswered, or the password was wanted and not given.
    bool refused() const { return m_refused; }
    // A failure was reported (a box with the Critical or Warning icon).
    bool failed() const { return m_failed; }
    void resetFlags() { m_refused = m_failed = false; }

    Answer message(const Box& box) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& defaultValue) override;
    std::optional<QString> secretInput(const QString& prompt, const QString& title) override;
    QString openFileName(const QString& title, const QString& filter, const QString& dir) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& dir) override;
    bool printSetup() override;

private:
    bool canAsk() const;
    Prompt* m_previous = nullptr;
    bool m_interactive = false;
    bool m_refused = false;
    bool m_failed = false;
    std::function<std::optional<QString>()> m_password;
};

// One line on standard error: "veltrana-send: text" (a text of several lines
// is indented after the first).
void Say(const QString& text);

} // namespace vt::cli
