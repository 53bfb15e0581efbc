#pragma once
#include <QWidget>

class QLabel;

namespace vt {

// The splash window of start-up: borderless, centred on the screen, the
// program's picture with the product name, version line and legal lines over
// it. It has no controls.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblTrademarks = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// "Version" + " " + major + "." + minor.
QString VersionLine();

} // namespace vt
