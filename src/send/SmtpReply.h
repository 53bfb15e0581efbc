#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace vt {

// One complete server reply: its code and its text (the lines after the
// code, joined by blanks). A reply whose data does not begin with three
// digits is not valid; the session ends on it.
struct SmtpReply {
    int code = 0;
    QString text;
    bool valid = true;
    QStringList lines; // the text of each line, after its code (EHLO's extensions)
};

// Frames replies by lines rather than by arrivals: bytes are collected until a
// reply is complete ("NNN text" or "NNN" after any "NNN-" lines), so a reply
// split over several arrivals, or several replies in one, come out right.
class SmtpReplyReader {
public:
    // Adds received bytes; returns the replies they completed, in order.
    std::vector<SmtpReply> feed(const QByteArray& bytes);
    void clear();
    bool pending() const { return !m_buffer.isEmpty() || m_inReply; }

private:
    QByteArray m_buffer;
    QString m_text;        // the text of the reply being read, so far
    QStringList m_lines;   // its lines so far
    bool m_inReply = false; // continuation lines have been read
};

} // namespace vt
