// Attachment nodes in the installed program: the view shows the file, and
// Attachment > Open (menu, double click, the view's button) hands it to the
// desktop, reporting a failure without ending anything.
#include "ProgramFixture.h"

#include "../common/TestMain.h"

#include "app/PaneFrame.h"
#include "messages/AttachmentView.h"
#include "platform/Prompt.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

using namespace vt;

namespace {
// Registers itself as the handler for "file" URLs for as long as it lives, so that every local
// file the program asks the desktop to open lands in urls instead of starting another program. The
// destructor removes the handler, so a later test gets the desktop's normal behaviour back. The
// handler is looked up by the slot name "open", which is why open must stay a slot with that exact
// name.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The opened URLs, in the order the program asked for them.
    QList<QUrl> urls;
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Adds three attachments to Message1, each pointing at a different kind of file: a text file, a
// 120 by 80 image, and a path under a directory that is never created.
struct AttachmentFixture : apptest::ProgramFixture {
    Node* text = nullptr;
    Node* image = nullptr;
    Node* missing = nullptr;
    AttachmentView* view = nullptr;

    AttachmentFixture()
    {
        const QString notes = dir.file("notes.txt");
        // The non-ASCII line lets the preview comparison show whether the file was read as UTF-8.
        vttest::writeAll(notes, QByteArray("Agenda\nÄpfel und Birnen\n"));
        const QString photo = dir.file("photo.png");
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.save(photo);
        Node* msg = find(kind::Message(), "Message1");
        text = ws().addKindNode(msg, kind::Attachment(), notes);
        image = ws().addKindNode(msg, kind::Attachment(), photo);
        missing = ws().addKindNode(msg, kind::Attachment(), dir.file("gone/away.pdf"));
        // Attachment rows sit under the message, so the tree is expanded to give them a visible
        // point to click or double-click.
        win->tvTreeView->expandAll();
        // Stays null when the attachment pane holds some other widget; the first test checks this
        // before going on.
        view = qobject_cast<AttachmentView*>(win->oleAttachment->content());
    }
};
} // namespace

class MessageAttachmentTest : public QObject {
    Q_OBJECT
private slots:
    void clickShowsTheFile()
    {
        AttachmentFixture f;
        QVERIFY(f.view);
        f.click(f.text);
        QCOMPARE(f.win->currentPane(), f.win->oleAttachment);
        QCOMPARE(f.view->shown(), AttachmentView::Shown::Text);
        QCOMPARE(f.view->lblName->text(), QString("notes.txt"));
        QCOMPARE(f.view->txtPreview->toPlainText(), QString::fromUtf8("Agenda\nÄpfel und Birnen\n"));
        f.click(f.image);
        QCOMPARE(f.view->shown(), AttachmentView::Shown::Image);
        QCOMPARE(f.view->lblName->text(), QString("photo.png"));
        f.click(f.missing);
        QCOMPARE(f.view->shown(), AttachmentView::Shown::Missing);
        QVERIFY(f.view->lblNoPreview->text().contains("gone/away.pdf"));
    }

    // Every way of opening reaches the desktop with the file.
    void openReachesTheDesktop()
    {
        AttachmentFixture f;
        // Declared before any open command, so the handler is already registered when the first
        // URL is opened.
        UrlCatcher desktop;
        ScriptedPrompt sp;
        f.click(f.text);
        f.win->mnuAttachmentOpen->trigger();
        // The double click lands on the image node, which moves the selection there.
        QTest::mouseDClick(f.win->tvTreeView->viewport(), Qt::LeftButton, {}, f.pointOf(f.image));
        // Selects the text attachment again, so the view's button opens the notes file rather than
        // the image.
        f.click(f.text);
        f.view->cmdOpen->click();
        const QUrl notes = QUrl::fromLocalFile(f.text->text);
        // One URL per way of opening, in the order they were used: menu (notes), double click
        // (photo), button (notes).
        QCOMPARE(desktop.urls, (QList<QUrl>{notes, QUrl::fromLocalFile(f.image->text), notes}));
        QVERIFY(sp.asked().empty());
    }

    void failuresAreReported()
    {
        AttachmentFixture f;
        ScriptedPrompt sp;
        // One Ok is queued for the single failure message the missing file should raise.
        sp.answer(Prompt::Answer::Ok);
        f.click(f.missing);
        f.win->runCommand(Command::AttachmentOpen);
        QCOMPARE(int(sp.asked().size()), 1);
        QVERIFY(sp.texts().front().contains("gone/away.pdf"));
        QVERIFY(sp.texts().front().contains("could not be found"));
        // With no file behind the node, the view offers no button to open it.
        QVERIFY(!f.view->cmdOpen->isEnabled());
        if (QGuiApplication::platformName() == "offscreen") {
            // A desktop that opens nothing: told, and the program goes on.
            sp.answer(Prompt::Answer::Ok);
            f.click(f.text);
            f.win->runCommand(Command::AttachmentOpen);
            QCOMPARE(int(sp.asked().size()), 2);
            QVERIFY(sp.texts().back().contains("notes.txt"));
        }
        // The window is still shown after the failures were reported.
        QVERIFY(f.win->isVisible());
        QVERIFY(sp.unexpected().isEmpty());
    }
};

VT_TEST(MessageAttachmentTest)
#include "MessageAttachmentTest.moc"
