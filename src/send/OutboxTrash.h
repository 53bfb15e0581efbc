#pragma once
#include <QString>

namespace vt {

// Removes Outbox files without making the caller wait for the disk.
//
// Deleting a file whose blocks have reached the disk waits for the file
// system (a journal commit; with online discard, the device too): longer
// than sending a message to a local server. So a file is first moved into
// the hidden folder ".sent" of its Outbox folder - a rename, cheap and
// immediate, after which no reader of "MSG*.TMP" ever sees it again - and
// then deleted by background threads, several at a time. Files left in
// ".sent" by a program that ended before deleting them are deleted the next
// time a file is discarded from that folder.
namespace OutboxTrash {

// Takes the file out of the Outbox at once and deletes it in the background.
// False when the file could not be moved nor deleted (it is still there).
bool Discard(const QString& path);

// The same for a file the caller holds open as fd (given over: it is closed
// here or in the background): its name alone is removed now, cheaper than a
// move, and its blocks are freed when the background thread closes it.
// Moved as Discard does while many closes are waiting (each holds a
// descriptor: at most half of the process's limit wait).
bool DiscardOpen(const QString& path, int fd);

// Waits until every deletion asked for so far is done.
void Drain();

} // namespace OutboxTrash

} // namespace vt
