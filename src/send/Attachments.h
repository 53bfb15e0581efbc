#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

struct Node;

// The files attached to a message node (its Attachment children), by full path.
QStringList AttachmentPaths(const Node* messageNode);

// One attached file as the Outbox files carry it.
struct AttachmentFile {
    QString path;
    QString fileName; // the name without its folder, as the part names it
    QString mimeType;
    qint64 size = 0;
};

// The attachments of one generation run, read and base64-encoded once and
// then put unchanged into every Outbox file of the run: reading them once also
// means that later changes to a file do not change what waits in the Outbox.
class AttachmentParts {
public:
    // Reads and encodes the files. Throws VtError naming the first file that
    // is missing or cannot be read.
    static AttachmentParts load(const QStringList& paths);

    bool isEmpty() const { return m_files.isEmpty(); }
    const QList<AttachmentFile>& files() const { return m_files; }
    // The boundary of the multipart/mixed messages of the run: "=_" and random
    // hex digits, a text quoted-printable never holds.
    const QByteArray& boundary() const { return m_boundary; }
    // Every attachment part, each opened by its boundary line, lines ending in
    // CR LF; the closing boundary is not included.
    const QByteArray& parts() const { return m_parts; }

private:
    QList<AttachmentFile> m_files;
    QByteArray m_boundary;
    QByteArray m_parts;
};

// A MIME parameter carrying a file name: name="text" for a plain ASCII name,
// otherwise RFC 2231 (name*=UTF-8''%..), split into numbered sections
// (name*0*=, name*1*=) when long, each section on a folded line of its own.
QByteArray FileNameParameter(const QByteArray& name, const QString& fileName);

// The file name of a part's header lines (Content-Disposition's filename or
// Content-Type's name, RFC 2231 forms and continuations decoded); empty when
// it has none.
QString PartFileName(const QString& unfoldedHeaders);

} // namespace vt
