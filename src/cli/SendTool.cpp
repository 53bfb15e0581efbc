/*
 * Implements the veltrana-send command line: parse fills an Options from the arguments,
 * RunSendTool sets up the console prompt, password source and progress meter, then dispatches to
 * list, preview, generate or send. Preview merges one or every mail-list member into text on
 * standard output and touches nothing else. Generate checks the settings and any earlier run of
 * the message in the Outbox (its files and its generation mark) before writing new Outbox files
 * through a ConsoleGenerationSink, and with --send goes on to sending. Sending claims the Outbox
 * lock, then runs an SmtpSession inside a QEventLoop, with SIGINT and SIGTERM routed through a
 * socket pair into session.cancel(). Each command returns an exit code chosen from the session's
 * counts and the console's refused and failed flags.
 */
#include "SendTool.h"

#include "ConsolePrompt.h"
#include "PasswordSource.h"
#include "Progress.h"
#include "db/Attach.h"
#include "db/DataBinding.h"
#include "db/engine/Engine.h"
#include "lists/Criteria.h"
#include "messages/MailMerge.h"
#include "messages/RecordsetRecord.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "send/GenerationRecord.h"
#include "send/MimeText.h"
#include "send/OutboxFile.h"
#include "send/OutboxList.h"
#include "send/OutboxLock.h"
#include "send/SmtpSession.h"
#include "settings/MailPassword.h"
#include "settings/MailSettings.h"
#include "texts/ResText.h"
#include "workspace/InitWorkspace.h"
#include "workspace/NodePaths.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vt::cli {
namespace {

// Seconds between plain progress lines when standard error is not a terminal; RunSendTool
// multiplies it by 1000 for the meter.
constexpr int kDefaultProgressSeconds = 5;

// The parsed command line; a field keeps its default when its option is absent: record 1, keyring
// on, no waiting for the Outbox, progress every 5 seconds.
struct Options {
    QString command;
    QString path;
    QString dir;
    int record = 1;
    bool all = false;
    bool members = false;
    bool send = false;
    bool replace = false;
    bool keep = false;
    bool resume = false; // --continue
    bool withWaiting = false;
    bool interactive = false;
    bool keyring = true;
    bool quiet = false;
    // 0 makes outboxFree try the lock once and give up at once when it is busy.
    int waitSeconds = 0;
    int progressSeconds = kDefaultProgressSeconds;
    QString passwordFile;
    QString passwordCommand;
};

// Writes the UTF-8 bytes to standard output as they are, with no newline added; callers end their
// lines themselves, and RunSendTool flushes stdout before returning.
void out(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Refusals before anything is done: the text and exit code 2.
int refuse(const QString& text)
{
    Say(text);
    return ExitRefused;
}

// --- the workspace ---

bool loadWorkspace(Workspace& ws)
{
    // False when the workspace cannot be loaded; every caller turns that into ExitFailed without a
    // message of its own.
    return InitWorkspace(ws, AppFilePath(QStringLiteral("Veltrana.vtd")), MakeAttachRoutine(ws));
}

// The message named by path ("key:KEY" names it by its stable key); nullptr
// after saying why.
Node* findMessage(const Workspace& ws, const QString& path)
{
    // "key:" is four characters, so mid(4) is the key alone: "key:abc" looks up "abc".
    if (path.startsWith(QLatin1String("key:"))) {
        Node* n = FindMessageByKey(ws, path.mid(4));
        if (!n)
            Say(QStringLiteral("No message of the workspace has the key %1.").arg(path.mid(4)));
        return n;
    }
    QString error;
    // On failure FindNodeByPath fills error, which is shown with a hint pointing at list.
    Node* n = FindNodeByPath(ws, path, &error);
    if (!n) {
        Say(error + QStringLiteral(" (veltrana-send list shows the paths)"));
        return nullptr;
    }
    // A path may also name a database, table or mail list; only a message node is accepted.
    if (!n->is(kind::Message())) {
        Say(QStringLiteral("%1 is not a message.").arg(path));
        return nullptr;
    }
    return n;
}

// Prints the tree depth-first, one path per line, each node before its children; an attachment is
// skipped together with everything under it, since the continue also skips the recursion.
void listNodes(const std::vector<std::unique_ptr<Node>>& nodes, bool members)
{
    for (const auto& n : nodes) {
        if (n->is(kind::Attachment()))
            continue;
        QString line = NodePath(n.get());
        if (n->is(kind::Outbox())) {
            // The count is of every file in the Outbox folder, not of files belonging to this
            // node.
            if (members)
                line += QStringLiteral("\t%1 waiting").arg(ListOutboxFiles(OutboxFolder()).size());
        } else if (members && n->is(kind::MailList())) {
            // Builds the source from the tree's shape: the list's parent is taken as its table and
            // the table's parent as its database; the count is printed only when all three casts
            // succeed.
            MessageSource s;
            s.listNode = n.get();
            s.list = n->as<VTMailList>();
            s.table = n->parent ? n->parent->as<VTTable>() : nullptr;
            s.databaseNode = n->parent ? n->parent->parent : nullptr;
            s.db = s.databaseNode ? s.databaseNode->as<VTDatabase>() : nullptr;
            if (s.list && s.table && s.db) {
                const long count = CountMembers(s);
                // E.g. a count of 1 prints "1 member", a count of 3 prints "3 members".
                line += QStringLiteral("\t%1 %2").arg(count).arg(count == 1 ? "member" : "members");
            }
        } else if (n->is(kind::Message())) {
            // Only messages with a non-empty stable key show "key:KEY", the form findMessage
            // accepts as a path.
            if (const auto* m = n->as<VTMessage>(); m && !m->StableKey.isEmpty())
                line += QStringLiteral("\tkey:") + m->StableKey;
        }
        out(line + '\n');
        listNodes(n->children, members);
    }
}

// Once the workspace loads, listing has no failure of its own, so the result is ExitDelivered.
int runList(const Options& o)
{
    Workspace ws;
    if (!loadWorkspace(ws))
        return ExitFailed;
    listNodes(ws.roots(), o.members);
    return ExitDelivered;
}

// --- preview ---

int runPreview(const Options& o, ConsolePrompt& console)
{
    // Preview only reads: it neither claims the Outbox nor writes files.
    Workspace ws;
    if (!loadWorkspace(ws))
        return ExitFailed;
    Node* node = findMessage(ws, o.path);
    if (!node)
        return ExitRefused;
    // SelectedMessage works from the workspace's selected node, so the node must be selected
    // first.
    ws.setSelectedNode(node);
    const std::optional<MessageSource> s = SelectedMessage(ws);
    if (!s)
        return refuse(QStringLiteral("%1 is not under a mail list of a table.").arg(o.path));
    const MessageText text = TextsOf(*s->msg);
    // The same checks, in the same words, as the preview window.
    if (s->table->EMailField.isEmpty())
        return refuse(ResText(1103));
    // An empty criteria means the list selects nobody; it is refused with the same text as an
    // empty result set.
    const QString criteria = GetCriteria(*s->list, s->table->EMailField);
    if (criteria.isEmpty())
        return refuse(ResText(1104));
    db::DatabasePtr db;
    try {
        // Opened from the database node's text and its connect string, through ODBC or Jet as the
        // database's flag says.
        db = db::Engine().OpenUnlisted(s->databaseNode->text, false, true, s->db->Connect,
                                       s->db->ODBC ? db::dbUseODBC : db::dbUseJet);
        // The table's select statement restricted to the list, e.g. "<select> WHERE <criteria>;".
        db::RecordsetPtr rs =
            db->OpenRecordset(s->table->SelectStatement + QStringLiteral(" WHERE ") + criteria + ';',
                              db::dbOpenDynaset);
        if (!rs || rs->RecordCount() < 1) {
            db->Close();
            return refuse(ResText(1104));
        }
        // Going to the last record and back lets RecordCount count every row rather than only
        // those visited; the cursor ends on the first record.
        rs->MoveLast();
        rs->MoveFirst();
        const int count = rs->RecordCount();
        // The record number is ignored with --all; e.g. with 3 members, --record 5 is refused and
        // names the count.
        if (!o.all && (o.record < 1 || o.record > count)) {
            db->Close();
            return refuse(QStringLiteral("The mail list has %1 %2; there is no record %3.")
                              .arg(count)
                              .arg(count == 1 ? "member" : "members")
                              .arg(o.record));
        }
        // row is built on the recordset itself and never rebuilt, so the later Move and MoveNext
        // calls change which member it merges.
        RecordsetRecord row(*rs);
        // To, subject and body are each checked for their fields against the row; CheckFields
        // reports a problem itself, so only the code is returned here.
        if (!CheckFields(text.to, row, s->table->EMailField) || !CheckFields(text.subject, row, s->table->EMailField) ||
            !CheckFields(text.body, row, s->table->EMailField)) {
            db->Close();
            return ExitRefused;
        }
        // The cursor is on record 1, so record 3 moves two forward.
        if (!o.all)
            rs->Move(o.record - 1);
        const QString label = ResText(1126);
        const db::Field& email = rs->Fields(s->table->EMailField);
        // With --all this walks every member; otherwise it prints one and breaks.
        while (!rs->EOF_()) {
            QString head = QStringLiteral("--- ") + RecordPositionText(label, rs.get());
            const QVariant address = email.Value();
            // A null address becomes an empty recipient, which CheckAddress reports as a problem.
            const QString recipient = address.isNull() ? QString() : StripAngleAddress(ValueText(address)).trimmed();
            // A bad address only adds a note to the heading; the merged message is still printed.
            if (const AddressProblem p = CheckAddress(recipient); p != AddressProblem::None)
                head += QStringLiteral(" (left out when generating: ") + AddressProblemText(p) + ')';
            QString body = MergeFields(text.body, row);
            // CRLF line ends become LF for output on a terminal or in a file.
            body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            out(head + QStringLiteral("\nFrom: ") + text.from + QStringLiteral("\nTo: ") + MergeFields(text.to, row) +
                QStringLiteral("\nSubject: ") + MergeFields(text.subject, row) + QStringLiteral("\n\n") + body +
                QStringLiteral("\n"));
            if (!o.all)
                break;
            rs->MoveNext();
        }
        // The recordset is released before its database is closed.
        rs.reset();
        db->Close();
    } catch (const VtError& e) {
        // The database is closed on an error only if opening it succeeded.
        if (db)
            db->Close();
        ShowError(e);
        return ExitFailed;
    }
    // A question the console refused while merging makes the result ExitRefused even though the
    // output was written.
    return console.refused() ? ExitRefused : ExitDelivered;
}

// --- the Outbox lock and sending ---

// Waits until no other sender holds the Outbox (at most seconds; 0: not at
// all). False after saying why when it stays busy or cannot be claimed.
bool outboxFree(int seconds, int* code)
{
    // Tries the lock once a second until it is taken, fails, or the wait runs out.
    OutboxLock lock(OutboxFolder());
    // waited counts the seconds slept: with seconds 0 there is one try; with 3 there are tries
    // after 0, 1, 2 and 3 seconds, four in all.
    for (int waited = 0;; ++waited) {
        switch (lock.tryLock()) {
        case OutboxLock::Result::Taken:
            return true;
        case OutboxLock::Result::Failed:
            Say(QStringLiteral("The Outbox could not be claimed for sending (%1). Nothing was sent.").arg(lock.error()));
            *code = ExitFailed;
            return false;
        case OutboxLock::Result::Busy:
            break;
        }
        // Busy past the limit is ExitKept, since the mail stays for a later run; a failed claim is
        // ExitFailed.
        if (waited >= seconds) {
            Say(QStringLiteral("The Outbox is being sent by another window or program; nothing was sent now%1. "
                               "--wait SECONDS waits for it.")
                    .arg(seconds > 0 ? QStringLiteral(" (waited %1 s)").arg(seconds) : QString()));
            *code = ExitKept;
            return false;
        }
        // The waiting note is said once, before the first sleep.
        if (waited == 0)
            Say(QStringLiteral("The Outbox is being sent by another window or program; waiting for it..."));
        QThread::sleep(1);
    }
}

// SIGINT and SIGTERM end a run gently: the messages under way finish or
// stay in the Outbox, as Cancel does in the window.
int g_signalPipe[2] = {-1, -1};

// The handler only writes one byte to the socket pair; the Qt work (the message and
// session.cancel) runs later in the notifier on the event loop. The write's result is ignored.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
    // A second signal ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// Runs one SMTP session to its end inside a local event loop, reports progress and the outcome,
// and picks the exit code.
int runSession(const Options& o, ProgressMeter& meter, ConsolePrompt& console)
{
    SmtpSession session;
    session.bSendMessages = true;
    QEventLoop loop;
    // closeRequested quits the loop, so exec returns when the session is finished or cancelled.
    QObject::connect(&session, &SmtpSession::closeRequested, &loop, &QEventLoop::quit);
    bool begun = false;
    // The meter starts on the first progress signal, since only then is the total known.
    QObject::connect(&session, &SmtpSession::progressChanged, &loop, [&](int number, int total) {
        if (!begun) {
            meter.begin(QStringLiteral("Sending"), total);
            begun = true;
        }
        // number is the message under way, so one less are done: message 1 of 10 shows 0 done.
        meter.update(number - 1, total);
    });
    std::unique_ptr<QSocketNotifier> stop;
    // If the socket pair cannot be made, no handlers are installed and the signals keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        stop = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        // Reads the byte so the notifier does not fire again for it, then cancels the session.
        QObject::connect(stop.get(), &QSocketNotifier::activated, &loop, [&] {
            char c;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
            Say(QStringLiteral("Stopping: the messages under way finish, the others stay in the Outbox."));
            session.cancel();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    session.start();
    loop.exec();
    // shutdown runs after the loop has returned, whether the session closed itself or was
    // cancelled.
    session.shutdown();
    // The handlers are reset before the descriptors are closed, so a late signal cannot write to a
    // closed socket.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    stop.reset();
    // Both ends are closed and set back to -1, leaving no descriptors behind for a later call.
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // The final count is sent plus refused: e.g. 8 sent and 1 refused of 10 shows 9 of 10.
    if (begun) {
        meter.update(session.sentCount() + session.refusedCount(), session.total());
        meter.end();
    }
    const QString log = session.errorLog();
    if (!log.isEmpty())
        Say(log);
    // Counts every file left in the Outbox after the session, not only this run's messages.
    const int waiting = int(ListOutboxFiles(OutboxFolder()).size());
    if (session.total() > 0)
        Say(session.summary() + '.');
    if (waiting > 0)
        Say(QStringLiteral("%1 %2 in the Outbox; veltrana-send send sends %3 later.")
                .arg(waiting)
                .arg(waiting == 1 ? "message stays" : "messages stay")
                .arg(waiting == 1 ? "it" : "them"));
    // The checks run in order: a refusal with nothing sent, a refusal for good, anything left
    // waiting or kept, any refused message or console failure; e.g. 2 waiting and 1 refused gives
    // ExitKept, since waiting is checked first.
    if (console.refused() && session.sentCount() == 0)
        return ExitRefused;
    // A refusal of the session that no retry mends (a password refused, a
    // sender the server does not take) is a failure, not mail kept for later.
    if (session.refusedForGood())
        return ExitFailed;
    if (waiting > 0 || session.keptCount() > 0)
        return ExitKept;
    if (session.refusedCount() > 0 || console.failed())
        return ExitFailed;
    return ExitDelivered;
}

// The settings sending needs: a sender and a mail server.
bool sendSettingsPresent(bool server)
{
    // server is false for generate without --send, so then only the sender address is checked.
    const QString sender = StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail)).trimmed();
    if (const AddressProblem p = CheckAddress(sender); p != AddressProblem::None) {
        Say(p == AddressProblem::Empty
                ? QStringLiteral("Your e-mail address is not set, so the messages would have no sender. Set it on "
                                 "the Internet Mail tab of View > Options in Veltrana. Nothing was made or sent.")
                : QStringLiteral("Your e-mail address cannot be used: %1. Set it on the Internet Mail tab of View > "
                                 "Options in Veltrana. Nothing was made or sent.")
                      .arg(AddressProblemText(p)));
        return false;
    }
    // Only the server's validity is checked here; whether it answers is left to the session.
    if (server && !ReadMailServerSettings().server.isValid()) {
        Say(QStringLiteral("No mail server is set, or its name is not valid: set it in View > Options in Veltrana. "
                           "Nothing was made or sent."));
        return false;
    }
    return true;
}

int runGenerate(const Options& o, ProgressMeter& meter, ConsolePrompt& console)
{
    // The bools add up: e.g. --replace with --keep gives 2 and is refused.
    if (int(o.replace) + int(o.keep) + int(o.resume) > 1)
        return refuse(QStringLiteral("--replace, --keep and --continue exclude each other."));
    Workspace ws;
    if (!loadWorkspace(ws))
        return ExitFailed;
    console.resetFlags(); // a database the workspace could not attach is not this message's
    Node* node = findMessage(ws, o.path);
    if (!node)
        return ExitRefused;
    ws.setSelectedNode(node);
    const std::optional<MessageSource> source = SelectedMessage(ws);
    if (!source)
        return refuse(QStringLiteral("%1 is not under a mail list of a table.").arg(o.path));
    // The mail server is required only when this run also sends.
    if (!sendSettingsPresent(o.send))
        return ExitRefused;
    const MessageText text = TextsOf(*source->msg);
    // What the window warns of in its question before sending.
    const bool noSubject = text.subject.trimmed().isEmpty();
    const bool noBody = text.body.trimmed().isEmpty();
    if (noSubject || noBody)
        Say(noSubject && noBody ? QStringLiteral("Note: this message has no subject and no text.")
            : noSubject         ? QStringLiteral("Note: this message has no subject.")
                                : QStringLiteral("Note: this message has no text."));
    // Files of this message from an earlier run: making them again beside the
    // old ones would mail those members twice.
    const QString key = MessageKey(*source);
    // The files of this message already in the Outbox, found by its key.
    const QStringList earlier = OutboxFilesOfMessage(OutboxFolder(), key);
    bool generate = true;
    bool continuing = false;
    // A generation mark means an earlier run was cut short; only --continue or --replace go on,
    // and --keep alone is refused here.
    if (LoadGenerationMark(OutboxFolder(), key)) {
        // A run cut short (a crash, a kill): its members may already have had
        // the message, even when none of its files is left in the Outbox.
        if (!o.replace && !o.resume)
            return refuse(QStringLiteral("A run of this message was cut short; the Outbox holds %1 %2 it made. "
                                         "--continue makes the message for the members it had not reached; "
                                         "--replace deletes its messages and makes the message again for every "
                                         "member.")
                              .arg(earlier.size())
                              .arg(earlier.size() == 1 ? "message" : "messages"));
        continuing = o.resume;
        // --replace removes the mark here; the earlier files are deleted just before generating.
        if (o.replace && !RemoveGenerationMark(OutboxFolder(), key)) {
            Say(QStringLiteral("The record of the earlier run cannot be removed from the Outbox; nothing was made "
                               "or sent."));
            return ExitFailed;
        }
    } else if (!earlier.isEmpty()) {
        // No mark but earlier files: --replace makes the message again, --keep keeps the files and
        // makes nothing; --continue alone is refused.
        if (!o.replace && !o.keep)
            return refuse(QStringLiteral("The Outbox already holds %1 %2 of this message, made by an earlier run. "
                                         "--replace deletes them and makes the message again for every member; "
                                         "--keep keeps them and makes nothing new.")
                              .arg(earlier.size())
                              .arg(earlier.size() == 1 ? "message" : "messages"));
        generate = o.replace;
    }
    // Files not of this message: e.g. 10 in the Outbox with 4 of this message gives 6 others.
    const qsizetype others = ListOutboxFiles(OutboxFolder()).size() - earlier.size();
    if (o.send && others > 0 && !o.withWaiting)
        return refuse(QStringLiteral("The Outbox holds %1 other %2, which would be sent with this one. "
                                     "--with-waiting sends them too; veltrana-send send sends them alone.")
                          .arg(others)
                          .arg(others == 1 ? "message" : "messages"));
    int code = ExitDelivered;
    // The Outbox is claimed before any file is deleted or written; when it stays busy or fails,
    // the code set by outboxFree is returned with nothing made.
    if (o.send && !outboxFree(o.waitSeconds, &code))
        return code;
    if (generate) {
        // With --continue the earlier files stay; if fewer are deleted than listed, the run stops
        // before writing anything.
        if (!continuing && !earlier.isEmpty() && DeleteOutboxFiles(earlier) < earlier.size()) {
            Say(QStringLiteral("Some messages of the earlier run could not be removed from the Outbox; nothing was "
                               "made or sent."));
            return ExitFailed;
        }
        ConsoleGenerationSink sink(meter);
        // continuing is passed on, so a cut-short run is taken up rather than started over.
        const GenerationResult r = GenerateOutboxFiles(*source, text, StripAngleAddress(GetSetting(mail::InternetMail, mail::EMail)),
                                                      sink, continuing);
        // The progress line is ended before the log and summary are said, so they do not land on a
        // terminal line.
        meter.end();
        if (!sink.logText().isEmpty())
            Say(sink.logText());
        // An incomplete generation is a failure when the console recorded one, otherwise a
        // refusal.
        if (!r.completed)
            return console.failed() ? ExitFailed : ExitRefused;
        // E.g. "12 messages made in the Outbox, 2 members without a usable address left out."
        Say(QStringLiteral("%1 %2 made in the Outbox%3.")
                .arg(r.written)
                .arg(r.written == 1 ? "message" : "messages")
                .arg(r.skipped > 0 ? QStringLiteral(", %1 %2 without a usable address left out")
                                         .arg(r.skipped)
                                         .arg(r.skipped == 1 ? "member" : "members")
                                   : QString()));
    }
    if (!o.send)
        return ExitDelivered;
    // Sending follows with the Outbox lock claimed at outboxFree.
    return runSession(o, meter, console);
}

int runSend(const Options& o, ProgressMeter& meter, ConsolePrompt& console)
{
    // send always needs the mail server as well as the sender.
    if (!sendSettingsPresent(true))
        return ExitRefused;
    // An empty Outbox is success and does not try the lock.
    if (ListOutboxFiles(OutboxFolder()).isEmpty()) {
        Say(QStringLiteral("The Outbox is empty; nothing to send."));
        return ExitDelivered;
    }
    int code = ExitDelivered;
    if (!outboxFree(o.waitSeconds, &code))
        return code;
    return runSession(o, meter, console);
}

// --- the command line ---

bool number(const QString& text, int* value, int least)
{
    // Rejects text that is not an integer or is below least, e.g. "0" when least is 1; *value is
    // left unchanged on failure.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < least)
        return false;
    *value = v;
    return true;
}

// Parses args into o; an empty text when they are usable, else why not.
QString parse(const QStringList& args, Options& o)
{
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        bool inlineValue = false;
        // "--wait=5" splits at the first '=' into the option "--wait" and the value "5"; later '='
        // stay in the value.
        if (a.startsWith(QLatin1String("--")) && a.contains('=')) {
            value = a.mid(a.indexOf('=') + 1);
            a = a.left(a.indexOf('='));
            inlineValue = true;
        }
        // Takes the inline value if there was one, otherwise consumes the next argument by
        // advancing i; false when none is left.
        auto takeValue = [&](QString* into) {
            if (inlineValue) {
                *into = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        QString v;
        if (a == "--help" || a == "-h")
            o.command = QStringLiteral("help");
        else if (a == "--version")
            o.command = QStringLiteral("version");
        else if (a == "--members")
            o.members = true;
        else if (a == "--all")
            o.all = true;
        else if (a == "--send")
            o.send = true;
        else if (a == "--replace")
            o.replace = true;
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--continue")
            o.resume = true;
        else if (a == "--with-waiting")
            o.withWaiting = true;
        else if (a == "--interactive")
            o.interactive = true;
        else if (a == "--no-keyring")
            o.keyring = false;
        else if (a == "--quiet" || a == "-q")
            o.quiet = true;
        else if (a == "--dir") {
            if (!takeValue(&o.dir))
                return QStringLiteral("--dir needs a folder.");
        } else if (a == "--record") {
            if (!takeValue(&v) || !number(v, &o.record, 1))
                return QStringLiteral("--record needs a record number from 1.");
        } else if (a == "--wait") {
            if (!takeValue(&v) || !number(v, &o.waitSeconds, 0))
                return QStringLiteral("--wait needs a number of seconds.");
        } else if (a == "--progress-every") {
            if (!takeValue(&v) || !number(v, &o.progressSeconds, 0))
                return QStringLiteral("--progress-every needs a number of seconds.");
        } else if (a == "--password-file") {
            if (!takeValue(&o.passwordFile) || o.passwordFile.isEmpty())
                return QStringLiteral("--password-file needs a file.");
        } else if (a == "--password-command") {
            if (!takeValue(&o.passwordCommand) || o.passwordCommand.trimmed().isEmpty())
                return QStringLiteral("--password-command needs a command.");
        } else if (a == "--password" || a.startsWith(QLatin1String("--password="))) {
            return QStringLiteral("A password is never taken from the command line, where other users can read it: "
                                  "use --password-file FILE or --password-command COMMAND.");
        } else if (a.startsWith('-') && a.size() > 1) {
            return QStringLiteral("Unknown option %1.").arg(a);
        } else {
            positional << args[i];
        }
    }
    // --help and --version skip the command checks, though an option error met earlier still wins.
    if (o.command == "help" || o.command == "version")
        return {};
    if (positional.isEmpty())
        return QStringLiteral("No command given.");
    // The first positional argument is the command; only preview and generate take a second, the
    // path.
    o.command = positional.takeFirst();
    static const QStringList kCommands{"list", "preview", "generate", "send"};
    if (!kCommands.contains(o.command))
        return QStringLiteral("Unknown command %1.").arg(o.command);
    const bool needsPath = o.command == "preview" || o.command == "generate";
    if (needsPath) {
        if (positional.isEmpty())
            return QStringLiteral("%1 needs the path of a message.").arg(o.command);
        o.path = positional.takeFirst();
    }
    if (!positional.isEmpty())
        return QStringLiteral("Unexpected %1.").arg(positional.join(' '));
    // --send is accepted only with generate; for send it would be refused too.
    if (o.send && o.command != "generate")
        return QStringLiteral("--send goes with generate.");
    return {};
}

} // namespace

// The usage text printed by --help; its exit codes are the ones the run functions return.
QString UsageText()
{
    return QStringLiteral(
        "Usage: veltrana-send [OPTIONS] COMMAND\n"
        "\n"
        "Works on Veltrana's workspace, settings and Outbox without a window.\n"
        "\n"
        "Commands:\n"
        "  list [--members]          the workspace as paths Database/Table/MailList/Message\n"
        "                            (--members: member counts of the mail lists)\n"
        "  preview PATH [--record N | --all]\n"
        "                            the merged message for member N (default 1) or for\n"
        "                            every member on standard output; nothing is written\n"
        "  generate PATH [--send]    the Outbox files of the message at PATH, with the\n"
        "                            checks and the log of the window; --send then\n"
        "                            delivers the Outbox, as Message > Send does\n"
        "  send                      delivers the messages waiting in the Outbox\n"
        "\n"
        "PATH is a path as list shows it, or key:KEY for the stable key a schedule uses.\n"
        "\n"
        "Options:\n"
        "  --dir DIR                 the program directory (default: this program's)\n"
        "  --replace | --keep        messages of an earlier run of this message in the\n"
        "                            Outbox: delete them and make it again, or keep them\n"
        "                            and make nothing new (without either: refused)\n"
        "  --continue                a run of this message cut short (a crash, a kill):\n"
        "                            make it for the members the run had not reached\n"
        "                            (--replace: again for every member; without\n"
        "                            either: refused)\n"
        "  --with-waiting            generate --send: send other waiting messages too\n"
        "  --wait SECONDS            wait this long for a window or another run that is\n"
        "                            sending the Outbox (default: stop at once)\n"
        "  --password-file FILE      the mail server's password, first line of FILE\n"
        "                            (mode 0600 required)\n"
        "  --password-command CMD    the password, first line CMD prints (sh -c)\n"
        "  --no-keyring              do not read the password from the keyring\n"
        "  --interactive             ask questions and passwords on the terminal\n"
        "                            (otherwise a question is refused: exit code 2)\n"
        "  --progress-every SECONDS  without a terminal: a progress line this often\n"
        "                            (default 5)\n"
        "  --quiet                   no progress\n"
        "  --help, --version\n"
        "\n"
        "The password comes from the keyring when a secret service answers, else from\n"
        "--password-file or --password-command; never from the command line.\n"
        "Progress goes to standard error: a bar with count, rate and time left on a\n"
        "terminal, a plain line every few seconds otherwise, and a summary at the end.\n"
        "\n"
        "Exit codes:\n"
        "  0  all delivered (or nothing to do)\n"
        "  1  some messages stay in the Outbox for later (refused for now, connection\n"
        "     lost, the Outbox busy with another sender)\n"
        "  2  refused before sending: bad command line or path, no settings, a check\n"
        "     failed (placeholder, empty list, no password)\n"
        "  3  other failures (the database, the Outbox, a message refused for good,\n"
        "     the session refused for good: a password or sender the server rejects)\n");
}

// Parses, handles help and version, sets the program folder and password source, then runs the
// command and maps any VtError to ExitFailed.
int RunSendTool(const QStringList& args)
{
    Options o;
    // Any parse problem ends the run with ExitRefused before anything else is set up.
    if (const QString problem = parse(args, o); !problem.isEmpty()) {
        Say(problem + QStringLiteral(" veltrana-send --help shows the usage."));
        return ExitRefused;
    }
    if (o.command == "help") {
        out(UsageText());
        return ExitDelivered;
    }
    if (o.command == "version") {
        out(QStringLiteral("veltrana-send ") + QStringLiteral(VT_VERSION) + '\n');
        return ExitDelivered;
    }
    // The folder is checked and set before any command loads the workspace.
    if (!o.dir.isEmpty()) {
        if (!QFileInfo(o.dir).isDir())
            return refuse(QStringLiteral("The folder %1 does not exist.").arg(o.dir));
        setProgramDir(QDir(o.dir).absolutePath());
    }

    ConsolePrompt console;
    console.setInteractive(o.interactive);
    MailPassword::setKeyringEnabled(o.keyring);
    MailPassword::setOfferAnswerToKeyring(false);
    if (!o.passwordFile.isEmpty()) {
        QString error;
        // The file is read once at start; the console's source then returns that same value each
        // time it asks.
        const std::optional<QString> password = ReadPasswordFile(o.passwordFile, &error);
        if (!password)
            return refuse(error);
        console.setPasswordSource([password] { return password; });
    } else if (!o.passwordCommand.isEmpty()) {
        const QString command = o.passwordCommand;
        // The command runs when the console asks for a password, not at start; a failure is said
        // and yields no password.
        console.setPasswordSource([command]() -> std::optional<QString> {
            QString error;
            auto p = RunPasswordCommand(command, &error);
            if (!p)
                Say(error + QStringLiteral(" Nothing was sent."));
            return p;
        });
    }
    // A terminal is decided by whether standard error is a tty; the seconds are turned into
    // milliseconds.
    ProgressMeter meter(stderr, ::isatty(STDERR_FILENO), o.progressSeconds * 1000);
    meter.setEnabled(!o.quiet);

    // Starts as ExitFailed; each of the four commands parse accepts sets it.
    int code = ExitFailed;
    try {
        if (o.command == "list")
            code = runList(o);
        else if (o.command == "preview")
            code = runPreview(o, console);
        else if (o.command == "generate")
            code = runGenerate(o, meter, console);
        else if (o.command == "send")
            code = runSend(o, meter, console);
    } catch (const VtError& e) {
        Say(e.message());
        code = ExitFailed;
    }
    // out writes with fwrite, so standard output is flushed before the code is returned.
    std::fflush(stdout);
    return code;
}

} // namespace vt::cli
