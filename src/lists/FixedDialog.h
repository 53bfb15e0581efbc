#pragma once

class QDialog;

namespace vt {

// Gives a dialog of the mail list windows a fixed border without minimise and
// maximise boxes and fixes its size at its designed size in twips, or larger
// where its layout needs more room for this system's fonts.
void MakeFixedDialog(QDialog* dialog, int widthTwips, int heightTwips);

} // namespace vt
