#pragma once
#include "SmtpSession.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vt {


// The send window: a status line and Cancel over an SmtpSession. Its error
// log is shown when the window is released, if anything was logged.
class frmSendSMTP : public QDialog {
    Q_OBJECT
public:
    explicit frmSendSMTP(QWidget* owner = nullptr);
    ~frmSendSMTP() override;

    SmtpSession& session() { return m_session; }
    // Loads the window (texts, sender, timer) and runs it modally.
    int run();

    // How the error log is shown on release (tests capture it instead).
    static void setErrorLogShower(std::function<void(const QString& log)> f);
    // How long the summary stays on screen when sending ends (0: the window
    // closes at once; tests and benchmarks).
    static void setSummaryPause(int ms);

    QLabel* lblSendMail = nullptr;
    QProgressBar* prgSendMail = nullptr; // which message of how many
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdPause = nullptr; // "Pause" / "Resume"

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void sessionEnded();

    SmtpSession m_session;
    bool m_ended = false;
    int m_progressNumber = 0;
    int m_progressTotal = 0;
    QTimer m_labelTimer; // paces the label's repaints
};

} // namespace vt
