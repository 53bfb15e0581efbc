#pragma once
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace vt {

// The program's own icon set, drawn as vectors so that it is sharp at every
// size and looks the same on every desktop. Names:
//   tree images: "ClosedFolder", "OpenFolder", "Table", "MailList", "Message",
//     "Attachment", "Outbox", "UnavailableFolder" (a database that could not
//     be opened);
//   toolbar buttons: "NewDatabase", "OpenDatabase", "Save", "Print", "Cut",
//     "Copy", "Paste", "Delete", "Undo", "Redo", "Help", "Web", "NewMailList",
//     "NewField", "FindField", "NewMessage", "Send", "Preview", "Schedule",
//     "NewAttachment", "InsertSignature", "SendAll";
//   "Veltrana" (the program) and "Database" (the database pane's picture).
// An unknown name gives a null icon.
QIcon VtIcon(const QString& name);

// Paints the named image into rect (for pictures larger than an icon).
void PaintVtIcon(QPainter& p, const QString& name, const QRectF& rect);

} // namespace vt
