/*
 * Shows one attached file: an icon, its name, a block of details and a preview page chosen by the
 * file's type. showFile decides everything: a missing path gets a warning and Open disabled, an
 * image is read (scaled down when huge) into m_image, plain text is read up to MaxTextPreview
 * bytes, and anything else gets a message page. m_shown records which page is up, so the
 * viewport's resize events, watched in eventFilter, refit the picture only while it is shown. The
 * Open button and a double-click on the icon both emit openRequested; OpenAttachment then opens a
 * path with the desktop's handler.
 */
#include "AttachmentView.h"

#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace vt {
namespace {

// Images larger than this (either side) are read scaled down: the preview
// never needs more, and a huge picture must not take the memory.
constexpr int kMaxImageSide = 2048;

// A folder gets the style's folder icon; a file tries the theme icon of its MIME type, then the
// type's generic icon, then the style's plain file icon.
QIcon fileIcon(const QFileInfo& fi, const QMimeType& mime, const QStyle* style)
{
    if (fi.isDir())
        return style->standardIcon(QStyle::SP_DirIcon);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    return icon.isNull() ? style->standardIcon(QStyle::SP_FileIcon) : icon;
}

// Below 1024 bytes only the exact count is given; 1536 bytes give "1.5 KB (1,536 bytes)" in an
// English locale, counting in powers of 1024.
QString sizeText(qint64 bytes)
{
    const QLocale loc = QLocale::system();
    const QString exact = loc.toString(bytes) + QStringLiteral(" bytes");
    if (bytes < 1024)
        return exact;
    return loc.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral(" (") + exact + ')';
}

// Text in the system's encoding (UTF-8); bytes that are no UTF-8 are read as
// 8-bit Latin-1 text instead.
QString decodeText(const QByteArray& bytes)
{
    // hasError is checked after the whole buffer is converted, so one bad sequence anywhere sends
    // all of it to Latin-1, which accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes);
    return s;
}

} // namespace

AttachmentView::AttachmentView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("oleAttachmentContent"));
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgAttachmentIcon"));
    imgIcon->setFixedSize(56, 56);
    imgIcon->setAlignment(Qt::AlignCenter);
    // Watched for double-clicks, which open the file as the button does.
    imgIcon->installEventFilter(this);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblAttachmentName"));
    QFont big = lblName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    lblName->setFont(big);
    lblName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored width keeps a long name or folder from widening the view; the text is cut instead.
    lblName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblDetails = new QLabel(this);
    lblDetails->setObjectName(QStringLiteral("lblAttachmentDetails"));
    lblDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetails->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblDetails->setWordWrap(true);
    cmdOpen = new QPushButton(this);
    cmdOpen->setObjectName(QStringLiteral("cmdAttachmentOpen"));
    setTag(cmdOpen, 2074);
    cmdOpen->setText(ResText(2074));
    connect(cmdOpen, &QPushButton::clicked, this, &AttachmentView::openRequested);

    picPreview = new QStackedWidget(this);
    picPreview->setObjectName(QStringLiteral("picAttachmentPreview"));
    txtPreview = new QPlainTextEdit(picPreview);
    txtPreview->setObjectName(QStringLiteral("txtAttachmentPreview"));
    txtPreview->setReadOnly(true);
    txtPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtPreview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    picImageArea = new QScrollArea(picPreview);
    picImageArea->setObjectName(QStringLiteral("picAttachmentImage"));
    picImageArea->setAlignment(Qt::AlignCenter);
    picImageArea->setWidgetResizable(true);
    // Made without a parent; setWidget below gives it to the scroll area.
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgAttachmentPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    picImageArea->setWidget(imgPreview);
    // Viewport resizes are watched so the picture can be fitted again.
    picImageArea->viewport()->installEventFilter(this);
    lblNoPreview = new QLabel(picPreview);
    lblNoPreview->setObjectName(QStringLiteral("lblAttachmentNoPreview"));
    lblNoPreview->setAlignment(Qt::AlignCenter);
    lblNoPreview->setWordWrap(true);
    lblNoPreview->setMargin(16);
    lblNoPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The three preview pages; showFile and showNoPreview pick one by widget, not by index.
    picPreview->addWidget(txtPreview);
    picPreview->addWidget(picImageArea);
    picPreview->addWidget(lblNoPreview);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(lblName);
    text->addWidget(lblDetails);
    text->addStretch(1);
    grid->addWidget(imgIcon, 0, 0, Qt::AlignTop);
    grid->addLayout(text, 0, 1);
    grid->addWidget(cmdOpen, 0, 2, Qt::AlignTop);
    grid->addWidget(picPreview, 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
}

void AttachmentView::showNoPreview(const QString& text, Shown why)
{
    // Clearing m_image makes scaleImage and the resize handling do nothing until another picture
    // is read.
    m_image = QImage();
    imgPreview->clear();
    txtPreview->clear();
    lblNoPreview->setText(text);
    picPreview->setCurrentWidget(lblNoPreview);
    m_shown = why;
}

void AttachmentView::showFile(const QString& path)
{
    m_path = path;
    const QFileInfo fi(path);
    // A path with no file-name part, such as one ending in a separator, shows whole.
    lblName->setText(fi.fileName().isEmpty() ? path : fi.fileName());
    lblName->setToolTip(path);

    // Missing file: Open goes off, which also makes the icon's double-click do nothing.
    if (path.isEmpty() || !fi.exists()) {
        imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
        lblDetails->setText(QStringLiteral("Folder: %1").arg(QDir::toNativeSeparators(fi.absolutePath())));
        cmdOpen->setEnabled(false);
        showNoPreview(QStringLiteral("The file could not be found:\n%1\n\nIt may have been moved, renamed or "
                                     "deleted since it was attached.")
                          .arg(QDir::toNativeSeparators(path)),
                      Shown::Missing);
        return;
    }

    const QMimeDatabase mimes;
    // Folders are given the directory type by name rather than by looking at the path.
    const QMimeType mime = fi.isDir() ? mimes.mimeTypeForName(QStringLiteral("inode/directory"))
                                      : mimes.mimeTypeForFile(fi);
    imgIcon->setPixmap(fileIcon(fi, mime, style()).pixmap(48, 48));
    cmdOpen->setEnabled(true);
    const QLocale loc = QLocale::system();
    QStringList details;
    details << QStringLiteral("Folder: %1").arg(QDir::toNativeSeparators(fi.absolutePath()));
    if (!fi.isDir())
        details << QStringLiteral("Size: %1").arg(sizeText(fi.size()));
    details << QStringLiteral("Type: %1").arg(mime.comment().isEmpty() ? mime.name() : mime.comment());
    details << QStringLiteral("Modified: %1").arg(loc.toString(fi.lastModified(), QLocale::ShortFormat));
    lblDetails->setText(details.join('\n'));

    if (fi.isDir()) {
        showNoPreview(QStringLiteral("This is a folder, not a file."), Shown::NoPreview);
        return;
    }

    // Either an image type by name or any type the image reader lists as supported.
    if (mime.name().startsWith(QLatin1String("image/")) ||
        QImageReader::supportedMimeTypes().contains(mime.name().toLatin1())) {
        QImageReader reader(path);
        // Orientation stored in the file is applied, so photos appear upright.
        reader.setAutoTransform(true);
        if (reader.canRead()) {
            const QSize size = reader.size();
            // 4096 x 3072 is read as 2048 x 1536; a picture within 2048 on both sides is read at
            // full size.
            if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
                reader.setScaledSize(size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
            QImage image = reader.read();
            if (!image.isNull()) {
                m_image = std::move(image);
                // The picture itself is the best icon of a picture.
                imgIcon->setPixmap(QPixmap::fromImage(
                    m_image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                txtPreview->clear();
                lblNoPreview->clear();
                picPreview->setCurrentWidget(picImageArea);
                m_shown = Shown::Image;
                // size is the file's own size from before scaling, so the details show the true
                // pixel count.
                if (size.isValid())
                    lblDetails->setText(lblDetails->text() +
                                        QStringLiteral("\nPicture: %1 x %2 pixels").arg(size.width()).arg(size.height()));
                scaleImage();
                return;
            }
        }
        // Reached when the reader cannot read the format or the read gives a null image.
        showNoPreview(QStringLiteral("The picture could not be read: %1").arg(reader.errorString()), Shown::Unreadable);
        return;
    }

    // Subtypes of plain text count as well, so many source and data files get a text preview.
    if (mime.inherits(QStringLiteral("text/plain"))) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            showNoPreview(QStringLiteral("The file could not be read: %1").arg(f.errorString()), Shown::Unreadable);
            return;
        }
        // At most MaxTextPreview bytes are read, however large the file.
        const QByteArray bytes = f.read(MaxTextPreview);
        m_image = QImage();
        imgPreview->clear();
        lblNoPreview->clear();
        txtPreview->setPlainText(decodeText(bytes));
        // The note appears only when the file is longer than what was shown.
        if (fi.size() > MaxTextPreview)
            lblDetails->setText(lblDetails->text() +
                                QStringLiteral("\nThe preview shows the first %1.").arg(sizeText(MaxTextPreview)));
        picPreview->setCurrentWidget(txtPreview);
        m_shown = Shown::Text;
        return;
    }

    showNoPreview(QStringLiteral("There is no preview for this kind of file. Open it to see it in its own "
                                 "application."),
                  Shown::NoPreview);
}

void AttachmentView::scaleImage()
{
    if (m_image.isNull())
        return;
    // An 8 pixel margin; a viewport smaller than that gives an invalid size and the picture is
    // left unscaled.
    const QSize room = picImageArea->viewport()->size() - QSize(8, 8);
    // Converted from the full image each time, so shrinking and later growing never stack up
    // scaling losses.
    QPixmap p = QPixmap::fromImage(m_image);
    // Shrunk to fit, never enlarged.
    if (room.isValid() && (p.width() > room.width() || p.height() > room.height()))
        p = p.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgPreview->setPixmap(p);
}

bool AttachmentView::eventFilter(QObject* watched, QEvent* e)
{
    // The double-click is consumed and opens only when the file exists, as the Open button is then
    // enabled.
    if (watched == imgIcon && e->type() == QEvent::MouseButtonDblClick && cmdOpen->isEnabled()) {
        emit openRequested();
        return true;
    }
    // The picture follows the room it has.
    if (watched == picImageArea->viewport() && e->type() == QEvent::Resize && m_shown == Shown::Image)
        scaleImage();
    return QWidget::eventFilter(watched, e);
}

// Checks that the file exists, then asks the desktop to open it by its absolute path; false with a
// message in error, when error is given, if the file is missing or no handler starts.
bool OpenAttachment(const QString& path, QString* error)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("The file %1 could not be found. It may have been moved, renamed or deleted.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
        if (error)
            *error = QStringLiteral("No application could be started to open %1.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace vt
