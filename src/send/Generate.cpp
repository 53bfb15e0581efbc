#include "Generate.h"

#include "MimeText.h"
#include "OutboxFile.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "frmSendSMTP.h"
#include "lists/Criteria.h"
#include "messages/MailMerge.h"
#include "messages/RecordsetRecord.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QElapsedTimer>

namespace vt {
namespace {
void message(const QString& text)
{
    Prompt::Box b;
    b.text = text;
    prompt().message(b);
}
} // namespace

MessageText TextsOf(const VTMessage& msg)
{
    return {msg.From.value_or(QString()), msg.ToHdr.value_or(QString()), msg.Subject.value_or(QString()),
            msg.Message.value_or(QString())};
}

void CreateMessages(const Workspace& ws, frmSendSMTP& win, const MessageTextsFn& texts)
{
    const Node* n = ws.selectedNode();
    if (!n || !n->is(kind::Message()))
        return;
    const Node* dbNode = Workspace::ancestor(const_cast<Node*>(n), 3);
    const VTMessage* msg = n->as<VTMessage>();
    const VTMailList* list = ws.selected<VTMailList>(1);
    const VTTable* table = ws.selected<VTTable>(2);
    const VTDatabase* db = dbNode ? dbNode->as<VTDatabase>() : nullptr;
    if (!msg || !list || !table || !db)
        return;
    if (table->EMailField.isEmpty()) {
        message(ResText(1103));
        win.session().requestClose();
        return;
    }
    GenerateOutboxFiles(win, dbNode->text, *list, *db, *table, texts ? texts(*msg) : TextsOf(*msg));
}

void GenerateOutboxFiles(frmSendSMTP& win, const QString& databaseName, const VTMailList& list,
                         const VTDatabase& db, const VTTable& table, const MessageText& msg)
{
    SmtpSession& session = win.session();
    const QString criteria = GetCriteria(list, table.EMailField);
    if (criteria.isEmpty()) {
        message(ResText(1104));
        session.requestClose();
        return;
    }
    try {
        DataControl& dat = *win.datSendMail;
        dat.setDatabaseName(databaseName);
        dat.setConnect(db.Connect);
        dat.setReadOnly(true);
        dat.setExclusive(false);
        dat.setRecordsetType(db::dbOpenDynaset);
        dat.setRecordSource(table.SelectStatement + QStringLiteral(" WHERE ") + criteria + ';');
        dat.setDefaultType(db.ODBC ? db::dbUseODBC : db::dbUseJet);
        dat.Refresh();
        db::RecordsetPtr rs = dat.Recordset();
        // No member rows: the same report as an empty list, not the engine's
        // "No current record." from moving in an empty set.
        if (!rs || rs->RecordCount() < 1) {
            message(ResText(1104));
            session.requestClose();
            return;
        }
        rs->MoveLast();
        rs->MoveFirst();

        RecordsetRecord row(*rs);
        if (!CheckFields(msg.to, row, table.EMailField) || !CheckFields(msg.subject, row, table.EMailField) ||
            !CheckFields(msg.body, row, table.EMailField)) {
            session.requestClose();
            return;
        }

        const QString sender = session.sender();
        const QString bcc = StripAngleAddress(GetSetting(mail::General, mail::BCC));
        // Every message of the run carries the time the run began.
        const QString date = DateHeaderText(QDateTime::currentDateTime());
        const QString creating = ResText(1154);
        // The files are written on a thread of their own while the next
        // messages are made.
        OutboxWriteQueue writer(AppFilePath(QStringLiteral("Outbox")));
        const db::Field& email = rs->Fields(table.EMailField);
        // The label shows the record being made; painting it for every record
        // would cost more than making the file, so it is painted at most 25
        // times a second (and for the last record).
        QElapsedTimer painted;
        const int count = rs->RecordCount();
        int position = 0;
        while (!rs->EOF_()) {
            ++position;
            if (!painted.isValid() || painted.elapsed() >= 40 || position == count) {
                session.setLabel(RecordPositionText(creating, rs.get()), true);
                painted.start();
            }
            const QVariant address = email.Value();
            if (address.isNull()) {
                session.appendLog(RecordPositionText(ResText(1126), rs.get()) + QStringLiteral(" : ") +
                                  ResText(1152) + QStringLiteral("\r\n"));
            } else {
                OutboxMessage m;
                m.sender = sender;
                m.recipient = StripAngleAddress(ValueText(address));
                m.bcc = bcc;
                m.toText = MergeFields(msg.to, row);
                m.fromText = msg.from;
                m.subject = MergeFields(msg.subject, row);
                m.body = MergeFields(msg.body, row);
                m.dateText = date;
                m.messageId = NewMessageId(sender);
                writer.write(OutboxFileText(m));
            }
            rs->MoveNext();
        }
        writer.finish();
    } catch (const VtError& e) {
        // Files written before the failure stay in the Outbox.
        ShowError(e);
        session.requestClose();
    }
}

} // namespace vt
