#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QPrinter;

namespace vt {

class VtError;

// The printer that Print Setup configures and File > Print uses.
QPrinter& sharedPrinter();

// Every modal question of the program goes through this seam: message boxes,
// input boxes, file dialogs and the print setup dialog. The program installs
// QtPrompt; tests install a ScriptedPrompt.
class Prompt {
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Box {
        QString text;
        QString title = QStringLiteral("Veltrana");
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        QString helpFile; // with helpTopic: the help key opens that topic
        int helpTopic = 0;
    };

    virtual ~Prompt() = default;
    virtual Answer message(const Box& box) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& defaultValue) = 0;
    // An input box whose text is not shown (a password); nullopt when
    // cancelled. Scripted prompts answer it like any input box.
    virtual std::optional<QString> secretInput(const QString& prompt, const QString& title);
    // File dialogs; an empty text when cancelled. filter is in Qt's form
    // ("Databases (*.mdb);;All Files (*)").
    virtual QString openFileName(const QString& title, const QString& filter, const QString& dir) = 0;
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& dir) = 0;
    // An open dialog that may choose several files; empty when cancelled.
    // Unless overridden, one file through openFileName.
    virtual QStringList openFileNames(const QString& title, const QString& filter, const QString& dir);
    // The print setup dialog; false when cancelled.
    virtual bool printSetup() = 0;

    // A file dialog with a list of file kinds and, for opening, the
    // open-as-read-only box.
    struct FileRequest {
        QString title;
        // Entry text and pattern, joined with "|": "Access (*.mdb)|*.mdb|Text
        // (*.txt;*.csv)|*.txt;*.csv"; patterns are separated by ";".
        QString filter;
        int filterIndex = 1;      // the kind shown first; afterwards the kind left selected (from 1)
        QString defaultExtension; // saving: ".mdb", added to a name without one
        bool readOnlyBox = false; // opening: show the open-as-read-only box
        bool readOnly = false;    // afterwards: the box's state
    };
    // The chosen file, or empty when cancelled. Saving asks before a file is
    // replaced. The defaults use openFileName and saveFileName.
    virtual QString openFile(FileRequest& r);
    virtual QString saveFile(FileRequest& r);

    // Shorthands used throughout the program.
    Answer ask(const QString& text, Buttons buttons = Buttons::YesNo);
    void inform(const QString& text, Icon icon = Icon::Information);
};

// The installed prompt: the one setPrompt installed, else the program's
// default (setDefaultPrompt; the window program's is a QtPrompt), else one
// that writes the text to standard error and answers Cancel, No or OK.
Prompt& prompt();
// Installs p (not owned) and returns the previous one; nullptr restores the default.
Prompt* setPrompt(Prompt* p);
void setDefaultPrompt(Prompt* p);
// Makes a QtPrompt the default (programs and tests that show windows).
void InstallQtPrompt();

// The answer of a box closed without a choice: Cancel, No or OK, whichever
// the buttons offer first.
Prompt::Answer FallbackAnswer(Prompt::Buttons b);
// The kinds of a FileRequest in Qt's form: "Text (*.txt *.csv)".
QStringList QtFileFilters(const QString& filter);

// The standard failure report: the message in an OK box titled "Veltrana".
void ShowError(const VtError& e);
void ShowError(const QString& message);

// Qt dialogs (QtPrompt.cpp, in the widget half of the library).
class QtPrompt : public Prompt {
public:
    Answer message(const Box& box) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& defaultValue) override;
    std::optional<QString> secretInput(const QString& prompt, const QString& title) override;
    QString openFileName(const QString& title, const QString& filter, const QString& dir) override;
    QStringList openFileNames(const QString& title, const QString& filter, const QString& dir) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& dir) override;
    bool printSetup() override;
    QString openFile(FileRequest& r) override;
    QString saveFile(FileRequest& r) override;

    // Opens a help topic when the user presses Help in a box that names one.
    static void setHelpHandler(std::function<void(const QString& file, int topic)> h);
};

// A prompt for tests: answers from a queue the test fills, records every
// question, and notes each question it was not told to expect (answering it
// with Cancel, or No, or OK, whichever the box offers first).
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, PrintSetup };
    struct Asked {
        Kind kind;
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
    };

    ScriptedPrompt();  // installs itself
    ~ScriptedPrompt() override; // restores the previous prompt

    ScriptedPrompt& answer(Answer a);                      // next message box
    ScriptedPrompt& answerInput(std::optional<QString> v); // next input box
    ScriptedPrompt& answerFile(const QString& path);      // next file dialog
    ScriptedPrompt& answerFiles(const QStringList& paths); // next file dialog choosing several
    ScriptedPrompt& answerPrintSetup(bool ok);
    // Next file dialog, with the kind left selected and the read-only box.
    ScriptedPrompt& answerFileKind(const QString& path, int filterIndex, bool readOnly = false);
    // The requests of openFile and saveFile, in order.
    const std::vector<FileRequest>& fileRequests() const { return m_fileRequests; }

    const std::vector<Asked>& asked() const { return m_asked; }
    QStringList texts() const; // the texts of all questions, in order
    const QStringList& unexpected() const { return m_unexpected; }
    int pending() const { return int(m_queue.size()); }
    void clear();

    Answer message(const Box& box) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& defaultValue) override;
    QString openFileName(const QString& title, const QString& filter, const QString& dir) override;
    QStringList openFileNames(const QString& title, const QString& filter, const QString& dir) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& dir) override;
    bool printSetup() override;
    QString openFile(FileRequest& r) override;
    QString saveFile(FileRequest& r) override;

private:
    struct Reply {
        Kind kind;
        Answer answer = Answer::Ok;
        std::optional<QString> text;
        bool ok = true;
        int filterIndex = 0; // 0: leave the request's
        bool readOnly = false;
        QStringList files;
    };
    QString file(Kind kind, FileRequest& r);
    std::vector<FileRequest> m_fileRequests;
    std::optional<Reply> take(Kind kind, const QString& what);

    std::deque<Reply> m_queue;
    std::vector<Asked> m_asked;
    QStringList m_unexpected;
    Prompt* m_previous = nullptr;
};

} // namespace vt
