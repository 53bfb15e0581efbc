/*
 * Builds the database information pane: bold captions in one column beside wrapping,
 * mouse-selectable values in the other, with a notice row spanning both columns below them, all
 * set as the PaneFrame's content. ShowDatabaseInfo fills the values from a node holding a
 * VTDatabase and picks the notice: the reason a database is unavailable comes first, else a
 * read-only text chosen by the kind db::ReadOnlyKind reports. paintEvent lets the frame paint,
 * then draws a faint database picture in the lower right when the pane is large enough.
 */
#include "DatabasePane.h"

#include "Icons.h"
#include "db/engine/Engine.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace vt {
namespace {
// Creates a named label under parent; a zero tag skips setTag, which is how the value and notice
// labels are made.
QLabel* label(QWidget* parent, const char* name, int tag)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (tag)
        setTag(l, tag);
    return l;
}
} // namespace

DatabasePane::DatabasePane(QWidget* parent) : PaneFrame(QStringLiteral("picDatabase"), parent)
{
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);

    lblName = label(body, "lblDatabaseName", 2123);
    lblType = label(body, "lblDatabaseType", 2124);
    lblReadOnly = label(body, "lblDatabaseReadOnly", 2125);
    lblNameValue = label(body, "lblDatabaseNameValue", 0);
    lblTypeValue = label(body, "lblDatabaseTypeValue", 0);
    lblReadOnlyValue = label(body, "lblDatabaseReadOnlyValue", 0);
    int row = 0;
    for (auto [caption, value] : {std::pair{lblName, lblNameValue}, std::pair{lblType, lblTypeValue},
                                  std::pair{lblReadOnly, lblReadOnlyValue}}) {
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Each value takes the pane's width beside its caption; long paths wrap.
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The Ignored horizontal policy keeps a long value from raising the pane's minimum width;
        // the grid gives it whatever column 1 has.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    lblNotice = label(body, "lblDatabaseNotice", 0);
    lblNotice->setWordWrap(true);
    lblNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The notice spans both columns on the row after the last caption.
    grid->addWidget(lblNotice, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The empty row below the notice takes all spare height, so the rows stay packed at the top.
    grid->setRowStretch(row, 1);
    setContent(body);
}

void DatabasePane::ShowDatabaseInfo(Node* dbNode)
{
    // A null node, or one that as<VTDatabase> does not yield a database for, returns before any
    // label changes.
    const VTDatabase* db = dbNode ? dbNode->as<VTDatabase>() : nullptr;
    if (!db)
        return;
    lblNameValue->setText(dbNode->text);
    // An empty Connect string is shown as Access.
    lblTypeValue->setText(db->Connect.isEmpty() ? QStringLiteral("Access") : db->Connect);
    lblReadOnlyValue->setText(ResText(db->ReadOnly ? 1122 : 1123));
    QString notice;
    // Unavailable is checked first, so a database that is both unavailable and read-only shows
    // only the unavailable notice.
    if (!db->Unavailable.isEmpty())
        notice = ResText(1403).arg(db->Unavailable) + QStringLiteral("\n\n") + ResText(1404);
    else if (db->ReadOnly) {
        // An ODBC database gets an empty kind and so the same text as an unknown kind; a kind of
        // "Access" picks its own text, and any other kind is inserted into a third one.
        const QString kind = db->ODBC ? QString() : db::ReadOnlyKind(db->Connect, dbNode->text);
        notice = kind.isEmpty()                         ? ResText(1401)
            : kind == QLatin1String("Access") ? ResText(1402)
                                              : ResText(1405).arg(kind);
    }
    lblNotice->setText(notice);
    // Hidden when empty, so the notice row takes no space.
    lblNotice->setVisible(!notice.isEmpty());
}

void DatabasePane::paintEvent(QPaintEvent* e)
{
    PaneFrame::paintEvent(e);
    // The background picture: a large, faint database in the lower right.
    QPainter p(this);
    // The side is the smallest of half the width, half the height and 220. For example, a 300 by
    // 600 pane gives min(150, 300, 220) = 150, drawn 24 pixels in from the right and bottom edges.
    const int side = std::min({width() / 2, height() / 2, 220});
    // Below 48 pixels the picture is left out rather than drawn too small.
    if (side < 48)
        return;
    p.setOpacity(0.12);
    PaintVtIcon(p, QStringLiteral("Database"), QRectF(width() - side - 24, height() - side - 24, side, side));
}

} // namespace vt
