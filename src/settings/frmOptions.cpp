/*
 * Builds the modal Options dialog, whose four tabs hold the sender, server, signature, general and
 * unsubscribe settings. The constructor creates every widget and layout, then calls load(), which
 * sets the localized texts and fills each box from the stored settings. OK runs cmdOK_Click, which
 * writes every box back through SaveSetting and then accepts. Cancel and Escape reject, and
 * nothing is written. MailServerFields owns the server-related rows: its load() and save() run
 * inside the dialog's own load and save, so both parts always read and write together.
 */
#include "frmOptions.h"

#include "DialogFrame.h"
#include "MailServerFields.h"
#include "MailSettings.h"

#include "platform/Settings.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vt {
namespace {

// Creates a named label and makes the given box its buddy, so the label's mnemonic moves focus to
// that box.
QLabel* boxLabel(QWidget* parent, const char* name, int tag, QWidget* buddy)
{
    auto* l = NamedWidget<QLabel>(parent, name);
    setTag(l, tag);
    l->setBuddy(buddy);
    return l;
}

// Each form uses this policy, so the text boxes stretch to the tab's width instead of keeping
// their size hints.
QFormLayout* formLayout()
{
    auto* f = new QFormLayout;
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}
} // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setTag(this, 2015);
    SetFixedDialogFrame(this);

    SSTab1 = NamedWidget<QTabWidget>(this, "SSTab1");

    // Internet Mail
    auto* mailTab = new QWidget;
    txtName = NamedWidget<QLineEdit>(mailTab, "txtName");
    txtEmail = NamedWidget<QLineEdit>(mailTab, "txtEmail");
    txtServer = NamedWidget<QLineEdit>(mailTab, "txtServer");
    lblName = boxLabel(mailTab, "lblName", 2095, txtName);
    lblEmail = boxLabel(mailTab, "lblEmail", 2096, txtEmail);
    lblServer = boxLabel(mailTab, "lblServer", 2097, txtServer);
    auto* mailForm = formLayout();
    mailForm->addRow(lblName, txtName);
    mailForm->addRow(lblEmail, txtEmail);
    // MailServerFields is given txtServer, so the server box is still owned by this dialog.
    // addRows lays it out with lblServer, and addDeliveryRows adds the extra rows that appear only
    // here.
    server = new MailServerFields(mailTab, txtServer);
    server->addRows(mailForm, lblServer);
    server->addDeliveryRows(mailForm);
    auto* mailLayout = new QVBoxLayout(mailTab);
    mailLayout->addLayout(mailForm);
    // The stretch keeps the rows packed at the top when the tab is taller than the form.
    mailLayout->addStretch(1);

    // Signature: one box filling the tab.
    auto* signatureTab = new QWidget;
    txtSignature = NamedWidget<QPlainTextEdit>(signatureTab, "txtSignature");
    // With this set, Tab moves focus out of the signature box instead of inserting a tab character
    // into the text.
    txtSignature->setTabChangesFocus(true);
    // It fills whatever room the tab has rather than asking for its own.
    txtSignature->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The Ignored policy gives the box no size hint of its own, so this minimum keeps a few lines
    // visible when the dialog is small.
    txtSignature->setMinimumHeight(60);
    auto* signatureLayout = new QVBoxLayout(signatureTab);
    signatureLayout->addWidget(txtSignature);

    // General
    auto* generalTab = new QWidget;
    txtBCC = NamedWidget<QLineEdit>(generalTab, "txtBCC");
    lblBCC = boxLabel(generalTab, "lblBCC", 2098, txtBCC);
    chkDefaultFilter = NamedWidget<QCheckBox>(generalTab, "chkDefaultFilter");
    chkSendImmediate = NamedWidget<QCheckBox>(generalTab, "chkSendImmediate");
    chkAskBeforeSend = NamedWidget<QCheckBox>(generalTab, "chkAskBeforeSend");
    chkSendAttachments = NamedWidget<QCheckBox>(generalTab, "chkSendAttachments");
    auto* generalForm = formLayout();
    generalForm->addRow(lblBCC, txtBCC);
    auto* generalLayout = new QVBoxLayout(generalTab);
    generalLayout->addLayout(generalForm);
    generalLayout->addWidget(chkDefaultFilter);
    generalLayout->addWidget(chkSendImmediate);
    generalLayout->addWidget(chkAskBeforeSend);
    generalLayout->addWidget(chkSendAttachments);
    generalLayout->addStretch(1);

    // Unsubscribe: the List-Unsubscribe addresses of every message.
    auto* unsubscribeTab = new QWidget;
    txtUnsubscribeMailTo = NamedWidget<QLineEdit>(unsubscribeTab, "txtUnsubscribeMailTo");
    txtUnsubscribeURL = NamedWidget<QLineEdit>(unsubscribeTab, "txtUnsubscribeURL");
    txtUnsubscribeMailTo->setPlaceholderText(QStringLiteral("unsubscribe@example.org"));
    txtUnsubscribeURL->setPlaceholderText(QStringLiteral("https://example.org/unsubscribe?id=[ID]"));
    lblUnsubscribeMailTo = NamedWidget<QLabel>(unsubscribeTab, "lblUnsubscribeMailTo");
    lblUnsubscribeMailTo->setBuddy(txtUnsubscribeMailTo);
    lblUnsubscribeURL = NamedWidget<QLabel>(unsubscribeTab, "lblUnsubscribeURL");
    lblUnsubscribeURL->setBuddy(txtUnsubscribeURL);
    lblUnsubscribeNote = NamedWidget<QLabel>(unsubscribeTab, "lblUnsubscribeNote");
    lblUnsubscribeNote->setWordWrap(true);
    auto* unsubscribeForm = formLayout();
    unsubscribeForm->addRow(lblUnsubscribeMailTo, txtUnsubscribeMailTo);
    unsubscribeForm->addRow(lblUnsubscribeURL, txtUnsubscribeURL);
    auto* unsubscribeLayout = new QVBoxLayout(unsubscribeTab);
    unsubscribeLayout->addLayout(unsubscribeForm);
    unsubscribeLayout->addWidget(lblUnsubscribeNote);
    unsubscribeLayout->addStretch(1);

    // Tab captions hold their text numbers until LocalizeForm replaces them.
    SSTab1->addTab(mailTab, QStringLiteral("2022"));
    SSTab1->addTab(signatureTab, QStringLiteral("2023"));
    SSTab1->addTab(generalTab, QStringLiteral("2176"));
    // load() names this tab by index 3, so it must stay the fourth tab added.
    SSTab1->addTab(unsubscribeTab, QString()); // named in load()

    cmdOK = NamedWidget<QPushButton>(this, "cmdOK");
    setTag(cmdOK, 2001);
    cmdCancel = NamedWidget<QPushButton>(this, "cmdCancel");
    setTag(cmdCancel, 2021);
    // Enter in a box does not close the dialog; only the buttons do.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(SSTab1, 1);
    top->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape too

    // load() needs every widget and all four tabs to exist, so it runs after the whole layout is
    // built and before the dialog is sized.
    load();
    FixDialogSize(this, 4680, 3240);
}

void frmOptions::load()
{
    // LocalizeForm runs first so that the texts set on the following lines replace whatever it
    // gave those widgets.
    LocalizeForm(this);
    chkDefaultFilter->setText(ResText(2177));
    chkSendImmediate->setText(ResText(2185));
    chkAskBeforeSend->setText(QStringLiteral("&Ask before sending a message to a mail list"));
    chkSendAttachments->setText(QStringLiteral("Send attachments with messages"));
    // Index 3 is the Unsubscribe tab, the fourth one added in the constructor.
    SSTab1->setTabText(3, QStringLiteral("Unsubscribe"));
    lblUnsubscribeMailTo->setText(QStringLiteral("&Mail address:"));
    lblUnsubscribeURL->setText(QStringLiteral("&Web address:"));
    lblUnsubscribeNote->setText(QStringLiteral(
        "When set, every message carries a List-Unsubscribe header with these addresses; an https web address "
        "also allows one-click unsubscribing. Both may hold [Field] placeholders, merged for each member. "
        "[Unsubscribe] in a message stands for the member's address (the web one when both are set)."));

    txtName->setText(GetSetting(mail::InternetMail, mail::Name));
    txtEmail->setText(GetSetting(mail::InternetMail, mail::EMail));
    server->load();
    QString signature = GetSetting(mail::Signature, mail::Text);
    // Line breaks become LF before the text reaches the editor. CR LF is replaced first; doing
    // lone CR first would turn each CR LF into two breaks. For example, "a\r\nb\rc" becomes
    // "a\nb\nc". The text is saved back as toPlainText returns it, so it is stored with LF breaks.
    signature.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    txtSignature->setPlainText(signature);
    txtBCC->setText(GetSetting(mail::General, mail::BCC));
    // SettingFlag falls back to the Default constant when the setting is absent, so a new
    // installation shows each box in its default state.
    chkDefaultFilter->setChecked(SettingFlag(mail::General, mail::DefaultFilter, mail::DefaultFilterDefault));
    chkSendImmediate->setChecked(SettingFlag(mail::General, mail::SendImmediate, mail::SendImmediateDefault));
    chkAskBeforeSend->setChecked(SettingFlag(mail::General, mail::AskBeforeSend, mail::AskBeforeSendDefault));
    chkSendAttachments->setChecked(SettingFlag(mail::General, mail::SendAttachments, mail::SendAttachmentsDefault));
    txtUnsubscribeMailTo->setText(GetSetting(mail::Unsubscribe, mail::UnsubscribeMailTo));
    txtUnsubscribeURL->setText(GetSetting(mail::Unsubscribe, mail::UnsubscribeURL));
}

void frmOptions::cmdOK_Click()
{
    // Writes every field in the same order load() read it. No value is checked, and accept() comes
    // only after the last save.
    SaveSetting(mail::InternetMail, mail::Name, txtName->text());
    SaveSetting(mail::InternetMail, mail::EMail, txtEmail->text());
    server->save();
    SaveSetting(mail::Signature, mail::Text, txtSignature->toPlainText());
    SaveSetting(mail::General, mail::BCC, txtBCC->text());
    // FlagText turns each check state into the stored text that SettingFlag reads back in load().
    SaveSetting(mail::General, mail::DefaultFilter, FlagText(chkDefaultFilter->isChecked()));
    SaveSetting(mail::General, mail::SendImmediate, FlagText(chkSendImmediate->isChecked()));
    SaveSetting(mail::General, mail::AskBeforeSend, FlagText(chkAskBeforeSend->isChecked()));
    SaveSetting(mail::General, mail::SendAttachments, FlagText(chkSendAttachments->isChecked()));
    // Only the unsubscribe addresses are trimmed before saving, so "  x@y  " is stored as "x@y".
    // The other boxes are saved as typed.
    SaveSetting(mail::Unsubscribe, mail::UnsubscribeMailTo, txtUnsubscribeMailTo->text().trimmed());
    SaveSetting(mail::Unsubscribe, mail::UnsubscribeURL, txtUnsubscribeURL->text().trimmed());
    accept();
}

// The dialog lives on the stack and is destroyed on return. The result is true only when
// cmdOK_Click has called accept().
bool ShowOptions(QWidget* parent)
{
    frmOptions dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace vt
