#pragma once
// The Connect Database dialog: the data sources of odbc.ini (user and system)
// in a list, or a driver connection string typed in, and whether to open the
// source read-only. OK is offered once a source is chosen or a string typed.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vt {

class frmConnect : public QDialog {
    Q_OBJECT
public:
    explicit frmConnect(QWidget* parent = nullptr);

    QLabel* lblSources = nullptr;
    QListWidget* lstSources = nullptr;
    QLabel* lblConnect = nullptr;
    QLineEdit* txtConnect = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // After OK: the engine's connect string ("ODBC;DSN=name" or "ODBC;" and
    // the typed string) and the name the database is shown under.
    QString connectString() const;
    QString sourceName() const;

private:
    void refresh();
};

} // namespace vt
