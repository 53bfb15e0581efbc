/*
 * Tests the Options dialog (frmOptions) and the Internet Mail Settings dialog (frmSMTPDefaults) by
 * building them, finding their controls by object name, driving them with simulated keys and
 * clicks, and then reading back what reached the settings file. Every test holds a
 * vttest::ProgramDir while it works, and it seeds values with SaveSetting before constructing a
 * dialog, because the dialogs show what is stored when they are built. Data-driven tests run the
 * same steps against both dialogs. A further test drives the start-up discovery path, which opens
 * the dialog itself.
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "Fixtures.h"

#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/DiscoverMailSettings.h"
#include "settings/MailPassword.h"
#include "settings/MailSettings.h"
#include "settings/frmOptions.h"
#include "settings/frmSMTPDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace vt;

namespace {
// Looks up a descendant widget of type W by object name. qFatal aborts the whole test process
// rather than failing one test, so a renamed or missing control stops the run and names the
// control.
template <class W>
W* child(QWidget* w, const char* name)
{
    // findChild searches recursively by default, so controls placed inside tab pages are found
    // through the dialog.
    W* c = w->findChild<W*>(QLatin1String(name));
    if (!c)
        qFatal("control %s missing", name);
    return c;
}

// Label and button texts keep their '&' mnemonic markers, so the expected strings include them.
QString labelText(QWidget* w, const char* name) { return child<QLabel>(w, name)->text(); }
QString buttonText(QWidget* w, const char* name) { return child<QPushButton>(w, name)->text(); }

// Replaces a line edit's text through key events rather than setText: select all, then either type
// over the selection or press Delete to clear it when the text is empty.
void setBox(QWidget* w, const char* name, const QString& text)
{
    QLineEdit* e = child<QLineEdit>(w, name);
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        QTest::keyClicks(e, text);
}

// Seeds one value in each settings group the dialogs show. The signature has a blank line and a
// "-- " line, so line breaks and a trailing space can be checked. DefaultFilter is "False", the
// opposite of the checked state a fresh system shows.
void presetAll()
{
    SaveSetting("Internet Mail", "Name", "Ann Example");
    SaveSetting("Internet Mail", "EMail", "ann@example.org");
    SaveSetting("Internet Mail", "RemoteHost", "smtp.example.org:587");
    SaveSetting("Signature", "Text", "Regards,\n\nAnn\n-- \nexample.org");
    SaveSetting("General", "BCC", "archive@example.org");
    SaveSetting("General", "DefaultFilter", "False");
    SaveSetting("General", "SendImmediate", "True");
}
} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    // With nothing stored, checks captions, the four tab titles, and the defaults: all three check
    // boxes are checked and every text box is empty.
    void optionsOnAFreshSystem()
    {
        vttest::ProgramDir dir;
        frmOptions dlg;
        QCOMPARE(dlg.windowTitle(), QString("Options"));
        QTabWidget* tabs = child<QTabWidget>(&dlg, "SSTab1");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QString("&Internet Mail"));
        QCOMPARE(tabs->tabText(1), QString("&Signature"));
        QCOMPARE(tabs->tabText(2), QString("&General"));
        QCOMPARE(tabs->tabText(3), QString("Unsubscribe"));
        QCOMPARE(labelText(&dlg, "lblName"), QString("&Full Name:"));
        QCOMPARE(labelText(&dlg, "lblEmail"), QString("&E-mail Address"));
        QCOMPARE(labelText(&dlg, "lblServer"), QString("Internet Mail ser&ver:"));
        QCOMPARE(labelText(&dlg, "lblBCC"), QString("&Bcc:"));
        QCOMPARE(buttonText(&dlg, "cmdOK"), QString("&OK"));
        QCOMPARE(buttonText(&dlg, "cmdCancel"), QString("&Cancel"));
        QCheckBox* filter = child<QCheckBox>(&dlg, "chkDefaultFilter");
        QCheckBox* immediate = child<QCheckBox>(&dlg, "chkSendImmediate");
        QCOMPARE(filter->text(), QString("Create &default filter for new Mail Lists"));
        QCOMPARE(immediate->text(), QString("&Send messages immediately"));
        QVERIFY(filter->isChecked());
        QVERIFY(immediate->isChecked());
        QCOMPARE(child<QCheckBox>(&dlg, "chkSendAttachments")->text(), QString("Send attachments with messages"));
        QVERIFY(child<QCheckBox>(&dlg, "chkSendAttachments")->isChecked());
        // The two unsubscribe boxes on the fourth tab are empty as well.
        for (const char* box : {"txtName", "txtEmail", "txtServer", "txtBCC", "txtUnsubscribeMailTo", "txtUnsubscribeURL"})
            QVERIFY(child<QLineEdit>(&dlg, box)->text().isEmpty());
        QVERIFY(child<QPlainTextEdit>(&dlg, "txtSignature")->toPlainText().isEmpty());
    }

    // Stored values are shown, edited and then written back on OK.
    void optionsShowAndWriteBack()
    {
        vttest::ProgramDir dir;
        presetAll();
        frmOptions dlg;
        QCOMPARE(child<QLineEdit>(&dlg, "txtName")->text(), QString("Ann Example"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtEmail")->text(), QString("ann@example.org"));
        // The stored RemoteHost "smtp.example.org:587" is split: the name goes to txtServer and
        // 587 to the port spin box.
        QCOMPARE(child<QLineEdit>(&dlg, "txtServer")->text(), QString("smtp.example.org"));
        QCOMPARE(child<QSpinBox>(&dlg, "txtPort")->value(), 587);
        QCOMPARE(child<QLineEdit>(&dlg, "txtBCC")->text(), QString("archive@example.org"));
        QPlainTextEdit* sig = child<QPlainTextEdit>(&dlg, "txtSignature");
        QCOMPARE(sig->toPlainText(), QString("Regards,\n\nAnn\n-- \nexample.org"));
        // The five blocks are "Regards,", "", "Ann", "-- " and "example.org", so the blank line
        // survives.
        QCOMPARE(sig->document()->blockCount(), 5);
        QVERIFY(!child<QCheckBox>(&dlg, "chkDefaultFilter")->isChecked());

        setBox(&dlg, "txtName", "Bo Other");
        setBox(&dlg, "txtServer", "");
        setBox(&dlg, "txtBCC", "");
        sig->setPlainText("Line one\nLine two");
        // Each click flips a box: DefaultFilter goes from False to True, while SendImmediate and
        // SendAttachments go from checked to unchecked.
        child<QCheckBox>(&dlg, "chkDefaultFilter")->click();
        child<QCheckBox>(&dlg, "chkSendImmediate")->click();
        child<QCheckBox>(&dlg, "chkSendAttachments")->click();
        // The URL is typed with a leading and a trailing space. The check further down expects it
        // stored trimmed.
        setBox(&dlg, "txtUnsubscribeURL", " https://example.org/u?id=[ID] ");
        QTest::mouseClick(child<QPushButton>(&dlg, "cmdOK"), Qt::LeftButton);

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(GetSetting("Internet Mail", "Name"), QString("Bo Other"));
        QCOMPARE(GetSetting("Internet Mail", "EMail"), QString("ann@example.org"));
        // A cleared server box is written as an empty value and not removed. The default "x" on
        // the next line is not returned, which confirms that an empty entry exists.
        QVERIFY(HasSetting("Internet Mail", "RemoteHost")); // stored empty, as typed
        QCOMPARE(GetSetting("Internet Mail", "RemoteHost", "x"), QString());
        QCOMPARE(GetSetting("General", "BCC", "x"), QString());
        QCOMPARE(GetSetting("Signature", "Text"), QString("Line one\nLine two"));
        QCOMPARE(GetSetting("General", "DefaultFilter"), QString("True"));
        QCOMPARE(GetSetting("General", "SendImmediate"), QString("False"));
        // SendAttachments was never stored by presetAll, so its checked default plus one click
        // gives "False".
        QCOMPARE(GetSetting("General", "SendAttachments"), QString("False"));
        QCOMPARE(GetSetting("Unsubscribe", "URL"), QString("https://example.org/u?id=[ID]"));
        // MailTo was never typed, so with the default "x" it still reads as empty.
        QCOMPARE(GetSetting("Unsubscribe", "MailTo", "x"), QString());

        // Shown again with its line breaks.
        frmOptions again;
        // A second dialog reads the written signature back as two lines.
        QCOMPARE(child<QPlainTextEdit>(&again, "txtSignature")->document()->blockCount(), 2);
    }

    // The delivery settings: shown, written back, defaults left out of the
    // file, and a stored value that is no number or out of range shown as
    // what sending takes it for.
    void deliverySettingsRoundTrip()
    {
        // Seeds out-of-range and malformed values: 99 connections is shown clamped to 32, "abc" as
        // a retry wait is shown as 600, and -5 per minute is shown as 0 with the special text "no
        // limit". 1200 per hour is shown unchanged.
        vttest::ProgramDir dir;
        SaveSetting("Internet Mail", "Connections", "99");
        SaveSetting("Internet Mail", "RetryWait", "abc");
        SaveSetting("Internet Mail", "MaxPerMinute", "-5");
        SaveSetting("Internet Mail", "MaxPerHour", "1200");
        {
            frmOptions dlg;
            QCOMPARE(labelText(&dlg, "lblConnections"), QString("Co&nnections:"));
            QCOMPARE(child<QSpinBox>(&dlg, "txtConnections")->value(), 32);
            QCOMPARE(child<QSpinBox>(&dlg, "txtRetryWait")->value(), 600);
            QSpinBox* perMinute = child<QSpinBox>(&dlg, "txtMaxPerMinute");
            QCOMPARE(perMinute->value(), 0);
            QCOMPARE(perMinute->text(), QString("no limit"));
            QCOMPARE(child<QSpinBox>(&dlg, "txtMaxPerHour")->value(), 1200);
            child<QSpinBox>(&dlg, "txtConnections")->setValue(4);
            child<QSpinBox>(&dlg, "txtRetryWait")->setValue(0);
            perMinute->setValue(120);
            child<QSpinBox>(&dlg, "txtMaxPerHour")->setValue(0);
            QTest::mouseClick(child<QPushButton>(&dlg, "cmdOK"), Qt::LeftButton);
        }
        // Connections 4 and RetryWait 0 are written. MaxPerHour set to 0, its "no limit" default,
        // is removed from the file instead of being written as "0".
        QCOMPARE(GetSetting("Internet Mail", "Connections"), QString("4"));
        QCOMPARE(GetSetting("Internet Mail", "RetryWait"), QString("0"));
        QCOMPARE(GetSetting("Internet Mail", "MaxPerMinute"), QString("120"));
        QVERIFY(!HasSetting("Internet Mail", "MaxPerHour"));
        {
            frmOptions again;
            QCOMPARE(child<QSpinBox>(&again, "txtConnections")->value(), 4);
            // A retry wait of 0 is shown through the spin box's special text "no retries".
            QCOMPARE(child<QSpinBox>(&again, "txtRetryWait")->text(), QString("no retries"));
            QCOMPARE(child<QSpinBox>(&again, "txtMaxPerMinute")->value(), 120);
            // Setting Connections to 1 and RetryWait to 600 makes both keys disappear, so those
            // are the defaults that are left out of the file. MaxPerMinute, left alone, keeps 120.
            child<QSpinBox>(&again, "txtConnections")->setValue(1);
            child<QSpinBox>(&again, "txtRetryWait")->setValue(600);
            QTest::mouseClick(child<QPushButton>(&again, "cmdOK"), Qt::LeftButton);
        }
        QVERIFY(!HasSetting("Internet Mail", "Connections"));
        QVERIFY(!HasSetting("Internet Mail", "RetryWait"));
        QCOMPARE(GetSetting("Internet Mail", "MaxPerMinute"), QString("120"));
    }

    void signatureWithCarriageReturnsShownAsLines()
    {
        vttest::ProgramDir dir;
        // Both "\r\n" and a lone "\r" become line breaks, giving three lines.
        SaveSetting("Signature", "Text", "One\r\nTwo\rThree");
        frmOptions dlg;
        QCOMPARE(child<QPlainTextEdit>(&dlg, "txtSignature")->toPlainText(), QString("One\nTwo\nThree"));
    }

    // Four rows: each dialog closed once with the Cancel button and once with the Escape key.
    void cancelWritesNothing_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Options, Cancel") << "frmOptions" << false;
        QTest::newRow("Options, Escape") << "frmOptions" << true;
        QTest::newRow("Internet Mail Settings, Cancel") << "frmSMTPDefaults" << false;
        QTest::newRow("Internet Mail Settings, Escape") << "frmSMTPDefaults" << true;
    }
    void cancelWritesNothing()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, escape);
        vttest::ProgramDir dir;
        presetAll();
        // A byte snapshot of the settings file. Comparing it afterwards proves that nothing was
        // written at all, not even the same values again.
        const QByteArray before = vttest::readAll(settingsFile());
        std::unique_ptr<QDialog> dlg;
        if (dialog == "frmOptions")
            dlg = std::make_unique<frmOptions>();
        else
            dlg = std::make_unique<frmSMTPDefaults>();
        // The object name must equal the row's class name. The start-up test also relies on
        // objectName to tell which dialog came up.
        QCOMPARE(dlg->objectName(), dialog);
        setBox(dlg.get(), "txtName", "Changed");
        setBox(dlg.get(), "txtEmail", "");
        // findChild is used instead of child, so a dialog without this box skips the click instead
        // of aborting the run.
        if (auto* c = dlg->findChild<QCheckBox*>("chkSendImmediate"))
            c->click();
        if (escape)
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(dlg.get(), "cmdCancel"), Qt::LeftButton);
        // Both Cancel and Escape end with Rejected, and the edited name is not stored.
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(vttest::readAll(settingsFile()), before);
        QCOMPARE(GetSetting("Internet Mail", "Name"), QString("Ann Example"));
    }

    // Only Name and RemoteHost are seeded, so the e-mail box starts empty.
    void internetMailSettingsShowAndWrite()
    {
        vttest::ProgramDir dir;
        SaveSetting("Internet Mail", "Name", "Ann Example");
        SaveSetting("Internet Mail", "RemoteHost", "smtp.example.org");
        frmSMTPDefaults dlg;
        QCOMPARE(dlg.windowTitle(), QString("Internet Mail Settings"));
        QCOMPARE(labelText(&dlg, "lblInstruction"),
                 QString("If you do not know these values now, you may set them later with the View->Options command."));
        QCOMPARE(labelText(&dlg, "lblName"), QString("&Full Name:"));
        QCOMPARE(labelText(&dlg, "lblEmail"), QString("&E-mail Address"));
        QCOMPARE(labelText(&dlg, "lblServer"), QString("Internet Mail ser&ver:"));
        QCOMPARE(buttonText(&dlg, "cmdOK"), QString("&OK"));
        QCOMPARE(buttonText(&dlg, "cmdCancel"), QString("&Cancel"));
        QCOMPARE(buttonText(&dlg, "cmdHelp"), QString("&Help"));
        QCOMPARE(child<QLineEdit>(&dlg, "txtName")->text(), QString("Ann Example"));
        QVERIFY(child<QLineEdit>(&dlg, "txtEmail")->text().isEmpty());
        QCOMPARE(child<QLineEdit>(&dlg, "txtServer")->text(), QString("smtp.example.org"));

        setBox(&dlg, "txtName", "");
        setBox(&dlg, "txtEmail", "ann@example.org");
        // OK is the default button: Enter in a box presses it.
        dlg.show();
        // Return in the e-mail box, not a click on OK, closes the dialog with Accepted. The dialog
        // had to be shown first for the default button to act.
        QTest::keyClick(child<QLineEdit>(&dlg, "txtEmail"), Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(HasSetting("Internet Mail", "Name"));
        // The cleared name is stored as an empty entry, as in the Options dialog.
        QCOMPARE(GetSetting("Internet Mail", "Name", "x"), QString());
        QCOMPARE(GetSetting("Internet Mail", "EMail"), QString("ann@example.org"));
        // With no port typed, RemoteHost is written back without a ":port" suffix.
        QCOMPARE(GetSetting("Internet Mail", "RemoteHost"), QString("smtp.example.org"));
    }

    void helpOpensTopicTwoAndReportsFailures()
    {
        vttest::ProgramDir dir;
        QStringList opened;
        // The handler records "file#topic" for each call and throws VtError on the second one. The
        // dialog has to catch this and report it through Prompt instead of letting it escape the
        // click.
        frmSMTPDefaults::setHelpHandler([&](const QString& file, int topic) {
            opened << file + '#' + QString::number(topic);
            if (opened.size() == 2)
                throw VtError("The help file could not be opened.");
        });
        // ScriptedPrompt records the texts shown and is given one Ok answer for the single
        // expected message.
        ScriptedPrompt prompt;
        prompt.answer(Prompt::Answer::Ok);
        {
            frmSMTPDefaults dlg;
            QPushButton* help = child<QPushButton>(&dlg, "cmdHelp");
            QVERIFY(!help->isHidden());
            QTest::mouseClick(help, Qt::LeftButton);
            // The first click opens help without any message.
            QVERIFY(prompt.asked().empty());
            QTest::mouseClick(help, Qt::LeftButton);
            // Both clicks ask for Veltrana.hlp from the application folder at topic 2.
            QCOMPARE(opened, QStringList({AppFilePath("Veltrana.hlp") + "#2", AppFilePath("Veltrana.hlp") + "#2"}));
            QCOMPARE(prompt.texts(), QStringList{"The help file could not be opened."});
        }
        // With nothing to open help with, Help is not offered.
        frmSMTPDefaults::setHelpHandler({});
        // Once the handler is cleared, a new dialog hides its Help button.
        frmSMTPDefaults dlg;
        QVERIFY(child<QPushButton>(&dlg, "cmdHelp")->isHidden());
        // No prompt was raised beyond the one that was scripted.
        QVERIFY(prompt.unexpected().isEmpty());
    }

    // Port, security and login as both dialogs show and write them; the
    // password never reaches the settings file.
    void serverFields_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("remoteHost");   // as stored before
        QTest::addColumn<QString>("security");     // as stored before ("-": none stored)
        QTest::addColumn<QString>("shownHost");
        QTest::addColumn<int>("shownPort");
        QTest::addColumn<QString>("shownSecurity");
        QTest::addColumn<QString>("typedHost");    // empty: unchanged
        QTest::addColumn<int>("typedPort");        // 0: unchanged
        QTest::addColumn<QString>("writtenHost");
        QTest::addColumn<QString>("writtenSecurity"); // "-": not stored
        // Five rows per dialog. Row 1: an untouched bare host shows port 25 and "STARTTLS when
        // offered", and is written back bare with no Security key. Row 2: typing 587 writes ":587"
        // and Security STARTTLS. Row 3: 465 switches to SSL/TLS. Row 4: ":2525" typed after the
        // name overrides the port box. Row 5: "[::1]:587" is shown as "::1" and rewritten with its
        // brackets.
        for (const char* dialog : {"frmOptions", "frmSMTPDefaults"}) {
            const QString d = QString::fromLatin1(dialog);
            QTest::addRow("%s: today's settings keep working", dialog)
                << d << "smtp.example.org" << "-" << "smtp.example.org" << 25 << "STARTTLS when offered" << ""
                << 0 << "smtp.example.org" << "-";
            QTest::addRow("%s: port 587 brings STARTTLS", dialog)
                << d << "smtp.example.org" << "-" << "smtp.example.org" << 25 << "STARTTLS when offered" << ""
                << 587 << "smtp.example.org:587" << "STARTTLS";
            QTest::addRow("%s: port 465 brings SSL/TLS", dialog)
                << d << "smtp.example.org:587" << "STARTTLS" << "smtp.example.org" << 587 << "STARTTLS" << ""
                << 465 << "smtp.example.org:465" << "SSL/TLS";
            QTest::addRow("%s: a port typed after the name wins", dialog)
                << d << "" << "None" << "" << 25 << "None (unencrypted)" << "relay.example:2525" << 0
                << "relay.example:2525" << "None";
            QTest::addRow("%s: an IPv6 address", dialog)
                << d << "[::1]:587" << "SSL/TLS" << "::1" << 587 << "SSL/TLS" << "" << 0 << "[::1]:587"
                << "SSL/TLS";
        }
    }
    void serverFields()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, remoteHost);
        QFETCH(QString, security);
        QFETCH(QString, shownHost);
        QFETCH(int, shownPort);
        QFETCH(QString, shownSecurity);
        QFETCH(QString, typedHost);
        QFETCH(int, typedPort);
        QFETCH(QString, writtenHost);
        QFETCH(QString, writtenSecurity);
        vttest::ProgramDir dir;
        // With the keyring off, the password can only be kept for this run, and one prompt says
        // so.
        MailPassword::setKeyringEnabled(false);
        SaveSetting("Internet Mail", "RemoteHost", remoteHost);
        // "-" means that no Security key is stored, so the dialog shows its default.
        if (security != "-")
            SaveSetting("Internet Mail", "Security", security);
        std::unique_ptr<QDialog> dlg;
        if (dialog == "frmOptions")
            dlg = std::make_unique<frmOptions>();
        else
            dlg = std::make_unique<frmSMTPDefaults>();
        // The dialog is shown and exposed so that focus and key input to the port spin box behave
        // as they would on screen.
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QCOMPARE(labelText(dlg.get(), "lblPort"), QString("&Port:"));
        QCOMPARE(labelText(dlg.get(), "lblSecurity"), QString("Securit&y:"));
        QCOMPARE(labelText(dlg.get(), "lblUserName"), QString("&User name:"));
        QCOMPARE(labelText(dlg.get(), "lblPassword"), QString("Pass&word:"));
        QSpinBox* port = child<QSpinBox>(dlg.get(), "txtPort");
        QComboBox* sec = child<QComboBox>(dlg.get(), "cboSecurity");
        QCOMPARE(child<QLineEdit>(dlg.get(), "txtServer")->text(), shownHost);
        QCOMPARE(port->value(), shownPort);
        QCOMPARE(sec->currentText(), shownSecurity);
        if (!typedHost.isEmpty())
            setBox(dlg.get(), "txtServer", typedHost);
        if (typedPort) {
            // Typed as a person would: the box has the focus.
            port->setFocus();
            // Selecting all first makes the typed digits replace the current 25 instead of being
            // appended to it.
            port->selectAll();
            QTest::keyClicks(port, QString::number(typedPort));
        }
        setBox(dlg.get(), "txtUserName", "ann");
        setBox(dlg.get(), "txtPassword", "pa55word");
        ScriptedPrompt prompt;
        prompt.answer(Prompt::Answer::Ok); // no keyring here: kept for this run
        QTest::mouseClick(child<QPushButton>(dlg.get(), "cmdOK"), Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(GetSetting("Internet Mail", "RemoteHost"), writtenHost);
        QCOMPARE(HasSetting("Internet Mail", "Security"), writtenSecurity != "-");
        if (writtenSecurity != "-")
            QCOMPARE(GetSetting("Internet Mail", "Security"), writtenSecurity);
        QCOMPARE(GetSetting("Internet Mail", "UserName"), QString("ann"));
        // Exactly one message appears: the keyring notice.
        QCOMPARE(prompt.texts().size(), 1);
        QVERIFY(prompt.texts()[0].startsWith("No desktop keyring could store the password."));
        // The typed password appears nowhere in the settings file bytes.
        QVERIFY(!vttest::readAll(settingsFile()).contains("pa55word"));
        // The password is keyed by user and the bare host, for example "::1" from "[::1]:587".
        // Forgetting it keeps it from carrying into the next row.
        const QString host = SplitRemoteHost(writtenHost).host;
        QVERIFY(MailPassword::Known("ann", host));
        MailPassword::Forget("ann", host);
    }

    // Start-up: with nothing found, the dialog comes up; Cancel leaves the
    // settings as they were and start-up goes on.
    void startUpAsksWhenNothingFound_data()
    {
        // Three rows: nothing stored with Cancel, nothing stored with OK, and a usable EMail plus
        // RemoteHost, where no dialog may appear.
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("pressOK");
        QTest::newRow("nothing found, Cancel") << false << false;
        QTest::newRow("nothing found, OK") << false << true;
        QTest::newRow("usable: no dialog") << true << false;
    }
    void startUpAsksWhenNothingFound()
    {
        QFETCH(bool, usable);
        QFETCH(bool, pressOK);
        vttest::ProgramDir dir;
        vttest::SourcesHome home;
        if (usable) {
            SaveSetting("Internet Mail", "EMail", "me@example.org");
            SaveSetting("Internet Mail", "RemoteHost", "smtp.example.org");
        }
        QString shown;
        // The timer polls every 20 ms for a modal widget, because the dialog runs modally inside
        // RunMailSettingsDiscovery. Its callback types a server and presses the row's button from
        // within that event loop.
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // Records which dialog came up, so the test can check the dialog's identity and that
            // one was not shown in the usable case.
            shown = w->objectName();
            setBox(w, "txtServer", "typed.example");
            QTest::mouseClick(child<QPushButton>(w, pressOK ? "cmdOK" : "cmdCancel"), Qt::LeftButton);
        });
        timer.start();
        RunMailSettingsDiscovery();
        QCOMPARE(shown, usable ? QString() : QString("frmSMTPDefaults"));
        // Cancel leaves RemoteHost absent and start-up still returns. OK stores the typed server.
        QCOMPARE(HasSetting("Internet Mail", "RemoteHost"), usable || pressOK);
        if (pressOK)
            QCOMPARE(GetSetting("Internet Mail", "RemoteHost"), QString("typed.example"));
    }
};
VT_TEST(DialogsTest)

#include "DialogsTest.moc"
