// The dBase and FoxPro reader, over a folder holding one table: the input is
// the .dbf, optionally followed by "\0--memo--\0" and the memo file (written
// both as .dbt and .fpt, so either memo kind finds it).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = vt::fuzz::bytes(data, size);
    const QByteArray marker("\0--memo--\0", 10);
    const qsizetype cut = in.indexOf(marker);
    const QString dir = vt::fuzz::scratch();
    vt::fuzz::writeScratch(QStringLiteral("t.dbf"), cut < 0 ? in : in.left(cut));
    if (cut >= 0) {
        vt::fuzz::writeScratch(QStringLiteral("t.dbt"), in.mid(cut + marker.size()));
        vt::fuzz::writeScratch(QStringLiteral("t.fpt"), in.mid(cut + marker.size()));
    }
    vt::fuzz::readAllTables(dir, QStringLiteral("dBase 5.0"));
    vt::fuzz::readAllTables(dir, QStringLiteral("FoxPro 3.0"));
    vt::fuzz::forgetQuestions();
    return 0;
}
