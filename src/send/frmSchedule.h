#pragma once
#include "Schedule.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vt {

// Message > Schedule...: sends the message later by itself, without the
// window, through veltrana-send. Where a user systemd runs it makes a timer
// (systemd-run) and lists the timers of this program, each of which it can
// cancel; elsewhere it shows the crontab line to add.
class frmSchedule : public QDialog {
    Q_OBJECT
public:
    // messagePath: the message as the tree names it; stableKey: gives the
    // message's stable key, making (and saving) it when needed; program and
    // dir: veltrana-send and the program directory it works on.
    frmSchedule(QWidget* owner, const QString& messagePath, std::function<QString()> stableKey,
                const QString& program, const QString& dir);

    ScheduleRequest request() const;
    // The command the schedule runs (its key made when needed).
    QStringList command();
    // Makes the timer (systemd); false after a message when it cannot.
    bool createTimer();
    void refreshTimers();
    // Cancels the selected timer after asking.
    void cancelTimer();
    void updateCrontabLine();

    bool usesSystemd() const { return m_systemd; }

    QDateTimeEdit* dtWhen = nullptr;
    QComboBox* cboRepeat = nullptr;
    QLineEdit* txtPasswordFile = nullptr;
    QPushButton* cmdCreate = nullptr;
    QTreeWidget* lvTimers = nullptr;
    QPushButton* cmdCancelTimer = nullptr;
    QLineEdit* txtCrontab = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    QString m_path;
    std::function<QString()> m_key;
    QString m_program;
    QString m_dir;
    bool m_systemd = false;
};

} // namespace vt
