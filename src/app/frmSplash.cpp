/*
 * Implements the start-up splash window: a fixed 460×280 frameless, always-on-top widget with four
 * white, word-wrapped labels stacked over a painted gradient and the program icon. The constructor
 * builds and localizes the labels, fills in the version data, then centres the window; paintEvent
 * draws the background on every repaint.
 */
#include "frmSplash.h"

#include "Icons.h"
#include "VersionInfo.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace vt {

// Built from localized text 1131 and the version number, separated by one space.
QString VersionLine() { return ResText(1131) + ' ' + version::VersionNumber(); }

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(460, 280);

    auto mk = [this](const char* name, int pointDelta, bool bold) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        QFont f = l->font();
        // Each label's size is relative to its default font: for example, the product name is 14
        // points larger, and the legal lines are one point smaller.
        f.setPointSizeF(f.pointSizeF() + pointDelta);
        f.setBold(bold);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
        return l;
    };
    lblProductName = mk("lblProductName", 14, true);
    lblVersion = mk("lblVersion", 1, false);
    lblCopyright = mk("lblCopyright", -1, false);
    lblTrademarks = mk("lblTrademarks", -1, false);

    auto* l = new QVBoxLayout(this);
    // The 96-pixel top margin leaves room for the 72-pixel icon drawn from y = 18, which ends at y
    // = 90.
    l->setContentsMargins(24, 96, 24, 18);
    l->addWidget(lblProductName);
    l->addWidget(lblVersion);
    l->addStretch(1);
    l->addWidget(lblCopyright);
    l->addWidget(lblTrademarks);

    LocalizeForm(this);
    // The four texts are set after LocalizeForm, so these version strings are the ones that end up
    // shown.
    lblProductName->setText(version::ProductName());
    lblVersion->setText(VersionLine());
    lblCopyright->setText(version::LegalCopyright());
    lblTrademarks->setText(version::LegalTrademarks());

    // Centres the window on the primary screen's available area; if there is no primary screen,
    // the window stays where it is.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x2f, 0x6f, 0xc4));
    g.setColorAt(1, QColor(0x17, 0x3f, 0x7a));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    // The rectangle is shrunk by one pixel on the right and bottom so the one-pixel translucent
    // border stays inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The 72×72 icon is centred horizontally: its left edge is half the width minus 36.
    PaintVtIcon(p, QStringLiteral("Veltrana"), QRectF(width() / 2.0 - 36, 18, 72, 72));
}

} // namespace vt
