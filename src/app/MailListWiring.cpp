#include "Program.h"

#include "frmMain.h"

namespace vt {

void InstallMailLists(frmMain& main)
{
    (void)main;
}

} // namespace vt
