// The profile (INI) reader: parse, read every key of every section, write
// back and parse again.
#include "FuzzSupport.h"
#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vt::ProfileFile p;
    p.parse(vt::fuzz::bytes(data, size));
    const QStringList sections = p.sectionNames();
    for (const QString& s : sections) {
        p.keyCount(s);
        p.read(s, QStringLiteral("Name"));
        p.value(s, QStringLiteral("Count"));
    }
    if (!sections.isEmpty())
        p.write(sections.front(), QStringLiteral("Key"), QStringLiteral("Value"));
    vt::ProfileFile again;
    again.parse(p.toBytes());
    return 0;
}
