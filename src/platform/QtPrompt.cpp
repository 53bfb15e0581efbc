/*
 * Puts the Prompt seam on Qt widgets. Each question becomes a modal dialog over the active window,
 * and its result maps back to an Answer, or to nullopt or empty text when cancelled. Message boxes
 * turn Icon and Buttons into QMessageBox values and may add a Help button that calls one handler
 * for the whole process. openFile and saveFile share one non-native QFileDialog, which reads the
 * FileRequest and writes back the chosen kind and the read-only state. One QPrinter serves both
 * the page setup dialog and printing.
 */
#include "Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

namespace vt {
namespace {
// One handler for the whole process, stored by setHelpHandler and read each time a box is built;
// it stays empty until one is set.
std::function<void(const QString&, int)>& helpHandler()
{
    static std::function<void(const QString&, int)> h;
    return h;
}

// Null when no window of the application is active, so the dialog is then shown without a parent.
QWidget* parentWindow() { return QApplication::activeWindow(); }

} // namespace

QPrinter& sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void InstallQtPrompt()
{
    // Static, so the installed pointer stays valid until the program ends; calling this again
    // installs the same object.
    static QtPrompt p;
    setDefaultPrompt(&p);
}

void QtPrompt::setHelpHandler(std::function<void(const QString&, int)> h) { helpHandler() = std::move(h); }

Prompt::Answer QtPrompt::message(const Box& box)
{
    QMessageBox mb(parentWindow());
    mb.setWindowTitle(box.title);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Warning: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    }
    switch (box.buttons) {
    case Buttons::Ok: mb.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The Help button appears only when the box names a help file and a handler has been set.
    if (!box.helpFile.isEmpty() && helpHandler()) {
        QPushButton* help = mb.addButton(QMessageBox::Help);
        const QString file = box.helpFile;
        const int topic = box.helpTopic;
        // Help opens the topic without closing the box.
        help->disconnect();
        // file and topic are copied into the lambda, so the click handler does not refer to box.
        QObject::connect(help, &QPushButton::clicked, [file, topic] { helpHandler()(file, topic); });
    }
    switch (mb.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // Any other result falls back to Cancel, No or OK, whichever the box offers first.
    default: return FallbackAnswer(box.buttons);
    }
}

std::optional<QString> QtPrompt::input(const QString& promptText, const QString& title,
                                       const QString& defaultValue)
{
    bool ok = false;
    // An empty title becomes "Veltrana", the same as Box's default. ok stays false on cancel, so
    // cancelling gives nullopt even when a default value was shown.
    QString v = QInputDialog::getText(parentWindow(), title.isEmpty() ? QStringLiteral("Veltrana") : title,
                                      promptText, QLineEdit::Normal, defaultValue, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> QtPrompt::secretInput(const QString& promptText, const QString& title)
{
    bool ok = false;
    QString v = QInputDialog::getText(parentWindow(), title.isEmpty() ? QStringLiteral("Veltrana") : title,
                                      promptText, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString QtPrompt::openFileName(const QString& title, const QString& filter, const QString& dir)
{
    return QFileDialog::getOpenFileName(parentWindow(), title, dir, filter);
}

QStringList QtPrompt::openFileNames(const QString& title, const QString& filter, const QString& dir)
{
    return QFileDialog::getOpenFileNames(parentWindow(), title, dir, filter);
}

QString QtPrompt::saveFileName(const QString& title, const QString& filter, const QString& dir)
{
    return QFileDialog::getSaveFileName(parentWindow(), title, dir, filter);
}

namespace {
QString runFileDialog(Prompt::FileRequest& r, bool save)
{
    QFileDialog dlg(parentWindow(), r.title);
    // Qt's own dialog: the read-only box is added to its layout.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtFileFilters(r.filter);
    dlg.setNameFilters(filters);
    // An index outside 1..count, such as 0, or 4 with three kinds, leaves Qt's first filter
    // selected.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        dlg.selectNameFilter(filters[r.filterIndex - 1]);
    if (!r.defaultExtension.isEmpty())
        dlg.setDefaultSuffix(r.defaultExtension.startsWith('.') ? r.defaultExtension.mid(1) : r.defaultExtension);
    QCheckBox* readOnly = nullptr;
    if (!save && r.readOnlyBox) {
        readOnly = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dlg);
        readOnly->setObjectName(QStringLiteral("chkReadOnly"));
        readOnly->setChecked(r.readOnly);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    }
    // On cancel, r keeps the values it came in with.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    // Turns Qt's position into a 1-based index; a filter not found in the list gives -1 + 1 = 0.
    r.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (readOnly)
        r.readOnly = readOnly->isChecked();
    return dlg.selectedFiles().first();
}
} // namespace

QString QtPrompt::openFile(FileRequest& r) { return runFileDialog(r, false); }

QString QtPrompt::saveFile(FileRequest& r) { return runFileDialog(r, true); }

bool QtPrompt::printSetup()
{
    // The dialog edits sharedPrinter's page settings, so the settings the user accepts apply to
    // later printing.
    QPageSetupDialog dlg(&sharedPrinter(), parentWindow());
    return dlg.exec() == QDialog::Accepted;
}

} // namespace vt
