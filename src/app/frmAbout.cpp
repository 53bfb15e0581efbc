/*
 * Builds the modal about box in code. A picture sits at the left beside four text rows, with a
 * separator and the warning across the full width, and an OK button at the right. Text tags are
 * set before LocalizeForm runs, and the version texts are set after it, so their values are the
 * ones shown. The size is fixed once all texts are in.
 */
#include "frmAbout.h"

#include "Icons.h"
#include "VersionInfo.h"
#include "frmSplash.h"
#include "texts/LocalizeForm.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vt {

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setTag(this, 2000);
    setModal(true);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    picIcon = label("picIcon");
    picIcon->setPixmap(VtIcon(QStringLiteral("Veltrana")).pixmap(64, 64));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblProductName = label("lblProductName");
    QFont f = lblProductName->font();
    // The product name is six points larger than the label's default font, and bold.
    f.setPointSizeF(f.pointSizeF() + 6);
    f.setBold(true);
    lblProductName->setFont(f);
    lblVersion = label("lblVersion");
    lblDescription = label("lblDescription");
    lblCopyright = label("lblCopyright");
    lblWarning = label("lblWarning");
    setTag(lblWarning, 2002);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("linSeparator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    setTag(cmdOK, 2001);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    // OK accepts the dialog. As the default button, Enter also triggers it.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 18, 18, 14);
    grid->setHorizontalSpacing(16);
    // The picture spans rows 0 to 3 of column 0, beside the four labels in column 1.
    grid->addWidget(picIcon, 0, 0, 4, 1);
    grid->addWidget(lblProductName, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->addWidget(lblCopyright, 3, 1);
    grid->addWidget(line, 4, 0, 1, 2);
    grid->addWidget(lblWarning, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    grid->addLayout(buttons, 6, 0, 1, 2);
    // Only column 1 stretches, so extra width goes to the texts and the picture column keeps its
    // size.
    grid->setColumnStretch(1, 1);

    LocalizeForm(this);
    lblProductName->setText(version::ProductName());
    lblVersion->setText(VersionLine());
    lblDescription->setText(version::Description());
    lblCopyright->setText(version::LegalCopyright());

    // The height is fixed from the size hint after the texts are set, so the wrapped texts are
    // counted at their final length.
    setFixedWidth(440);
    setFixedHeight(sizeHint().height());
    // The owner's frame centre minus the dialog's own centre gives the position that centres the
    // dialog on its owner.
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
}

} // namespace vt
