#pragma once
#include <QObject>
#include <QString>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vt {

// The server part of the mail settings as both settings dialogs show it:
// server name and port on one row, security, user name, password, and a
// file of extra trusted CAs. Reads "Internet Mail" on load and writes it on
// save; the password goes to the keyring (MailPassword), never to the
// settings file.
class MailServerFields : public QObject {
    Q_OBJECT
public:
    // Creates the controls inside parent; txtServer is given (the dialog's
    // own named box) and goes into the first row beside the port.
    MailServerFields(QWidget* parent, QLineEdit* txtServer);

    // Adds the rows below the server's label to form.
    void addRows(QFormLayout* form, QLabel* lblServer);
    // Adds the delivery rows (connections, retries, rate limit) to form:
    // only the dialog that calls this shows and writes them.
    void addDeliveryRows(QFormLayout* form);
    // Reads the settings; call it after the dialog's LocalizeForm.
    void load();
    // Writes the settings (and the password, when one was typed).
    void save();

    QLineEdit* txtServer = nullptr;
    QSpinBox* txtPort = nullptr;
    QComboBox* cboSecurity = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtCACertificates = nullptr;
    QPushButton* cmdCACertificates = nullptr;
    QLabel* lblPort = nullptr;
    QLabel* lblSecurity = nullptr;
    QLabel* lblUserName = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblCACertificates = nullptr;
    // The delivery rows (null until addDeliveryRows).
    QSpinBox* txtConnections = nullptr;
    QSpinBox* txtRetryWait = nullptr;  // seconds
    QSpinBox* txtMaxPerMinute = nullptr; // 0: no limit
    QSpinBox* txtMaxPerHour = nullptr;
    QLabel* lblConnections = nullptr;
    QLabel* lblRetryWait = nullptr;
    QLabel* lblRateLimit = nullptr;

private:
    void portEdited(int port);
    void loadDelivery();
    void saveDelivery();
    QWidget* m_parent;
};

} // namespace vt
