// The msmtp configuration reader.
#include "FuzzSupport.h"
#include "settings/MsmtpConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the parse is exercised; whatever it returns is discarded.
    vt::ParseMsmtpConfig(vt::fuzz::bytes(data, size));
    return 0;
}
