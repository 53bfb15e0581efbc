// The e-mail address check.
#include "FuzzSupport.h"
#include "lists/CheckEmailAddress.h"

// The check's answer is discarded; an input fails only by crashing or overrunning limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vt::CheckEmailAddress(QString::fromUtf8(vt::fuzz::bytes(data, size)));
    return 0;
}
