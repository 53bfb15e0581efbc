/*
 * The preview dialog. The constructor lays out the boxes and ties the record-source control's
 * moved signal to showRow. load checks the selection and passes the database, list and table to
 * OpenPreview, which opens the members read-only and checks the placeholders against the first
 * row. showRow then merges the stored message with the row the control stands on and flags an
 * unusable address. A test send hands the row's position to the sendTest callback.
 */
#include "frmPreview.h"

#include "MailMerge.h"
#include "RecordsetRecord.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "lists/CheckEmailAddress.h"
#include "lists/Criteria.h"
#include "lists/DistinctAddresses.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vt {
namespace {
// Shows the resource text of that number in a plain box through the installed prompt; the answer
// is ignored.
void message(int text)
{
    Prompt::Box b;
    b.text = ResText(text);
    prompt().message(b);
}
} // namespace

frmPreview::frmPreview(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPreview"));
    setTag(this, 2016);
    // Sizable, without a minimize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    datPreview = new DataControl(this);
    datPreview->setObjectName(QStringLiteral("datPreview"));
    auto label = [this](const char* name, int tag) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        setTag(l, tag);
        return l;
    };
    auto line = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    lblFrom = label("lblFrom", 2099);
    lblTo = label("lblTo", 2100);
    lblSubject = label("lblSubject", 2101);
    lblMessage = label("lblMessage", 2102);
    txtFrom = line("txtFrom", false); // editable, but nothing reads it back
    txtTo = line("txtTo", true);
    txtSubject = line("txtSubject", true);
    lblRecipient = new QLabel(this);
    lblRecipient->setObjectName(QStringLiteral("lblRecipient"));
    txtRecipient = line("txtRecipient", true);
    lblRecipient->setBuddy(txtRecipient);
    // Drawn dark red, and hidden until showRow finds something wrong with the shown address.
    lblRecipientProblem = new QLabel(this);
    lblRecipientProblem->setObjectName(QStringLiteral("lblRecipientProblem"));
    {
        QPalette pal = lblRecipientProblem->palette();
        pal.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
        lblRecipientProblem->setPalette(pal);
    }
    lblRecipientProblem->hide();
    cmdSendTest = new QPushButton(this);
    cmdSendTest->setObjectName(QStringLiteral("cmdSendTest"));
    // Not auto-default, so Enter in the dialog does not send a test mail after the button has had
    // the focus.
    cmdSendTest->setAutoDefault(false);
    cmdSendTest->hide();
    // Sends only while an open record set stands on a row; before the first or after the last
    // member the click does nothing.
    connect(cmdSendTest, &QPushButton::clicked, this, [this] {
        const db::RecordsetPtr rs = datPreview->Recordset();
        if (sendTest && rs && rs->isOpen() && !rs->BOF() && !rs->EOF_())
            sendTest(rs->AbsolutePosition());
    });
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lblFrom->setBuddy(txtFrom);
    lblTo->setBuddy(txtTo);
    lblSubject->setBuddy(txtSubject);
    lblMessage->setBuddy(txtMessage);

    // The record-source control across the top; below it the labels on the
    // left and the boxes to the right margin, which equals the labels' left
    // margin; the body fills the rest.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(datPreview);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 9, 8, datPreview->sizeHint().height() / 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(lblFrom, 0, 0);
    grid->addWidget(txtFrom, 0, 1);
    grid->addWidget(lblTo, 1, 0);
    grid->addWidget(txtTo, 1, 1);
    // The member's address, flagged when it cannot be used.
    grid->addWidget(lblRecipient, 2, 0);
    auto* recipient = new QHBoxLayout;
    recipient->addWidget(txtRecipient, 1);
    recipient->addWidget(lblRecipientProblem);
    grid->addLayout(recipient, 2, 1);
    grid->addWidget(lblSubject, 3, 0);
    grid->addWidget(txtSubject, 3, 1);
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(lblMessage, 1);
    messageRow->addWidget(cmdSendTest);
    grid->addLayout(messageRow, 4, 0, 1, 2);
    grid->addWidget(txtMessage, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    outer->addLayout(grid, 1);
    setTabOrder(txtFrom, txtTo);
    setTabOrder(txtTo, txtRecipient);
    setTabOrder(txtRecipient, txtSubject);
    setTabOrder(txtSubject, txtMessage);

    // 7230 x 5520 twips at 96 dpi.
    resize(482, 368);

    // Every move of the control redraws the boxes from the new row.
    connect(datPreview, &DataControl::moved, this, &frmPreview::showRow);
}

bool frmPreview::load(const Workspace& ws, const MessageText& msg)
{
    // Localizing comes first, so the window has its texts even when load returns false. The
    // address label and the test button are set after it, so these texts are the ones that stay.
    LocalizeForm(this);
    lblRecipient->setText(QStringLiteral("Address:"));
    cmdSendTest->setText(ResText(2501));
    // The test button shows only when a sendTest callback was set before load.
    cmdSendTest->setVisible(bool(sendTest));
    m_message = msg;
    Node* n = ws.selectedNode();
    if (!n || !n->is(kind::Message()))
        return false;
    // The database is the node's third ancestor, while the list and table come from the selection
    // at levels 1 and 2. If any of them is missing, load fails without telling the user, unlike
    // the empty e-mail field below.
    Node* dbNode = Workspace::ancestor(n, 3);
    const VTMailList* list = ws.selected<VTMailList>(1);
    const VTTable* table = ws.selected<VTTable>(2);
    const VTDatabase* db = dbNode ? dbNode->as<VTDatabase>() : nullptr;
    if (!list || !table || !db)
        return false;
    if (table->EMailField.isEmpty()) {
        message(1103);
        return false;
    }
    return OpenPreview(dbNode->text, *list, *db, *table);
}

bool frmPreview::OpenPreview(const QString& databaseName, const VTMailList& list, const VTDatabase& db,
                             const VTTable& table)
{
    m_emailField = table.EMailField;
    const QString criteria = GetCriteria(list, m_emailField);
    // An empty condition stops here, with the same message as an empty result below, before
    // datPreview is touched.
    if (criteria.isEmpty()) {
        message(1104);
        return false;
    }
    try {
        // Every setting comes before Refresh, which opens the record set with them. The source
        // reads "<select statement> WHERE <criteria>;".
        datPreview->setDatabaseName(databaseName);
        datPreview->setConnect(db.Connect);
        datPreview->setReadOnly(true); // whatever the database's own flag
        datPreview->setRecordsetType(db::dbOpenDynaset);
        datPreview->setRecordSource(table.SelectStatement + QStringLiteral(" WHERE ") + criteria + ';');
        datPreview->setDefaultType(db.ODBC ? db::dbUseODBC : db::dbUseJet);
        datPreview->setExclusive(false);
        datPreview->Refresh();
        const db::RecordsetPtr rs = datPreview->Recordset();
        // A list whose condition selects no row says so in the same words as
        // message generation, rather than with the engine's "No current record."
        if (!rs || rs->RecordCount() < 1) {
            // Dropping the empty set leaves the control without a record set, so showRow and the
            // test button find nothing to act on.
            datPreview->setRecordset(nullptr);
            message(1104);
            return false;
        }
        // Visiting the last row and coming back leaves the set on the first member, the row the
        // checks below read.
        rs->MoveLast();
        rs->MoveFirst();
        RecordsetRecord fields(*rs);
        // Wrapped so that [Unsubscribe] counts as a field when the settings give an address;
        // update is not called because only the names are checked.
        const UnsubscribeRecord row(fields, m_unsubscribe);
        if (!CheckFields(m_message.to, row, m_emailField) || !CheckFields(m_message.subject, row, m_emailField) ||
            !CheckFields(m_message.body, row, m_emailField) ||
            !CheckUnsubscribeFields(m_unsubscribe, row, m_emailField))
            return false;
    } catch (const VtError& e) {
        // An engine failure while opening or checking is shown to the user, and the load fails.
        ShowError(e);
        return false;
    }
    return true;
}

QString frmPreview::AddressProblemOf(const QString& value)
{
    const QString address = BareAddress(value);
    // The empty case is tested before the syntax check, so a member without an address gets its
    // own text.
    if (address.isEmpty())
        return QStringLiteral("No address: this member is skipped");
    if (!CheckEmailAddress(address))
        return QStringLiteral("Not a valid address");
    return {};
}

void frmPreview::showRow()
{
    const db::RecordsetPtr rs = datPreview->Recordset();
    // Runs on each move and returns quietly when there is no open set or no current row, so the
    // boxes keep what they showed.
    if (!rs || !rs->isOpen())
        return;
    try {
        if (rs->BOF() || rs->EOF_())
            return;
        RecordsetRecord fields(*rs);
        // Both wrappers are built fresh for each row, so their caches start over. update works out
        // this member's unsubscribe links before the merges, so [Unsubscribe] carries them.
        UnsubscribeRecord row(fields, m_unsubscribe);
        row.update();
        // The address is read straight from the row, unmerged, and the problem check looks at that
        // text.
        const QString address = fields.fieldText(m_emailField);
        txtRecipient->setText(address);
        const QString problem = AddressProblemOf(address);
        lblRecipientProblem->setText(problem);
        lblRecipientProblem->setVisible(!problem.isEmpty());
        txtFrom->setText(m_message.from);
        txtTo->setText(MergeFields(m_message.to, row));
        txtSubject->setText(MergeFields(m_message.subject, row));
        // The merged body gets a trailing line break before it goes through BodyToBox.
        txtMessage->setPlainText(BodyToBox(MergeFields(m_message.body, row) + QStringLiteral("\r\n")));
        // The caret goes to the start, so a long merged line shows its beginning.
        for (QLineEdit* e : {txtFrom, txtTo, txtRecipient, txtSubject})
            e->setCursorPosition(0);
        datPreview->setCaption(RecordPositionText(ResText(1126), rs.get()));
    } catch (const VtError& e) {
        // An engine error while reading the row is shown; boxes already filled keep their new
        // text.
        ShowError(e);
    }
}

} // namespace vt
