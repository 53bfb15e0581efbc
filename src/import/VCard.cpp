/*
 * Parses vCard text into contacts in stages. unfold joins folded and soft-broken lines, and
 * parseLine splits each line into name, parameters and raw value. valueText decodes
 * quoted-printable and the charset, components and unescaped undo escapes, and kinds reads types
 * and preference. ParseVCards turns UTF-16 input into UTF-8 first and tracks BEGIN/END nesting so
 * only a top-level card's properties count. It keeps the TEL and ADR with the lowest preference,
 * and after parsing it orders the e-mails and fills in a missing full name.
 */
#include "VCard.h"

#include "TextEncoding.h"

#include <QStringDecoder>
#include <algorithm>

namespace vt {
namespace {

struct Property {
    QByteArray name;                              // upper case, without group
    std::vector<std::pair<QByteArray, QByteArray>> params; // names upper case; bare 2.1 values have an empty name
    QByteArray value;                             // raw bytes
};

// True for ENCODING=QUOTED-PRINTABLE in any case of the value, or for a bare 2.1 parameter
// QUOTED-PRINTABLE.
bool isQuotedPrintable(const Property& p)
{
    for (const auto& [k, v] : p.params)
        if ((k == "ENCODING" && v.toUpper() == "QUOTED-PRINTABLE") || (k.isEmpty() && v.toUpper() == "QUOTED-PRINTABLE"))
            return true;
    return false;
}

// Returns the first parameter with exactly this name (names are already upper case), or an empty
// array when there is none.
QByteArray param(const Property& p, const QByteArray& name)
{
    for (const auto& [k, v] : p.params)
        if (k == name)
            return v;
    return {};
}

// Splits a physical line "group.NAME;P=V;BARE:value" into its parts.
bool parseLine(const QByteArray& line, Property& out)
{
    // The value starts at the first colon outside double quotes.
    qsizetype colon = -1;
    bool inQuote = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            inQuote = !inQuote;
        else if (c == ':' && !inQuote) {
            colon = i;
            break;
        }
    }
    // With no colon outside quotes, or a colon at the start, there is no name, and the line is
    // skipped.
    if (colon <= 0)
        return false;
    const QByteArray head = line.left(colon);
    out.value = line.mid(colon + 1);
    out.params.clear();
    // Parameters, separated by ';' outside quotes.
    QList<QByteArray> parts;
    QByteArray cur;
    inQuote = false;
    // Quote characters stay in the parts here; only parameter values lose them below.
    for (char c : head) {
        if (c == '"')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    QByteArray name = parts.front().trimmed().toUpper();
    // The group prefix runs up to the last dot: "ITEM1.EMAIL" becomes "EMAIL".
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.mid(dot + 1);
    out.name = name;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& p = parts[i];
        const qsizetype eq = p.indexOf('=');
        // A part without '=' is a bare 2.1 parameter such as HOME, stored with an empty name.
        if (eq < 0) {
            out.params.emplace_back(QByteArray(), p.trimmed());
            continue;
        }
        // TYPE="work,voice" gives ("TYPE", "work,voice"): the name is upper-cased, but the value
        // keeps its case.
        QByteArray v = p.mid(eq + 1).trimmed();
        v.replace('"', QByteArray());
        out.params.emplace_back(p.left(eq).trimmed().toUpper(), v);
    }
    return true;
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        // "=3D" becomes '=' and i skips the two digits. An '=' not followed by two hex digits is
        // kept as it is, except a lone '=' at the very end, which is dropped.
        if (in[i] == '=' && i + 2 < in.size() + 0 && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else if (in[i] == '=' && i + 1 == in.size()) {
            // a soft break left at the very end
        } else {
            out += in[i];
        }
    }
    return out;
}

// The value's text: quoted-printable decoded, then read in its CHARSET
// (UTF-8 when none is named, or Windows-1252 when it is not valid UTF-8).
QString valueText(const Property& p)
{
    QByteArray bytes = isQuotedPrintable(p) ? decodeQuotedPrintable(p.value) : p.value;
    // Charset names are compared in lower case; names not listed below are tried with
    // QStringDecoder.
    const QByteArray charset = param(p, "CHARSET").toLower();
    // Without a charset, bytes that are not valid UTF-8 are read as Windows-1252, so 2.1 cards
    // written in a legacy code page still give text.
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes.constData(), bytes.size());
    // ISO-8859-1, US-ASCII and both Windows-1252 names share the Windows-1252 decoder.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252"
        || charset == "us-ascii")
        return DecodeWindows1252(bytes.constData(), bytes.size());
    // An unknown charset name or a decoding error falls back to the same rule as no charset at
    // all.
    QStringDecoder d(charset.constData());
    if (d.isValid()) {
        QString s = d.decode(bytes);
        if (!d.hasError())
            return s;
    }
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes.constData(), bytes.size());
}

// Splits a structured value at ';' and unescapes each part (\n, \, \; \\).
QStringList components(const QString& v, QChar separator = u';')
{
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        // A backslash takes the next character as it is, except n or N, which become a line feed;
        // a backslash at the very end is kept.
        if (c == u'\\' && i + 1 < v.size()) {
            const QChar n = v.at(++i);
            cur += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else if (c == separator) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // There is always at least one part: an empty value gives one empty string.
    parts << cur;
    return parts;
}

// Splits only at a NUL character, so it mostly just unescapes; the parts are joined back with no
// separator.
QString unescaped(const QString& v) { return components(v, QChar(0)).join(QString()); }

// The kinds a property is marked with, and its preference.
void kinds(const Property& p, QStringList& types, int& pref)
{
    // Without PREF the preference is 100. PREF=n gives n, and a PREF that is not a number gives 1.
    pref = 100;
    for (const auto& [k, v] : p.params) {
        if (k == "PREF") {
            bool ok = false;
            const int n = v.toInt(&ok);
            pref = ok ? n : 1;
            continue;
        }
        // Only TYPE and bare 2.1 parameters name kinds; any other named parameter, such as CHARSET
        // or VALUE, is skipped.
        if (!k.isEmpty() && k != "TYPE")
            continue;
        for (const QByteArray& t : v.split(',')) {
            const QByteArray u = t.trimmed().toUpper();
            // Encoding and address-format markers are not kinds.
            if (u.isEmpty() || u == "INTERNET" || u == "X400" || u == "QUOTED-PRINTABLE" || u.startsWith("CHARSET"))
                continue;
            if (u == "PREF") {
                pref = std::min(pref, 1);
                continue;
            }
            // A TYPE value keeps any kind, while a bare parameter counts only if it is one of the
            // listed kinds. "TEL;HOME;VOICE;PREF" gives HOME and VOICE with preference 1.
            if (!k.isEmpty() || u == "HOME" || u == "WORK" || u == "OTHER" || u == "CELL" || u == "VOICE"
                || u == "FAX" || u == "MOBILE")
                types << QString::fromLatin1(u);
        }
    }
}

// The physical lines with folding undone: a line that begins with a blank or
// a tab continues the one before; a quoted-printable value that ends in "="
// continues on the next line.
std::vector<QByteArray> unfold(const QByteArray& bytes)
{
    std::vector<QByteArray> raw;
    qsizetype at = 0;
    const qsizetype n = bytes.size();
    while (at < n) {
        qsizetype end = at;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        raw.push_back(bytes.mid(at, end - at));
        // CR LF counts as one line end, and a lone CR or LF also ends a line, so "a\r\n\r\nb"
        // gives a, an empty line and b.
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            ++end;
        at = end + 1;
    }
    std::vector<QByteArray> lines;
    bool qpOpen = false; // the last line is a quoted-printable value ending in a soft break
    for (QByteArray& l : raw) {
        // After a soft break, the next physical line is appended whole, even if it is empty or
        // starts with a blank.
        if (!lines.empty() && qpOpen) {
            lines.back().chop(1); // the "="
            lines.back() += l;
        } else if (!lines.empty() && !l.isEmpty() && (l[0] == ' ' || l[0] == '\t')) {
            lines.back() += l.mid(1);
        } else {
            // Blank separator lines are dropped here and never reach parseLine.
            if (l.isEmpty())
                continue;
            lines.push_back(std::move(l));
        }
        const QByteArray& last = lines.back();
        // The test looks for QUOTED-PRINTABLE anywhere in the joined line, so a line that still
        // ends in '=' after joining keeps taking the next one.
        qpOpen = last.endsWith('=') && last.toUpper().contains("QUOTED-PRINTABLE");
    }
    return lines;
}

} // namespace

std::vector<VCardContact> ParseVCards(const QByteArray& input)
{
    QByteArray bytes = input;
    // UTF-16 files (some phones) are read as UTF-8 text.
    const TextEncoding e = DetectTextEncoding(bytes.left(64 * 1024));
    // A UTF-8 byte order mark is three bytes; it is dropped so it does not become part of the
    // first property name.
    if (e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE)
        bytes = DecodeText(bytes, e).toUtf8();
    else if (ByteOrderMarkLength(bytes, TextEncoding::Utf8))
        bytes = bytes.mid(3);

    std::vector<VCardContact> cards;
    VCardContact card;
    // depth counts the open BEGIN:VCARD lines. phonePref and adrPref hold the preference of the
    // TEL and ADR taken so far, starting above the default 100 so a first one without PREF is
    // taken.
    int depth = 0;
    int phonePref = 1000, adrPref = 1000;
    for (const QByteArray& line : unfold(bytes)) {
        Property p;
        if (!parseLine(line, p))
            continue;
        if (p.name == "BEGIN" && p.value.trimmed().toUpper() == "VCARD") {
            // Only the outermost BEGIN starts a new card; a nested one (AGENT) only deepens the
            // count.
            if (depth++ == 0) {
                card = VCardContact();
                phonePref = adrPref = 1000;
            }
            continue;
        }
        if (p.name == "END" && p.value.trimmed().toUpper() == "VCARD") {
            // A stray END outside any card is ignored.
            if (depth > 0 && --depth == 0)
                cards.push_back(std::move(card));
            continue;
        }
        if (depth != 1) // outside a card, or inside one nested in it (AGENT)
            continue;
        const QString text = valueText(p);
        QStringList types;
        int pref = 100;
        // types and pref are read for every property but used only by EMAIL, TEL and ADR.
        kinds(p, types, pref);
        if (p.name == "FN") {
            card.fullName = unescaped(text).trimmed();
        } else if (p.name == "N") {
            // N is family;given;...: only the first two parts are used, and a missing part gives
            // an empty string.
            const QStringList c = components(text);
            card.lastName = c.value(0).trimmed();
            card.firstName = c.value(1).trimmed();
        } else if (p.name == "ORG") {
            QStringList c = components(text);
            c.removeAll(QString());
            card.organization = c.join(QStringLiteral(", ")).trimmed();
        } else if (p.name == "EMAIL") {
            QString a = unescaped(text).trimmed();
            if (a.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
                a = a.mid(7);
            if (!a.isEmpty())
                card.emails.push_back({a, types.join(u','), pref});
        } else if (p.name == "TEL") {
            QString t = unescaped(text).trimmed();
            if (t.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                t = t.mid(4);
            // A later TEL replaces the one taken only when its preference is strictly lower. TEL
            // followed by TEL;PREF=1 keeps the second; two without PREF keep the first.
            if (!t.isEmpty() && pref < phonePref) {
                card.phone = t;
                phonePref = pref;
            }
        } else if (p.name == "ADR") {
            QStringList c = components(text);
            for (QString& s : c)
                s = s.trimmed().replace(u'\n', u' ');
            c.removeAll(QString());
            if (!c.isEmpty() && pref < adrPref) {
                card.address = c.join(QStringLiteral(", "));
                adrPref = pref;
            }
        } else if (p.name == "NOTE") {
            // The note keeps its line breaks and outer blanks. A later NOTE replaces it, and FN, N
            // and ORG likewise keep only their last value.
            card.note = unescaped(text);
        }
    }
    // A card still open at the end of the input is kept; open nested cards share it, so it is
    // added once.
    if (depth > 0)
        cards.push_back(std::move(card));

    for (VCardContact& c : cards) {
        // stable_sort keeps the file order among e-mails with the same preference.
        std::stable_sort(c.emails.begin(), c.emails.end(),
                         [](const VCardEmail& a, const VCardEmail& b) { return a.pref < b.pref; });
        // Without FN, the name is "first last" from N (just one of them if the other is empty),
        // and failing that the organization.
        if (c.fullName.isEmpty())
            c.fullName = QStringList{c.firstName, c.lastName}.join(u' ').trimmed();
        if (c.fullName.isEmpty())
            c.fullName = c.organization;
    }
    return cards;
}

} // namespace vt
