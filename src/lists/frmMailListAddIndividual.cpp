/*
 * Shows the table rows that are not yet members of a mail list in a grid bound to
 * datMailListAddIndividual, and on OK includes chosen rows in the list. The opener sets pDB,
 * pTable, pML, DatabaseName and RecordSource, then calls load, which opens RecordSource and
 * enables OK only when there are rows. ok walks the grid's selected rows through BoundGrid,
 * calling IncludeCurrentRecord for each while the data control stands on that row, and falls back
 * to the current row. The data control's caption follows each move through its moved signal.
 */
#include "frmMailListAddIndividual.h"

#include "BoundGrid.h"
#include "FixedDialog.h"
#include "MailLists.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/DataObjects.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vt {

frmMailListAddIndividual::frmMailListAddIndividual(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMailListAddIndividual"));
    setTag(this, 2014);

    lblMailListAddIndividual = new QLabel(this);
    lblMailListAddIndividual->setObjectName(QStringLiteral("lblMailListAddIndividual"));
    setTag(lblMailListAddIndividual, 2094);
    dbgMailListAddIndividual = new QTableView(this);
    dbgMailListAddIndividual->setObjectName(QStringLiteral("dbgMailListAddIndividual"));
    lblMailListAddIndividual->setBuddy(dbgMailListAddIndividual);
    datMailListAddIndividual = new DataControl(this);
    datMailListAddIndividual->setObjectName(QStringLiteral("datMailListAddIndividual"));
    // Ties the grid view to the data control, so the grid shows the control's recordset and
    // selection walks move the control's position.
    m_grid = new BoundGrid(dbgMailListAddIndividual, datMailListAddIndividual);
    lblMailListAddIndividualError = new QLabel(this);
    lblMailListAddIndividualError->setObjectName(QStringLiteral("lblMailListAddIndividualError"));
    lblMailListAddIndividualError->setWordWrap(true);
    // Dark red text for the load failure, hidden until load finds an error.
    QPalette pal = lblMailListAddIndividualError->palette();
    pal.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    lblMailListAddIndividualError->setPalette(pal);
    lblMailListAddIndividualError->hide();

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    setTag(cmdOK, 2001);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setTag(cmdCancel, 2021);
    cmdCancel->setAutoDefault(false);

    // The label over the grid, the record-source control under it, and the
    // buttons in a column on the right.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(5);
    grid->addWidget(lblMailListAddIndividual, 0, 0, 1, 2);
    grid->addWidget(dbgMailListAddIndividual, 1, 0);
    grid->addWidget(lblMailListAddIndividualError, 2, 0);
    grid->addWidget(datMailListAddIndividual, 3, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(7);
    // 975 twips converted at this window's dpi: 65 pixels at 96 dpi.
    const int buttonWidth = int(975 * logicalDpiX() / 1440.0 + 0.5);
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setMinimumWidth(buttonWidth);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // The button column spans the grid, error and record-control rows.
    grid->addLayout(buttons, 1, 1, 3, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    connect(cmdOK, &QPushButton::clicked, this, &frmMailListAddIndividual::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The caption shows the record position again after every move.
    connect(datMailListAddIndividual, &DataControl::moved, this, [this] {
        datMailListAddIndividual->setCaption(
            RecordPositionText(ResText(1126), datMailListAddIndividual->Recordset().get()));
    });
}

void frmMailListAddIndividual::load()
{
    LocalizeForm(this);
    // Larger than its design, so that the grid shows several columns and rows.
    MakeFixedDialog(this, 10500, 4800);
    QString error;
    // Without pDB nothing is bound and error stays empty, so no message appears and OK stays off
    // unless a recordset is already there.
    if (pDB)
        BindDataControl(*datMailListAddIndividual, *pDB, DatabaseName, RecordSource, &error);
    lblMailListAddIndividualError->setText(
        error.isEmpty() ? QString() : QStringLiteral("The rows that are not members could not be read: ") + error);
    lblMailListAddIndividualError->setVisible(!error.isEmpty());
    cmdOK->setEnabled(false);
    const db::RecordsetPtr rs = datMailListAddIndividual->Recordset();
    // OK needs an open recordset with at least one candidate row.
    cmdOK->setEnabled(rs && rs->isOpen() && rs->RecordCount() > 0);
    datMailListAddIndividual->setCaption(RecordPositionText(ResText(1126), rs.get()));
}

void frmMailListAddIndividual::IncludeCurrentRecord()
{
    // Without the table or the list nothing is included.
    if (pTable && pML)
        vt::IncludeCurrentRecord(*pTable, *pML, datMailListAddIndividual->Recordset().get());
}

void frmMailListAddIndividual::ok()
{
    // The selected rows, or the current one when none is selected.
    const db::RecordsetPtr rs = datMailListAddIndividual->Recordset();
    // The current row is used when there is no recordset, when it cannot give bookmarks for
    // walking the selection, or when forEachSelectedRow reports false.
    if (!rs || !rs->Bookmarkable() || !m_grid->forEachSelectedRow([this] { IncludeCurrentRecord(); }))
        IncludeCurrentRecord();
    // The dialog closes as accepted whether or not any row was included.
    accept();
}

} // namespace vt
