#pragma once
// The text rules of the message editor, apart from its widgets: inserting a
// field's placeholder or the signature, finding the placeholder around the
// caret, and the line breaks of a message body.
#include <QString>
#include <optional>

namespace vt {

class UndoRedo;
class Workspace;
struct Node;

// A message as the message pane's four boxes hold it; the body's lines are
// separated by CR LF, as a VTMessage keeps them.
struct MessageText {
    QString from;
    QString to;
    QString subject;
    QString body;
};

// A box's text after an edit, with the caret position to put it at.
struct EditedText {
    QString text;
    int caret = 0;
};

// Inserts "[" + field + "] " at position (the end when position lies past
// it); in a multi-line box a line break follows when nothing came after the
// position. The caret goes right after the placeholder and its blank.
EditedText InsertFieldText(const QString& text, int position, const QString& field, bool multiLine);

// Inserts the signature at position; in a multi-line box a line break
// follows when nothing came after the position. The caret goes after the
// signature.
EditedText InsertSignatureText(const QString& text, int position, const QString& signature, bool multiLine);

// The placeholder around caret (0-based): its start and length, brackets
// included, when the caret lies after its "[" and not after its "]".
struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};
std::optional<TextRange> PlaceholderAtCaret(const QString& text, int caret);

// A message body is kept with CR LF between lines; an editing box has "\n".
QString BodyToBox(const QString& stored);
QString BoxToBody(const QString& box);

// The signature of the settings ("Signature", "Text"), empty when unset.
QString SignatureSetting();

// Mail List > New Message, for the selected MailList node: takes an undo
// point with caption, adds a Message node MessageN under the list with a new
// VTMessage (From: the sender's name of the settings; To: the table's e-mail
// field as a placeholder; Subject and body empty) and selects it. Returns the
// new node, or nullptr (nothing done) when no MailList node is selected.
Node* NewMessage(Workspace& ws, UndoRedo& undo, const QString& caption);

} // namespace vt
