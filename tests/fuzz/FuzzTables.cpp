#include "FuzzSupport.h"

#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include <cstdio>

namespace vt::fuzz {

void readAllTables(const QString& path, const QString& connect)
{
    db::DatabasePtr db;
    try {
        db = db::Engine().OpenDatabase(path, 0, true, connect);
        for (const auto& def : db->TableDefs()) {
            try {
                db::RecordsetPtr rs = db->OpenRecordset(def->Name(), db::dbOpenSnapshot);
                long rows = 0;
                for (; !rs->EOF_(); rs->MoveNext(), ++rows)
                    for (const db::Field& f : rs->Fields())
                        (void)f.Value();
                // VT_FUZZ_VERBOSE=1 tells what a seed holds: a seed the reader
                // refuses makes a poor start.
                if (qEnvironmentVariableIsSet("VT_FUZZ_VERBOSE"))
                    std::fprintf(stderr, "%s: %s, %d fields, %ld rows\n", qPrintable(connect), qPrintable(def->Name()),
                                 rs->Fields().Count(), rows);
            } catch (const VtError& e) {
                if (qEnvironmentVariableIsSet("VT_FUZZ_VERBOSE"))
                    std::fprintf(stderr, "%s: %s\n", qPrintable(def->Name()), qPrintable(e.message()));
                // A table that cannot be read is reported; the others are read.
            }
        }
    } catch (const VtError& e) {
        if (qEnvironmentVariableIsSet("VT_FUZZ_VERBOSE"))
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(e.message()));
    }
    if (db)
        db->Close();
    db::Engine().CloseAll();
}

} // namespace vt::fuzz
