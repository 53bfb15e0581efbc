/*
 * Builds and drives the SMTP server widgets of a dialog. The constructor creates them on the
 * parent next to the server line edit it is given, addRows and addDeliveryRows place them in a
 * form layout, load fills them from the InternetMail settings, and save writes them back. The
 * delivery widgets exist only once addDeliveryRows has run; until then loadDelivery and
 * saveDelivery do nothing. The password is never loaded, and save passes a newly typed one to
 * MailPassword.
 */
#include "MailServerFields.h"

#include "DialogFrame.h"
#include "MailPassword.h"
#include "MailSettings.h"

#include "platform/Prompt.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace vt {
namespace {

// A named label whose mnemonic moves the focus to buddy.
QLabel* label(QWidget* parent, const char* name, QWidget* buddy)
{
    auto* l = NamedWidget<QLabel>(parent, name);
    l->setBuddy(buddy);
    return l;
}

// The choices of the security box, in order, with the setting each stands for.
const SmtpSecurity kChoices[] = {SmtpSecurity::Automatic, SmtpSecurity::StartTls, SmtpSecurity::Tls,
                                 SmtpSecurity::None};

// Text shown for each choice. The item data holds the enum as an int, which load and save go
// through with findData and currentData.
QString choiceText(SmtpSecurity s)
{
    switch (s) {
    case SmtpSecurity::Automatic: return QStringLiteral("STARTTLS when offered");
    case SmtpSecurity::StartTls: return QStringLiteral("STARTTLS");
    case SmtpSecurity::Tls: return QStringLiteral("SSL/TLS");
    case SmtpSecurity::None: return QStringLiteral("None (unencrypted)");
    }
    return {};
}
} // namespace

MailServerFields::MailServerFields(QWidget* parent, QLineEdit* server) : QObject(parent), txtServer(server), m_parent(parent)
{
    // Room for a usual server name beside the port, and for every choice.
    txtServer->setMinimumWidth(txtServer->fontMetrics().averageCharWidth() * 22);
    // Shows mail::SmtpPort until load sets the stored port.
    txtPort = NamedWidget<QSpinBox>(parent, "txtPort");
    txtPort->setRange(1, 65535);
    txtPort->setValue(mail::SmtpPort);
    cboSecurity = NamedWidget<QComboBox>(parent, "cboSecurity");
    for (SmtpSecurity s : kChoices)
        cboSecurity->addItem(choiceText(s), int(s));
    cboSecurity->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The width the longest choice needs becomes the minimum, so the form cannot squeeze it.
    cboSecurity->setMinimumWidth(cboSecurity->sizeHint().width());
    txtUserName = NamedWidget<QLineEdit>(parent, "txtUserName");
    txtUserName->setPlaceholderText(QStringLiteral("empty: no login"));
    txtPassword = NamedWidget<QLineEdit>(parent, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtCACertificates = NamedWidget<QLineEdit>(parent, "txtCACertificates");
    txtCACertificates->setPlaceholderText(QStringLiteral("optional, a PEM file"));
    cmdCACertificates = NamedWidget<QPushButton>(parent, "cmdCACertificates");
    cmdCACertificates->setToolTip(QStringLiteral("Choose a certificate file"));
    cmdCACertificates->setAutoDefault(false);
    // As narrow as its "...", not as wide as a text button.
    cmdCACertificates->setFixedWidth(cmdCACertificates->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);

    lblPort = label(parent, "lblPort", txtPort);
    lblSecurity = label(parent, "lblSecurity", cboSecurity);
    lblUserName = label(parent, "lblUserName", txtUserName);
    lblPassword = label(parent, "lblPassword", txtPassword);
    lblCACertificates = label(parent, "lblCACertificates", txtCACertificates);

    // Typing a port brings the security it usually goes with.
    connect(txtPort, &QSpinBox::valueChanged, this, &MailServerFields::portEdited);
    // An empty result from the file dialog leaves the field as it was.
    connect(cmdCACertificates, &QPushButton::clicked, this, [this] {
        const QString f = prompt().openFileName(QStringLiteral("Trusted CA file"),
                                                QStringLiteral("Certificates (*.pem *.crt);;All Files (*)"),
                                                txtCACertificates->text());
        if (!f.isEmpty())
            txtCACertificates->setText(f);
    });
}

void MailServerFields::addRows(QFormLayout* form, QLabel* lblServer)
{
    // Server, port label and port share one line, and the server takes the extra width.
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(txtServer, 1);
    serverRow->addWidget(lblPort);
    serverRow->addWidget(txtPort);
    form->addRow(lblServer, serverRow);
    form->addRow(lblSecurity, cboSecurity);
    form->addRow(lblUserName, txtUserName);
    form->addRow(lblPassword, txtPassword);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(txtCACertificates, 1);
    caRow->addWidget(cmdCACertificates);
    form->addRow(lblCACertificates, caRow);
}

void MailServerFields::addDeliveryRows(QFormLayout* form)
{
    // Created only here, so in a dialog that never calls this txtConnections stays null, which
    // loadDelivery and saveDelivery check.
    txtConnections = NamedWidget<QSpinBox>(m_parent, "txtConnections");
    txtConnections->setRange(1, mail::MaxConnections);
    txtConnections->setToolTip(QStringLiteral("Sessions the messages are sent over at the same time"));
    txtRetryWait = NamedWidget<QSpinBox>(m_parent, "txtRetryWait");
    // From 0 to one day in seconds; 0 is shown as the special text.
    txtRetryWait->setRange(0, 24 * 3600);
    txtRetryWait->setSingleStep(60);
    txtRetryWait->setSuffix(QStringLiteral(" s"));
    txtRetryWait->setSpecialValueText(QStringLiteral("no retries"));
    txtRetryWait->setToolTip(QStringLiteral("How long a message the server refuses for now is tried again "
                                            "while sending (30 s, then doubling)"));
    txtMaxPerMinute = NamedWidget<QSpinBox>(m_parent, "txtMaxPerMinute");
    txtMaxPerHour = NamedWidget<QSpinBox>(m_parent, "txtMaxPerHour");
    for (QSpinBox* box : {txtMaxPerMinute, txtMaxPerHour}) {
        // 0 means no limit and is shown as the special text.
        box->setRange(0, 1000000);
        box->setSpecialValueText(QStringLiteral("no limit"));
        box->setGroupSeparatorShown(true);
    }
    txtMaxPerMinute->setSuffix(QStringLiteral(" a minute"));
    txtMaxPerHour->setSuffix(QStringLiteral(" an hour"));
    lblConnections = label(m_parent, "lblConnections", txtConnections);
    lblRetryWait = label(m_parent, "lblRetryWait", txtRetryWait);
    // The rate label's mnemonic moves the focus to the per-minute box.
    lblRateLimit = label(m_parent, "lblRateLimit", txtMaxPerMinute);

    auto* connectionsRow = new QHBoxLayout;
    connectionsRow->addWidget(txtConnections);
    connectionsRow->addSpacing(12);
    connectionsRow->addWidget(lblRetryWait);
    connectionsRow->addWidget(txtRetryWait, 1);
    form->addRow(lblConnections, connectionsRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(txtMaxPerMinute, 1);
    rateRow->addWidget(txtMaxPerHour, 1);
    form->addRow(lblRateLimit, rateRow);
}

void MailServerFields::loadDelivery()
{
    if (!txtConnections)
        return;
    lblConnections->setText(QStringLiteral("Co&nnections:"));
    lblRetryWait->setText(QStringLiteral("&Retry for:"));
    lblRateLimit->setText(QStringLiteral("Send at &most:"));
    // A value that is no number, or out of range, shows as its default
    // (what sending takes it for) or the nearest allowed.
    const auto show = [](QSpinBox* box, const QString& key, int fallback) {
        bool ok = false;
        const qint64 v = GetSetting(mail::InternetMail, key).trimmed().toLongLong(&ok);
        // Read as a 64-bit number so that a large stored value is clamped rather than overflowing,
        // e.g. a stored connection count of "abc" shows 1 and "500000" shows mail::MaxConnections.
        box->setValue(int(std::clamp<qint64>(ok ? v : fallback, box->minimum(), box->maximum())));
    };
    show(txtConnections, mail::Connections, 1);
    show(txtRetryWait, mail::RetryWait, mail::DefaultRetryWait);
    show(txtMaxPerMinute, mail::MaxPerMinute, 0);
    show(txtMaxPerHour, mail::MaxPerHour, 0);
}

void MailServerFields::saveDelivery()
{
    if (!txtConnections)
        return;
    // Defaults are not written: the settings file keeps what was chosen.
    const auto store = [](const QString& key, int value, int fallback) {
        // e.g. a retry wait left at mail::DefaultRetryWait deletes the key, and loadDelivery's
        // fallback then brings back the same value.
        if (value == fallback)
            DeleteSetting(mail::InternetMail, key);
        else
            SaveSetting(mail::InternetMail, key, QString::number(value));
    };
    store(mail::Connections, txtConnections->value(), 1);
    store(mail::RetryWait, txtRetryWait->value(), mail::DefaultRetryWait);
    store(mail::MaxPerMinute, txtMaxPerMinute->value(), 0);
    store(mail::MaxPerHour, txtMaxPerHour->value(), 0);
}

void MailServerFields::portEdited(int port)
{
    // setValue in load emits the same signal; focus is what tells a typed change apart from it.
    if (!txtPort->hasFocus())
        return; // loading, not a person's choice
    // Only these two ports change the security choice, to what DefaultSecurityForPort gives for
    // them; any other port leaves the box as it is.
    if (port == mail::SmtpsPort || port == mail::SubmissionPort)
        cboSecurity->setCurrentIndex(cboSecurity->findData(int(DefaultSecurityForPort(port))));
}

void MailServerFields::load()
{
    // Set here rather than at creation: the dialog's LocalizeForm, which runs
    // first, gives every label and button the text of its number.
    lblPort->setText(QStringLiteral("&Port:"));
    lblSecurity->setText(QStringLiteral("Securit&y:"));
    lblUserName->setText(QStringLiteral("&User name:"));
    lblPassword->setText(QStringLiteral("Pass&word:"));
    lblCACertificates->setText(QStringLiteral("Trusted &CA file:"));
    cmdCACertificates->setText(QStringLiteral("..."));

    const QString remote = GetSetting(mail::InternetMail, mail::RemoteHost);
    const SmtpServer server = SplitRemoteHost(remote);
    // A text that names no valid server is shown as it is, so nothing is lost.
    txtServer->setText(server.isValid() ? server.host : remote);
    txtPort->setValue(server.port);
    const SmtpSecurity security = ParseSecurity(GetSetting(mail::InternetMail, mail::Security));
    // If the parsed value is not among the choices, findData gives -1 and the box shows no choice.
    cboSecurity->setCurrentIndex(cboSecurity->findData(int(security)));
    txtUserName->setText(GetSetting(mail::InternetMail, mail::UserName));
    // The field starts empty; the placeholder appears only when a user name is set.
    txtPassword->clear();
    // The password is not read from the keyring just to show dots.
    txtPassword->setPlaceholderText(txtUserName->text().trimmed().isEmpty()
                                        ? QString()
                                        : QStringLiteral("unchanged; asked for when needed"));
    txtCACertificates->setText(GetSetting(mail::InternetMail, mail::CACertificates));
    loadDelivery();
}

void MailServerFields::save()
{
    QString host = txtServer->text().trimmed();
    int port = txtPort->value();
    // "host:port" typed into the server box: the port it names wins.
    if (host.count(QLatin1Char(':')) == 1 || host.startsWith(QLatin1Char('['))) {
        const SmtpServer typed = SplitRemoteHost(host);
        if (typed.isValid()) {
            host = typed.host;
            port = typed.port;
        }
    }
    SaveSetting(mail::InternetMail, mail::RemoteHost, JoinRemoteHost(host, port));
    const auto security = SmtpSecurity(cboSecurity->currentData().toInt());
    // Automatic is stored as the absence of the key.
    if (security == SmtpSecurity::Automatic)
        DeleteSetting(mail::InternetMail, mail::Security);
    else
        SaveSetting(mail::InternetMail, mail::Security, SecurityText(security));
    const QString user = txtUserName->text().trimmed();
    SaveSetting(mail::InternetMail, mail::UserName, user);
    SaveSetting(mail::InternetMail, mail::CACertificates, txtCACertificates->text().trimmed());
    saveDelivery();
    // An empty password field means the password is unchanged, so nothing is saved. The password
    // is stored under the user and the host without its port.
    if (!user.isEmpty() && !txtPassword->text().isEmpty()
        && !MailPassword::Save(user, host, txtPassword->text()))
        prompt().inform(QStringLiteral("No desktop keyring could store the password. It is kept until the program "
                                       "ends, and asked for again after that."),
                        Prompt::Icon::Information);
}

} // namespace vt
