#pragma once
#include "MessageEditing.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <type_traits>

class QLabel;
class QListWidget;

namespace vt {

class DataControl;
class VTMessage;
class UndoRedo;
class Workspace;
struct Node;

// A box of the message pane (Base: QLineEdit or QPlainTextEdit): tells the
// pane about plain clicks (the left button released without a selection made
// by dragging, double-clicking or extending) and focus changes. On leaving,
// the pane reads the caret before the box itself reacts.
template <class Base> class MessageBox : public Base {
public:
    using Base::Base;
    std::function<void()> clicked;
    std::function<void(bool in, Qt::FocusReason)> focusChanged;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        Base::mouseReleaseEvent(e);
        if (clicked && e->button() == Qt::LeftButton && !hasSelection())
            clicked();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        Base::focusInEvent(e);
        if (focusChanged)
            focusChanged(true, e->reason());
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        if (focusChanged)
            focusChanged(false, e->reason());
        Base::focusOutEvent(e);
    }

private:
    bool hasSelection() const
    {
        if constexpr (std::is_base_of_v<QLineEdit, Base>)
            return this->hasSelectedText();
        else
            return this->textCursor().hasSelection();
    }
};
using MessageLineEdit = MessageBox<QLineEdit>;
using MessageBodyEdit = MessageBox<QPlainTextEdit>;

// The message pane (the content of the main window's grpMessage): the From,
// To and Subject lines, the table's field names and the body of the message
// of the selected Message node. Every change of a box goes straight into the
// shown VTMessage; a click on a field name inserts its placeholder where the
// user last was in To, Subject or body; a click inside a placeholder selects
// it whole.
//
// The pane remembers the shown message by its node's key, so a message
// removed meanwhile (deleted, or rebuilt by undo) is never written to.
//
// Preview and message generation read the message from here: message().
class MessagePane : public QWidget {
    Q_OBJECT
public:
    // dat is the record-source control the field names are read through (the
    // main window's); *boundDatabaseName follows its binding.
    MessagePane(Workspace& ws, DataControl& dat, QString* boundDatabaseName, QWidget* parent = nullptr);

    // The message pane of a window (nullptr when it has none).
    static MessagePane* find(QWidget* window);

    // Fills the pane from the selected Message node: the field names of its
    // table's record set (bound to the control; a failure leaves the list
    // empty) and the four boxes.
    void ShowMessage();
    // What a node click on a Message node runs: ShowMessage, then the body
    // becomes the insertion target.
    void showNode(Node* node);

    // The message as the boxes hold it now.
    MessageText message() const;
    // The Message node shown (nullptr when none, or when it is gone).
    Node* shownNode() const;

    // Where a field name clicked goes: the To, Subject or body box that last
    // lost the focus, and the caret position it had then.
    QWidget* InsertTarget() const { return m_insertTarget; }
    int InsertPosition() const { return m_insertPosition; }
    void setInsertTarget(QWidget* box);

    // Inserts "[field] " into the insertion target (see InsertFieldText),
    // gives it the focus and puts the caret after the blank.
    void InsertField(const QString& field);
    // Selects the placeholder around the caret of box, if any.
    void SelectFieldAtCaret(QWidget* box);
    // Message > Insert Signature: the signature of the settings at the body's
    // caret, after an undo point labelled caption. False (and no undo point)
    // when the signature is empty or no message is shown.
    bool InsertSignature(UndoRedo& undo, const QString& caption);

    QLabel* lblMessageFrom = nullptr;
    QLabel* lblMessageTo = nullptr;
    QLabel* lblMessageSubject = nullptr;
    QLabel* lblMessageFields = nullptr;
    QLabel* lblMessageBody = nullptr;
    MessageLineEdit* txtMessageFrom = nullptr;
    MessageLineEdit* txtMessageTo = nullptr;
    MessageLineEdit* txtMessageSubject = nullptr;
    QListWidget* lbxMessageFields = nullptr;
    MessageBodyEdit* txtMessageBody = nullptr;

signals:
    // The body got (true) or lost (false) the focus: Insert Signature follows.
    void bodyFocusChanged(bool hasFocus);
    // A right-button press on the pane's background.
    void backgroundMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    VTMessage* shownMessage() const;
    QString boxText(const QWidget* box) const;
    int boxCaret(const QWidget* box) const; // the selection's start, or the caret
    // Inserts text at position of box (kept in the box's own undo) and puts
    // the caret at caret.
    void insertInto(QWidget* box, int position, const QString& text, int caret);
    void leaving(QWidget* box, Qt::FocusReason reason);
    void writeBack(const QWidget* box);

    Workspace& m_ws;
    DataControl& m_dat;
    QString* m_boundDatabaseName;
    QString m_shownKey;
    QWidget* m_insertTarget = nullptr;
    int m_insertPosition = 0;
    bool m_showing = false; // ShowMessage runs: ignore calls and the boxes' changes
};

} // namespace vt
