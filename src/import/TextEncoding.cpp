/*
 * Detects and decodes text in UTF-8, UTF-16 of either byte order, or Windows-1252. TextLineReader
 * must be opened before readLine; it reads 1 MiB blocks, decodes them with a stateful
 * QStringDecoder (or the table for Windows-1252) so a character split between blocks survives, and
 * keeps undelivered text in m_buffer from m_at on.
 */
#include "TextEncoding.h"

#include "platform/Error.h"

#include "texts/ResText.h"

namespace vt {

QString TextEncodingName(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

int ByteOrderMarkLength(const QByteArray& b, TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf8:
        // Only the mark of e counts; Windows-1252 has none, so nothing is skipped for it.
        return b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case TextEncoding::Utf16LE:
        return b.startsWith("\xFF\xFE") ? 2 : 0;
    case TextEncoding::Utf16BE:
        return b.startsWith("\xFE\xFF") ? 2 : 0;
    case TextEncoding::Windows1252:
        return 0;
    }
    return 0;
}

bool IsValidUtf8(const QByteArray& bytes, bool truncated)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            // A sequence cut off by the end of bytes is accepted only when bytes is a leading
            // slice of a longer file, as the head DetectTextEncoding gets.
            if (i + k >= n)
                return truncated;
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, code points past 0x10FFFF and surrogates: C0 80 decodes to 0,
        // below the two-byte minimum 0x80, so it fails.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

TextEncoding DetectTextEncoding(const QByteArray& head)
{
    // A byte order mark decides first; no UTF-8 mark can be taken for a UTF-16 one.
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE})
        if (ByteOrderMarkLength(head, e))
            return e;
    // Pure ASCII validates too and comes back as UTF-8; one invalid sequence anywhere in the head
    // makes it Windows-1252.
    return IsValidUtf8(head, true) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

QString DecodeWindows1252(const char* bytes, qsizetype size)
{
    // 0x80-0x9F; the rest of the code page is Latin-1.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    QString s(size, Qt::Uninitialized);
    QChar* out = s.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return s;
}

namespace {

std::unique_ptr<QStringDecoder> makeDecoder(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf8:
        return std::make_unique<QStringDecoder>(QStringConverter::Utf8);
    case TextEncoding::Utf16LE:
        return std::make_unique<QStringDecoder>(QStringConverter::Utf16LE);
    case TextEncoding::Utf16BE:
        return std::make_unique<QStringDecoder>(QStringConverter::Utf16BE);
    case TextEncoding::Windows1252:
        // Windows-1252 has no decoder; callers use DecodeWindows1252 instead.
        return nullptr;
    }
    return nullptr;
}

} // namespace

QString DecodeText(const QByteArray& bytes, TextEncoding e)
{
    const int bom = ByteOrderMarkLength(bytes, e);
    if (e == TextEncoding::Windows1252)
        return DecodeWindows1252(bytes.constData(), bytes.size());
    auto d = makeDecoder(e);
    // The mark is sliced off before decoding so it does not become a leading character.
    return d->decode(QByteArrayView(bytes).sliced(bom));
}

TextLineReader::TextLineReader(const QString& path, TextEncoding e) : m_file(path), m_encoding(e) {}

void TextLineReader::open()
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw VtError(ResText(2404)
                          .arg(m_file.fileName(), m_file.errorString()));
    m_decoder = makeDecoder(m_encoding);
}

bool TextLineReader::fill()
{
    if (m_eof)
        return false;
    constexpr qint64 kBlock = 1 << 20;
    // A read error throws instead of being taken for the end of the file; the mark is stripped
    // only from the first block.
    QByteArray block = m_file.read(kBlock);
    if (block.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError)
            throw VtError(ResText(2404)
                              .arg(m_file.fileName(), m_file.errorString()));
        m_eof = true;
        return false;
    }
    m_bytesRead += block.size();
    QByteArrayView view(block);
    if (m_first) {
        view = view.sliced(ByteOrderMarkLength(block, m_encoding));
        m_first = false;
    }
    QString text = m_decoder ? m_decoder->decode(view) : DecodeWindows1252(view.data(), view.size());
    // Text before m_at was already returned and is dropped, leaving the unfinished line plus the
    // new block.
    m_buffer = m_buffer.mid(m_at) + text;
    m_at = 0;
    return true;
}

bool TextLineReader::readLine(QString& line)
{
    for (;;) {
        // A CR ended the previous line; an LF right after it belongs to the same line end, even in
        // the next block, so a\r\nb yields a and b, with no empty line between.
        if (m_pendingCR) {
            if (m_at >= m_buffer.size() && !fill())
                return false;
            if (m_at < m_buffer.size() && m_buffer.at(m_at) == u'\n')
                ++m_at;
            m_pendingCR = false;
        }
        const QChar* data = m_buffer.constData();
        const qsizetype n = m_buffer.size();
        qsizetype i = m_at;
        while (i < n && data[i] != u'\n' && data[i] != u'\r')
            ++i;
        if (i < n) {
            line = m_buffer.mid(m_at, i - m_at);
            m_at = i + 1;
            if (data[i] == u'\r')
                m_pendingCR = true;
            return true;
        }
        // At end of file the text after the last line end is the last line; a file ending in a
        // line end yields no extra empty line.
        if (!fill()) {
            if (m_at >= m_buffer.size())
                return false;
            line = m_buffer.mid(m_at);
            m_at = m_buffer.size();
            return true;
        }
    }
}

} // namespace vt
