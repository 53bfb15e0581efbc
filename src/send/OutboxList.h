#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

// The Outbox folder, AppFilePath("Outbox").
QString OutboxFolder();
// True when the Outbox folder holds at least one "MSG*.TMP" file.
bool OutboxHasFiles();

// One Outbox file as the Outbox pane lists it.
struct OutboxEntry {
    QString path;
    QString toName;  // the display name of the To header, decoded
    QString subject; // the Subject header, decoded
    QDateTime changed;
};

// Reads the header of an Outbox file (the lines after "DATA" up to the first
// empty line): the To header's display name, whether quoted or made of
// encoded words, and the Subject, both decoded and unfolded. Only the header
// is read, so a body line that looks like a header is never taken for one.
// nullopt when the file cannot be read.
std::optional<OutboxEntry> ReadOutboxEntry(const QString& path);

// What an Outbox file says to its reader: the text (of the text part when
// the message has attachments, as OutboxBodyText) and the file names of its
// attachments.
struct OutboxContent {
    QString text;
    QStringList attachments;
};
OutboxContent ReadOutboxContent(const QString& path);

// The body of an Outbox file as its reader should see it: the lines after
// the header up to the closing ".", with the doubled leading dots undone and
// quoted-printable decoded; lines joined by CR LF. Empty when the file cannot
// be read.
QString OutboxBodyText(const QString& path);

// The Outbox pane's title: "Outbox: 3 Unsent Items", or "Outbox: Empty".
QString OutboxTitle(const QString& tag, int count);

// Deletes the files; returns how many went. A file that cannot be deleted
// stays where it is.
int DeleteOutboxFiles(const QStringList& paths);

} // namespace vt
