/*
 * Carries out File > New, Open and Connect Database. Each command asks the user, takes an undo
 * point and hands the choice to AddVTDatabase through attach, which turns engine errors into a
 * message. New Database first copies the template file into place. Open Database maps the dialog's
 * filter index to a DatabaseKind, which gives the connect string and whether the file or its
 * folder is attached.
 */
#include "DatabaseCommands.h"

#include "Attach.h"
#include "frmConnect.h"
#include "db/engine/Engine.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vt {

const std::vector<DatabaseKind>& OpenDatabaseKinds()
{
    // The dialog numbers these entries from 1, so index 3 is dBase and index 8 is Tarnomail.
    static const std::vector<DatabaseKind> kinds = {
        {"Access (*.mdb)", "*.mdb", "", false},
        {"Excel (*.xls)", "*.xls", "Excel 8.0", false},
        {"dBase (*.dbf)", "*.dbf", "dBase 5.0", true},
        {"Paradox (*.db)", "*.db", "Paradox 5.X", true},
        {"FoxPro (*.dbf)", "*.dbf", "FoxPro 3.0", true},
        {"Lotus 1-2-3 (*.wk*)", "*.wk*", "Lotus WK4", true},
        {"Text (*.txt;*.csv;*.tab;*.asc)", "*.txt;*.csv;*.tab;*.asc", "Text", true},
        {"Tarnomail (*.dbf)", "*.dbf", "dBase 5.0", true},
        // Today's spreadsheets, read by the Excel kind; after the eight so
        // their filter indexes stay as they were.
        {"Excel Workbook (*.xlsx)", "*.xlsx", "Excel 8.0", false},
        {"OpenDocument Spreadsheet (*.ods)", "*.ods", "Excel 8.0", false},
    };
    return kinds;
}

DatabaseKind OpenDatabaseKind(int filterIndex)
{
    const auto& kinds = OpenDatabaseKinds();
    if (filterIndex >= 1 && filterIndex <= int(kinds.size()))
        return kinds[size_t(filterIndex - 1)];
    // Index 0, or an index past the list such as 11, falls back to the Access entry.
    return kinds.front();
}

QString OpenDatabaseFilter()
{
    QStringList parts;
    for (const DatabaseKind& k : OpenDatabaseKinds())
        parts << k.entry << k.pattern;
    // Entries and patterns alternate, giving "Access (*.mdb)|*.mdb|Excel (*.xls)|*.xls|…".
    return parts.join('|');
}

QString PathDirectory(const QString& path)
{
    // For example, "/data/a.dbf" gives "/data", "/a.dbf" gives "/", and "a.dbf" gives an empty
    // string.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash == 0)
        return QStringLiteral("/"); // a file in the root folder
    return slash < 0 ? QString() : path.left(slash);
}

namespace {

// Attaches and reports a failure; the tree is untouched then.
bool attach(Workspace& ws, const QString& name, bool readOnly, const QString& connect, bool odbc = false)
{
    // Only VtError is caught here; the tree stays as it was because AddVTDatabase adds nodes only
    // after everything has been read.
    try {
        AddVTDatabase(ws, name, readOnly, connect, odbc);
        return true;
    } catch (const VtError& e) {
        ShowError(e);
        return false;
    }
}

// Copies the template over target through a temporary file in target's
// folder, so a failure never leaves half a file where the old one was.
void copyTemplate(const QString& target)
{
    const QString from = AppFilePath(QStringLiteral("Templates/Default.mdb"));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw VtError("Could not find file '" + from + "'.");
    // The whole template is read into memory and written to a temporary file in the target's
    // folder, so the rename below stays within one file system.
    const QByteArray bytes = in.readAll();
    QTemporaryFile tmp(QFileInfo(target).absolutePath() + QStringLiteral("/.newdb_XXXXXX"));
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush())
        throw VtError("The database '" + target + "' cannot be created: " + tmp.errorString() + '.');
    // The owner may read and write; group and others may only read.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    // On POSIX systems std::rename replaces an existing target in one step; on failure errno gives
    // the reason shown.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw VtError("The database '" + target + "' cannot be created: " + QString::fromLocal8Bit(std::strerror(errno))
                      + '.');
    // Auto-removal is turned off only after a successful rename, so any earlier throw lets
    // QTemporaryFile delete the temporary file.
    tmp.setAutoRemove(false);
}

} // namespace

bool NewDatabase(Workspace& ws, UndoRedo& undo, const QString& caption)
{
    Prompt::FileRequest r;
    r.title = ResText(2137);
    r.filter = QStringLiteral("Access (*.mdb)|*.mdb");
    r.defaultExtension = QStringLiteral(".mdb");
    const QString file = prompt().saveFile(r);
    if (file.isEmpty())
        return false;
    // Databases are closed before the copy, since the chosen file may be one that is already open.
    CloseAllDatabases();
    try {
        copyTemplate(file);
    } catch (const VtError& e) {
        ShowError(e);
        return false;
    }
    // The undo point is taken only once the file exists, so a failed copy leaves no undo entry; a
    // failed attach still leaves one.
    undo.SaveUndoPoint(caption);
    return attach(ws, file, false, QString());
}

bool OpenDatabase(Workspace& ws, UndoRedo& undo, const QString& caption)
{
    Prompt::FileRequest r;
    r.title = ResText(2138);
    r.filter = OpenDatabaseFilter();
    r.readOnlyBox = true;
    const QString file = prompt().openFile(r);
    if (file.isEmpty())
        return false;
    const DatabaseKind kind = OpenDatabaseKind(r.filterIndex);
    // A kind no driver reads yet is refused before anything changes.
    if (!kind.connect.isEmpty() && !db::CanOpenKind(kind.connect)) {
        ShowError(db::UnsupportedKindMessage(kind.connect));
        return false;
    }
    // Kinds marked directory, such as dBase, pass the file's folder, so "/data/people.dbf" becomes
    // "/data".
    const QString name = kind.directory ? PathDirectory(file) : file;
    undo.SaveUndoPoint(caption);
    return attach(ws, name, r.readOnly, kind.connect);
}

bool ConnectDatabase(Workspace& ws, UndoRedo& undo, const QString& caption, const QString& name,
                     const QString& connect, bool readOnly)
{
    // The undo point is taken even when the attach then fails.
    undo.SaveUndoPoint(caption);
    return attach(ws, name, readOnly, connect, true);
}

bool ConnectDatabase(Workspace& ws, UndoRedo& undo, const QString& caption, QWidget* parent)
{
    frmConnect dlg(parent);
    // The menu marks are removed from the caption: "&Connect Database..." becomes "Connect
    // Database".
    dlg.setWindowTitle(QString(caption).remove('&').remove(QLatin1String("...")));
    // A cancelled dialog or an empty connect string ends the command with no undo point.
    if (dlg.exec() != QDialog::Accepted || dlg.connectString().isEmpty())
        return false;
    return ConnectDatabase(ws, undo, caption, dlg.sourceName(), dlg.connectString(), dlg.chkReadOnly->isChecked());
}

} // namespace vt
