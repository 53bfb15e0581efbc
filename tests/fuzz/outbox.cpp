// The Outbox file reader (header and body of a file on disk) and the
// header and body decoders it uses.
#include "FuzzSupport.h"
#include "send/MimeText.h"
#include "send/OutboxList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = vt::fuzz::bytes(data, size);
    vt::fuzz::scratch();
    const QString path = vt::fuzz::writeScratch(QStringLiteral("MSG1.TMP"), in);
    vt::ReadOutboxEntry(path);
    vt::OutboxBodyText(path);
    const QString text = QString::fromUtf8(in);
    vt::DecodeHeaderText(text);
    vt::DecodeQuotedPrintable(text);
    vt::StripAngleAddress(text);
    return 0;
}
