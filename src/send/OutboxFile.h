#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vt {

// One merged message, ready to be written as an Outbox file.
struct OutboxMessage {
    QString sender;    // envelope and header address of the sender
    QString recipient; // the member's address
    QString bcc;       // envelope-only copy; empty for none
    QString toText;    // merged To text (the display part)
    QString fromText;  // the From text as typed
    QString subject;   // merged Subject
    QString body;      // merged body, lines separated by CR LF
    QDateTime date;    // when it was made
    QString dateText;  // the Date header's text; made from date when empty
    QString messageId; // "<...@domain>"
    QString messageKey; // the message it was made from (X-Veltrana-Message); empty for none
    // List-Unsubscribe ("<mailto:...>, <https://...>"); empty for none. With
    // oneClick, List-Unsubscribe-Post asks for RFC 8058 one-click unsubscribing.
    QString listUnsubscribe;
    bool oneClick = false;
    // Attachments (AttachmentParts): the parts after the text and their
    // boundary; empty for a text-only message.
    QByteArray boundary;
    QByteArray attachmentParts;
};

// Why an address cannot be written into an Outbox file.
enum class AddressProblem { None, Empty, TooLong, ControlCharacters, BadDomain };
// Checks an address (without display name or angle brackets): empty or
// blank, holding control characters (line breaks included), a non-ASCII
// domain that has no IDNA form, or longer than the 254 octets SMTP allows.
AddressProblem CheckAddress(const QString& address);
// The reason in words, for the error log and messages.
QString AddressProblemText(AddressProblem p);

// The address as the Outbox file carries it: a non-ASCII domain in its IDNA
// form ("xn--..."), the rest as it is. A local part that is still not ASCII
// needs the server's SMTPUTF8.
QString WireAddress(const QString& address);

// The date header's text in the form mail expects, with the local offset:
// "Thu, 11 Dec 2026 14:05:09 +0100".
QString DateHeaderText(const QDateTime& when = QDateTime::currentDateTime());

// A new unique "<...@domain>" for the sender's domain.
QString NewMessageId(const QString& senderAddress);

// The web address and version named in the X-Mailer lines.
QString MailerAddress();

// The SMTP transaction of one message: the envelope, DATA, the headers, a
// blank line, the body and the closing ".", every line ending in CR LF. Line
// breaks in values become blanks; every line after DATA that begins with "."
// gets one more. Addresses go as WireAddress gives them; when one of them
// still is not ASCII, the MAIL line asks for SMTPUTF8 ("MAIL FROM: <...>
// SMTPUTF8") and the addresses are UTF-8. Headers are folded and encoded as
// UnstructuredHeader and AddressHeader say; a body that is not ASCII, holds
// control characters or has a line too long for SMTP is quoted-printable.
// With attachment parts the message is multipart/mixed: the text part first,
// then the parts as they are.
QByteArray OutboxFileText(const OutboxMessage& m);

// Writes Outbox files "MSG" + hex digits + ".TMP" into one folder. Each file is
// written whole before it gets its name (a name that no file has), so readers
// never see half a file and no file is ever replaced. Names come from a counter that runs through the
// writer's life, so a full folder is probed once, not for every file: four
// hex digits while they last, then more.
class OutboxWriter {
public:
    explicit OutboxWriter(const QString& folder);
    ~OutboxWriter();
    // Writes one file; returns its full path. Throws VtError on failure.
    QString write(const QByteArray& content);
    // Flushes everything written to the device (once, at the end of a run).
    void sync();
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    int m_dirFd = -1;
    qint64 m_serial = 0;   // names the part files
    bool m_noTempFiles = false; // the folder cannot hold unnamed files
    qint64 m_nextName = 1; // the next Outbox name to try
};

// Writes Outbox files with an OutboxWriter on a thread of its own, so that
// making the next message and writing the last one go on at the same time
// (writing a file is mostly the system's work). At most `depth` texts wait
// to be written; the first failure stops the writing and is thrown by the
// next write or by finish. Files written before a failure stay.
class OutboxWriteQueue {
public:
    explicit OutboxWriteQueue(const QString& folder, int depth = 256);
    // Waits for what is queued (without syncing); never throws.
    ~OutboxWriteQueue();
    void write(QByteArray content);
    // Once the files queued before are written and flushed to the device,
    // calls hook on the writing thread (a VtError it throws stops the writing
    // like a failed write). Not called after a failure.
    void afterFlush(std::function<void()> hook);
    // Waits for every write and flushes them to the device.
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

// The names of the Outbox files ("MSG*.TMP", regular files, the case as
// written) in the order the folder lists them; read straight from the folder,
// so that a list of 100,000 holds their names and nothing more.
QStringList ListOutboxNames(const QString& folder);
// The same as paths.
QStringList ListOutboxFiles(const QString& folder);

// The Outbox files of the folder made from one message: those whose header
// carries messageKey (OutboxMessage::messageKey).
QStringList OutboxFilesOfMessage(const QString& folder, const QString& messageKey);

} // namespace vt
