#pragma once
#include <QString>
#include <optional>

namespace vt {

// The password of the mail server's login. It lives in the desktop keyring
// (the Secret Service or KWallet, through QtKeychain) and, for the rest of the
// program run, in memory; it is never written to the settings file. Where no
// keyring answers, the user is asked once per run through the Prompt seam.
namespace MailPassword {

// The password for user on host: remembered from this run, else from the
// keyring, else asked for (and then kept for the run and offered to the
// keyring). nullopt when the user cancels the question.
std::optional<QString> Get(const QString& user, const QString& host);

// Keeps the password for this run and stores it in the keyring; false when
// no keyring took it (it is then kept in memory only).
bool Save(const QString& user, const QString& host, const QString& password);

// Forgets what this run remembers (after the server refused the password),
// so that the next attempt reads the keyring or asks again.
void Forget(const QString& user, const QString& host);

// Whether this run knows a password without asking.
bool Known(const QString& user, const QString& host);

// Whether a password answered through the prompt is offered to the keyring
// (on by default). The command line turns it off: a password it reads from a
// file or a command stays where the user keeps it.
void setOfferAnswerToKeyring(bool on);

// Tests turn the keyring off so that they never read or write the user's.
void setKeyringEnabled(bool on);

} // namespace MailPassword

} // namespace vt
