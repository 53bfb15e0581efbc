#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vt {

namespace db {
class TableDef;
}

// The New Field dialog: a name and a kind (text of 64 characters, number,
// flag or date); OK adds the field to the table definition mpTableDef.
class frmFieldNew : public QDialog {
    Q_OBJECT
public:
    explicit frmFieldNew(QWidget* parent = nullptr);

    // The table definition to extend (not owned).
    db::TableDef* mpTableDef = nullptr;

    QRadioButton* opbTypeText = nullptr;
    QRadioButton* opbTypeNumeric = nullptr;
    QRadioButton* opbTypeFlag = nullptr;
    QRadioButton* opbTypeDate = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void ok();
};

// Adds a field named name of the kind chosen (the engine type codes of text,
// double, flag or date) to def: text fields hold 64 characters and may be
// empty. Throws VtError when the engine refuses.
void AppendNewField(db::TableDef& def, const QString& name, int type);

} // namespace vt
