/*
 * Holds the process-wide state behind the fuzz helpers: a temporary folder and a scripted prompt,
 * created once in LLVMFuzzerInitialize and reached through two globals. scratch, writeScratch and
 * forgetQuestions dereference those globals, so the initializer must run first.
 */
#include "FuzzSupport.h"

#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vt::fuzz {
namespace {
QTemporaryDir* g_dir = nullptr;
ScriptedPrompt* g_prompt = nullptr;
} // namespace

QString scratch()
{
    QDir d(g_dir->path());
    // QFile::remove fails on a folder, so a folder is removed with everything in it.
    for (const QString& e : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!QFile::remove(d.filePath(e)))
            QDir(d.filePath(e)).removeRecursively();
    return g_dir->path();
}

QString writeScratch(const QString& name, const QByteArray& content)
{
    const QString path = g_dir->path() + '/' + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void forgetQuestions() { g_prompt->clear(); }

} // namespace vt::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Function statics live for the whole process, so the globals set below never dangle.
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    static vt::ScriptedPrompt prompt;
    vt::fuzz::g_dir = &dir;
    vt::fuzz::g_prompt = &prompt;
    return 0;
}
