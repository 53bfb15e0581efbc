// The git configuration reader. The input holds up to eight files separated
// by NUL bytes, written as c0 ... c7 into one folder; c0 is read, and the
// others are reached through [include] path = c1 and the like.
#include "FuzzSupport.h"
#include "settings/GitConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString dir = vt::fuzz::scratch();
    const QList<QByteArray> files = vt::fuzz::bytes(data, size).split('\0');
    for (qsizetype i = 0; i < files.size() && i < 8; ++i)
        vt::fuzz::writeScratch(QStringLiteral("c%1").arg(i), files[i]);
    vt::GitConfig config;
    if (vt::ParseGitConfig(files[0], dir, config))
        vt::GitSettingsFromConfig(config);
    return 0;
}
