/*
 * Sets a dialog's frame flags and fixes its size, converting twips at 1440 per inch to pixels:
 * 4800 twips at 96 dpi gives 320 pixels, never below the layout's minimum.
 */
#include "FixedDialog.h"

#include <QDialog>
#include <QLayout>

namespace vt {

void MakeFixedDialog(QDialog* dialog, int widthTwips, int heightTwips)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    int w = int(widthTwips * dialog->logicalDpiX() / 1440.0 + 0.5);
    int h = int(heightTwips * dialog->logicalDpiY() / 1440.0 + 0.5);
    if (QLayout* l = dialog->layout()) {
        // Activating first keeps totalMinimumSize up to date with the widgets.
        l->activate();
        w = qMax(w, l->totalMinimumSize().width());
        h = qMax(h, l->totalMinimumSize().height());
    }
    dialog->setFixedSize(w, h);
}

} // namespace vt
