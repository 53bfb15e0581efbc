#pragma once
// The character sets an imported text file may be written in, how to tell
// them from the file's first bytes, and a reader that hands out its lines.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <memory>

namespace vt {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// The encodings in the order the import wizard offers them, with their names.
constexpr TextEncoding kTextEncodings[] = {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE,
                                           TextEncoding::Windows1252};
QString TextEncodingName(TextEncoding e);

// The encoding of a file whose first bytes are head: a byte order mark names
// UTF-8 or UTF-16; text without one that is valid UTF-8 is UTF-8 (a sequence
// cut off at the end of head is allowed); anything else is Windows-1252.
TextEncoding DetectTextEncoding(const QByteArray& head);
// The length of the byte order mark of e that bytes begins with, else 0.
int ByteOrderMarkLength(const QByteArray& bytes, TextEncoding e);
// True when bytes is valid UTF-8 (allowing a sequence cut off at its end
// when truncated is set).
bool IsValidUtf8(const QByteArray& bytes, bool truncated = false);
// Windows-1252 bytes as text (the five unassigned codes become U+FFFD).
QString DecodeWindows1252(const char* bytes, qsizetype size);
// Bytes of any encoding as text (a leading byte order mark dropped).
QString DecodeText(const QByteArray& bytes, TextEncoding e);

// Reads a text file line by line. A line ends at a carriage return, a line
// feed, or the two together; the last line needs no ending. The file is read
// in large blocks, so the reader stays fast on big files.
class TextLineReader {
public:
    TextLineReader(const QString& path, TextEncoding e);
    // Throws VtError when the file cannot be opened.
    void open();
    // The next line; false at the end of the file. Throws VtError on a read failure.
    bool readLine(QString& line);
    // Bytes consumed so far and the file's size, for progress reports.
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 size() const { return m_file.size(); }

private:
    bool fill();
    QFile m_file;
    TextEncoding m_encoding;
    std::unique_ptr<QStringDecoder> m_decoder;
    QString m_buffer;
    qsizetype m_at = 0;
    qint64 m_bytesRead = 0;
    bool m_eof = false;
    bool m_first = true;
    bool m_pendingCR = false; // the last line ended in CR: a LF next belongs to it
};

} // namespace vt
