// The Thunderbird readers: the input as prefs.js, and as profiles.ini.
#include "FuzzSupport.h"
#include "settings/ThunderbirdPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = vt::fuzz::bytes(data, size);
    if (const auto prefs = vt::ParsePrefsJs(in))
        vt::ThunderbirdSettingsFromPrefs(*prefs);
    const QString dir = vt::fuzz::scratch();
    vt::fuzz::writeScratch(QStringLiteral("profiles.ini"), in);
    vt::ThunderbirdDefaultProfile(dir);
    return 0;
}
