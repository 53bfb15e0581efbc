/*
 * Turns the selected message and its mail list into Outbox files, one per list member.
 * SelectedMessage finds the message node along with its list, table and database, and membersSql
 * and openMembersDatabase supply the member rows. GenerateOutboxFiles walks those rows, merging
 * texts and checking addresses and duplicates, and passes each file's text to an OutboxWriteQueue.
 * Meanwhile a GenerationRecord tracks how far the run has got, so a continuing run can skip rows
 * already settled. CreateMessages connects this to a send session through SessionSink, and
 * CountMembers counts the same rows without making anything.
 */
#include "Generate.h"

#include "GenerationRecord.h"
#include "MessageExtras.h"
#include "MimeText.h"
#include "OutboxFile.h"
#include "db/DataBinding.h"
#include "db/engine/Engine.h"
#include "SmtpSession.h"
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

#include <QCryptographicHash>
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
    // Absent fields become empty strings.
    return {msg.From.value_or(QString()), msg.ToHdr.value_or(QString()), msg.Subject.value_or(QString()),
            msg.Message.value_or(QString())};
}

std::optional<MessageSource> SelectedMessage(const Workspace& ws)
{
    const Node* n = ws.selectedNode();
    if (!n || !n->is(kind::Message()))
        return std::nullopt;
    MessageSource s;
    s.messageNode = n;
    // The list is the parent of the message, the table sits at level 2 and the database at level
    // 3. Any missing piece makes the result nullopt.
    s.listNode = Workspace::ancestor(const_cast<Node*>(n), 1);
    s.databaseNode = Workspace::ancestor(const_cast<Node*>(n), 3);
    s.msg = n->as<VTMessage>();
    s.list = ws.selected<VTMailList>(1);
    s.table = ws.selected<VTTable>(2);
    s.db = s.databaseNode ? s.databaseNode->as<VTDatabase>() : nullptr;
    if (!s.msg || !s.list || !s.table || !s.db || !s.listNode)
        return std::nullopt;
    return s;
}

QString MessageKey(const MessageSource& s)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Each name from the message up to the root is hashed, each followed by a newline, so the
    // names "ab","c" and "a","bc" give different keys. Only the first 32 hex digits of the SHA-256
    // are kept.
    for (const Node* n = s.messageNode; n; n = n->parent) {
        h.addData(n->text.toUtf8());
        h.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(h.result().toHex().left(32));
}

QString membersSql(const VTMailList& list, const VTTable& table)
{
    // Empty criteria means the list selects nobody, and that is reported as an empty statement.
    const QString criteria = GetCriteria(list, table.EMailField);
    if (criteria.isEmpty())
        return {};
    return table.SelectStatement + QStringLiteral(" WHERE ") + criteria + ';';
}

db::DatabasePtr openMembersDatabase(const MessageSource& s)
{
    return db::Engine().OpenUnlisted(s.databaseNode->text, false, true, s.db->Connect,
                                     s.db->ODBC ? db::dbUseODBC : db::dbUseJet);
}

long CountMembers(const MessageSource& s)
{
    // This takes the same early exits as generation, but reports nothing.
    if (s.table->EMailField.isEmpty())
        return 0;
    const QString sql = membersSql(*s.list, *s.table);
    if (sql.isEmpty())
        return 0;
    db::DatabasePtr db;
    try {
        db = openMembersDatabase(s);
        const long n = db->OpenRecordset(sql, db::dbOpenDynaset)->RecordCount();
        db->Close();
        return n;
    } catch (const VtError&) {
        // On failure the database is closed only if it was opened, and the count is 0.
        if (db)
            db->Close();
        return 0;
    }
}

namespace {
// The send session as the sink of generation.
class SessionSink : public GenerationSink {
public:
    explicit SessionSink(SmtpSession& s) : m_session(s) {}
    // Only the label reaches the session; position and count are ignored.
    void progress(int, int, const QString& label) override { m_session.setLabel(label, true); }
    void log(const QString& entry) override { m_session.appendLog(entry); }

private:
    SmtpSession& m_session;
};
} // namespace

void CreateMessages(const Workspace& ws, SmtpSession& session, const MessageTextsFn& texts, bool continuing)
{
    const std::optional<MessageSource> s = SelectedMessage(ws);
    if (!s)
        return;
    SessionSink sink(session);
    // The caller's texts function is used when one is given. The session is asked to close
    // whenever the run did not complete, including the reported early exits.
    if (!GenerateOutboxFiles(*s, texts ? texts(*s->msg) : TextsOf(*s->msg), session.sender(), sink, continuing)
             .completed)
        session.requestClose();
}

GenerationResult GenerateOutboxFiles(const MessageSource& s, const MessageText& msg, const QString& senderSetting,
                                     GenerationSink& sink, bool continuing)
{
    GenerationResult result;
    const VTTable& table = *s.table;
    // Every early return leaves completed false and nothing written.
    if (table.EMailField.isEmpty()) {
        message(ResText(1103));
        return result;
    }
    const QString sql = membersSql(*s.list, table);
    if (sql.isEmpty()) {
        message(ResText(1104));
        return result;
    }
    db::DatabasePtr db;
    try {
        db = openMembersDatabase(s);
        db::RecordsetPtr rs = db->OpenRecordset(sql, db::dbOpenDynaset);
        // No member rows: the same report as an empty list, not the engine's
        // "No current record." from moving in an empty set.
        if (!rs || rs->RecordCount() < 1) {
            message(ResText(1104));
            db->Close();
            return result;
        }
        // The count used for progress is read only after this trip to the last row and back; the
        // loop then starts at the first row.
        rs->MoveLast();
        rs->MoveFirst();

        RecordsetRecord row(*rs);
        // Attachments are read here, before any file is made.
        MessageExtras extras(s.messageNode, row);
        // A false answer stops the run before any file is made.
        if (!extras.checkFields(msg, table.EMailField)) {
            db->Close();
            return result;
        }

        const QString sender = senderSetting.trimmed();
        const QString wireSender = WireAddress(sender);
        // An unusable Bcc is logged once and cleared, so no file of the run carries it.
        QString bcc = StripAngleAddress(GetSetting(mail::General, mail::BCC)).trimmed();
        if (const AddressProblem p = CheckAddress(bcc); !bcc.isEmpty() && p != AddressProblem::None) {
            sink.log(QStringLiteral("Bcc %1 : %2; no blind copies are sent\r\n")
                         .arg(SingleLine(bcc).left(80), AddressProblemText(p)));
            bcc.clear();
        }
        const QString messageKey = MessageKey(s);
        // Every message of the run carries the time the run began.
        const QString date = DateHeaderText(QDateTime::currentDateTime());
        const QString creating = ResText(1154);
        const QString record = ResText(1126);
        // The run's progress is recorded beside the files, so a run cut short
        // can be continued.
        const QString outbox = AppFilePath(QStringLiteral("Outbox"));
        // When continuing, an earlier mark for this key is loaded if one exists. start() either
        // saves a fresh mark or collects the files the earlier run made after its last mark.
        GenerationRecord progress(outbox, messageKey, continuing);
        progress.start();
        // The files are written on a thread of their own while the next
        // messages are made.
        OutboxWriteQueue writer(outbox, extras.writeQueueDepth());
        const db::Field& email = rs->Fields(table.EMailField);
        // The label shows the record being made; painting it for every record
        // would cost more than making the file, so it is painted at most 25
        // times a second (and for the last record).
        QElapsedTimer painted;
        const int count = rs->RecordCount();
        int position = 0;
        while (!rs->EOF_()) {
            ++position;
            // A gap of 40 ms gives at most 25 paints a second. The timer is invalid at first, so
            // record 1 is always shown; with count 1000, record 1000 is shown too.
            if (!painted.isValid() || painted.elapsed() >= 40 || position == count) {
                sink.progress(position, count, RecordPositionText(creating, rs.get()));
                painted.start();
            }
            const QVariant address = email.Value();
            // settled is called for every row, null addresses included (as ""), because it also
            // feeds each address in order into the digest that checks the list is unchanged.
            if (progress.settled(position, address.isNull() ? QString() : ValueText(address))) {
                // Made or logged by the interrupted run: its address still
                // counts when later members are checked for duplicates.
                if (!address.isNull())
                    extras.duplicateOf(StripAngleAddress(ValueText(address)).trimmed(), position);
                rs->MoveNext();
                continue;
            }
            extras.next();
            OutboxMessage m;
            m.recipient = address.isNull() ? QString() : StripAngleAddress(ValueText(address)).trimmed();
            m.toText = MergeFields(msg.to, extras.record());
            m.subject = MergeFields(msg.subject, extras.record());
            QString problem;
            // Duplicates are checked only for addresses that pass CheckAddress. A nonzero answer
            // is the record number of the first holder of the address.
            if (const AddressProblem p = CheckAddress(m.recipient); p != AddressProblem::None)
                problem = AddressProblemText(p);
            else if (const int first = extras.duplicateOf(m.recipient, position))
                problem = QStringLiteral("duplicate of record %1").arg(first);
            if (!problem.isEmpty()) {
                // Named by its place, its To text and the subject it would have had.
                sink.log(RecordPositionText(record, rs.get()) + QStringLiteral(" : ") + problem +
                         QStringLiteral(" (To \"") + SingleLine(m.toText) + QStringLiteral("\", Subject \"") +
                         SingleLine(m.subject) + QStringLiteral("\")\r\n"));
                // A skipped member gets no file but still counts as passed for the progress
                // record.
                ++result.skipped;
            } else {
                m.sender = sender;
                m.bcc = bcc;
                m.fromText = msg.from;
                m.body = MergeFields(msg.body, extras.record());
                extras.apply(m);
                m.dateText = date;
                // The Message-ID encodes the row position, which is how a later continuing run
                // recognises this file.
                m.messageId = progress.messageId(position, wireSender);
                m.messageKey = messageKey;
                writer.write(OutboxFileText(m));
                ++result.written;
            }
            // This is called for skipped rows too, so the recorded place can move past them.
            progress.passed(position, writer);
            rs->MoveNext();
        }
        // The queue is drained before the record is finished, because finishing removes the mark.
        // finish also throws if fewer rows were walked than the interrupted run had reached.
        writer.finish();
        progress.finish(position);
        rs.reset();
        db->Close();
        result.completed = true;
    } catch (const VtError& e) {
        // Files written before the failure stay in the Outbox.
        if (db)
            db->Close();
        // This includes a changed-list error thrown by the progress record. In that case the mark
        // stays in place and completed stays false.
        ShowError(e);
    }
    return result;
}

} // namespace vt
