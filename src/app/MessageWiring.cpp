#include "Program.h"

#include "frmMain.h"

namespace vt {

void InstallMessages(frmMain& main)
{
    (void)main;
}

} // namespace vt
