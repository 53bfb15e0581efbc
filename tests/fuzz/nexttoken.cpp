// The tokenizer of the text import: the first line of the input holds the
// delimiters, the second the text qualifiers, then one bit (skip consecutive
// delimiters); every further line is split into all its tokens.
#include "FuzzSupport.h"
#include "import/NextToken.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = QString::fromUtf8(vt::fuzz::bytes(data, size)).split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return 0;
    const bool skip = lines[2].startsWith(QLatin1Char('1'));
    for (qsizetype i = 3; i < lines.size(); ++i) {
        int position = 1;
        // Every call moves on or ends the line; a bound guards against a loop.
        for (qsizetype n = 0; position <= lines[i].size() && n <= lines[i].size(); ++n)
            vt::NextToken(lines[i], position, lines[0], skip, lines[1]);
    }
    return 0;
}
