/*
 * Builds the message editor's edited texts: a field placeholder or the signature spliced in at a
 * clamped position, the placeholder around a caret, the conversion between stored CR LF and the
 * box's "\n", and a new Message node under the selected mail list.
 */
#include "MessageEditing.h"

#include "platform/Settings.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"

namespace vt {
namespace {

EditedText insertAt(const QString& text, int position, const QString& inserted, bool multiLine)
{
    // A position past the text is clamped, so for text "ab" and position 5 the insertion goes at
    // 2, the end.
    const int p = std::clamp(position, 0, int(text.size()));
    QString right = text.mid(p);
    // For "Hi" at position 2 with field Name in the body box, the result is "Hi[Name] \n" with the
    // caret at 9, before the added break.
    if (right.isEmpty() && multiLine)
        right = QStringLiteral("\n");
    return {text.left(p) + inserted + right, p + int(inserted.size())};
}

} // namespace

EditedText InsertFieldText(const QString& text, int position, const QString& field, bool multiLine)
{
    return insertAt(text, position, '[' + field + QStringLiteral("] "), multiLine);
}

EditedText InsertSignatureText(const QString& text, int position, const QString& signature, bool multiLine)
{
    return insertAt(text, position, signature, multiLine);
}

std::optional<TextRange> PlaceholderAtCaret(const QString& text, int caret)
{
    // Positions below are 1-based; the character after the caret is at c + 1.
    const int n = int(text.size());
    const int c = caret;
    // Positions outside 1..n read as a null character, so both scans stop at the text's ends
    // without indexing past it.
    auto at = [&](int pos) { return pos >= 1 && pos <= n ? text.at(pos - 1) : QChar(); };
    int i = c + 1;
    // With the caret right before a "]", the backward scan starts at the character before the
    // caret, so that bracket does not count as one the caret is past.
    if (at(i) == ']') {
        i = c;
        if (i <= 0)
            return std::nullopt;
    }
    // Meeting a "]" before any "[" means the caret lies after a closed placeholder or outside one.
    while (at(i) != '[') {
        if (at(i) == ']')
            return std::nullopt;
        if (--i <= 0)
            return std::nullopt;
    }
    // For "a [X] b" and caret 3, i stops at 3 and j finds "]" at 5, giving start 2 and length 3; a
    // "[" met first gives nothing.
    for (int j = c + 1; j <= n; ++j) {
        if (at(j) == ']')
            return TextRange{i - 1, j - i + 1};
        if (at(j) == '[')
            return std::nullopt;
    }
    return std::nullopt;
}

QString BodyToBox(const QString& stored)
{
    QString s = stored;
    // CR LF is replaced before lone CRs, so a CR LF pair becomes one break, not two.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString BoxToBody(const QString& box)
{
    QString s = box;
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

QString SignatureSetting() { return GetSetting(QStringLiteral("Signature"), QStringLiteral("Text"), QString()); }

Node* NewMessage(Workspace& ws, UndoRedo& undo, const QString& caption)
{
    Node* listNode = ws.selectedNode();
    if (!listNode || !listNode->is(kind::MailList()) || !listNode->as<VTMailList>())
        return nullptr;
    // The table is optional; without one, To becomes "[]".
    const VTTable* table = ws.selected<VTTable>(1);
    // The undo point is taken before the node is added.
    undo.SaveUndoPoint(caption);
    auto msg = std::make_unique<VTMessage>();
    msg->From = GetSetting(QStringLiteral("Internet Mail"), QStringLiteral("Name"), QString());
    msg->ToHdr = '[' + (table ? table->EMailField : QString()) + ']';
    msg->Subject = QString();
    msg->Message = QString();
    Node* n = ws.addKindNode(listNode, kind::Message(), ws.UniqueNodeName(kind::Message(), listNode), std::move(msg));
    ws.setSelectedNode(n);
    return n;
}

} // namespace vt
