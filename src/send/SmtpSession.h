#pragma once
#include "OutboxLock.h"
#include "SmtpReply.h"
#include "settings/MailSettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace vt {

// One sending job: optionally generate the selected message into the Outbox,
// then deliver every Outbox file to the SMTP server of the settings. Knows
// nothing of widgets: the send window shows its label and progress and
// closes when it asks.
//
// The dialogue is a state machine. Connecting (TLS from the first byte for
// "SSL/TLS"), the greeting, EHLO (HELO when EHLO is refused), STARTTLS and a
// second EHLO, AUTH; then per message RSET, MAIL, the member's RCPT, the Bcc
// RCPT, DATA and the end of data; QUIT. Every reply lands in onReply, the one
// place that decides what happens to the open Outbox file: it is deleted only
// when the server accepted it or refused this message for good (5xx to the
// member's RCPT or to the end of data). A refusal of the session (5xx to
// EHLO, STARTTLS, AUTH, RSET or MAIL) ends it with every file kept. Each state
// that waits for the server has a time-out.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    explicit SmtpSession(QObject* parent = nullptr);
    ~SmtpSession() override;

    enum class State {
        Idle,
        Connecting,   // TCP connection, and the TLS handshake for "SSL/TLS"
        Greeting,     // waiting for 220
        Ehlo,
        Helo,
        StartTls,     // STARTTLS sent, waiting for 220
        TlsHandshake, // after STARTTLS
        AuthPlain,
        AuthLoginUser,
        AuthLoginPassword,
        Rset,
        Mail,
        RcptMember,
        RcptBcc,
        Data,
        DataEnd, // the data block went out; waiting for the reply to "."
        Quit,
    };

    // How long each wait for the server may last, in milliseconds.
    struct Timeouts {
        int connect = 60000;
        int command = 60000;        // the greeting and every command
        int dataEnd = 600000;       // the reply to the final "."
        int cancelConfirm = 15000;  // after Cancel, for the reply to the final "."
        int quit = 5000;            // for 221 after QUIT
    };
    static void setTimeouts(const Timeouts& t);
    static Timeouts timeouts();
    // A message refused for now (4xx) is tried again in the same run after
    // this wait, doubled at each try, as long as its waits together stay
    // within the setting RetryWait (seconds, default 600).
    static void setRetryBase(int ms);
    // The settings MaxPerMinute and MaxPerHour (absent: no limit) hold for
    // all connections to the server and all runs of the day: the times
    // messages went out are kept in the Outbox's ".sendtimes". Tests shorten
    // the minute (the hour is sixty of them).
    static void setRateMinute(int ms);

    bool bCreateMessages = false;
    bool bSendMessages = false;
    // Runs the generation on the first tick (set by the Send command).
    std::function<void()> createMessages;

    // Reads the sender and starts the timer.
    void start();
    // One timer tick (public so the window and tests can drive it).
    void tick();
    void cancel();
    // Pause: the messages under way finish, no next one starts (the
    // connections stay open) until resume().
    void pause();
    void resume();
    bool paused() const { return m_paused; }
    // Ends the session: closes the socket and any open file (which stays).
    void shutdown();

    // The folder sent from: the Outbox unless set (a test send's own folder).
    void setOutboxFolder(const QString& folder) { m_outboxFolder = folder; }
    QString outboxFolder() const;

    // The names of the Outbox files, in the order the folder lists them.
    void ListOutbox();
    void ConnectServer();
    void SendNextMessage();
    void SendLine(const QString& line);

    QString label() const { return m_label; }
    // repaintNow: shown at once, for work that runs without the event loop.
    void setLabel(const QString& text, bool repaintNow = false);
    // The Outbox files claimed for sending carry this prefix: hidden from
    // the Outbox's list, and given back their names when the session ends
    // without sending them, or at the next start after a crash.
    static QString claimPrefix() { return QStringLiteral(".sending-"); }
    // A 421, or a 4xx that says the server is sent too much: the run's pace
    // is halved.
    static bool isThrottle(const SmtpReply& r);
    // Renames every claimed file of the folder back to its Outbox name.
    static void recoverClaimed(const QString& folder);
    // The same at program start, under the Outbox lock so that no sender's
    // files are taken from it; false (nothing done) while another holds it.
    static bool recoverClaimedWhenFree(const QString& folder);
    // The sender address, read when the session starts.
    QString sender() const { return msSender; }
    void appendLog(const QString& entry) { m_log += entry; }
    QString errorLog() const;
    bool heloAccepted() const { return mbHeloAccepted; }
    bool isClosed() const { return m_closed; }
    State state() const { return m_state; }
    QTimer& timer() { return timSendMail; }
    void requestClose();

    // Messages taken from the Outbox this session, and what became of them.
    // (With several connections, the first session counts for all.)
    int total() const { return m_total; }
    int sentCount() const;
    int refusedCount() const;
    int keptCount() const { return m_total - sentCount() - refusedCount(); }
    // "2 sent, 1 refused, 1 kept for later".
    QString summary() const;
    // The server refused the session for good (a 5xx to the greeting, EHLO,
    // the login, RSET or the sender): sending again unchanged cannot help.
    bool refusedForGood() const { return m_refusedForGood; }
    // The connection was secured by TLS (from the start or by STARTTLS).
    bool encrypted() const { return m_tls; }

signals:
    void labelChanged(const QString& text, bool repaintNow);
    // Message number (from 1) of total is being sent.
    void progressChanged(int number, int total);
    // The window should close now.
    void closeRequested();

public:
    // A file descriptor, closed with its owner.
    struct OpenFile {
        int fd = -1;
        OpenFile() = default;
        explicit OpenFile(int f) : fd(f) {}
        OpenFile(OpenFile&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
        OpenFile& operator=(OpenFile&& o) noexcept
        {
            if (this != &o) {
                reset();
                fd = std::exchange(o.fd, -1);
            }
            return *this;
        }
        ~OpenFile() { reset(); }
        void reset();
        int release() { return std::exchange(fd, -1); }
    };

private:
    // One Outbox file as the dialogue needs it.
    struct Message {
        QString path;
        QByteArray mail;          // the MAIL FROM command
        QList<QByteArray> rcpts;  // RCPT TO commands: the member's, then copies
        QByteArray data;          // the data block, "." line included
        QString recipient;        // for the log
        QString subject;
        bool smtpUtf8 = false;    // MAIL FROM carries the SMTPUTF8 parameter
        QString original;         // its Outbox name (path holds the claimed one)
        int number = 0;           // of the run's messages, from 1
        qint64 claimedAt = 0;     // QDateTime::currentMSecsSinceEpoch()
        OpenFile file;            // the claimed file, open
    };
    enum class Parse { Ok, Empty, Malformed };
    static Parse parseMessage(const QByteArray& content, Message& m);

    // The first session of the run: it holds the lock, the list of files
    // still to send and the count; further connections take from it.
    SmtpSession& root() { return m_root ? *m_root : *this; }
    void startHelpers();
    void scheduleRetry(const QString& path);
    // The wait before the try after `tries` earlier ones (30 s, doubling),
    // or -1 when the waits together would pass the setting RetryWait.
    static qint64 backoff(int tries);
    // Halves the run's pace (per minute, and per hour when limited), for
    // every connection; once for the messages sent at the old pace.
    void slowDown(qint64 claimedAt);
    // After a 421: the in-flight file is tried again; the last connection
    // open connects again after a back-off, the others are left to go on.
    void serverClosing(const SmtpReply& r);
    void reconnectLater(qint64 wait);
    // Moves the first retry that is due to the list; false and a wait
    // started when one is due later; false alone when none is left.
    bool takeRetry(bool mayWait);
    enum class Claim { Ready, Waiting, None };
    // Claims, reads and checks the next file to send. Waiting: a retry or
    // the rate limit holds it (a wait was started; only when mayWait). None:
    // nothing is left, or nothing can go at once without waiting.
    Claim claimNext(Message& out, bool mayWait);
    static QByteArray batchOf(const Message& m);
    // Opens the message; its RSET goes out (with the batch when
    // pipelining) unless the batch was already sent.
    void startMessage(Message&& m, bool batchSent);
    // Gives the next message's file back; the replies its batch is owed.
    int dropNext();
    void giveBack(const QString& claimed, const QString& original);
    // Milliseconds until the rate limit lets the next message go; 0 now.
    qint64 rateWait(QString* why);
    void loadSendTimes();
    void saveSendTimes();
    void closeSelf();
    // Ends the run once every connection has ended.
    void finish();
    void helperClosed();
    void onReadyRead();
    void onReply(const SmtpReply& r);
    void onTimeout();
    void onSocketError();
    void onEncrypted();
    void writeNow(const QByteArray& bytes);
    void command(State next, const QByteArray& line, int timeoutMs = -1);
    // The next command of a message: sent now in lock-step, already sent
    // with its batch when the server pipelines.
    void advance(State next, const QByteArray& line);
    // Takes a reply that belongs to a batch whose message was already
    // decided; true when it was one.
    bool skipReply(const SmtpReply& r);
    void afterSkip();
    void afterHello(const SmtpReply& r, bool extended);
    void startAuth();
    void messageDone(bool remove, bool refused);
    void endSession();
    void refuseSession(const QString& what, const SmtpReply& r);
    void fail(const QString& text);
    void closeFile(bool remove);
    bool fileOpen() const { return m_fileOpen; }
    void log(const QString& entry);
    QString serverName() const;
    QString replyText(const SmtpReply& r) const;

    QSslSocket sckSendMail;
    QTimer timSendMail;
    QTimer m_replyTimer;
    SmtpReplyReader m_reader;
    std::unique_ptr<OutboxLock> m_lock; // held from listing the Outbox to the end
    MailServerSettings m_server;
    bool m_refusedForGood = false;
    QString m_password;
    QString msSender;
    State m_state = State::Idle;
    bool mbConnectStarted = false;
    bool mbHeloAccepted = false;
    QStringList mpPending;    // the first session's: names of files still to send
    QString m_outbox;         // the first session's: the Outbox folder, with "/"
    QString msMessageFile;
    Message m_msg;
    int m_rcptIndex = 0;
    // PIPELINING (RFC 2920): RSET, MAIL, every RCPT and DATA go in one
    // write; the replies come back in that order.
    bool m_pipelining = false;
    int m_batchLeft = 0;      // replies still due for the batch being read
    int m_skip = 0;           // replies of a decided batch still to take
    bool m_endAfterSkip = false;
    QByteArray m_skipData;    // the data block, should the server want it
    Message m_next;           // claimed; its batch went out behind the data
    bool m_hasNext = false;
    bool m_fileOpen = false;
    QSet<QString> m_extensions; // EHLO keywords, upper case
    QStringList m_authMechanisms;
    QStringList m_sslErrors;
    bool m_tls = false;
    bool m_cancelled = false;
    int m_total = 0;
    int m_number = 0; // of the message being sent
    int m_sent = 0;
    int m_refused = 0;
    QString m_log;
    QString m_claimedFrom; // the Outbox name of the open (claimed) file
    SmtpSession* m_root = nullptr;
    struct Retry {
        QString path;
        qint64 due; // QDateTime::currentMSecsSinceEpoch()
    };
    QList<Retry> m_retries;       // the first session's: due to be tried again
    QHash<QString, int> m_tries;  // retries scheduled so far, per file
    int m_lastCode = 0;
    bool m_paused = false;       // the first session's
    QList<qint64> m_sendTimes;   // the first session's: this server's last hour
    QString m_rateKey;           // "host:port" of the times
    int m_maxPerMinute = 0;      // 0: none
    int m_maxPerHour = 0;
    qint64 m_slowedAt = 0;       // the first session's: when the pace was last halved
    int m_reconnects = 0;        // this connection's, after a 421
    bool m_reconnecting = false;
    bool m_heldByPause = false;  // this session waits for resume()
    QElapsedTimer m_clock;       // since the first message (the first session's)
    QTimer m_retryTimer;
    QList<SmtpSession*> m_helpers;
    int m_helpersOpen = 0;
    bool m_closePending = false; // this session is done; helpers are not
    QString m_label;
    QString m_outboxFolder;
    bool m_busy = false;
    bool m_closed = false;
    bool m_failing = false; // a failure is being reported
};

} // namespace vt
