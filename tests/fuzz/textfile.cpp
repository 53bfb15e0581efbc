// The Text kind's reader (delimiter detection, quotes, line ends, encodings,
// inferred types), over a folder holding the input as a .csv and a .txt.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = vt::fuzz::bytes(data, size);
    const QString dir = vt::fuzz::scratch();
    vt::fuzz::writeScratch(QStringLiteral("a.csv"), in);
    vt::fuzz::writeScratch(QStringLiteral("b.txt"), in);
    vt::fuzz::readAllTables(dir, QStringLiteral("Text"));
    vt::fuzz::forgetQuestions();
    return 0;
}
