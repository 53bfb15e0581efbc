// The vCard reader (versions 2.1 to 4.0: folding, quoted-printable, charsets,
// grouped and parameterised properties).
#include "FuzzSupport.h"
#include "import/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vt::ParseVCards(vt::fuzz::bytes(data, size));
    return 0;
}
