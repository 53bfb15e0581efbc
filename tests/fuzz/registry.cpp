// The Wine registry reader: the input is user.reg; keys and values that
// discovery and the tests ask for are looked up in it.
#include "FuzzSupport.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString dir = vt::fuzz::scratch();
    vt::fuzz::writeScratch(QStringLiteral("user.reg"), vt::fuzz::bytes(data, size));
    vt::setWinePrefix(dir); // also forgets the file read for the last input
    for (const char* path : {"Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", "Software\\a",
                             "Software\\a\\b", "a\\b\\c"}) {
        const vt::RegistryKey key = vt::OpenRegistryKey(vt::RegistryRoot::CurrentUser, QLatin1String(path));
        key.stringValue(QString());
        key.stringValue(QStringLiteral("SMTP Server"));
        key.stringValue(QStringLiteral("a"));
        key.open(QStringLiteral("b")).stringValue(QStringLiteral("a"));
    }
    vt::setWinePrefix(QString());
    return 0;
}
