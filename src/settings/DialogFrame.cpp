#include "DialogFrame.h"

#include <QDialog>
#include <QBoxLayout>
#include <QWidget>

namespace vt {

void SetFixedDialogFrame(QDialog* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void FixDialogSize(QDialog* dialog, int widthTwips, int heightTwips)
{
    const double pxPerTwip = dialog->logicalDpiX() / 1440.0;
    int w = int(widthTwips * pxPerTwip + 0.5);
    int h = int(heightTwips * (dialog->logicalDpiY() / 1440.0) + 0.5);
    if (QLayout* l = dialog->layout()) {
        // Layouts keep the sizes their widgets had before the texts were set
        // (LocalizeForm, the settings): every one is worked out again,
        // innermost first, and a column of widgets is measured from the
        // widgets' own hints, which the outer layout may not have taken in.
        const QList<QLayout*> layouts = dialog->findChildren<QLayout*>();
        for (auto it = layouts.crbegin(); it != layouts.crend(); ++it) {
            (*it)->invalidate();
            (*it)->activate();
        }
        l->invalidate();
        l->activate();
        QSize need = l->totalSizeHint();
        if (auto* box = qobject_cast<QBoxLayout*>(l); box && box->direction() == QBoxLayout::TopToBottom) {
            int width = 0, height = 0, shown = 0;
            for (int i = 0; i < box->count(); ++i) {
                QLayoutItem* item = box->itemAt(i);
                const QSize hint = item->widget() ? item->widget()->sizeHint().expandedTo(item->widget()->minimumSize())
                                                  : item->sizeHint();
                width = qMax(width, hint.width());
                height += hint.height();
                shown += item->isEmpty() ? 0 : 1;
            }
            const QMargins m = box->contentsMargins();
            need = need.expandedTo(QSize(width + m.left() + m.right(),
                                         height + qMax(0, shown - 1) * box->spacing() + m.top() + m.bottom()));
        }
        w = qMax(w, need.width());
        h = qMax(h, l->hasHeightForWidth() ? qMax(need.height(), l->totalHeightForWidth(w)) : need.height());
    }
    dialog->setFixedSize(w, h);
}

} // namespace vt
