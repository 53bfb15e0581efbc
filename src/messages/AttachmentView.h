#pragma once
#include <QImage>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace vt {

// The attachment view (the content of the main window's oleAttachment pane):
// shows the file an Attachment node names by its full path: its icon, name,
// folder, size, type and last change, and a preview of a text or an image
// file. A file that is missing or cannot be read says so instead.
class AttachmentView : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentView(QWidget* parent = nullptr);

    void showFile(const QString& path);
    QString file() const { return m_path; }

    // What the view shows for its file.
    enum class Shown { Nothing, Missing, Text, Image, NoPreview, Unreadable };
    Shown shown() const { return m_shown; }

    QLabel* imgIcon = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblDetails = nullptr;
    QPushButton* cmdOpen = nullptr;
    QStackedWidget* picPreview = nullptr;
    QPlainTextEdit* txtPreview = nullptr;
    QScrollArea* picImageArea = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblNoPreview = nullptr;

    // Text files are previewed up to this many bytes.
    static constexpr qint64 MaxTextPreview = 256 * 1024;

signals:
    // The user asked to open the file (the Open button, a double click on
    // the icon).
    void openRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showNoPreview(const QString& text, Shown why);
    void scaleImage();

    QString m_path;
    QImage m_image;
    Shown m_shown = Shown::Nothing;
};

// Opens the file in the application the desktop associates with it. False
// with a message fit for the user in *error when the file is missing or no
// application could be started.
bool OpenAttachment(const QString& path, QString* error);

} // namespace vt
