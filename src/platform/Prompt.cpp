/*
 * Routes the program's questions and notices through one Prompt. prompt() picks the one set by
 * setPrompt, else the default, else a fallback that writes to standard error. The base class turns
 * ask, inform, ShowError and the file requests into calls of its virtual message, input and
 * file-name methods. ScriptedPrompt installs itself for its lifetime and answers from a queue of
 * replies, recording each question and each one it had no reply for.
 */
#include "Prompt.h"

#include "Error.h"

#include <cstdio>

namespace vt {
namespace {
// Set by setPrompt; it takes precedence over g_default.
Prompt* g_prompt = nullptr;

Prompt* g_default = nullptr;

// Until a program installs its own: the text on standard error and the
// answer that changes nothing, never a wait.
class StderrPrompt : public Prompt {
public:
    Answer message(const Box& box) override
    {
        std::fputs(qPrintable(box.text + QLatin1Char('\n')), stderr);
        return FallbackAnswer(box.buttons);
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool printSetup() override { return false; }
};

} // namespace

// Picks the answer that commits to nothing: Ok when Ok is the only button, Cancel where it is
// offered, and No for Yes/No. The last return covers a value outside the enum.
Prompt::Answer FallbackAnswer(Prompt::Buttons b)
{
    switch (b) {
    case Prompt::Buttons::Ok:
        return Prompt::Answer::Ok;
    case Prompt::Buttons::OkCancel:
    case Prompt::Buttons::YesNoCancel:
        return Prompt::Answer::Cancel;
    case Prompt::Buttons::YesNo:
        return Prompt::Answer::No;
    }
    return Prompt::Answer::Cancel;
}

// Turns "Text files (*.txt)|*.txt;*.csv|All|*.*" into "Text files (*.txt *.csv)" and "All (*.*)".
// A description loses whatever follows its last "(", and its patterns follow with blanks between
// them. An odd trailing part without patterns is dropped.
QStringList QtFileFilters(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString entry = parts[i];
        const QString patterns = parts[i + 1];
        const qsizetype open = entry.lastIndexOf('(');
        if (open >= 0)
            entry.truncate(open);
        out << entry.trimmed() + " (" + QString(patterns).replace(';', ' ') + ')';
    }
    return out;
}

QString Prompt::openFile(FileRequest& r)
{
    // Qt's file dialogs separate filters with ";;"; no start directory is given.
    return openFileName(r.title, QtFileFilters(r.filter).join(QStringLiteral(";;")), QString());
}

QString Prompt::saveFile(FileRequest& r)
{
    return saveFileName(r.title, QtFileFilters(r.filter).join(QStringLiteral(";;")), QString());
}

Prompt& prompt()
{
    static StderrPrompt fallback;
    // The installed prompt comes first, then the default, then the stderr one, which lives for the
    // whole run.
    return g_prompt ? *g_prompt : g_default ? *g_default : fallback;
}

void setDefaultPrompt(Prompt* p) { g_default = p; }

// Returns the prompt it replaces so the caller can put it back, as ScriptedPrompt's destructor
// does.
Prompt* setPrompt(Prompt* p)
{
    Prompt* old = g_prompt;
    g_prompt = p;
    return old;
}

Prompt::Answer Prompt::ask(const QString& text, Buttons buttons)
{
    Box b;
    b.text = text;
    b.buttons = buttons;
    b.icon = Icon::Question;
    return message(b);
}

QStringList Prompt::openFileNames(const QString& title, const QString& filter, const QString& dir)
{
    // By default only one file can be picked; an empty name gives an empty list.
    const QString one = openFileName(title, filter, dir);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

void Prompt::inform(const QString& text, Icon icon)
{
    Box b;
    b.text = text;
    b.icon = icon;
    message(b);
}

std::optional<QString> Prompt::secretInput(const QString& promptText, const QString& title)
{
    return input(promptText, title, QString());
}

void ShowError(const VtError& e)
{
    Prompt::Box b;
    b.text = e.message();
    b.icon = Prompt::Icon::Critical;
    b.helpFile = e.helpFile();
    b.helpTopic = e.helpTopic();
    prompt().message(b);
}

void ShowError(const QString& message) { ShowError(VtError(message)); }

// --- ScriptedPrompt ---

ScriptedPrompt::ScriptedPrompt() { m_previous = setPrompt(this); }

// Restores whatever was installed before, so nested ScriptedPrompts have to end in the reverse
// order of their start.
ScriptedPrompt::~ScriptedPrompt() { setPrompt(m_previous); }

ScriptedPrompt& ScriptedPrompt::answer(Answer a)
{
    m_queue.push_back({Kind::Message, a, std::nullopt, true});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerInput(std::optional<QString> v)
{
    m_queue.push_back({Kind::Input, Answer::Ok, std::move(v), true});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerFile(const QString& path)
{
    m_queue.push_back({Kind::OpenFile, Answer::Ok, path, true});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerFiles(const QStringList& paths)
{
    // The first path also becomes the text; an empty list gives an empty text.
    Reply r{Kind::OpenFile, Answer::Ok, paths.value(0), true};
    r.files = paths;
    m_queue.push_back(r);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerPrintSetup(bool ok)
{
    m_queue.push_back({Kind::PrintSetup, Answer::Ok, std::nullopt, ok});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerFileKind(const QString& path, int filterIndex, bool readOnly)
{
    Reply r{Kind::OpenFile, Answer::Ok, path, true};
    // file() copies these back into the request only when filterIndex is above 0.
    r.filterIndex = filterIndex;
    r.readOnly = readOnly;
    m_queue.push_back(r);
    return *this;
}

// Records the request whatever happens. With no reply, or an empty path, it returns an empty
// string and leaves the request's filter and read-only flag as they were.
QString ScriptedPrompt::file(Kind kind, FileRequest& req)
{
    m_asked.push_back({kind, req.title, req.title});
    m_fileRequests.push_back(req);
    auto r = take(kind, req.title);
    if (!r || !r->text || r->text->isEmpty())
        return QString();
    if (r->filterIndex > 0) {
        req.filterIndex = r->filterIndex;
        req.readOnly = r->readOnly;
    }
    return *r->text;
}

QString ScriptedPrompt::openFile(FileRequest& r) { return file(Kind::OpenFile, r); }

QString ScriptedPrompt::saveFile(FileRequest& r) { return file(Kind::SaveFile, r); }

QStringList ScriptedPrompt::texts() const
{
    QStringList r;
    for (const auto& a : m_asked)
        r << a.text;
    return r;
}

void ScriptedPrompt::clear()
{
    m_queue.clear();
    m_asked.clear();
    m_unexpected.clear();
}

// Only the front reply is looked at, so replies must be queued in the order they are asked for. On
// a mismatch the reply stays queued and the question is listed as unexpected. For example, with an
// Input reply in front, a message box gets FallbackAnswer and the Input reply waits for the next
// input.
std::optional<ScriptedPrompt::Reply> ScriptedPrompt::take(Kind kind, const QString& what)
{
    // Both file dialogs take answers queued with answerFile.
    auto same = [kind](Kind k) {
        auto norm = [](Kind x) { return x == Kind::SaveFile ? Kind::OpenFile : x; };
        return norm(k) == norm(kind);
    };
    if (m_queue.empty() || !same(m_queue.front().kind)) {
        m_unexpected << what;
        return std::nullopt;
    }
    Reply r = m_queue.front();
    m_queue.pop_front();
    return r;
}

Prompt::Answer ScriptedPrompt::message(const Box& box)
{
    m_asked.push_back({Kind::Message, box.text, box.title, box.buttons, box.icon});
    auto r = take(Kind::Message, box.text);
    // Without a scripted reply the box gets the same fallback answer the stderr prompt gives.
    return r ? r->answer : FallbackAnswer(box.buttons);
}

std::optional<QString> ScriptedPrompt::input(const QString& promptText, const QString& title,
                                             const QString&)
{
    m_asked.push_back({Kind::Input, promptText, title});
    auto r = take(Kind::Input, promptText);
    return r ? r->text : std::nullopt;
}

QString ScriptedPrompt::openFileName(const QString& title, const QString&, const QString&)
{
    m_asked.push_back({Kind::OpenFile, title, title});
    auto r = take(Kind::OpenFile, title);
    return r && r->text ? *r->text : QString();
}

QStringList ScriptedPrompt::openFileNames(const QString& title, const QString&, const QString&)
{
    m_asked.push_back({Kind::OpenFile, title, title});
    auto r = take(Kind::OpenFile, title);
    if (!r)
        return {};
    // A list queued with answerFiles takes precedence over the single text.
    if (!r->files.isEmpty())
        return r->files;
    return r->text && !r->text->isEmpty() ? QStringList{*r->text} : QStringList();
}

QString ScriptedPrompt::saveFileName(const QString& title, const QString&, const QString&)
{
    m_asked.push_back({Kind::SaveFile, title, title});
    auto r = take(Kind::SaveFile, title);
    return r && r->text ? *r->text : QString();
}

bool ScriptedPrompt::printSetup()
{
    m_asked.push_back({Kind::PrintSetup, QString(), QString()});
    auto r = take(Kind::PrintSetup, QStringLiteral("print setup"));
    // Unscripted print setup returns false.
    return r ? r->ok : false;
}

} // namespace vt
