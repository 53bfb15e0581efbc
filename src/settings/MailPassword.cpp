/*
 * Keeps mail-server passwords per user and host. A lookup tries an in-memory table that lasts for
 * the program run, then the desktop keyring through QtKeychain, and last asks the user through the
 * prompt. Each keyring job runs synchronously in a local event loop with a timeout, so callers get
 * an answer or a failure before the call returns. Three function-local statics hold the shared
 * state: whether the keyring is used, whether prompted answers are offered to it, and the
 * remembered passwords.
 */
#include "MailPassword.h"

#include "platform/Prompt.h"

#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace vt::MailPassword {
namespace {

const QString kService = QStringLiteral("Veltrana");
// A keyring that has not answered by then is taken as absent.
constexpr int kKeyringWaitMs = 10000;

bool& keyringEnabled()
{
    static bool on = true;
    return on;
}

bool& offerAnswer()
{
    static bool on = true;
    return on;
}

QHash<QString, QString>& remembered()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

QString entryKey(const QString& user, const QString& host) { return user + QLatin1Char('@') + host; }

// Runs a keyring job to its end; false when it failed or did not answer in time.
bool runJob(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The timer quits the same loop, so exec() returns after kKeyringWaitMs even without an
    // answer, and finished then stays false.
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that already finished inside start() has quit the loop before exec(), which would
    // otherwise wait until the timer runs out.
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

std::optional<QString> readKeyring(const QString& key)
{
    if (!keyringEnabled())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    if (!runJob(job))
        return std::nullopt;
    return job.textData();
}

bool writeKeyring(const QString& key, const QString& password)
{
    if (!keyringEnabled())
        return false;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    return runJob(job);
}

} // namespace

std::optional<QString> Get(const QString& user, const QString& host)
{
    const QString key = entryKey(user, host);
    auto it = remembered().constFind(key);
    if (it != remembered().constEnd())
        return *it;
    // A password found in the keyring is remembered, so later calls in this run skip the keyring.
    if (auto stored = readKeyring(key)) {
        remembered().insert(key, *stored);
        return stored;
    }
    auto typed = prompt().secretInput(
        QStringLiteral("Password of %1 for the mail server %2:").arg(user, host), QStringLiteral("Veltrana"));
    if (!typed)
        return std::nullopt;
    // Save also remembers the answer, so both branches keep it for the run; whether the keyring
    // accepted it is not checked here.
    if (offerAnswer())
        Save(user, host, *typed);
    else
        remembered().insert(key, *typed);
    return typed;
}

bool Save(const QString& user, const QString& host, const QString& password)
{
    const QString key = entryKey(user, host);
    remembered().insert(key, password);
    return writeKeyring(key, password);
}

// Only the memory is cleared; the keyring entry stays, so the next Get reads it from the keyring
// again.
void Forget(const QString& user, const QString& host) { remembered().remove(entryKey(user, host)); }

bool Known(const QString& user, const QString& host) { return remembered().contains(entryKey(user, host)); }

void setOfferAnswerToKeyring(bool on) { offerAnswer() = on; }

void setKeyringEnabled(bool on) { keyringEnabled() = on; }

} // namespace vt::MailPassword
