/*
 * Prints an image of a widget, scaled to fit one printed page.
 */
#include "PrintWindow.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

namespace vt {

bool PrintWindowImage(QWidget* window, QPrinter& printer, QString* error)
{
    // The grab is taken before the printer is opened, so it shows the window as it was before any
    // printing starts.
    const QPixmap image = window->grab();
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = printer.printerName().isEmpty()
                         ? QStringLiteral("The window could not be printed: no printer is available.")
                         : QStringLiteral("The window could not be printed on %1.").arg(printer.printerName());
        return false;
    }
    const QRect page = p.viewport();
    QSize size = image.size();
    // KeepAspectRatio fits the whole image inside the page. For example, a 1000x500 grab on a
    // 4000x6000 viewport becomes 4000x2000, drawn from the page's top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(page.topLeft(), size), image);
    // The result of end() is returned, so a failure there also gives false, but with no error text
    // set.
    return p.end();
}

} // namespace vt
