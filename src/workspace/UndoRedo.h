#pragma once
#include "WorkspaceFile.h"

#include <QObject>
#include <QString>
#include <functional>

namespace vt {

class Workspace;

// The caption of a command without its first "&" and then its first "...":
// "&Open Database..." gives "Open Database".
QString StripAccelerators(const QString& caption);

// One level of undo and one of redo, kept as whole-workspace snapshots in the
// program directory: Undo.vtd holds the workspace as it was before the last
// change, Redo.vtd as it was before the last undo. Both are written and read
// with the workspace file format, so an undo restores exactly what the
// workspace file holds (not database records, not Outbox files).
//
// A command that changes the workspace calls SaveUndoPoint(caption) just
// before the change, with the caption of the menu item or button that started
// it. The main window owns the one instance and shows its state (undoCaption,
// undoToolTip, canUndo, canRedo) whenever stateChanged is emitted.
class UndoRedo : public QObject {
    Q_OBJECT
public:
    explicit UndoRedo(Workspace& ws, QObject* parent = nullptr);

    // How the databases of a snapshot are attached again when it is loaded.
    void setAttachRoutine(AttachDatabaseFn attach) { m_attach = std::move(attach); }
    // Runs after Undo or Redo has rebuilt the tree (the main window refreshes
    // its tree, toolbar and panes there).
    void setRebuiltHandler(std::function<void()> done) { m_rebuilt = std::move(done); }

    static QString undoFile(); // AppFilePath("Undo.vtd")
    static QString redoFile(); // AppFilePath("Redo.vtd")

    // Snapshots the workspace into the undo file and offers Undo for action.
    // When the snapshot cannot be written the failure is reported and nothing
    // can be undone (an older snapshot must never pass for this one).
    void SaveUndoPoint(const QString& action);
    // Back to the undo snapshot, keeping the current state for Redo. Nothing
    // happens (the failure is reported) when either snapshot fails, so the
    // current workspace is never lost.
    void Undo();
    // Back to the state before the last Undo.
    void Redo();

    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    // Edit menu's first item: "Can't Undo", "&Undo <label>" or "Undo".
    QString undoCaption() const { return m_caption; }
    // The "Undo" button's tooltip: "Undo" or "Undo <label>".
    QString undoToolTip() const { return m_toolTip; }

signals:
    void stateChanged();

private:
    bool rebuildFrom(const QString& file);

    Workspace& m_ws;
    AttachDatabaseFn m_attach;
    std::function<void()> m_rebuilt;
    bool m_canUndo = false;
    bool m_canRedo = false;
    QString m_caption;
    QString m_toolTip;
};

} // namespace vt
