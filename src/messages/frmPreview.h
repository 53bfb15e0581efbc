#pragma once
#include "MessageEditing.h"
#include "Unsubscribe.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vt {

class DataControl;
class VTDatabase;
class VTMailList;
class VTTable;
class Workspace;

// The preview: steps through the members of the mail list behind the
// selected message and shows for each the From line as written and the To
// line, Subject and body merged with the member's row. Its record set is its
// own and read-only.
class frmPreview : public QDialog {
    Q_OBJECT
public:
    explicit frmPreview(QWidget* owner = nullptr);

    // Loads the window for the selected Message node, with the message as the
    // message pane holds it: opens the member rows and checks the
    // placeholders. False when there is nothing to show: the window is then to
    // be closed (the reason has been told to the user).
    bool load(const Workspace& ws, const MessageText& message);
    // Opens the member rows of list through datPreview, read-only, and checks
    // the placeholders of To, Subject and body; false (after a message) when
    // the list selects nobody, a placeholder names no field or the engine
    // fails.
    bool OpenPreview(const QString& databaseName, const VTMailList& list, const VTDatabase& db, const VTTable& table);

    // The table's e-mail field, kept while the window is open.
    QString emailField() const { return m_emailField; }

    // The unsubscribe addresses the messages carry, for [Unsubscribe]; set
    // before load.
    void setUnsubscribe(const UnsubscribeTemplates& t) { m_unsubscribe = t; }
    // Sends the shown member's message as a test (cmdSendTest, offered when
    // set); the argument is the member's position from 0.
    std::function<void(long position)> sendTest;

    // Why the shown member's address cannot be used; empty when it can.
    static QString AddressProblemOf(const QString& value);

    DataControl* datPreview = nullptr;
    QLabel* lblFrom = nullptr;
    QLabel* lblTo = nullptr;
    QLabel* lblSubject = nullptr;
    QLabel* lblMessage = nullptr;
    QLineEdit* txtFrom = nullptr;
    QLineEdit* txtTo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QPlainTextEdit* txtMessage = nullptr;
    QLabel* lblRecipient = nullptr;
    QLineEdit* txtRecipient = nullptr; // the member's address
    QLabel* lblRecipientProblem = nullptr; // hidden when the address is usable
    QPushButton* cmdSendTest = nullptr;

private:
    void showRow();

    MessageText m_message;
    QString m_emailField;
    UnsubscribeTemplates m_unsubscribe;
};

} // namespace vt
