/*
 * Keeps one undo step and one redo step by writing the whole workspace to a snapshot file and
 * rebuilding the tree from it. SaveUndoPoint writes the undo file and enables Undo. Undo first
 * saves the current state to the redo file, then clears the workspace and reloads it from the undo
 * file. Redo reloads from the redo file. Each change to the flags and captions emits stateChanged,
 * and a successful rebuild then calls the rebuilt handler so views can refresh.
 */
#include "UndoRedo.h"

#include "Workspace.h"
#include "platform/AppPath.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"

#include <QFile>

namespace vt {
namespace {
constexpr int kCantUndo = 2033;
constexpr int kUndo = 2145;
} // namespace

// Only the first occurrence of each is removed. For example, "&&Save..." loses one "&" and the
// "...", giving "&Save".
QString StripAccelerators(const QString& caption)
{
    QString s = caption;
    const qsizetype amp = s.indexOf(u'&');
    if (amp >= 0)
        s.remove(amp, 1);
    const qsizetype dots = s.indexOf(QLatin1String("..."));
    if (dots >= 0)
        s.remove(dots, 3);
    return s;
}

UndoRedo::UndoRedo(Workspace& ws, QObject* parent)
    : QObject(parent), m_ws(ws), m_caption(ResText(kCantUndo)), m_toolTip(ResText(kUndo))
{
}

QString UndoRedo::undoFile() { return AppFilePath(QStringLiteral("Undo.vtd")); }
QString UndoRedo::redoFile() { return AppFilePath(QStringLiteral("Redo.vtd")); }

void UndoRedo::SaveUndoPoint(const QString& action)
{
    QString error;
    if (!SaveWorkspace(m_ws, undoFile(), &error)) {
        // An older snapshot left in place would restore the wrong state.
        QFile::remove(undoFile());
        m_canUndo = m_canRedo = false;
        m_caption = ResText(kCantUndo);
        m_toolTip = ResText(kUndo);
        emit stateChanged();
        ShowError(QStringLiteral("The undo snapshot could not be written to %1: %2").arg(undoFile(), error));
        return;
    }
    const QString label = StripAccelerators(action);
    m_caption = '&' + ResText(kUndo) + ' ' + label;
    m_toolTip = ResText(kUndo) + ' ' + label;
    m_canUndo = true;
    m_canRedo = false;
    emit stateChanged();
}

bool UndoRedo::rebuildFrom(const QString& file)
{
    // Loading a missing snapshot would leave the Outbox alone: keep the
    // workspace instead.
    ProfileFile in;
    if (!in.load(file)) {
        ShowError(QStringLiteral("The snapshot %1 could not be read.").arg(file));
        return false;
    }
    m_ws.clear(); // nodes, object map and copied node; the key counter goes on
    // ReadWorkspace adds the Outbox node itself and attaches each database again through m_attach,
    // so the rebuilt tree follows the snapshot.
    ReadWorkspace(m_ws, in, m_attach);
    return true;
}

void UndoRedo::Undo()
{
    if (!m_canUndo)
        return;
    QString error;
    // The redo snapshot is written before the tree is cleared. If writing fails, returning here
    // leaves the workspace and both flags as they were.
    if (!SaveWorkspace(m_ws, redoFile(), &error)) {
        ShowError(QStringLiteral("The redo snapshot could not be written to %1: %2").arg(redoFile(), error));
        return;
    }
    if (!rebuildFrom(undoFile()))
        return;
    m_caption = ResText(kUndo);
    m_toolTip = ResText(kUndo);
    // Only one level is kept. After an Undo the undo snapshot is spent, so Undo stays disabled
    // until the next SaveUndoPoint.
    m_canUndo = false;
    m_canRedo = true;
    emit stateChanged();
    if (m_rebuilt)
        m_rebuilt();
}

void UndoRedo::Redo()
{
    if (!m_canRedo)
        return;
    if (!rebuildFrom(redoFile()))
        return;
    m_canRedo = false;
    emit stateChanged();
    if (m_rebuilt)
        m_rebuilt();
}

} // namespace vt
