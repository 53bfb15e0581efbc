// The spreadsheet readers of our own (.xlsx and .ods: zip archives of XML),
// through the engine: the input is written under both names.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in = vt::fuzz::bytes(data, size);
    vt::fuzz::scratch();
    for (const char* name : {"s.xlsx", "s.ods"})
        vt::fuzz::readAllTables(vt::fuzz::writeScratch(QString::fromLatin1(name), in), QStringLiteral("Excel 8.0"));
    vt::fuzz::forgetQuestions();
    return 0;
}
