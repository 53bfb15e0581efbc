#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace vt {

// The about box: picture, product name, version line, description, legal
// notice, a separating line, the legal warning and an OK button.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* cmdOK = nullptr;
};

} // namespace vt
