// The message editor's text rules, and the attachment view over real files.
#include "../common/TestMain.h"

#include "messages/AttachmentView.h"
#include "messages/MessageEditing.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace vt;

namespace {
// Receives the file URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL the handler received, in order.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler, so the name must stay
    // "open" in both places.
    void open(const QUrl& url) { urls << url; }
};

// True only when the file opened and every byte was written; an existing file is truncated first.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// All tests write into one temporary folder, so each one uses its own file names.
class MessageEditingTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Start and length cover the whole placeholder, brackets included; a start of -1 means the
    // caret is in no placeholder.
    void placeholderAtCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("start"); // -1: nothing selected
        QTest::addColumn<int>("length");
        QTest::newRow("after the opening bracket") << "[A]" << 1 << 0 << 3;
        // Caret 7 sits just before the closing bracket of "[Name]", which spans 6 characters from
        // index 2.
        QTest::newRow("before the closing bracket") << "x [Name] y" << 7 << 2 << 6;
        // A caret before the opening bracket is outside the placeholder.
        QTest::newRow("before the opening bracket") << "[A]" << 0 << -1 << 0;
        QTest::newRow("after the closing bracket") << "[A]" << 3 << -1 << 0;
        QTest::newRow("empty placeholder") << "[]" << 1 << 0 << 2;
        QTest::newRow("closing bracket first in the text") << "]x" << 0 << -1 << 0;
        // Looking left from caret 5, a closing bracket comes before any opening one, so the caret
        // is outside.
        QTest::newRow("a closing bracket on the way left") << "[a] b]" << 5 << -1 << 0;
        // Looking right from caret 2, another opening bracket comes before the closing one, so the
        // first bracket is never closed.
        QTest::newRow("another opening on the way right") << "[a [b]" << 2 << -1 << 0;
        // Caret 4 is inside the inner "[b]", which starts at index 3 and has length 3.
        QTest::newRow("the inner of two openings") << "[a [b]" << 4 << 3 << 3;
        QTest::newRow("no closing bracket") << "[abc" << 2 << -1 << 0;
        QTest::newRow("empty text") << "" << 0 << -1 << 0;
        // A caret beyond the text finds nothing rather than failing.
        QTest::newRow("caret past the end") << "[ab" << 9 << -1 << 0;
        QTest::newRow("no brackets") << "plain" << 2 << -1 << 0;
    }
    void placeholderAtCaret()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, start);
        QFETCH(int, length);
        // The range is compared only when one was found.
        const auto r = PlaceholderAtCaret(text, caret);
        QCOMPARE(r.has_value(), start >= 0);
        if (r)
            QCOMPARE(*r, (TextRange{start, length}));
    }

    // Each row gives the text, the insert position, whether the box holds several lines, and the
    // text and caret expected after inserting.
    void insertText_data()
    {
        QTest::addColumn<bool>("signature"); // else a field name
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        // "[F] " goes in at 6, before "there"; the caret lands after the added blank, at 6 + 4 =
        // 10.
        QTest::newRow("field inside a line") << false << "Hello there" << 6 << false << "Hello [F] there" << 10;
        // At the end of a single line, the placeholder and its blank are appended.
        QTest::newRow("field at the end of a line") << false << "ab" << 2 << false << "ab[F] " << 6;
        // At the end of a multi-line body a line break follows as well, and the caret stays before
        // it.
        QTest::newRow("field at the end of the body") << false << "ab" << 2 << true << "ab[F] \n" << 6;
        // Inside a body, no line break is added.
        QTest::newRow("field inside the body") << false << "ab" << 1 << true << "a[F] b" << 5;
        // A position past the end is taken as the end, so the result matches the previous row.
        QTest::newRow("field past the end") << false << "ab" << 40 << true << "ab[F] \n" << 6;
        // A negative position is taken as 0, which puts the placeholder first and the caret after
        // its blank.
        QTest::newRow("field before the start") << false << "ab" << -3 << false << "[F] ab" << 4;
        // The signature goes in at 3 and a line break follows it, which leaves the caret at 3 + 6
        // = 9, before that break.
        QTest::newRow("signature at the end") << true << "Hi\n" << 3 << true << "Hi\n--\nAnn\n" << 9;
        // Inside the text, the signature goes in with no line break added.
        QTest::newRow("signature inside") << true << "Hi\nbye" << 3 << true << "Hi\n--\nAnnbye" << 9;
    }
    void insertText()
    {
        QFETCH(bool, signature);
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(bool, multiLine);
        QFETCH(QString, result);
        QFETCH(int, caret);
        const EditedText e = signature ? InsertSignatureText(text, position, "--\nAnn", multiLine)
                                       : InsertFieldText(text, position, "F", multiLine);
        QCOMPARE(e.text, result);
        QCOMPARE(e.caret, caret);
    }

    // The stored body uses CR LF; the edit box takes LF only.
    void bodyLineBreaks()
    {
        // Each lone CR, each lone LF and each CR LF pair becomes a single LF.
        QCOMPARE(BodyToBox("a\r\nb\rc\nd"), QString("a\nb\nc\nd"));
        QCOMPARE(BoxToBody("a\nb\n"), QString("a\r\nb\r\n"));
        // Blank lines survive the trip into the box and back.
        QCOMPARE(BoxToBody(BodyToBox("one\r\n\r\ntwo")), QString("one\r\n\r\ntwo"));
    }

    // What the attachment view shows for each kind of file.
    void attachmentView_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // "<missing>", "<folder>", "<png>" stand for those
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("content"); // the text preview, or a part of the message shown
        const auto shown = [](AttachmentView::Shown s) { return int(s); };
        QTest::newRow("UTF-8 text") << QString::fromUtf8("Grüße an alle.txt") << QByteArray("Grüße\nZoë\n")
                                    << shown(AttachmentView::Shown::Text) << QString::fromUtf8("Grüße\nZoë\n");
        // Bytes that are not valid UTF-8 are still shown as text, as the accented letters of the
        // expected preview.
        QTest::newRow("8-bit text") << "latin.txt" << QByteArray("caf\xe9 cr\xe8me\n")
                                    << shown(AttachmentView::Shown::Text) << QString::fromUtf8("café crème\n");
        QTest::newRow("picture") << "photo.png" << QByteArray("<png>") << shown(AttachmentView::Shown::Image)
                                 << "";
        // Bytes that start like a picture but hold no image give an unreadable picture, not a text
        // preview.
        QTest::newRow("damaged picture") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\nnot really")
                                         << shown(AttachmentView::Shown::Unreadable) << "picture could not be read";
        // The size is passed because the bytes contain a zero, where a QByteArray built from a
        // plain string would stop.
        QTest::newRow("binary file") << "data.bin" << QByteArray("\x01\x02\x03\x00\xff\xfe", 6)
                                     << shown(AttachmentView::Shown::NoPreview) << "no preview";
        QTest::newRow("missing file") << "gone.txt" << QByteArray("<missing>")
                                      << shown(AttachmentView::Shown::Missing) << "could not be found";
        // A folder gets no preview, and the message says it is a folder.
        QTest::newRow("folder") << "folder" << QByteArray("<folder>") << shown(AttachmentView::Shown::NoPreview)
                                << "folder";
    }
    // Creates the file each row describes, shows it, and checks the page shown, the name, the open
    // button and what the page holds.
    void attachmentView()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, shown);
        QFETCH(QString, content);
        const QString path = m_dir.filePath(name);
        if (bytes == "<png>") {
            QImage img(300, 200, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            QVERIFY(img.save(path));
        } else if (bytes == "<folder>") {
            QVERIFY(QDir().mkpath(path));
        } else if (bytes != "<missing>") {
            QVERIFY(writeFile(path, bytes));
        }
        AttachmentView v;
        v.resize(500, 400);
        // The view is shown so that the image area has a real viewport width for the scaled
        // picture.
        v.show();
        v.showFile(path);
        QCOMPARE(int(v.shown()), shown);
        QCOMPARE(v.lblName->text(), name);
        // The open button stays enabled for anything that exists, a folder included.
        QCOMPARE(v.cmdOpen->isEnabled(), bytes != "<missing>");
        switch (AttachmentView::Shown(shown)) {
        case AttachmentView::Shown::Text:
            QCOMPARE(v.picPreview->currentWidget(), v.txtPreview);
            QCOMPARE(v.txtPreview->toPlainText(), content);
            // The details give the file's size in bytes.
            QVERIFY(v.lblDetails->text().contains(QString("%1 bytes").arg(bytes.size())));
            break;
        case AttachmentView::Shown::Image: {
            QCOMPARE(v.picPreview->currentWidget(), v.picImageArea);
            QVERIFY(v.lblDetails->text().contains("300 x 200"));
            const QPixmap p = v.imgPreview->pixmap();
            QVERIFY(!p.isNull());
            // Shrunk to the room it has, never enlarged.
            QVERIFY(p.width() <= 300 && p.height() <= 200);
            QVERIFY(p.width() <= v.picImageArea->viewport()->width());
            break;
        }
        default:
            QCOMPARE(v.picPreview->currentWidget(), v.lblNoPreview);
            QVERIFY2(v.lblNoPreview->text().contains(content, Qt::CaseInsensitive), qPrintable(v.lblNoPreview->text()));
            break;
        }
        // The message for a missing file names its full path, with the platform's separators.
        if (bytes == "<missing>")
            QVERIFY(v.lblNoPreview->text().contains(QDir::toNativeSeparators(path)));
    }

    // A text file longer than MaxTextPreview is previewed only up to that many characters, and the
    // details say that only the first part is shown.
    void largeTextIsCut()
    {
        const QString path = m_dir.filePath("big.txt");
        QVERIFY(writeFile(path, QByteArray(AttachmentView::MaxTextPreview + 1000, 'a')));
        AttachmentView v;
        v.showFile(path);
        QCOMPARE(v.shown(), AttachmentView::Shown::Text);
        QCOMPARE(v.txtPreview->toPlainText().size(), AttachmentView::MaxTextPreview);
        QVERIFY(v.lblDetails->text().contains("first"));
    }

    // A wide picture is fitted to the view's width and is scaled again when the view is resized.
    void pictureFollowsTheRoom()
    {
        const QString path = m_dir.filePath("wide.png");
        QImage img(1600, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        QVERIFY(img.save(path));
        AttachmentView v;
        v.resize(400, 300);
        v.show();
        // The sizes the scaling uses are only reliable once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.showFile(path);
        const int small = v.imgPreview->pixmap().width();
        QVERIFY(small < 400);
        v.resize(900, 500);
        // QTRY_VERIFY waits because the picture is scaled again only after the resize events are
        // processed.
        QTRY_VERIFY(v.imgPreview->pixmap().width() > small);
        // The 4:1 shape is kept: for a width of 800, the height must be 800 * 400 / 1600 = 200.
        QCOMPARE(v.imgPreview->pixmap().width() * 400 / 1600, v.imgPreview->pixmap().height());
    }

    void openAttachment()
    {
        const QString path = m_dir.filePath("open me.txt");
        QVERIFY(writeFile(path, "x"));
        QString error;
        // A file that is gone: told, nothing started.
        QVERIFY(!OpenAttachment(m_dir.filePath("nowhere.txt"), &error));
        QVERIFY(error.contains(QDir::toNativeSeparators(m_dir.filePath("nowhere.txt"))));
        // The desktop's handler for files gets the file.
        UrlCatcher catcher;
        // While the catcher is registered for the file scheme, opening goes to it instead of the
        // desktop.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        error.clear();
        QVERIFY(OpenAttachment(path, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        // The handler is unregistered so that later opens reach the desktop again.
        QDesktopServices::unsetUrlHandler("file");
        // Without one, a desktop that opens nothing is reported.
        if (QGuiApplication::platformName() != "offscreen")
            QSKIP("only the offscreen platform is known to open nothing");
        // The error from this failure names the file.
        QVERIFY(!OpenAttachment(path, &error));
        QVERIFY(error.contains("open me.txt"));
    }
};

VT_TEST(MessageEditingTest)
#include "MessageEditingTest.moc"
