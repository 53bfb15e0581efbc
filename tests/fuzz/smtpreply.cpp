// The SMTP reply reader, fed the input whole and then in pieces whose
// lengths the input's first byte chooses.
#include "FuzzSupport.h"
#include "send/SmtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray all = vt::fuzz::bytes(data, size);
    vt::SmtpReplyReader whole;
    whole.feed(all);
    vt::SmtpReplyReader pieces;
    const qsizetype step = size ? 1 + data[0] % 7 : 1;
    for (qsizetype i = 0; i < all.size(); i += step)
        pieces.feed(all.mid(i, step));
    return 0;
}
