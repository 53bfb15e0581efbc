/*
 * Turns the raw bytes received from an SMTP server into complete replies. feed adds each arrival
 * to a buffer and cuts it at every LF, dropping a trailing CR. It gathers the text after each
 * "NNN-" line until a line "NNN" or "NNN text" ends the reply. A line without three leading
 * digits, or a buffer or reply text beyond kMaxLine, gives a reply with valid false and resets the
 * partial state.
 */
#include "SmtpReply.h"

#include <QStringList>

#include <utility>

namespace vt {
namespace {
bool threeDigits(QByteArrayView l)
{
    return l.size() >= 3 && std::isdigit(uchar(l[0])) && std::isdigit(uchar(l[1])) && std::isdigit(uchar(l[2]));
}
// A single line longer than any reply may be ends the session rather than
// growing the buffer without bound.
constexpr qsizetype kMaxLine = 64 * 1024;
} // namespace

std::vector<SmtpReply> SmtpReplyReader::feed(const QByteArray& bytes)
{
    std::vector<SmtpReply> out;
    m_buffer += bytes;
    qsizetype start = 0;
    while (true) {
        const qsizetype nl = m_buffer.indexOf('\n', start);
        if (nl < 0)
            break;
        QByteArrayView line(m_buffer.constData() + start, nl - start);
        start = nl + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // A fourth character, when present, must be a space or a hyphen: "250x" is invalid, while
        // "250" alone ends a reply.
        if (!threeDigits(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            out.push_back({0, QString::fromUtf8(line), false, {}});
            m_text.clear();
            m_lines.clear();
            m_inReply = false;
            continue;
        }
        const QString part = QString::fromUtf8(line.size() > 4 ? line.sliced(4) : QByteArrayView()).trimmed();
        m_lines << part;
        if (!part.isEmpty()) {
            if (!m_text.isEmpty())
                m_text += ' ';
            m_text += part;
        }
        m_inReply = line.size() > 3 && line[3] == '-';
        if (m_inReply && m_text.size() > kMaxLine) {
            // Continuation lines without end: as with an endless line.
            out.push_back({0, m_text.left(80), false});
            m_text.clear();
            m_inReply = false;
            continue;
        }
        if (m_inReply)
            continue;
        // The code comes from the digits: "354" gives 3*100 + 5*10 + 4 = 354. std::exchange hands
        // over the lines and leaves m_lines empty for the next reply.
        out.push_back({(line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'), m_text, true,
                       std::exchange(m_lines, {})});
        m_text.clear();
    }
    // Bytes after the last LF are an unfinished line and stay for the next feed.
    if (start >= m_buffer.size())
        m_buffer.clear();
    else
        m_buffer.remove(0, start);
    if (m_buffer.size() > kMaxLine) {
        out.push_back({0, QString::fromUtf8(m_buffer.left(80)), false, {}});
        m_buffer.clear();
        m_text.clear();
        m_lines.clear();
        m_inReply = false;
    }
    return out;
}

void SmtpReplyReader::clear()
{
    m_buffer.clear();
    m_text.clear();
    m_lines.clear();
    m_inReply = false;
}

} // namespace vt
