/*
 * Draws the program's icons as vector pictures on a 32 x 32 grid. A table built on first use maps
 * each name to a painting function. These functions are composed from shared helpers (pen(),
 * folders, a cylinder, a plus badge, envelopes) that use one palette. VtIcon wraps the found
 * function in a QIconEngine, which renders it afresh at whatever pixel size Qt asks for and turns
 * it grey for the disabled mode. PaintVtIcon instead runs the function directly inside a rectangle
 * of a caller's painter.
 */
#include "Icons.h"

#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace vt {
namespace {

// Every image is drawn on a 32 x 32 grid.
using Painter = std::function<void(QPainter&)>;

// The palette shared by every painter. Variants are made on the spot with lighter() and darker().
const QColor kOutline(0x3b, 0x4a, 0x5a);
const QColor kBlue(0x3d, 0x7d, 0xd8);
const QColor kLightBlue(0xa9, 0xc8, 0xf0);
const QColor kFolder(0xf2, 0xc1, 0x4e);
const QColor kFolderDark(0xd4, 0x9a, 0x1f);
const QColor kFolderLight(0xf8, 0xd9, 0x84);
const QColor kGreen(0x3a, 0xa6, 0x55);
const QColor kRed(0xd6, 0x45, 0x41);
const QColor kOrange(0xf0, 0x8a, 0x24);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGrey(0x8a, 0x96, 0xa3);

// Round joins and caps keep thin outlines from ending in spikes. Widths are in grid units, so the
// default 1.2 scales with the icon.
QPen pen(const QColor& c, qreal w = 1.2)
{
    QPen p(c, w);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// e is the height of the elliptical top and bottom: w = 11 gives e = 3.96. The outline runs down
// the left side, along the bottom half-ellipse, up the right side, and back along the lower half
// of the top ellipse. The lid ellipse, drawn last and 35% lighter, covers the top.
void cylinder(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& fill)
{
    const qreal e = w * 0.36;
    QPainterPath body;
    body.moveTo(x, y + e / 2);
    body.lineTo(x, y + h - e / 2);
    body.arcTo(x, y + h - e, w, e, 180, 180);
    body.lineTo(x + w, y + e / 2);
    body.arcTo(x, y, w, e, 0, -180);
    p.setPen(pen(kOutline));
    p.setBrush(fill);
    p.drawPath(body);
    // Bands.
    p.setBrush(Qt::NoBrush);
    // The brush is cleared above so these open arcs are not filled. Each band is the lower half of
    // an ellipse at 38% and 68% of the height: h = 14 puts them 5.32 and 9.52 below y.
    for (qreal band : {h * 0.38, h * 0.68}) {
        QPainterPath arc;
        arc.arcMoveTo(x, y + band - e / 2, w, e, 180);
        arc.arcTo(x, y + band - e / 2, w, e, 180, 180);
        p.drawPath(arc);
    }
    p.setBrush(fill.lighter(135));
    p.drawEllipse(QRectF(x, y, w, e));
}

// The folder's back with its tab. Both folder shapes draw it first so that their fronts cover its
// lower part.
void folderBack(QPainter& p)
{
    QPainterPath back;
    back.moveTo(3, 7);
    back.lineTo(12, 7);
    back.lineTo(14.5, 10);
    back.lineTo(29, 10);
    back.lineTo(29, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(pen(kFolderDark));
    p.setBrush(kFolder);
    p.drawPath(back);
}

// The lighter front covers the back from 12.5 down to the same bottom line, 26.
void closedFolder(QPainter& p)
{
    folderBack(p);
    p.setBrush(kFolderLight);
    p.drawRect(QRectF(3, 12.5, 26, 13.5));
}

// The white sheet is drawn between the back and the slanted front so it appears to stick out of
// the open folder.
void openFolder(QPainter& p)
{
    folderBack(p);
    p.setBrush(kPaper);
    p.setPen(pen(kGrey, 1));
    p.drawRect(QRectF(6, 12, 20, 10));
    QPainterPath front;
    front.moveTo(7, 15);
    front.lineTo(31, 15);
    front.lineTo(27, 26);
    front.lineTo(3, 26);
    front.closeSubpath();
    p.setPen(pen(kFolderDark));
    p.setBrush(kFolderLight);
    p.drawPath(front);
}

// Centred at (25, 25) with radius 6.5, it reaches 31.5 and stays inside the grid. Callers draw it
// last so it sits over the bottom-right of their picture.
void plusBadge(QPainter& p)
{
    p.setPen(pen(kPaper, 1.5));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(25, 25), 6.5, 6.5);
    p.setPen(pen(kPaper, 2.2));
    p.drawLine(QPointF(25, 21.5), QPointF(25, 28.5));
    p.drawLine(QPointF(21.5, 25), QPointF(28.5, 25));
}

// FindField passes a light header. Every other caller uses the default blue.
void table(QPainter& p, const QColor& header = kBlue)
{
    const QRectF r(3, 6, 26, 20);
    p.setPen(pen(kOutline));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(header);
    p.drawRect(QRectF(3, 6, 26, 5));
    p.setPen(pen(kGrey, 1));
    for (qreal x : {11.5, 20.5})
        p.drawLine(QPointF(x, 11), QPointF(x, 26));
    for (qreal y : {16.0, 21.0})
        p.drawLine(QPointF(3, y), QPointF(29, y));
}

// (cx, cy) sits just above the head: the head's top is at cy - 2 and the shoulders end at cy + 15.
// mailList's person at (20, 5) spans y 3 to 20.
void person(QPainter& p, qreal cx, qreal cy, const QColor& c)
{
    p.setPen(pen(c.darker(140)));
    p.setBrush(c);
    QPainterPath body;
    body.moveTo(cx - 7, cy + 15);
    body.lineTo(cx - 7, cy + 10);
    body.cubicTo(cx - 7, cy + 6, cx + 7, cy + 6, cx + 7, cy + 10);
    body.lineTo(cx + 7, cy + 15);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(cx, cy + 2), 4, 4);
}

void mailList(QPainter& p)
{
    // The paler, higher person is drawn first so the front one overlaps it.
    person(p, 20, 5, QColor(0x8c, 0xc7, 0x9b));
    person(p, 12, 9, kGreen);
}

void envelope(QPainter& p, const QRectF& r, const QColor& fill = kPaper)
{
    p.setPen(pen(kOutline));
    p.setBrush(fill);
    p.drawRect(r);
    QPainterPath flap;
    flap.moveTo(r.left(), r.top());
    // The flap's point reaches 60% of the way down the envelope.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.6);
    flap.lineTo(r.right(), r.top());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void message(QPainter& p) { envelope(p, QRectF(3, 8, 26, 17)); }

// An open path with no brush, so only the wire is stroked.
void paperclip(QPainter& p)
{
    QPainterPath clip;
    clip.moveTo(21, 11);
    clip.lineTo(21, 23);
    clip.arcTo(13, 19, 8, 8, 0, -180);
    clip.lineTo(13, 8);
    clip.arcTo(13, 3, 6, 6, 180, -180);
    clip.lineTo(19, 21);
    clip.arcTo(15, 19, 4, 4, 0, -180);
    clip.lineTo(15, 11);
    p.setPen(pen(kOutline, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void outbox(QPainter& p)
{
    QPainterPath tray;
    tray.moveTo(3, 18);
    tray.lineTo(10, 18);
    tray.lineTo(12, 22);
    tray.lineTo(20, 22);
    tray.lineTo(22, 18);
    tray.lineTo(29, 18);
    tray.lineTo(29, 28);
    tray.lineTo(3, 28);
    tray.closeSubpath();
    p.setPen(pen(kOutline));
    p.setBrush(kLightBlue);
    p.drawPath(tray);
    QPainterPath arrow;
    arrow.moveTo(16, 2.5);
    arrow.lineTo(23, 10);
    arrow.lineTo(18.5, 10);
    arrow.lineTo(18.5, 18);
    arrow.lineTo(13.5, 18);
    arrow.lineTo(13.5, 10);
    arrow.lineTo(9, 10);
    arrow.closeSubpath();
    p.setPen(pen(kOrange.darker(130)));
    p.setBrush(kOrange);
    p.drawPath(arrow);
}

// Undo uses this as is. Redo mirrors it.
void curvedArrow(QPainter& p)
{
    QPainterPath path;
    path.moveTo(25, 25);
    path.cubicTo(28, 9, 12, 5, 8, 15);
    p.setPen(pen(kBlue, 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPolygonF head;
    head << QPointF(2, 11) << QPointF(13, 13) << QPointF(6, 22);
    p.setPen(pen(kBlue, 1));
    p.setBrush(kBlue);
    p.drawPolygon(head);
}

void magnifier(QPainter& p, qreal cx, qreal cy, qreal r)
{
    // The handle is drawn first so the half-transparent lens (alpha 220) sits over its inner end.
    // It runs diagonally from 0.7r to 1.8r from the centre.
    p.setPen(pen(kOutline, 4));
    p.drawLine(QPointF(cx + r * 0.7, cy + r * 0.7), QPointF(cx + r * 1.8, cy + r * 1.8));
    p.setPen(pen(kOutline, 2.2));
    p.setBrush(QColor(0xdd, 0xea, 0xfa, 220));
    p.drawEllipse(QPointF(cx, cy), r, r);
}

void pageLines(QPainter& p, const QRectF& r)
{
    p.setPen(pen(kGrey, 1));
    // Lines start 4 below the top, repeat every 3.5 and stop 2 above the bottom. For the Save
    // label at top 16 and height 10 that gives lines at y = 20 and 23.5.
    for (qreal y = r.top() + 4; y < r.bottom() - 2; y += 3.5)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void page(QPainter& p, const QRectF& r)
{
    p.setPen(pen(kOutline));
    p.setBrush(kPaper);
    p.drawRect(r);
    pageLines(p, r);
}

// The shaft is 4 wide and the head 5 long and 11 wide, with the tip at x + len. SendAll's (14,
// 25.5, 17) puts the tip at x = 31.
void rightArrow(QPainter& p, qreal x, qreal y, qreal len)
{
    QPainterPath a;
    a.moveTo(x, y - 2);
    a.lineTo(x + len - 5, y - 2);
    a.lineTo(x + len - 5, y - 5.5);
    a.lineTo(x + len, y);
    a.lineTo(x + len - 5, y + 5.5);
    a.lineTo(x + len - 5, y + 2);
    a.lineTo(x, y + 2);
    a.closeSubpath();
    p.setPen(pen(kOrange.darker(130), 1));
    p.setBrush(kOrange);
    p.drawPath(a);
}

const QHash<QString, Painter>& painters()
{
    // The function-local static is built once, on the first call, and shared by every icon and
    // engine after that.
    static const QHash<QString, Painter> map = {
        {QStringLiteral("ClosedFolder"),
         [](QPainter& p) {
             closedFolder(p);
             cylinder(p, 17, 13, 11, 14, kBlue);
         }},
        {QStringLiteral("OpenFolder"),
         [](QPainter& p) {
             openFolder(p);
             cylinder(p, 17, 13, 11, 14, kBlue);
         }},
        {QStringLiteral("UnavailableFolder"),
         [](QPainter& p) {
             // A database that could not be opened: greyed, crossed out.
             p.setOpacity(0.55);
             // The dimmed part is drawn at 55% opacity. Opacity is restored before the cross so
             // the red lines stay at full strength.
             closedFolder(p);
             cylinder(p, 17, 13, 11, 14, kGrey);
             p.setOpacity(1);
             p.setPen(pen(kRed, 3.5));
             p.drawLine(QPointF(17, 14), QPointF(29, 28));
             p.drawLine(QPointF(29, 14), QPointF(17, 28));
         }},
        {QStringLiteral("Table"), [](QPainter& p) { table(p); }},
        {QStringLiteral("MailList"), mailList},
        {QStringLiteral("Message"), message},
        {QStringLiteral("Attachment"), paperclip},
        {QStringLiteral("Outbox"), outbox},
        {QStringLiteral("Database"), [](QPainter& p) { cylinder(p, 5, 2, 22, 28, kBlue); }},
        {QStringLiteral("NewDatabase"),
         [](QPainter& p) {
             cylinder(p, 4, 3, 18, 24, kBlue);
             plusBadge(p);
         }},
        {QStringLiteral("OpenDatabase"),
         [](QPainter& p) {
             cylinder(p, 14, 2, 12, 14, kBlue);
             QPainterPath front;
             front.moveTo(7, 15);
             front.lineTo(31, 15);
             front.lineTo(27, 27);
             front.lineTo(3, 27);
             front.closeSubpath();
             p.setPen(pen(kFolderDark));
             p.setBrush(kFolder);
             p.drawRect(QRectF(3, 10, 12, 17));
             p.setBrush(kFolderLight);
             p.drawPath(front);
         }},
        {QStringLiteral("Save"),
         [](QPainter& p) {
             p.setPen(pen(kOutline));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 2.5, 2.5);
             p.setBrush(QColor(0xd8, 0xde, 0xe6));
             p.drawRect(QRectF(10, 4, 12, 8));
             p.setBrush(kPaper);
             p.drawRect(QRectF(8, 16, 16, 10));
             pageLines(p, QRectF(8, 16, 16, 10));
         }},
        {QStringLiteral("Print"),
         [](QPainter& p) {
             page(p, QRectF(9, 3, 14, 10));
             p.setPen(pen(kOutline));
             p.setBrush(QColor(0xc9, 0xd1, 0xda));
             p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(25, 15), 1.3, 1.3);
             page(p, QRectF(9, 19, 14, 10));
         }},
        {QStringLiteral("Cut"),
         [](QPainter& p) {
             p.setPen(pen(kGrey.darker(120), 2.6));
             p.drawLine(QPointF(12.5, 19), QPointF(22, 3));
             p.drawLine(QPointF(19.5, 19), QPointF(10, 3));
             p.setPen(pen(kRed, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(10, 23.5), 4.2, 4.2);
             p.drawEllipse(QPointF(22, 23.5), 4.2, 4.2);
         }},
        {QStringLiteral("Copy"),
         [](QPainter& p) {
             page(p, QRectF(4, 3, 15, 19));
             page(p, QRectF(12, 10, 15, 19));
         }},
        {QStringLiteral("Paste"),
         [](QPainter& p) {
             p.setPen(pen(QColor(0x8a, 0x5d, 0x2f)));
             p.setBrush(QColor(0xc0, 0x8a, 0x52));
             p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
             p.setBrush(kGrey);
             p.drawRoundedRect(QRectF(9, 2.5, 10, 5), 1.5, 1.5);
             page(p, QRectF(13, 11, 15, 18));
         }},
        {QStringLiteral("Delete"),
         [](QPainter& p) {
             p.setPen(pen(kRed, 5));
             p.drawLine(QPointF(8, 8), QPointF(24, 24));
             p.drawLine(QPointF(24, 8), QPointF(8, 24));
         }},
        {QStringLiteral("Undo"), curvedArrow},
        {QStringLiteral("Redo"),
         [](QPainter& p) {
             // Translate then scale maps x to 32 - x, mirroring Undo's arrow across the grid: its
             // head point (2, 11) lands at (30, 11).
             p.translate(32, 0);
             p.scale(-1, 1);
             curvedArrow(p);
         }},
        {QStringLiteral("Help"),
         [](QPainter& p) {
             p.setPen(pen(kBlue.darker(130)));
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(3, 3, 26, 26));
             QFont f;
             f.setBold(true);
             // The pixel size is in grid units, so the "?" scales with the icon like every other
             // shape.
             f.setPixelSize(20);
             p.setFont(f);
             p.setPen(kPaper);
             p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("Web"),
         [](QPainter& p) {
             p.setPen(pen(kBlue.darker(120), 1.4));
             p.setBrush(kLightBlue);
             p.drawEllipse(QRectF(3, 3, 26, 26));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(10, 3, 12, 26));
             p.drawLine(QPointF(16, 3), QPointF(16, 29));
             p.drawLine(QPointF(3, 16), QPointF(29, 16));
             p.drawLine(QPointF(5.5, 9.5), QPointF(26.5, 9.5));
             p.drawLine(QPointF(5.5, 22.5), QPointF(26.5, 22.5));
         }},
        {QStringLiteral("NewMailList"),
         [](QPainter& p) {
             mailList(p);
             plusBadge(p);
         }},
        {QStringLiteral("NewField"),
         [](QPainter& p) {
             table(p);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x3a, 0xa6, 0x55, 90));
             p.drawRect(QRectF(20.5, 11, 8.5, 15));
             plusBadge(p);
         }},
        {QStringLiteral("FindField"),
         [](QPainter& p) {
             table(p, kLightBlue);
             magnifier(p, 14, 14, 6.5);
         }},
        {QStringLiteral("NewMessage"),
         [](QPainter& p) {
             envelope(p, QRectF(2, 6, 25, 17));
             plusBadge(p);
         }},
        {QStringLiteral("Send"),
         [](QPainter& p) {
             QPainterPath plane;
             plane.moveTo(2, 15);
             plane.lineTo(30, 3);
             plane.lineTo(21, 29);
             plane.lineTo(15.5, 19.5);
             plane.closeSubpath();
             p.setPen(pen(kBlue.darker(130)));
             p.setBrush(kLightBlue);
             p.drawPath(plane);
             p.drawLine(QPointF(30, 3), QPointF(15.5, 19.5));
         }},
        {QStringLiteral("Preview"),
         [](QPainter& p) {
             QPainterPath eye;
             eye.moveTo(2, 16);
             eye.quadTo(16, 2, 30, 16);
             eye.quadTo(16, 30, 2, 16);
             p.setPen(pen(kOutline, 1.4));
             p.setBrush(kPaper);
             p.drawPath(eye);
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(16, 16), 5.5, 5.5);
             p.setBrush(kOutline);
             p.drawEllipse(QPointF(16, 16), 2.2, 2.2);
         }},
        {QStringLiteral("Schedule"),
         [](QPainter& p) {
             p.setPen(pen(kOutline, 2));
             p.setBrush(kPaper);
             p.drawEllipse(QRectF(3, 3, 26, 26));
             p.drawLine(QPointF(16, 16), QPointF(16, 8));
             p.drawLine(QPointF(16, 16), QPointF(22, 19));
         }},
        {QStringLiteral("NewAttachment"),
         [](QPainter& p) {
             paperclip(p);
             plusBadge(p);
         }},
        {QStringLiteral("InsertSignature"),
         [](QPainter& p) {
             p.setPen(pen(kGrey, 1.5));
             p.drawLine(QPointF(3, 27), QPointF(29, 27));
             QPainterPath sig;
             sig.moveTo(3, 23);
             sig.cubicTo(7, 9, 9, 29, 13, 19);
             sig.cubicTo(16, 11, 17, 27, 21, 20);
             p.setPen(pen(kBlue, 2));
             p.setBrush(Qt::NoBrush);
             p.drawPath(sig);
             QPolygonF nib;
             nib << QPointF(19, 18) << QPointF(27, 4) << QPointF(31, 7) << QPointF(23, 21);
             p.setPen(pen(kOrange.darker(140), 1));
             p.setBrush(kOrange);
             p.drawPolygon(nib);
         }},
        {QStringLiteral("SendAll"),
         [](QPainter& p) {
             envelope(p, QRectF(8, 3, 21, 14), kLightBlue);
             envelope(p, QRectF(3, 9, 21, 14));
             rightArrow(p, 14, 25.5, 17);
         }},
        {QStringLiteral("Veltrana"),
         [](QPainter& p) {
             // The gradient runs from the top to the bottom of the whole grid.
             QLinearGradient g(0, 0, 0, 32);
             g.setColorAt(0, QColor(0x4f, 0x93, 0xe8));
             g.setColorAt(1, QColor(0x24, 0x5c, 0xb0));
             p.setPen(Qt::NoPen);
             p.setBrush(g);
             p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
             envelope(p, QRectF(10, 6, 17, 12), kLightBlue);
             envelope(p, QRectF(5, 12, 19, 13));
             p.setPen(pen(kOrange, 2.4));
             p.drawLine(QPointF(20, 27.5), QPointF(29, 27.5));
             p.drawLine(QPointF(26, 24.5), QPointF(29, 27.5));
             p.drawLine(QPointF(26, 30.5), QPointF(29, 27.5));
         }},
    };
    return map;
}

QImage render(const Painter& paint, const QSize& size)
{
    // The new image's pixels are not set, so it is filled transparent first. The scale maps the
    // grid onto the requested size: 16 x 16 gives 0.5. A non-square size stretches the picture.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size.width() / 32.0, size.height() / 32.0);
    paint(p);
    return img;
}

QImage disabled(QImage img)
{
    // Each pixel becomes grey at 40% of its alpha. Because the format is premultiplied, the grey
    // is rescaled with the new alpha: grey 200 at alpha 255 becomes alpha 102 and grey 200 * 102 /
    // 255 = 80. Fully transparent pixels stay 0, which avoids dividing by zero.
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int grey = qGray(c);
            const int a = qAlpha(c) * 2 / 5;
            // Premultiplied: scale the grey with the new alpha.
            const int g = qAlpha(c) ? grey * a / qAlpha(c) : 0;
            line[x] = qRgba(g, g, g, a);
        }
    }
    return img;
}

class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(Painter p) : m_paint(std::move(p)) {}
    QIconEngine* clone() const override { return new PaintedIconEngine(m_paint); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Rendering at rect size times the device pixel ratio keeps the icon sharp on high-density
        // screens. Setting the ratio on the pixmap makes drawPixmap fit it back into rect's
        // logical size. A painter with no device is treated as ratio 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // An empty size returns a null pixmap. Every call paints anew, and the state is ignored,
        // so on and off look the same.
        if (size.isEmpty())
            return {};
        QImage img = render(m_paint, size);
        if (mode == QIcon::Disabled)
            img = disabled(img);
        return QPixmap::fromImage(img);
    }

    // Since any size can be painted, the requested size is always the actual one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // These are only the sizes advertised to Qt. pixmap() accepts any size.
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                QSize(128, 128), QSize(256, 256)};
    }
    QString key() const override { return QStringLiteral("VtIcon"); }

private:
    Painter m_paint;
};

} // namespace

QIcon VtIcon(const QString& name)
{
    // An unknown name returns a null icon. The QIcon takes ownership of the new engine, which
    // keeps its own copy of the painting function.
    const auto it = painters().constFind(name);
    if (it == painters().constEnd())
        return {};
    return QIcon(new PaintedIconEngine(*it));
}

void PaintVtIcon(QPainter& p, const QString& name, const QRectF& rect)
{
    // An unknown name draws nothing.
    const auto it = painters().constFind(name);
    if (it == painters().constEnd())
        return;
    // save() and restore() return the caller's transform, pen, brush and render hints once the
    // picture is drawn.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    p.scale(rect.width() / 32.0, rect.height() / 32.0);
    (*it)(p);
    p.restore();
}

} // namespace vt
