#include "Program.h"

#include "frmMain.h"

namespace vt {

void InstallOutbox(frmMain& main)
{
    (void)main;
}

} // namespace vt
