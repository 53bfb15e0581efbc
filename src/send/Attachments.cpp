/*
 * Builds the attachment half of outgoing MIME messages and reads file names back out of part
 * headers. AttachmentParts::load reads each file once, picks one random boundary, and appends one
 * base64 part per file to a single buffer, using FileNameParameter for the name and filename
 * parameters and appendBase64 for the body. That buffer and boundary are then reused unchanged for
 * every message of a run. PartFileName works in the other direction, preferring the RFC 2231
 * extended forms over plain quoted or token values. AttachmentPaths collects the paths stored as
 * text on a message node's Attachment children.
 */
#include "Attachments.h"

#include "MimeText.h"
#include "platform/Error.h"
#include "workspace/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace vt {

// Paths come back in the order of the node's children; a null node gives an empty list.
QStringList AttachmentPaths(const Node* messageNode)
{
    QStringList r;
    if (messageNode)
        for (const auto& c : messageNode->children)
            if (c->is(kind::Attachment()))
                r << c->text;
    return r;
}

namespace {
// Only 1 to 60 printable ASCII characters, none of them a quote, backslash, percent, star or
// apostrophe, may go into a quoted parameter as they are. For example "report.pdf" passes, while
// "résumé.pdf" or a 61-character name takes the extended form.
bool plainName(const QString& name)
{
    if (name.isEmpty() || name.size() > 60)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f || c == '"' || c == '\\' || c == '%' || c == '*' ||
            c == '\'')
            return false;
    return true;
}

// Base64 in lines of 76 characters, each ending in CR LF.
void appendBase64(QByteArray& out, const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    // Two bytes of CR LF per 76 characters is about one byte per 38, plus a little slack for the
    // last line.
    out.reserve(out.size() + b.size() + b.size() / 38 + 4);
    for (qsizetype i = 0; i < b.size(); i += 76) {
        // The last line may be shorter: 100 base64 characters give a line of 76 and a line of 24.
        // Empty data appends nothing at all.
        out.append(b.constData() + i, std::min<qsizetype>(76, b.size() - i));
        out += "\r\n";
    }
}
} // namespace

QByteArray FileNameParameter(const QByteArray& name, const QString& fileName)
{
    if (plainName(fileName))
        return name + "=\"" + fileName.toLatin1() + '"';
    // attr-char of RFC 2231: everything else is percent-encoded.
    const QByteArray encoded = QUrl::toPercentEncoding(fileName, "!#$&+-.^_`|~");
    const QByteArray whole = "UTF-8''" + encoded;
    // A short value fits in a single name*= parameter with no section numbers.
    if (whole.size() <= 60)
        return name + "*=" + whole;
    QByteArray out;
    int section = 0;
    // Only section 0 starts with the UTF-8'' prefix, because the cutting runs over the whole
    // prefixed value.
    for (qsizetype i = 0; i < whole.size();) {
        qsizetype n = std::min<qsizetype>(60, whole.size() - i);
        // A percent escape stays in one section.
        if (i + n < whole.size()) {
            // A cut must not split a %XX escape. If a section of 60 would end on '%' or one byte
            // after it, it is shortened to end just before the escape. Example: with '%' at offset
            // 59, n becomes 59 and the next section starts with that escape.
            if (whole[i + n - 1] == '%')
                n -= 1;
            else if (n >= 2 && whole[i + n - 2] == '%')
                n -= 2;
        }
        if (section > 0)
            out += ";\r\n ";
        // Every section is written as name*N*= because each one may hold percent escapes.
        out += name + '*' + QByteArray::number(section++) + "*=" + whole.mid(i, n);
        i += n;
    }
    return out;
}

AttachmentParts AttachmentParts::load(const QStringList& paths)
{
    AttachmentParts a;
    // With no paths the boundary and parts stay empty, and isEmpty() is true.
    if (paths.isEmpty())
        return a;
    // The boundary is "=_" followed by two random 64-bit numbers in hex.
    a.m_boundary = "=_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QMimeDatabase mimes;
    for (const QString& path : paths) {
        QFile f(path);
        // This check comes first so a folder or a missing path gets the "not found" message rather
        // than an open error.
        if (!QFileInfo(path).isFile())
            throw VtError(QStringLiteral("The attachment %1 was not found. No messages were made.").arg(path));
        if (!f.open(QIODevice::ReadOnly))
            throw VtError(QStringLiteral("The attachment %1 cannot be read: %2. No messages were made.")
                              .arg(path, f.errorString()));
        const QByteArray data = f.readAll();
        // This catches a read that failed partway, which readAll alone would return as short data.
        if (f.error() != QFileDevice::NoError)
            throw VtError(QStringLiteral("The attachment %1 cannot be read: %2. No messages were made.")
                              .arg(path, f.errorString()));
        AttachmentFile file;
        file.path = path;
        file.fileName = SingleLine(QFileInfo(path).fileName());
        // The type is judged from both the file name and the file contents.
        file.mimeType = mimes.mimeTypeForFileNameAndData(path, data).name();
        file.size = data.size();
        a.m_parts += "--" + a.m_boundary + "\r\n";
        a.m_parts += "Content-Type: " + file.mimeType.toLatin1() + ";\r\n " + FileNameParameter("name", file.fileName) +
                     "\r\n";
        a.m_parts += "Content-Disposition: attachment;\r\n " + FileNameParameter("filename", file.fileName) + "\r\n";
        a.m_parts += "Content-Transfer-Encoding: base64\r\n\r\n";
        appendBase64(a.m_parts, data);
        a.m_files << file;
    }
    return a;
}

// For "filename" first and then "name", the extended star forms win over the plain form. Sections
// are gathered in a QMap by number, so they join in ascending order whatever order they appear in;
// a bare name* counts as section 0, and a repeated number keeps the later value. Example:
// name*1*=b and name*0*=UTF-8''a%C3%A9 join as UTF-8''a%C3%A9b. The text after the second
// apostrophe is percent-decoded into "aéb".
QString PartFileName(const QString& headers)
{
    for (const char* param : {"filename", "name"}) {
        const QString p = QString::fromLatin1(param);
        // name="text" or name=token
        static const QString plainFmt = QStringLiteral(R"re((?:^|[;\s])%1\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]+)))re");
        static const QString extFmt = QStringLiteral(R"re((?:^|[;\s])%1\*(?:(\d+)\*?)?\s*=\s*(?:"([^"]*)"|([^;\s]+)))re");
        QRegularExpression ext(extFmt.arg(p), QRegularExpression::CaseInsensitiveOption);
        QMap<int, QString> sections;
        for (auto it = ext.globalMatch(headers); it.hasNext();) {
            const auto m = it.next();
            sections.insert(m.captured(1).isEmpty() ? 0 : m.captured(1).toInt(),
                            m.captured(2).isEmpty() ? m.captured(3) : m.captured(2));
        }
        if (!sections.isEmpty()) {
            QString joined;
            for (const QString& s : std::as_const(sections))
                joined += s;
            // charset'language'text
            const qsizetype q1 = joined.indexOf('\'');
            // With no apostrophes both q1 and q2 are -1, so the whole joined text is decoded and
            // the empty charset means UTF-8.
            const qsizetype q2 = q1 < 0 ? -1 : joined.indexOf('\'', q1 + 1);
            const QByteArray bytes = QByteArray::fromPercentEncoding(joined.mid(q2 + 1).toLatin1());
            const QString charset = q1 < 0 ? QString() : joined.left(q1);
            return charset.compare(QLatin1String("iso-8859-1"), Qt::CaseInsensitive) == 0
                       ? QString::fromLatin1(bytes)
                       : QString::fromUtf8(bytes);
        }
        QRegularExpression plain(plainFmt.arg(p), QRegularExpression::CaseInsensitiveOption);
        const auto m = plain.match(headers);
        if (m.hasMatch()) {
            // A quoted "" captures as empty rather than null, so it stays empty instead of falling
            // through to the token group.
            QString v = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
            // Backslash escapes are undone before any encoded words are decoded.
            v.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
            return DecodeHeaderText(v);
        }
    }
    return {};
}

} // namespace vt
