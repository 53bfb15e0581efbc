#pragma once

#include <QLatin1String>
#include <QWidget>

class QDialog;

namespace vt {

// A fixed dialog border without minimise and maximise buttons.
void SetFixedDialogFrame(QDialog* dialog);

// Fixes the dialog's size at its designed size in twips, or larger when its
// layout needs more room for the texts of this system's fonts.
void FixDialogSize(QDialog* dialog, int widthTwips, int heightTwips);

// A new widget of type W on parent, with the object name the tests and the
// localization find it by.
template <class W> W* NamedWidget(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace vt
