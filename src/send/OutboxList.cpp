#include "OutboxList.h"

#include "Attachments.h"
#include "MimeText.h"
#include "OutboxFile.h"
#include "OutboxTrash.h"
#include "platform/AppPath.h"
#include "platform/Wildcard.h"

#include <QFile>
#include <QFileInfo>

namespace vt {
namespace {

// No header of a generated file comes near this; a larger "header" means the
// file is not a message, and the rest of it is not read.
constexpr qint64 kMaxHeader = 256 * 1024;

QString chopLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The display name of a To value: a quoted string (backslash escapes undone)
// or the encoded words before the angle address. Empty without an address in
// angle brackets.
QString displayName(const QString& value)
{
    const qsizetype lt = value.lastIndexOf('<');
    if (lt < 0 || value.indexOf('>', lt) < 0)
        return {};
    const QString v = value.left(lt).trimmed();
    if (!v.startsWith('"'))
        return DecodeHeaderText(v).trimmed();
    QString name;
    for (qsizetype i = 1; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size())
            name += v[++i];
        else if (v[i] == '"')
            break;
        else
            name += v[i];
    }
    return name;
}

// The boundary parameter of a multipart Content-Type value; empty otherwise.
QString multipartBoundary(const QString& value)
{
    if (!value.startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive))
        return {};
    const qsizetype at = value.indexOf(QLatin1String("boundary="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString b = value.mid(at + 9).section(';', 0, 0).trimmed();
    if (b.startsWith('"'))
        b = b.mid(1).section('"', 0, 0);
    return b;
}

struct Header {
    QString to;
    QString subject;
    bool quotedPrintable = false;
    QString boundary; // of a multipart message
    bool complete = false; // the empty line after the header was reached
};

// Reads the envelope and the header; the file is left at the body's first line.
Header readHeader(QFile& f)
{
    Header h;
    bool inHeader = false;
    QStringList fields; // unfolded header lines
    while (!f.atEnd() && f.pos() < kMaxHeader) {
        const QString line = chopLineEnd(f.readLine());
        if (!inHeader) {
            inHeader = line == QLatin1String("DATA");
            continue;
        }
        if (line.isEmpty()) {
            h.complete = true;
            break;
        }
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty())
            fields.last() += line;
        else
            fields << line;
    }
    for (const QString& field : fields) {
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0)
            continue;
        const QString name = field.left(colon).trimmed();
        const QString value = field.mid(colon + 1).trimmed();
        if (h.to.isEmpty() && name.compare(QLatin1String("To"), Qt::CaseInsensitive) == 0)
            h.to = displayName(value);
        else if (h.subject.isEmpty() && name.compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
            h.subject = DecodeHeaderText(value);
        else if (name.compare(QLatin1String("Content-Transfer-Encoding"), Qt::CaseInsensitive) == 0)
            h.quotedPrintable = value.compare(QLatin1String("quoted-printable"), Qt::CaseInsensitive) == 0;
        else if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            h.boundary = multipartBoundary(value);
    }
    return h;
}

// The parts of a multipart body (lines without their ends), split at the
// boundary lines; what comes before the first and after the closing one is
// left out.
QList<QStringList> splitParts(const QStringList& lines, const QString& boundary)
{
    const QString open = QStringLiteral("--") + boundary;
    const QString close = open + QStringLiteral("--");
    QList<QStringList> parts;
    bool in = false;
    for (const QString& line : lines) {
        const QString l = line.trimmed();
        if (l == close)
            break;
        if (l == open) {
            parts.append(QStringList());
            in = true;
        } else if (in) {
            parts.last() << line;
        }
    }
    return parts;
}

} // namespace

QString OutboxFolder() { return AppFilePath(QStringLiteral("Outbox")); }

bool OutboxHasFiles() { return FileExists(AppFilePath(QStringLiteral("Outbox/MSG*.TMP"))); }

std::optional<OutboxEntry> ReadOutboxEntry(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Header h = readHeader(f);
    OutboxEntry e;
    e.path = path;
    e.toName = h.to;
    e.subject = h.subject;
    e.changed = QFileInfo(f).lastModified();
    return e;
}

OutboxContent ReadOutboxContent(const QString& path)
{
    OutboxContent c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const Header h = readHeader(f);
    if (!h.complete)
        return c;
    QStringList lines;
    while (!f.atEnd()) {
        QString line = chopLineEnd(f.readLine());
        if (line == QLatin1String("."))
            break; // the end of the data; nothing after it belongs to the message
        if (line.startsWith(QLatin1String("..")))
            line.remove(0, 1);
        lines << line;
    }
    if (h.boundary.isEmpty()) {
        const QString body = lines.join(QStringLiteral("\r\n"));
        c.text = h.quotedPrintable ? DecodeQuotedPrintable(body) : body;
        return c;
    }
    bool textFound = false;
    for (const QStringList& part : splitParts(lines, h.boundary)) {
        const qsizetype blank = part.indexOf(QString());
        QString headers;
        for (const QString& l : part.mid(0, blank < 0 ? part.size() : blank))
            headers += (l.startsWith(' ') || l.startsWith('\t') ? QString() : QStringLiteral("\n")) + l;
        const QString name = PartFileName(headers);
        if (!name.isEmpty() || textFound) {
            c.attachments << (name.isEmpty() ? QStringLiteral("(no name)") : name);
            continue;
        }
        textFound = true;
        QStringList bodyLines = blank < 0 ? QStringList() : part.mid(blank + 1);
        if (!bodyLines.isEmpty() && bodyLines.last().isEmpty())
            bodyLines.removeLast(); // the line break that belongs to the boundary
        const QString body = bodyLines.join(QStringLiteral("\r\n"));
        c.text = headers.contains(QLatin1String("quoted-printable"), Qt::CaseInsensitive) ? DecodeQuotedPrintable(body)
                                                                                         : body;
    }
    return c;
}

QString OutboxBodyText(const QString& path) { return ReadOutboxContent(path).text; }

QString OutboxTitle(const QString& tag, int count)
{
    return tag + QStringLiteral(": ") +
           (count > 0 ? QString::number(count) + QStringLiteral(" Unsent Items") : QStringLiteral("Empty"));
}

int DeleteOutboxFiles(const QStringList& paths)
{
    int n = 0;
    for (const QString& p : paths)
        n += OutboxTrash::Discard(p) ? 1 : 0;
    return n;
}

} // namespace vt
