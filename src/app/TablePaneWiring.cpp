#include "Program.h"

#include "frmMain.h"

namespace vt {

void InstallTablePane(frmMain& main)
{
    (void)main;
}

} // namespace vt
