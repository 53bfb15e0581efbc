// The Jet SQL rewriter: whole statements and filter conditions.
#include "FuzzSupport.h"
#include "db/engine/JetSql.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(vt::fuzz::bytes(data, size));
    try {
        vt::db::TranslateJet(text);
    } catch (const vt::VtError&) {
    }
    try {
        vt::db::TranslateJetCondition(text);
    } catch (const vt::VtError&) {
    }
    return 0;
}
