#include "OutboxList.h"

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

struct Header {
    QString to;
    QString subject;
    bool quotedPrintable = false;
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
    }
    return h;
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

QString OutboxBodyText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const Header h = readHeader(f);
    if (!h.complete)
        return {};
    QStringList lines;
    while (!f.atEnd()) {
        QString line = chopLineEnd(f.readLine());
        if (line == QLatin1String("."))
            break; // the end of the data; nothing after it belongs to the message
        if (line.startsWith(QLatin1String("..")))
            line.remove(0, 1);
        lines << line;
    }
    const QString body = lines.join(QStringLiteral("\r\n"));
    return h.quotedPrintable ? DecodeQuotedPrintable(body) : body;
}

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
