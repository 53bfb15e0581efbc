/*
 * Tests the program's peripheral features: turning a desktop entry's Exec line or the XDG
 * default-application files into a browser command, the Web and Print menu commands, the About and
 * splash windows, the shipped help file and the help viewer, and that no window still shows a bare
 * number as text. Each test builds its own window or temporary directory tree, so no state carries
 * over between tests. A ScriptedPrompt is created before the action under test so the test can
 * then check how many prompts were asked and with what text. Modal dialogs are inspected through
 * whileModal, which polls for the active modal widget while the triggering call blocks.
 */
#include "../common/TestMain.h"
#include "AppTestUtil.h"

#include "app/Browser.h"
#include "app/HelpFile.h"
#include "send/OutboxPane.h"
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "app/frmSplash.h"
#include "platform/Prompt.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace vt;
using apptest::ExplorerFixture;

using FileMap = QMap<QString, QString>;

namespace {
// Writes name=text files under root ("a/b.desktop" -> root/a/b.desktop).
void writeFiles(const QString& root, const QMap<QString, QString>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        vttest::writeAll(root + '/' + it.key(), it.value().toUtf8());
}

// Builds a minimal desktop entry where only Exec varies, so the cases differ just in the command
// line each one registers.
QString entry(const QString& exec)
{
    return "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n";
}

// Runs f while a modal dialog opens, and hands the dialog to inspect before
// it is closed.
void whileModal(const std::function<void()>& f, const std::function<void(QWidget*)>& inspect)
{
    // seen makes inspect run once, even though the timer keeps firing while the dialog stays open;
    // inspect itself must close the dialog so that f() can return.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget(); m && !seen) {
            seen = true;
            inspect(m);
        }
    });
    // The timer has to start before f(), because f() blocks inside the dialog's event loop and the
    // timer's events are delivered through that nested loop.
    poll.start(10);
    f();
    // Fails the test if no modal widget appeared while f() ran, for example if the command opened
    // nothing or opened a window that is not modal.
    QVERIFY(seen);
}

// Texts still holding a text number after localization.
QStringList numericTexts(QWidget* w)
{
    // Matches text made only of digits with optional surrounding whitespace: "12" and " 3 " match,
    // "Tab 1" does not.
    static const QRegularExpression number(QStringLiteral("^\\s*\\d+\\s*$"));
    // Each hit is recorded as objectName=text, so a failing comparison shows which widget still
    // holds the number.
    QStringList bad;
    auto check = [&](const QString& what, const QString& t) {
        if (number.match(t).hasMatch())
            bad << what + '=' + t;
    };
    // Checks the window title, labels, buttons, actions, tab captions and tree headers; line edit
    // contents and list items are not checked.
    check(w->objectName(), w->windowTitle());
    for (QLabel* l : w->findChildren<QLabel*>())
        check(l->objectName(), l->text());
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        check(b->objectName(), b->text());
    for (QAction* a : w->findChildren<QAction*>())
        check(a->objectName(), a->text());
    for (QTabWidget* t : w->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            check(t->objectName(), t->tabText(i));
    for (QTreeWidget* t : w->findChildren<QTreeWidget*>())
        for (int i = 0; i < t->columnCount(); ++i)
            check(t->objectName(), t->headerItem()->text(i));
    return bad;
}
} // namespace

class PeripheralTest : public QObject {
    Q_OBJECT
private slots:
    void browserCommandFromExec_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("command");
        // Field codes such as %u, %U and %i are dropped, a quoted program path keeps its quotes,
        // options placed before the codes stay, and surrounding whitespace is trimmed.
        QTest::newRow("quoted argument") << "\"/opt/my browser/run\" \"%u\"" << "\"/opt/my browser/run\"";
        QTest::newRow("plain argument") << "/usr/bin/firefox-esr %u" << "/usr/bin/firefox-esr";
        QTest::newRow("several codes") << "browser --new-window %U %i" << "browser --new-window";
        QTest::newRow("no argument") << "  /usr/bin/lynx  " << "/usr/bin/lynx";
        QTest::newRow("empty") << "" << "";
    }
    void browserCommandFromExec()
    {
        QFETCH(QString, exec);
        QFETCH(QString, command);
        QCOMPARE(BrowserCommandFromExec(exec), command);
    }

    void findBrowser_data()
    {
        QTest::addColumn<FileMap>("files");
        QTest::addColumn<QString>("command");
        QTest::newRow("nothing registered") << FileMap{} << "";
        QTest::newRow("user's default for http")
            << FileMap{{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=web.desktop\n"},
                                      {"data/applications/web.desktop", entry("/opt/web/browser %u")}}
            << "/opt/web/browser";
        // The expected result "b" shows that an https default anywhere, even in the system list,
        // wins over the user's http default.
        QTest::newRow("https before http, user before system")
            << FileMap{{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=a.desktop\n"},
                                      {"sys/applications/mimeapps.list",
                                       "[Default Applications]\nx-scheme-handler/https=b.desktop\n"},
                                      {"sys/applications/a.desktop", entry("a %u")},
                                      {"sys/applications/b.desktop", entry("b %u")}}
            << "b";
        // The entries are separated by semicolons; gone.desktop has no file, so here.desktop is
        // used, keeping its quoted path and dropping "%f".
        QTest::newRow("default not installed: the next one")
            << FileMap{{"config/mimeapps.list",
                                       "[Default Applications]\ntext/html=gone.desktop;here.desktop;\n"},
                                      {"data/applications/here.desktop", entry("\"/opt/here/b\" \"%f\"")}}
            << "\"/opt/here/b\"";
        // With no mimeapps.list at all, the mimeinfo.cache in a data directory supplies the
        // text/html handler.
        QTest::newRow("no default: the desktop's cache")
            << FileMap{{"sys/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=c.desktop;\n"},
                                      {"sys/applications/c.desktop", entry("cbrowser")}}
            << "cbrowser";
        // Hidden=true makes the entry count as absent, and since there is no other candidate the
        // result is empty.
        QTest::newRow("hidden entry is not installed")
            << FileMap{{"config/mimeapps.list", "[Default Applications]\ntext/html=h.desktop\n"},
                                      {"data/applications/h.desktop", entry("h %u") + "Hidden=true\n"}}
            << "";
    }
    void findBrowser()
    {
        QFETCH(FileMap, files);
        QFETCH(QString, command);
        QTemporaryDir root;
        writeFiles(root.path(), files);
        // Points every lookup into the temporary tree, so the host's real configuration cannot
        // affect the result; config, data and sys become configHome, dataHome and dataDirs.
        XdgDirs d;
        d.configHome = root.path() + "/config";
        d.dataHome = root.path() + "/data";
        d.dataDirs = {root.path() + "/sys"};
        QCOMPARE(FindBrowser(d), command);
    }

    void webCommand()
    {
        ExplorerFixture f;
        ScriptedPrompt sp;
        QAction* web = f.win->toolButton("Web");
        QVERIFY(web);
        // With no browser command set, both the Help menu item and the toolbar action are hidden.
        QVERIFY(!f.win->mnuHelpWeb->isVisible() && !web->isVisible());

        // A browser that starts gets the product's address.
        const QString script = f.dir.file("browser.sh");
        const QString out = f.dir.file("opened.txt");
        // The script writes its first argument to opened.txt, so the test can read back the
        // address the program passed to it.
        vttest::writeAll(script, QString("#!/bin/sh\necho \"$1\" > '%1'\n").arg(out).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.win->setBrowserCommand(script);
        // Setting a command makes both entry points visible.
        QVERIFY(f.win->mnuHelpWeb->isVisible() && web->isVisible());
        web->trigger();
        // QTRY_COMPARE keeps polling because the script runs as a separate process and writes the
        // file some time later.
        QTRY_COMPARE(vttest::readAll(out).trimmed(), QByteArray("https://veltrana.example.org"));
        QVERIFY(sp.asked().empty());

        // One that cannot start is reported, and the program goes on.
        f.win->setBrowserCommand(f.dir.file("no-such-browser"));
        f.win->mnuHelpWeb->trigger();
        // A failed launch gives exactly one prompt, and that prompt names the command that could
        // not start.
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(sp.texts().front().contains("no-such-browser"));
        QVERIFY(f.win->isVisible());
    }

    void printAndPrintSetup()
    {
        ExplorerFixture f;
        ScriptedPrompt sp;
        QPrinter& printer = sharedPrinter();
        const QString pdf = f.dir.file("window.pdf");
        // PDF output to a file lets printing be checked without a real printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        f.win->mnuFilePrint->trigger();
        // Clears the file name so that later users of the shared printer do not write over
        // window.pdf.
        printer.setOutputFileName(QString());
        QVERIFY(vttest::readAll(pdf).startsWith("%PDF"));
        QVERIFY(QFileInfo(pdf).size() > 2000); // the window's image is in it

        // Print Setup asks through the prompt; cancelling it is no error.
        sp.answerPrintSetup(false);
        f.win->mnuFilePrintSetup->trigger();
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(sp.asked().front().kind, ScriptedPrompt::Kind::PrintSetup);
        // Nothing was asked that the script had not been told to expect.
        QVERIFY(sp.unexpected().isEmpty());
    }

    void aboutBox()
    {
        ExplorerFixture f;
        whileModal([&] { f.win->mnuHelpAbout->trigger(); },
                   [&](QWidget* w) {
                       auto* about = qobject_cast<frmAbout*>(w);
                       QVERIFY(about);
                       QCOMPARE(about->windowTitle(), QString("About Veltrana"));
                       // The dialog must be parented to the main window and show no minimize or
                       // maximize buttons.
                       QCOMPARE(about->parentWidget(), f.win.get());
                       QVERIFY(!(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
                       QCOMPARE(about->lblProductName->text(), QString("Veltrana"));
                       QCOMPARE(about->lblVersion->text(), QString("Version 1.1"));
                       QCOMPARE(about->lblDescription->text(), QString("Personalized email for the PC."));
                       QVERIFY(about->lblWarning->text().startsWith("Warning: this program is protected"));
                       QCOMPARE(about->cmdOK->text(), QString("&OK"));
                       QVERIFY(about->cmdOK->isDefault());
                       // Escape closes it too.
                       QTest::keyClick(about, Qt::Key_Escape);
                   });
        // Once Escape has closed the box, no modal widget remains.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void splashWindow()
    {
        // The splash is built on its own, without a main window, and must be frameless, untitled
        // and have no buttons.
        frmSplash s;
        QVERIFY(s.windowTitle().isEmpty());
        QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(s.lblProductName->text(), QString("Veltrana"));
        QCOMPARE(s.lblVersion->text(), QString("Version 1.1"));
        QVERIFY(s.lblTrademarks->text().contains("https://veltrana.example.org"));
        QVERIFY(s.findChildren<QAbstractButton*>().isEmpty());
    }

    void shippedHelpFile()
    {
        vttest::ProgramDir dir(true);
        HelpFile h;
        QString error;
        // QVERIFY2 prints the loader's error message if loading fails.
        QVERIFY2(h.load(HelpFile::resolve(AppFilePath("Veltrana.hlp")), &error), qPrintable(error));
        QVERIFY(h.topic(1) && h.topic(2));
        QCOMPARE(h.topic(1)->title, QString("Quick Start"));
        QCOMPARE(h.topic(2)->title, QString("Internet Mail Settings"));
        // Every topic's page file must exist, and every topic must have at least one keyword.
        for (const auto& t : h.topics()) {
            QVERIFY2(QFile::exists(t.page), qPrintable(t.page));
            QVERIFY(!t.keywords.isEmpty());
        }
        bool smtp = false;
        // The SMTP keyword must list topic 2; if SMTP appeared more than once, the last entry
        // found would decide.
        for (const auto& k : h.keywordIndex())
            if (k.text == "SMTP")
                smtp = k.topics.contains(2);
        QVERIFY(smtp);
    }

    void helpCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("topic");
        // The columns are command, expected tab and expected topic. Search opens tab 1 with topic
        // 0, meaning no topic is shown yet, while Contents and Quick Start both open topic 1.
        QTest::newRow("Contents") << int(Command::HelpContents) << 0 << 1;
        QTest::newRow("Search For Help On") << int(Command::HelpSearch) << 1 << 0;
        QTest::newRow("Quick Start") << int(Command::HelpQuickStart) << 0 << 1;
    }
    void helpCommands()
    {
        QFETCH(int, command);
        QFETCH(int, tab);
        QFETCH(int, topic);
        vttest::ProgramDir dir(true);
        frmMain win;
        win.load();
        win.show();
        ScriptedPrompt sp;
        win.runCommand(Command(command));
        // The viewer is deleted at the end, so the next data row starts without one open.
        frmHelp* h = openHelpViewer();
        QVERIFY(h);
        QVERIFY(h->isVisible());
        QCOMPARE(h->windowTitle(), QString("Veltrana Help"));
        QCOMPARE(h->tabHelp->currentIndex(), tab);
        QCOMPARE(h->currentTopic(), topic);
        if (tab == 1) {
            QVERIFY(h->txtKeyword->text().isEmpty());
            // Typing finds the first keyword that begins with the text.
            QTest::keyClicks(h->txtKeyword, "smt");
            // Typing "smt" selects SMTP, the first keyword with that prefix; Return then opens its
            // topic, 2.
            QCOMPARE(h->lstKeywords->currentItem()->text(0), QString("SMTP"));
            QTest::keyClick(h->txtKeyword, Qt::Key_Return);
            QCOMPARE(h->currentTopic(), 2);
        } else {
            QVERIFY(h->txtTopic->toPlainText().contains("Quick Start"));
        }
        QVERIFY(sp.asked().empty());
        delete h;
    }

    void helpTopicByNumberAndMissingHelp()
    {
        {
            vttest::ProgramDir dir(true);
            // The settings dialog asks for topic 2 of AppFilePath("Veltrana.hlp").
            ShowHelp(nullptr, AppFilePath("Veltrana.hlp"), HelpRequest::Topic, 2);
            frmHelp* h = openHelpViewer();
            QVERIFY(h);
            QCOMPARE(h->currentTopic(), 2);
            QCOMPARE(h->lstContents->currentItem()->text(), QString("Internet Mail Settings"));
            delete h;
        }
        // The help file is expected to be missing here: this must be reported in one prompt naming
        // the file, and no viewer may remain open.
        vttest::ProgramDir empty;
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        ShowHelp(nullptr, AppFilePath("Veltrana.hlp"), HelpRequest::Contents);
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(sp.texts().front().contains("Veltrana.hlp"));
        // QTRY_VERIFY keeps checking for a while, so the test also passes if the viewer closes
        // only after the prompt.
        QTRY_VERIFY(!openHelpViewer());
    }

    void everyWindowIsLocalized()
    {
        ExplorerFixture f;
        // The title combines the product name with its web address.
        QCOMPARE(f.win->windowTitle(), QString("Veltrana -- https://veltrana.example.org"));
        QCOMPARE(f.win->lblTitle0->text(), QString("Explorer View"));
        QCOMPARE(numericTexts(f.win.get()), QStringList());
        // The Outbox tree's second column header must carry its localized text.
        QCOMPARE(f.win->grpOutbox->findChild<QTreeWidget*>("lvOutbox")->headerItem()->text(1), QString("Subject"));

        frmSplash splash;
        QCOMPARE(numericTexts(&splash), QStringList());
        frmAbout about;
        QCOMPARE(numericTexts(&about), QStringList());
        frmHelp help;
        // Joining the hits turns a failure into a single string that lists every offending text.
        QCOMPARE(numericTexts(&help).join(","), QString());
    }
};

VT_TEST(PeripheralTest)
#include "PeripheralTest.moc"
