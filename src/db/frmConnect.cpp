/*
 * Builds the Connect Database dialog and turns its state into an engine connect string. The list
 * holds the configured ODBC sources, each item keeping the bare source name in Qt::UserRole.
 * Choosing a list item and typing a string each clear the other, and refresh() enables OK only
 * while connectString() is non-empty. sourceName() derives a display name from that same string.
 */
#include "frmConnect.h"

#include "db/engine/Engine.h"
#include "db/engine/OdbcDriver.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vt {

frmConnect::frmConnect(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connect Database"));
    auto* v = new QVBoxLayout(this);
    lblSources = new QLabel(QStringLiteral("&Data sources:"), this);
    lstSources = new QListWidget(this);
    lblSources->setBuddy(lstSources);
    for (const db::OdbcSource& s : db::OdbcDataSources()) {
        // The visible text may carry the description, so the bare name is kept in Qt::UserRole for
        // connectString().
        auto* item = new QListWidgetItem(s.description.isEmpty() ? s.name : s.name + QStringLiteral("  (")
                                                                               + s.description + ')');
        item->setData(Qt::UserRole, s.name);
        lstSources->addItem(item);
    }
    if (lstSources->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("(No data sources are set up in odbc.ini.)"));
        // The placeholder has no flags, so it cannot be selected and OK stays disabled.
        none->setFlags(Qt::NoItemFlags);
        lstSources->addItem(none);
    }
    lblConnect = new QLabel(QStringLiteral("&Or a connection string (DRIVER=...;SERVER=...;DATABASE=...):"), this);
    txtConnect = new QLineEdit(this);
    lblConnect->setBuddy(txtConnect);
    chkReadOnly = new QCheckBox(QStringLiteral("Open &read-only"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    v->addWidget(lblSources);
    v->addWidget(lstSources);
    v->addWidget(lblConnect);
    v->addWidget(txtConnect);
    v->addWidget(chkReadOnly);
    v->addLayout(buttons);
    resize(520, 360);

    connect(lstSources, &QListWidget::itemSelectionChanged, this, [this] {
        if (!lstSources->selectedItems().isEmpty())
            txtConnect->clear();
        refresh();
    });
    // Double-click accepts only when OK is enabled, so it cannot accept with an empty connect
    // string.
    connect(lstSources, &QListWidget::itemDoubleClicked, this, [this] {
        if (cmdOK->isEnabled())
            accept();
    });
    // textEdited fires only on user edits, so the clear() in the selection handler does not
    // trigger this handler and deselect the list.
    connect(txtConnect, &QLineEdit::textEdited, this, [this] {
        if (!txtConnect->text().trimmed().isEmpty())
            lstSources->clearSelection();
        refresh();
    });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets OK's first state: disabled until a source or string exists.
    refresh();
}

void frmConnect::refresh() { cmdOK->setEnabled(!connectString().isEmpty()); }

QString frmConnect::connectString() const
{
    const QString typed = txtConnect->text().trimmed();
    if (!typed.isEmpty())
        return typed.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive) ? typed : "ODBC;" + typed;
    const auto sel = lstSources->selectedItems();
    if (sel.isEmpty())
        return {};
    return "ODBC;DSN=" + sel.front()->data(Qt::UserRole).toString();
}

QString frmConnect::sourceName() const
{
    const QString c = connectString();
    // The first non-empty value that ConnectValue finds, in this key order, names the database. A
    // string with none of these keys is shown as "ODBC".
    for (const char* key : {"DSN", "DATABASE", "DBQ", "SERVER"}) {
        const QString v = db::ConnectValue(c, QLatin1String(key));
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("ODBC");
}

} // namespace vt
