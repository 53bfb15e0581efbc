#pragma once
#include <QByteArray>
#include <QString>

namespace vt {

// The text between the first "<" and the first ">" when both are present and
// "<" comes first; otherwise the text unchanged.
QString StripAngleAddress(const QString& text);

// A header or command value with every control character but TAB (CR and LF
// among them, NUL, DEL) turned into a blank, so no contact value can end its
// line and start another header or command, or put in a header what a mail
// reader would refuse.
QString SingleLine(const QString& text);

bool IsAscii(const QString& text);

// One header field, folded: "Name: value", a line break (CR LF and a blank)
// put before a blank of the value wherever the line would pass 78
// characters. A value that is not ASCII, holds "=?" (which a reader would
// take for an encoded word), or would leave a line
// over 998 characters for want of blanks, goes as RFC 2047 encoded words
// instead: none longer than 75 characters, no line holding them longer than
// 76. No CR LF at the end.
QString UnstructuredHeader(const QString& name, const QString& value);

// An address header, "Name: display<address>", folded the same way: the
// display name quoted (quotes and backslashes escaped) or, on the same
// conditions as above, encoded words followed by a blank; the address as
// given, in angle brackets, on a line of its own when it does not fit.
QString AddressHeader(const QString& name, const QString& displayName, const QString& address);

// Decodes the encoded words of a header value (B and Q, UTF-8 and Latin-1).
QString DecodeHeaderText(const QString& text);

// Quoted-printable of UTF-8 text whose lines end in CR LF, lines at most 76
// characters with soft breaks; and back.
QString QuotedPrintable(const QString& text);
QString DecodeQuotedPrintable(const QString& text);

} // namespace vt
