#include "MimeText.h"

#include <QStringList>
#include <QStringDecoder>

namespace vt {

QString StripAngleAddress(const QString& text)
{
    const qsizetype lt = text.indexOf('<');
    const qsizetype gt = text.indexOf('>');
    if (lt >= 0 && gt >= 0 && lt < gt)
        return text.mid(lt + 1, gt - lt - 1);
    return text;
}

QString SingleLine(const QString& text)
{
    auto control = [](QChar c) { return (c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7f; };
    qsizetype first = 0;
    while (first < text.size() && !control(text[first]))
        ++first;
    if (first == text.size())
        return text; // the common case: shared, not copied
    QString s = text;
    for (qsizetype i = first; i < s.size(); ++i)
        if (control(s[i]))
            s[i] = ' ';
    return s;
}

bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

namespace {

constexpr qsizetype kFoldWidth = 78;    // lines are folded to stay within this
constexpr qsizetype kEncodedWidth = 76; // lines holding encoded words
constexpr qsizetype kEncodedWord = 75;  // one encoded word
constexpr qsizetype kMaxLine = 998;     // the hard limit of a line

bool isBlank(QChar c) { return c == ' ' || c == '\t'; }

// A header field built piece by piece. A piece that begins with a blank may
// start a new line (the line break goes before the blank); any other piece
// that does not fit is put on a new line after a blank of its own, which
// callers allow only where the syntax takes a blank. The first piece after
// the name always stays on the first line.
class HeaderFolder {
public:
    HeaderFolder(const QString& name, qsizetype width) : m_width(width)
    {
        m_out.reserve(128);
        m_out += name;
        m_out += ':';
    }
    void add(QStringView piece)
    {
        if (m_used && (m_out.size() - m_lineStart) + piece.size() > m_width) {
            m_longest = std::max(m_longest, m_out.size() - m_lineStart);
            m_out += QLatin1String("\r\n");
            m_lineStart = m_out.size();
            if (piece.isEmpty() || !isBlank(piece[0]))
                m_out += ' ';
        }
        m_out += piece;
        m_used = true;
    }
    // The value's pieces: every run of blanks with the word after it (value
    // begins with a blank, so its first piece is the first word).
    void addWords(QStringView value)
    {
        qsizetype from = 0;
        for (qsizetype i = 1; i <= value.size(); ++i)
            if (i == value.size() || (isBlank(value[i]) && !isBlank(value[i - 1]))) {
                add(value.sliced(from, i - from));
                from = i;
            }
    }
    qsizetype longestLine() const { return std::max(m_longest, m_out.size() - m_lineStart); }
    const QString& text() const { return m_out; }

private:
    QString m_out;
    qsizetype m_width;
    qsizetype m_lineStart = 0;
    qsizetype m_longest = 0;
    bool m_used = false;
};

// Text a header may carry as it is.
bool plainHeaderText(const QString& text)
{
    return IsAscii(text) && !text.contains(QLatin1String("=?"));
}

// The text as RFC 2047 encoded words (UTF-8, base64), each preceded by a
// blank: the first at most firstWidth characters, the others at most 75.
// Words never split a character.
void addEncodedWords(HeaderFolder& h, const QString& text, qsizetype firstWidth)
{
    // "=?UTF-8?B?" + base64 + "?=": 12 characters around 4 per 3 bytes.
    auto bytesFor = [](qsizetype width) { return std::max<qsizetype>(4, (width - 12) / 4 * 3); };
    qsizetype limit = bytesFor(firstWidth);
    QByteArray chunk;
    auto flush = [&] {
        h.add(QStringLiteral(" =?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?="));
        chunk.clear();
        limit = bytesFor(kEncodedWord);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = QStringView(text).sliced(i, n).toUtf8();
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > limit)
            flush();
        chunk += bytes;
        i += n - 1;
    }
    if (!chunk.isEmpty())
        flush();
}

// Room for the first encoded word on the line "Name: ".
qsizetype firstWordWidth(const QString& name) { return kEncodedWidth - name.size() - 2; }

} // namespace

QString UnstructuredHeader(const QString& name, const QString& value)
{
    const QString v = SingleLine(value);
    if (plainHeaderText(v)) {
        HeaderFolder h(name, kFoldWidth);
        h.addWords(QStringLiteral(" ") + v);
        if (h.longestLine() <= kMaxLine)
            return h.text();
    }
    HeaderFolder h(name, kEncodedWidth);
    addEncodedWords(h, v, firstWordWidth(name));
    return h.text();
}

QString AddressHeader(const QString& name, const QString& displayName, const QString& address)
{
    const QString d = SingleLine(displayName);
    const QString angle = '<' + address + '>';
    if (plainHeaderText(d)) {
        // A quoted string may be folded at its blanks; unfolding gives the
        // same name back.
        QString quoted;
        quoted.reserve(d.size() + 4);
        quoted += QLatin1String(" \"");
        for (QChar c : d) {
            if (c == '\\' || c == '"')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        HeaderFolder h(name, kFoldWidth);
        h.addWords(quoted);
        h.add(angle);
        if (h.longestLine() <= kMaxLine)
            return h.text();
    }
    HeaderFolder h(name, kEncodedWidth);
    addEncodedWords(h, d, firstWordWidth(name));
    h.add(' ' + angle);
    return h.text();
}

namespace {
QString decodeWord(const QString& charset, QChar enc, const QString& data, bool* ok)
{
    QByteArray bytes;
    if (enc.toUpper() == 'B') {
        auto r = QByteArray::fromBase64Encoding(data.toLatin1());
        if (!r) {
            *ok = false;
            return {};
        }
        bytes = *r;
    } else {
        const QByteArray in = data.toLatin1();
        for (qsizetype i = 0; i < in.size(); ++i) {
            if (in[i] == '_')
                bytes += ' ';
            else if (in[i] == '=' && i + 2 < in.size()) {
                bool hexOk = false;
                bytes += char(in.mid(i + 1, 2).toInt(&hexOk, 16));
                if (!hexOk) {
                    *ok = false;
                    return {};
                }
                i += 2;
            } else
                bytes += in[i];
        }
    }
    QStringDecoder dec(charset.toLatin1().constData());
    if (!dec.isValid())
        dec = QStringDecoder(QStringDecoder::Utf8);
    *ok = true;
    return dec.decode(bytes);
}
} // namespace

QString DecodeHeaderText(const QString& text)
{
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    while (pos < text.size()) {
        const qsizetype start = text.indexOf(QLatin1String("=?"), pos);
        if (start < 0) {
            out += text.mid(pos);
            break;
        }
        const qsizetype q1 = text.indexOf('?', start + 2);
        const qsizetype q2 = q1 < 0 ? -1 : text.indexOf('?', q1 + 1);
        const qsizetype end = q2 < 0 ? -1 : text.indexOf(QLatin1String("?="), q2 + 1);
        if (q1 < 0 || q2 != q1 + 2 || end < 0) {
            out += text.mid(pos);
            break;
        }
        const QString between = text.mid(pos, start - pos);
        // White space between two encoded words is not part of the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        bool ok = false;
        const QString decoded = decodeWord(text.mid(start + 2, q1 - start - 2), text[q1 + 1],
                                           text.mid(q2 + 1, end - q2 - 1), &ok);
        out += ok ? decoded : text.mid(start, end + 2 - start);
        pos = end + 2;
        lastWasWord = ok;
    }
    return out;
}

QString QuotedPrintable(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray bytes = lines[l].toUtf8();
        QString line;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar c = uchar(bytes[i]);
            const bool last = i == bytes.size() - 1;
            QString piece;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QChar(c);
            else
                piece = QStringLiteral("=") + QChar(hex[c >> 4]) + QChar(hex[c & 15]);
            if (line.size() + piece.size() > 75) {
                out += line + QStringLiteral("=\r\n");
                line.clear();
            }
            line += piece;
        }
        out += line;
        if (l + 1 < lines.size())
            out += QStringLiteral("\r\n");
    }
    return out;
}

QString DecodeQuotedPrintable(const QString& text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2; // soft break
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '\n') {
            i += 1;
            continue;
        }
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        if (ok && i + 2 < in.size()) {
            out += char(v);
            i += 2;
        } else {
            out += '=';
        }
    }
    return QString::fromUtf8(out);
}

} // namespace vt
