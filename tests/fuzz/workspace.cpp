// The workspace loader, over a profile that names two databases the attach
// routine knows (with tables People and Orders) besides whatever else it holds.
#include "FuzzSupport.h"
#include "../workspace/WorkspaceTestUtil.h"
#include "platform/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vt::ProfileFile in;
    in.parse(vt::fuzz::bytes(data, size));
    vt::Workspace ws;
    FakeDatabases dbs;
    dbs.tables[QStringLiteral("c.db")] = {QStringLiteral("People"), QStringLiteral("Orders")};
    dbs.tables[QStringLiteral("d.db")] = {QStringLiteral("People")};
    vt::ReadWorkspace(ws, in, dbs.routine(ws));
    // What was read is written back as the program would.
    vt::ProfileFile out;
    vt::WriteWorkspace(ws, out);
    vt::fuzz::forgetQuestions();
    return 0;
}
