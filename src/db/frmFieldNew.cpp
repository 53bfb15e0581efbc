/*
 * Provides the New Field dialog and AppendNewField, which adds a field to a TableDef. The
 * constructor creates named, tagged widgets, runs LocalizeForm, and then fixes the dialog size. OK
 * stays disabled while the name is empty. ok() maps the checked radio button to a field type and
 * appends the field to mpTableDef through AppendNewField, showing any VtError.
 */
#include "frmFieldNew.h"

#include "db/engine/Database.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vt {

void AppendNewField(db::TableDef& def, const QString& name, int type)
{
    // Text fields get size 64, and all other types size 0 (no declared size).
    auto f = def.CreateField(name, type, type == db::dbText ? 64 : 0);
    if (type == db::dbText)
        f->setAllowZeroLength(true);
    def.AppendField(std::move(f));
}

frmFieldNew::frmFieldNew(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFieldNew"));
    setTag(this, 2150);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    setTag(lblName, 2089);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    // Names are capped at 64 characters.
    txtName->setMaxLength(64);
    lblName->setBuddy(txtName);

    auto* kinds = new QGroupBox(this);
    kinds->setObjectName(QStringLiteral("fraType"));
    auto radio = [kinds](const char* name, int tag) {
        auto* b = new QRadioButton(kinds);
        b->setObjectName(QString::fromLatin1(name));
        setTag(b, tag);
        return b;
    };
    // Widget texts are not set in this constructor; each widget gets an object name and a numeric
    // tag before LocalizeForm runs.
    opbTypeText = radio("opbTypeText", 2085);
    opbTypeNumeric = radio("opbTypeNumeric", 2086);
    opbTypeFlag = radio("opbTypeFlag", 2087);
    opbTypeDate = radio("opbTypeDate", 2088);
    opbTypeText->setChecked(true);
    auto* kl = new QVBoxLayout(kinds);
    for (QRadioButton* b : {opbTypeText, opbTypeNumeric, opbTypeFlag, opbTypeDate})
        kl->addWidget(b);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    setTag(cmdOK, 2001);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setTag(cmdCancel, 2021);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(kinds, 1, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);

    connect(txtName, &QLineEdit::textChanged, this, [this](const QString& t) { cmdOK->setEnabled(!t.isEmpty()); });
    connect(cmdOK, &QPushButton::clicked, this, &frmFieldNew::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK starts disabled because setting no text leaves textChanged unfired.
    cmdOK->setEnabled(false);

    LocalizeForm(this);
    // Sizing is done after LocalizeForm so the fixed size fits the texts it set. The name box is
    // at least 28 'x' widths wide.
    txtName->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);
    setFixedSize(sizeHint());
}

void frmFieldNew::ok()
{
    const QString name = txtName->text();
    // With no table set, nothing is appended.
    if (!name.isEmpty() && mpTableDef) {
        // Numeric means dbDouble. Text is the fallback, and it is also the button checked by
        // default.
        const int type = opbTypeNumeric->isChecked() ? db::dbDouble
            : opbTypeFlag->isChecked()               ? db::dbBoolean
            : opbTypeDate->isChecked()               ? db::dbDate
                                                     : db::dbText;
        try {
            AppendNewField(*mpTableDef, name, type);
        } catch (const VtError& e) {
            ShowError(e);
        }
    }
    // The dialog closes in every case, after any error has been shown.
    accept();
}

} // namespace vt
