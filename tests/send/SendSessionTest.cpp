#include "../common/TestMain.h"
#include "../common/TestUtil.h"
#include "SmtpTestServer.h"

#include "platform/AppPath.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "send/OutboxFile.h"
#include "send/OutboxLock.h"
#include "send/frmSendSMTP.h"
#include "settings/MailPassword.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace vt;

namespace {
const QString kConnectionError = "Connection Error";
const int kNoRetry = 3600 * 1000;

// Clicks Cancel once, when the send window's label first names message 1.
void cancelAtFirstMessage(frmSendSMTP& w, bool& cancelled)
{
    QObject::connect(&w.session(), &SmtpSession::labelChanged, &w, [&w, &cancelled](const QString& t) {
        if (!cancelled && t.startsWith("Message 1 of ")) {
            cancelled = true;
            w.cmdCancel->click();
        }
    });
}

// A program directory whose Outbox holds one file per recipient, and the
// mail settings pointing at host.
struct Outbox {
    vttest::ProgramDir dir;
    QStringList files;
    QStringList recipients;
    explicit Outbox(const QString& remoteHost, const QStringList& recipients = {"ann@example.com"},
                    const QString& bcc = {})
        : recipients(recipients)
    {
        SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
        SaveSetting("Internet Mail", "RemoteHost", remoteHost);
        OutboxWriter w(AppFilePath("Outbox"));
        for (const QString& r : recipients) {
            OutboxMessage m;
            m.sender = "sales@example.org";
            m.bcc = bcc;
            m.recipient = r;
            m.toText = r.section('@', 0, 0);
            m.fromText = "Sales Office";
            m.subject = "News for " + r;
            m.body = "Dear " + r + ",\r\n.a line with a leading dot\r\n.\r\nBye";
            m.messageId = NewMessageId(m.sender);
            files << w.write(OutboxFileText(m));
        }
    }
    int left() const { return ListOutboxFiles(AppFilePath("Outbox")).size(); }
    // The recipients whose files are still in the Outbox.
    QStringList kept() const
    {
        QStringList r;
        for (qsizetype i = 0; i < files.size(); ++i)
            if (QFile::exists(files[i]))
                r << recipients[i];
        return r;
    }
};

// Set when a send window had to be closed by the test because it hung.
bool g_guardFired = false;

// Runs a send window to its end and returns the error log it showed.
QString send(const std::function<void(frmSendSMTP&)>& during = {})
{
    QString shown;
    frmSendSMTP::setErrorLogShower([&](const QString& log) { shown = log; });
    {
        frmSendSMTP w;
        w.session().bSendMessages = true;
        if (during)
            during(w);
        // A session never takes this long against a local server: end it
        // rather than hang the suite, and say so.
        g_guardFired = false;
        QTimer::singleShot(30000, &w, [&w] {
            g_guardFired = true;
            w.close();
        });
        w.run();
    }
    frmSendSMTP::setErrorLogShower({});
    return shown;
}

// Messages delivered to the member (the first envelope recipient), sorted.
QStringList members(const QList<QJsonObject>& msgs)
{
    QStringList r;
    for (const auto& m : msgs)
        r << m["rcpt_tos"].toArray()[0].toString();
    r.sort();
    return r;
}

QStringList recipients(const QList<QJsonObject>& msgs)
{
    QStringList r;
    for (const auto& m : msgs)
        for (const auto& v : m["rcpt_tos"].toArray())
            r << v.toString();
    r.sort(); // files go out in the order the folder lists them
    return r;
}
} // namespace

class SendSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        frmSendSMTP::setSummaryPause(0);
        MailPassword::setKeyringEnabled(false);
        SmtpSession::Timeouts t;
        t.connect = t.command = t.dataEnd = 5000;
        t.cancelConfirm = 5000;
        t.quit = 1000;
        SmtpSession::setTimeouts(t);
        // No retries within a run but where a test asks for them: a first
        // wait longer than the default total wait.
        SmtpSession::setRetryBase(kNoRetry);
    }
    void cleanup() { MailPassword::Forget("ann", "127.0.0.1"); }

    void deliversEveryFile()
    {
        SmtpTestServer server({"--greeting", "multiline", "--split"});
        QVERIFY(server.port());
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        QCOMPARE(send(), QString());
        QVERIFY(sp.asked().empty());
        const auto msgs = server.messages();
        QCOMPARE(recipients(msgs), (QStringList{"ann@example.com", "bob@example.com"}));
        const QJsonObject ann = msgs[0]["rcpt_tos"].toArray()[0].toString() == "ann@example.com" ? msgs[0] : msgs[1];
        QCOMPARE(ann["helo"].toString(), QString("example.org"));
        QCOMPARE(ann["mail_from"].toString(), QString("sales@example.org"));
        QCOMPARE(ann["headers"].toObject()["Subject"].toString(), QString("News for ann@example.com"));
        QCOMPARE(ann["body"].toString(),
                 QString("Dear ann@example.com,\r\n.a line with a leading dot\r\n.\r\nBye\r\n"));
        QCOMPARE(box.left(), 0);
    }

    void secondRecipientRefused()
    {
        SmtpTestServer server({"--refuse-rcpt", "bob@example.com"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com", "cy@example.com"});
        ScriptedPrompt sp;
        const QString log = send();
        QCOMPARE(log, QString("bob@example.com, \"News for bob@example.com\": 550 5.1.1 <bob@example.com>: "
                              "Recipient address rejected\r\n"));
        QCOMPARE(recipients(server.messages()), (QStringList{"ann@example.com", "cy@example.com"}));
        QCOMPARE(box.left(), 0); // the refused message is dropped
    }

    void temporaryRefusalKeepsFile()
    {
        SmtpTestServer server({"--tempfail-rcpt", "bob@example.com"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        QVERIFY(send().contains("Try again later"));
        QCOMPARE(recipients(server.messages()), QStringList{"ann@example.com"});
        const QStringList left = ListOutboxFiles(AppFilePath("Outbox"));
        QCOMPARE(left, QStringList{box.files[1]});
    }

    void refusedGreetingKeepsAll()
    {
        SmtpTestServer server({"--greeting", "421"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        const QString log = send();
        QVERIFY2(log.contains("421 4.3.2 Service not available, closing channel"), qPrintable(log));
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY(sp.asked().empty());
        QCOMPARE(box.left(), 2);
    }

    void connectionFailuresKeepAll_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason"); // host, port and the system's reason
        QTest::newRow("nothing listening") << "127.0.0.1:1" << "127.0.0.1, port 1: Connection refused";
        QTest::newRow("no server set") << "" << "No mail server is set";
    }
    void connectionFailuresKeepAll()
    {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        Outbox box(host);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        send();
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY(sp.texts()[0].startsWith(kConnectionError + "\n\n"));
        QVERIFY2(sp.texts()[0].contains(reason), qPrintable(sp.texts()[0]));
        QCOMPARE(sp.asked()[0].icon, Prompt::Icon::Warning);
        QCOMPARE(box.left(), 1);
    }

    void droppedInDataKeepsFile()
    {
        SmtpTestServer server({"--drop-in-data"});
        Outbox box(server.remoteHost());
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        send();
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY(sp.texts()[0].startsWith(kConnectionError));
        QCOMPARE(box.left(), 1);
    }

    void cancelWhileConnecting()
    {
        SmtpTestServer server({"--silent"});
        Outbox box(server.remoteHost());
        ScriptedPrompt sp;
        send([](frmSendSMTP& w) { QTimer::singleShot(1200, w.cmdCancel, &QPushButton::click); });
        QVERIFY(sp.asked().empty());
        QCOMPARE(box.left(), 1);
        QVERIFY(server.messages().isEmpty());
    }

    void cancelAfterGreetingSendsQuit()
    {
        SmtpTestServer server;
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        bool cancelled = false;
        send([&](frmSendSMTP& w) { cancelAtFirstMessage(w, cancelled); });
        QVERIFY(cancelled);
        QVERIFY(server.messages().isEmpty());
        QCOMPARE(box.left(), 2); // the file that was begun stays too
    }

    void emptyFileDeletedAndNextSent()
    {
        SmtpTestServer server;
        Outbox box(server.remoteHost(), {"ann@example.com"});
        vttest::writeAll(AppFilePath("Outbox/MSG0.TMP"), QByteArray());
        ScriptedPrompt sp;
        QCOMPARE(send(), QString());
        QCOMPARE(server.messages().size(), 1);
        QCOMPARE(box.left(), 0);
    }

    void acceptedThenClosingInOneWrite()
    {
        // "250" and "421" arrive together after the first message: the first
        // is delivered and deleted, the session ends on the 421 without a
        // connection error, and the other files stay.
        SmtpTestServer server({"--close-after", "1"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com", "cy@example.com"});
        ScriptedPrompt sp;
        QVERIFY(send().contains("421 4.3.2 Closing down for maintenance"));
        QVERIFY(sp.asked().empty());
        const auto msgs = server.messages();
        QCOMPARE(msgs.size(), 1);
        const QStringList all{"ann@example.com", "bob@example.com", "cy@example.com"};
        const qsizetype sent = all.indexOf(msgs[0]["rcpt_tos"].toArray()[0].toString());
        QVERIFY(sent >= 0);
        QStringList kept = box.files;
        kept.removeAt(sent);
        QStringList left = ListOutboxFiles(AppFilePath("Outbox"));
        left.sort();
        kept.sort();
        QCOMPARE(left, kept);
    }

    void quitWithoutReplyEndsTheSession()
    {
        SmtpTestServer server({"--no-quit-reply"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        QCOMPARE(send(), QString());
        QVERIFY(sp.asked().empty()); // no "Connection Error" for a finished session
        QVERIFY(!g_guardFired);      // it closed by itself
        QCOMPARE(server.messages().size(), 2);
        QCOMPARE(box.left(), 0);
    }

    void incompleteFileStays()
    {
        // A data block without its closing "." would leave the server waiting
        // for ever: the file is logged, kept and skipped.
        SmtpTestServer server;
        Outbox box(server.remoteHost(), {"ann@example.com"});
        const QString broken = AppFilePath("Outbox/MSGFFF0.TMP");
        vttest::writeAll(broken, "MAIL FROM: <sales@example.org>\r\nRCPT TO: <eve@example.com>\r\nDATA\r\n"
                                 "Subject: cut short\r\n\r\nthe end is miss");
        ScriptedPrompt sp;
        QCOMPARE(send(), QString("MSGFFF0.TMP: the message is incomplete and was not sent.\r\n"));
        QCOMPARE(recipients(server.messages()), QStringList{"ann@example.com"});
        QCOMPARE(ListOutboxFiles(AppFilePath("Outbox")), QStringList{broken});
    }

    void emptyOutboxClosesWithoutNetwork()
    {
        vttest::ProgramDir dir;
        SaveSetting("Internet Mail", "RemoteHost", "127.0.0.1:1");
        ScriptedPrompt sp;
        send();
        QVERIFY(sp.asked().empty()); // no connection attempted, so no error
    }

    // Scripted faults: for each, what the server received and which files
    // stayed. No message is lost or sent twice; only a message the server
    // refused for good may leave the Outbox unsent.
    void scriptedFaults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QStringList>("delivered"); // members the server received
        QTest::addColumn<QString>("logHas");        // in the error log, once
        QTest::addColumn<QString>("boxHas");        // in the one message box
        const QStringList all{"ann@example.com", "bob@example.com", "cy@example.com"};
        QTest::newRow("530 on MAIL") << QStringList{"--fail", "MAIL=530 5.7.0 Authentication required"} << ""
                                     << "" << "" << QStringList{} << "530 5.7.0 Authentication required" << "";
        QTest::newRow("502 on RSET") << QStringList{"--fail", "RSET=502 5.5.1 Not implemented"} << "" << "" << ""
                                     << QStringList{} << "502 5.5.1 Not implemented" << "";
        QTest::newRow("554 at MAIL") << QStringList{"--fail", "MAIL=554 5.7.1 Client host rejected"} << "" << ""
                                     << "" << QStringList{} << "554 5.7.1 Client host rejected" << "";
        QTest::newRow("550 on the Bcc") << QStringList{"--refuse-rcpt", "boss@example.org"} << "" << ""
                                        << "boss@example.org" << all << "the copy to boss@example.org was refused"
                                        << "";
        QTest::newRow("252 to RCPT") << QStringList{"--rcpt-252"} << "" << "" << "" << all << "" << "";
        QTest::newRow("EHLO refused, HELO") << QStringList{"--fail", "EHLO=502 5.5.2 Error"} << "" << "" << ""
                                            << all << "" << "";
        QTest::newRow("535") << QStringList{"--starttls", "--auth", "ann:secret"} << "STARTTLS" << "ann" << ""
                             << QStringList{} << "" << "did not accept the user name ann";
        QTest::newRow("silence at the greeting") << QStringList{"--silent"} << "" << "" << "" << QStringList{} << ""
                                                 << "did not answer with its greeting";
        QTest::newRow("silence after DATA") << QStringList{"--silent-after-data"} << "" << "" << ""
                                            << QStringList{} << "" << "did not answer to the end of a message";
        QTest::newRow("TLS-first port reached in clear")
            << QStringList{"--implicit-tls"} << "STARTTLS" << "" << "" << QStringList{} << "" << "choose SSL/TLS";
        QTest::newRow("clear port reached with TLS")
            << QStringList{} << "SSL/TLS" << "" << "" << QStringList{} << "" << "could not be secured";
        QTest::newRow("STARTTLS chosen, not offered")
            << QStringList{} << "STARTTLS" << "" << "" << QStringList{} << "" << "does not offer STARTTLS";
        QTest::newRow("certificate not trusted")
            << QStringList{"--starttls"} << "STARTTLS" << "" << "" << QStringList{} << ""
            << "could not be secured";
    }
    void scriptedFaults()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, security);
        QFETCH(QString, user);
        QFETCH(QString, bcc);
        QFETCH(QStringList, delivered);
        QFETCH(QString, logHas);
        QFETCH(QString, boxHas);
        SmtpTestServer server(options);
        QVERIFY(server.port());
        const QStringList all{"ann@example.com", "bob@example.com", "cy@example.com"};
        Outbox box(server.remoteHost(), all, bcc);
        SaveSetting("Internet Mail", "Security", security);
        SaveSetting("Internet Mail", "UserName", user);
        // The test's CA is trusted through the setting, except where the
        // case is about a certificate nobody vouches for.
        if (!server.caFile().isEmpty() && QByteArray(QTest::currentDataTag()) != "certificate not trusted")
            SaveSetting("Internet Mail", "CACertificates", server.caFile());
        ScriptedPrompt sp;
        if (!user.isEmpty())
            sp.answerInput(QString("wrong"));
        if (!boxHas.isEmpty())
            sp.answer(Prompt::Answer::Ok);
        const QString log = send();
        QVERIFY(!g_guardFired);

        const QStringList received = members(server.messages());
        QCOMPARE(received, delivered);
        const QStringList kept = box.kept();
        int lost = 0, duplicated = 0;
        for (const QString& r : all) {
            const qsizetype n = received.count(r) + kept.count(r);
            lost += n == 0 ? 1 : 0;
            duplicated += n > 1 ? 1 : 0;
        }
        QCOMPARE(lost, 0);
        QCOMPARE(duplicated, 0);

        QStringList boxes;
        for (const auto& a : sp.asked())
            if (a.kind == ScriptedPrompt::Kind::Message)
                boxes << a.text;
        if (boxHas.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        } else {
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(boxHas), qPrintable(boxes[0]));
        }
        if (logHas.isEmpty()) {
            QCOMPARE(log, QString());
        } else {
            QVERIFY2(log.count(logHas) == (bcc.isEmpty() ? 1 : 3), qPrintable(log));
            // An entry about a message names its recipient and subject.
            QVERIFY2(log.contains("@example.com, \"News for "), qPrintable(log));
        }
        // Nothing went over the connection in clear once encryption was asked
        // for, and no password without it.
        for (const QString& c : server.commands())
            if (c.startsWith("MAIL") || c.startsWith("AUTH"))
                QVERIFY2(security != "STARTTLS" || c.endsWith("tls=1"), qPrintable(c));
    }

    // Sending through a server that requires encryption and a login delivers
    // every message; the password is asked once per program run.
    void deliversThroughTlsAndLogin_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("security");
        QTest::newRow("STARTTLS, PLAIN") << QStringList{"--starttls", "--auth-mechanism", "PLAIN"} << "STARTTLS";
        QTest::newRow("STARTTLS, LOGIN") << QStringList{"--starttls", "--auth-mechanism", "LOGIN"} << "STARTTLS";
        QTest::newRow("STARTTLS when offered") << QStringList{"--starttls"} << "";
        QTest::newRow("SSL/TLS, PLAIN") << QStringList{"--implicit-tls", "--auth-mechanism", "PLAIN"} << "SSL/TLS";
    }
    void deliversThroughTlsAndLogin()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, security);
        SmtpTestServer server(options + QStringList{"--auth", "ann:s3cr\u00e9t"});
        QVERIFY(server.port());
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        SaveSetting("Internet Mail", "Security", security);
        SaveSetting("Internet Mail", "UserName", "ann");
        SaveSetting("Internet Mail", "CACertificates", server.caFile());
        ScriptedPrompt sp;
        sp.answerInput(QString("s3cr\u00e9t"));
        QCOMPARE(send(), QString());
        QVERIFY(!g_guardFired);
        QCOMPARE(sp.asked().size(), size_t(1));
        QCOMPARE(sp.asked()[0].kind, ScriptedPrompt::Kind::Input);
        const auto msgs = server.messages();
        QCOMPARE(members(msgs), (QStringList{"ann@example.com", "bob@example.com"}));
        for (const auto& m : msgs) {
            QVERIFY(m["tls"].toBool());
            QCOMPARE(m["login"].toString(), QString("ann"));
        }
        QCOMPARE(box.left(), 0);
        // The settings file never holds the password.
        QVERIFY(!vttest::readAll(settingsFile()).contains("s3cr"));

        // A second send in the same run does not ask again.
        Outbox again(server.remoteHost(), {"cy@example.com"});
        SaveSetting("Internet Mail", "Security", security);
        SaveSetting("Internet Mail", "UserName", "ann");
        SaveSetting("Internet Mail", "CACertificates", server.caFile());
        ScriptedPrompt quiet;
        QCOMPARE(send(), QString());
        QVERIFY(quiet.asked().empty());
        QCOMPARE(again.left(), 0);
    }

    // A login over a connection that is not encrypted is refused unless the
    // user chose "None".
    void noPasswordInClear()
    {
        SmtpTestServer clear; // offers neither STARTTLS nor AUTH
        Outbox box(clear.remoteHost());
        SaveSetting("Internet Mail", "UserName", "ann");
        ScriptedPrompt sp;
        sp.answerInput(QString("secret")).answer(Prompt::Answer::Ok);
        send();
        QCOMPARE(sp.asked().size(), size_t(2));
        QVERIFY2(sp.asked()[1].text.contains("password is not sent over an unencrypted connection"),
                 qPrintable(sp.asked()[1].text));
        QVERIFY(clear.messages().isEmpty());
        QCOMPARE(box.left(), 1);
    }

    // A recipient with a non-ASCII local part needs a server that takes
    // international addresses; without one the file stays.
    void internationalAddress_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::newRow("offered") << true;
        QTest::newRow("not offered") << false;
    }
    void internationalAddress()
    {
        QFETCH(bool, offered);
        SmtpTestServer server(offered ? QStringList{"--smtputf8"} : QStringList{});
        Outbox box(server.remoteHost(), {"ann@example.com"});
        const QString file = AppFilePath("Outbox/MSGF00D.TMP");
        vttest::writeAll(file, QString("MAIL FROM: <sales@example.org> SMTPUTF8\r\nRCPT TO: <j\u00fcrgen@example.com>\r\n"
                                       "DATA\r\nSubject: Gr\u00fc\u00dfe\r\n\r\nHallo\r\n.\r\n")
                                   .toUtf8());
        ScriptedPrompt sp;
        const QString log = send();
        QVERIFY(sp.asked().empty());
        if (offered) {
            QCOMPARE(log, QString());
            QCOMPARE(members(server.messages()), (QStringList{"ann@example.com", "j\u00fcrgen@example.com"}));
            QVERIFY(!QFile::exists(file));
        } else {
            QCOMPARE(log, QString("j\u00fcrgen@example.com, \"Gr\u00fc\u00dfe\": the server does not take "
                                  "international addresses (SMTPUTF8); the message stays in the Outbox.\r\n"));
            QCOMPARE(members(server.messages()), QStringList{"ann@example.com"});
            QVERIFY(QFile::exists(file));
        }
    }

    // Cancel once the data went out waits for the reply to the final "." and
    // honours it: the delivered message leaves the Outbox, the next is kept.
    // Pipelined, the next message's batch went out with the data: its file
    // stays too, under its own name.
    void cancelAfterDataHonoursTheReply_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("lock-step") << QStringList{};
        QTest::newRow("pipelined") << QStringList{"--pipelining"};
    }
    void cancelAfterDataHonoursTheReply()
    {
        QFETCH(QStringList, options);
        SmtpTestServer server(QStringList{"--data-delay", "1"} + options);
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        QStringList labels;
        QTimer poll;
        send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::labelChanged, &w,
                             [&](const QString& t) { labels << t; });
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, &w, [&] {
                if (w.session().state() == SmtpSession::State::DataEnd) {
                    poll.stop();
                    w.cmdCancel->click();
                }
            });
            poll.start();
        });
        QVERIFY(!g_guardFired);
        QVERIFY(labels.contains("Waiting for the server to confirm the message..."));
        const QStringList received = members(server.messages());
        QCOMPARE(received.size(), 1);
        QCOMPARE(box.kept().size(), 1);
        QVERIFY(!box.kept().contains(received[0]));
        QVERIFY(QDir(AppFilePath("Outbox")).entryList({".sending-*"}, QDir::Files | QDir::Hidden).isEmpty());
        if (!options.isEmpty()) // the kept one's batch had followed the data
            QVERIFY(vttest::readAll(server.outDir() + "/pipelined.txt").contains("END 1"));
    }

    // After Cancel, a server that never answers QUIT does not hold the window.
    void quitNotAnsweredAfterCancel()
    {
        SmtpTestServer server({"--ignore-quit", "--data-delay", "2"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com"});
        ScriptedPrompt sp;
        bool cancelled = false;
        send([&](frmSendSMTP& w) { cancelAtFirstMessage(w, cancelled); });
        QVERIFY(cancelled);
        QVERIFY(!g_guardFired);
        QCOMPARE(box.left(), 2);
    }

    // Two senders on one Outbox: the second is told and sends nothing, so
    // every message goes out once.
    void twoSendersDeliverOnce()
    {
        SmtpTestServer server;
        QStringList all;
        for (int i = 0; i < 20; ++i)
            all << QString("member%1@example.com").arg(i, 2, 10, QChar('0'));
        Outbox box(server.remoteHost(), all);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        SmtpSession first, second;
        int closed = 0;
        for (SmtpSession* s : {&first, &second}) {
            s->bSendMessages = true;
            QObject::connect(s, &SmtpSession::closeRequested, [&] { ++closed; });
        }
        first.start();
        second.start();
        QTRY_COMPARE_WITH_TIMEOUT(closed, 2, 30000);
        QCOMPARE(members(server.messages()), all);
        QCOMPARE(box.left(), 0);
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY(sp.texts()[0].startsWith("The Outbox is being sent by another window or program."));
        QCOMPARE(first.sentCount() + second.sentCount(), 20);
    }

    // The lock is the system's: while another holder has it, nothing is sent.
    void lockHeldElsewhere()
    {
        SmtpTestServer server;
        Outbox box(server.remoteHost());
        OutboxLock other(AppFilePath("Outbox"));
        QCOMPARE(other.tryLock(), OutboxLock::Result::Taken);
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        send();
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY(server.commands().isEmpty());
        QCOMPARE(box.left(), 1);
        other.release();
        ScriptedPrompt quiet;
        send();
        QCOMPARE(box.left(), 0);
    }

    // A server offering PIPELINING gets RSET, MAIL, every RCPT and DATA in
    // one write, and the next message's batch right behind a message's data;
    // each reply still decides what it decided in lock-step, wherever in the
    // batch it comes.
    // The members are named by the order they go out in: "%1" is the first
    // file sent, "%3" the last.
    void pipelinedBatches_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QStringList>("delivered"); // first envelope recipients received
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("followed"); // data blocks with the next batch right behind
        const QStringList all{"%1", "%2", "%3"};
        const QStringList ends{"%1", "%3"};
        QTest::newRow("all accepted") << QStringList{} << "" << all << QStringList{}
                                      << "3 sent, 0 refused, 0 kept for later" << 2;
        QTest::newRow("550 to the middle member") << QStringList{"--refuse-rcpt", "%2"} << "" << ends
                                                  << QStringList{} << "2 sent, 1 refused, 0 kept for later" << 1;
        QTest::newRow("451 to the middle member") << QStringList{"--tempfail-rcpt", "%2"} << "" << ends
                                                  << QStringList{"%2"} << "2 sent, 0 refused, 1 kept for later" << 1;
        // The last message's batch went right behind the middle one's data.
        QTest::newRow("550 to the last member, its batch behind the data")
            << QStringList{"--refuse-rcpt", "%3"} << "" << QStringList{"%1", "%2"} << QStringList{}
            << "2 sent, 1 refused, 0 kept for later" << 2;
        QTest::newRow("451 to the last member, its batch behind the data")
            << QStringList{"--tempfail-rcpt", "%3"} << "" << QStringList{"%1", "%2"} << QStringList{"%3"}
            << "2 sent, 0 refused, 1 kept for later" << 2;
        // The middle message's data is refused while the last one's batch
        // is already on its way.
        QTest::newRow("554 to the middle message's data") << QStringList{"--refuse-data", "%2"} << "" << ends
                                                          << QStringList{} << "2 sent, 1 refused, 0 kept for later"
                                                          << 2;
        QTest::newRow("451 to the middle message's data") << QStringList{"--tempfail-data", "%2"} << "" << ends
                                                          << QStringList{"%2"}
                                                          << "2 sent, 0 refused, 1 kept for later" << 2;
        // "250" and "421" in one write: the second message's batch was sent
        // already; its file stays.
        QTest::newRow("421 after the first message")
            << QStringList{"--close-after", "1"} << "" << QStringList{"%1"} << QStringList{"%2", "%3"}
            << "1 sent, 0 refused, 2 kept for later" << 1;
        QTest::newRow("550 to the member, copy accepted")
            << QStringList{"--refuse-rcpt", "%2"} << "boss@example.org"
            << QStringList{"%1", "%3", "boss@example.org"} << QStringList{} << "2 sent, 1 refused, 0 kept for later"
            << 1;
        // The server wants the data for the copy alone: the session ends
        // without it, as the file stays for the member.
        QTest::newRow("451 to the member, copy accepted")
            << QStringList{"--tempfail-rcpt", "%2"} << "boss@example.org" << QStringList{"%1"}
            << QStringList{"%2", "%3"} << "1 sent, 0 refused, 2 kept for later" << 1;
        QTest::newRow("530 to MAIL") << QStringList{"--fail", "MAIL=530 5.7.0 Authentication required"} << ""
                                     << QStringList{} << all << "0 sent, 0 refused, 3 kept for later" << 0;
        QTest::newRow("502 to RSET") << QStringList{"--fail", "RSET=502 5.5.1 Not implemented"} << ""
                                     << QStringList{} << all << "0 sent, 0 refused, 3 kept for later" << 0;
        QTest::newRow("421 to RCPT") << QStringList{"--fail", "RCPT=421 4.3.2 Closing"} << "" << QStringList{}
                                     << all << "0 sent, 0 refused, 3 kept for later" << 0;
    }
    void pipelinedBatches()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, bcc);
        QFETCH(QStringList, delivered);
        QFETCH(QStringList, kept);
        QFETCH(QString, summary);
        QFETCH(int, followed);
        Outbox box("127.0.0.1:1", {"ann@example.com", "bob@example.com", "cy@example.com"}, bcc);
        // Files go out in the order the folder lists them.
        QStringList order;
        for (const QString& f : ListOutboxFiles(AppFilePath("Outbox")))
            for (qsizetype i = 0; i < box.files.size(); ++i)
                if (QFileInfo(box.files[i]).fileName() == QFileInfo(f).fileName())
                    order << box.recipients[i];
        QCOMPARE(order.size(), 3);
        const auto named = [&](QStringList list) {
            for (QString& s : list)
                for (int i = 0; i < 3; ++i)
                    s.replace(QString("%%1").arg(i + 1), order[i]);
            list.sort();
            return list;
        };
        SmtpTestServer server(QStringList{"--pipelining"} + named(options));
        QVERIFY(server.port());
        SaveSetting("Internet Mail", "RemoteHost", server.remoteHost());
        ScriptedPrompt sp;
        QString said;
        send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::closeRequested, &w,
                             [&] { said = w.session().summary(); });
        });
        QVERIFY(!g_guardFired);
        QCOMPARE(members(server.messages()), named(delivered));
        QStringList keptNow = box.kept();
        keptNow.sort();
        QCOMPARE(keptNow, named(kept));
        QCOMPARE(said, summary);
        // The envelope came in batches: every RSET had the rest of its batch
        // behind it; the next batch followed a message's data where one was due.
        const QStringList lines = QString::fromUtf8(vttest::readAll(server.outDir() + "/pipelined.txt"))
                                      .split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.contains("RSET 1"));
        QVERIFY2(!lines.contains("RSET 0"), qPrintable(lines.join(',')));
        QCOMPARE(int(lines.count("END 1")), followed);
        QVERIFY(QDir(AppFilePath("Outbox")).entryList({".sending-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // Several connections take the files from one list, each claiming its
    // file by a rename first: every message arrives once, over all of them.
    // A file left claimed by a run that died is sent again.
    void severalConnectionsDeliverEachOnce()
    {
        SmtpTestServer server({"--pipelining"});
        QVERIFY(server.port());
        QStringList all;
        for (int i = 0; i < 1000; ++i)
            all << QString("member%1@example.com").arg(i, 4, 10, QChar('0'));
        Outbox box(server.remoteHost(), all);
        SaveSetting("Internet Mail", "Connections", "4");
        // The program died while sending the first file.
        const QFileInfo first(box.files[0]);
        const QString claimed = first.path() + "/" + SmtpSession::claimPrefix() + first.fileName();
        QVERIFY(QFile::rename(box.files[0], claimed));
        ScriptedPrompt sp;
        QString said;
        const QString log = send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::closeRequested, &w,
                             [&] { said = w.session().summary(); });
        });
        SaveSetting("Internet Mail", "Connections", "");
        QVERIFY(!g_guardFired);
        QCOMPARE(log, QString());
        const auto msgs = server.messages();
        QCOMPARE(members(msgs), all);
        QSet<int> ports;
        for (const auto& m : msgs)
            ports << m["peer_port"].toInt();
        QCOMPARE(ports.size(), 4);
        QCOMPARE(said, QString("1,000 sent, 0 refused, 0 kept for later"));
        QCOMPARE(box.left(), 0);
        QVERIFY(QDir(first.path()).entryList({".sending-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // At program start files left claimed by a dead sender get their names
    // back, unless a sender holds the Outbox now (they are its files).
    void claimedFilesRecoveredAtStart()
    {
        Outbox box("127.0.0.1:1", {"ann@example.com", "bob@example.com"});
        const QFileInfo first(box.files[0]);
        const QString claimed = first.path() + "/" + SmtpSession::claimPrefix() + first.fileName();
        QVERIFY(QFile::rename(box.files[0], claimed));
        QCOMPARE(box.left(), 1);
        {
            OutboxLock sender(AppFilePath("Outbox"));
            QCOMPARE(sender.tryLock(), OutboxLock::Result::Taken);
            QVERIFY(!SmtpSession::recoverClaimedWhenFree(AppFilePath("Outbox")));
            QVERIFY(QFile::exists(claimed));
        }
        QVERIFY(SmtpSession::recoverClaimedWhenFree(AppFilePath("Outbox")));
        QVERIFY(!QFile::exists(claimed));
        QCOMPARE(box.left(), 2);
    }

    // Files a session gives back keep their Outbox names; a refused
    // connection among several is told in the log, and nothing is lost.
    void keptFilesGetTheirNamesBack()
    {
        SmtpTestServer server({"--tempfail-rcpt", "bob@example.com"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com", "cy@example.com"});
        SaveSetting("Internet Mail", "Connections", "2");
        ScriptedPrompt sp;
        send();
        SaveSetting("Internet Mail", "Connections", "");
        QCOMPARE(box.kept(), QStringList{"bob@example.com"});
        QCOMPARE(box.left(), 1);
    }

    // A message refused for now is tried again in the same run after a
    // wait that doubles; once its waits would pass the setting it stays.
    void temporaryRefusalRetried_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("retryWait"); // seconds
        QTest::addColumn<int>("bobRcpts");      // RCPTs the server got for bob
        QTest::addColumn<QString>("summary");
        QTest::newRow("451 once, then delivered") << QStringList{"--tempfail-once", "bob@example.com"} << ""
                                                  << 2 << "3 sent, 0 refused, 0 kept for later";
        // Waits of 0.1, 0.2 and 0.4 s fit in one second; 0.8 s more does not.
        QTest::newRow("451 always, wait used up") << QStringList{"--tempfail-rcpt", "bob@example.com"} << "1"
                                                  << 4 << "2 sent, 0 refused, 1 kept for later";
        QTest::newRow("451 always, pipelined")
            << QStringList{"--tempfail-rcpt", "bob@example.com", "--pipelining"} << "1" << 4
            << "2 sent, 0 refused, 1 kept for later";
    }
    void temporaryRefusalRetried()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, retryWait);
        QFETCH(int, bobRcpts);
        QFETCH(QString, summary);
        SmtpTestServer server(options);
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com", "cy@example.com"});
        SaveSetting("Internet Mail", "RetryWait", retryWait);
        SmtpSession::setRetryBase(100);
        ScriptedPrompt sp;
        QString said;
        const QString log = send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::closeRequested, &w,
                             [&] { said = w.session().summary(); });
        });
        SmtpSession::setRetryBase(kNoRetry);
        SaveSetting("Internet Mail", "RetryWait", "");
        QVERIFY(!g_guardFired);
        QCOMPARE(said, summary);
        QCOMPARE(int(log.count("bob@example.com, \"News for bob@example.com\": 451")), bobRcpts - (said.startsWith("3") ? 1 : 0));
        const QStringList cmds = server.commands();
        QCOMPARE(int(cmds.count("RCPT tls=0")), 2 + bobRcpts);
        QCOMPARE(box.left(), said.startsWith("3") ? 0 : 1);
    }

    // Pause lets the message under way finish and starts no other until
    // Resume; then the rest goes out.
    void pauseAndResume()
    {
        SmtpTestServer server;
        QStringList all;
        for (int i = 0; i < 5; ++i)
            all << QString("member%1@example.com").arg(i);
        Outbox box(server.remoteHost(), all);
        ScriptedPrompt sp;
        int whilePaused = -1;
        QString label;
        send([&](frmSendSMTP& w) {
            auto* pause = w.findChild<QPushButton*>("cmdPause");
            QVERIFY(pause);
            QObject::connect(&w.session(), &SmtpSession::progressChanged, &w, [&, pause](int number) {
                if (number != 1)
                    return;
                pause->click();
                QCOMPARE(pause->text(), QString("&Resume"));
                QTimer::singleShot(700, &w, [&, pause] {
                    whilePaused = int(server.messages().size());
                    label = w.session().label();
                    pause->click();
                });
            });
        });
        QVERIFY(!g_guardFired);
        QCOMPARE(whilePaused, 1);
        QCOMPARE(label, QString("Paused after message 1 of 5"));
        QCOMPARE(members(server.messages()), all);
        QCOMPARE(box.left(), 0);
    }

    // A limit per minute holds over two connections and into the next run:
    // counted from the times the server took the messages (a minute is
    // shortened to a second here).
    void rateLimitHolds()
    {
        SmtpTestServer server;
        QStringList all;
        for (int i = 0; i < 5; ++i)
            all << QString("member%1@example.com").arg(i);
        Outbox box(server.remoteHost(), all);
        SaveSetting("Internet Mail", "Connections", "2");
        SaveSetting("Internet Mail", "MaxPerMinute", "2");
        SmtpSession::setRateMinute(1000);
        ScriptedPrompt sp;
        QStringList labels;
        send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::labelChanged, &w,
                             [&](const QString& t) { labels << t; });
        });
        // The next run, at once, on two more files.
        OutboxWriter more(AppFilePath("Outbox"));
        for (const char* r : {"late1@example.com", "late2@example.com"}) {
            OutboxMessage m;
            m.sender = "sales@example.org";
            m.recipient = r;
            m.subject = "Late";
            m.body = "x";
            m.messageId = NewMessageId(m.sender);
            more.write(OutboxFileText(m));
        }
        send();
        SmtpSession::setRateMinute(60000);
        SaveSetting("Internet Mail", "Connections", "");
        SaveSetting("Internet Mail", "MaxPerMinute", "");
        QVERIFY(!g_guardFired);
        QList<double> times;
        for (const auto& m : server.messages())
            times << m["time"].toDouble();
        QCOMPARE(times.size(), 7);
        std::sort(times.begin(), times.end());
        // No three within one (shortened) minute. The server's time of a
        // message comes after the client's, by less than the slack.
        for (qsizetype i = 2; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 2] >= 0.9, qPrintable(QString::number(times[i] - times[i - 2])));
        QVERIFY2(labels.filter(QRegularExpression("^Waiting \\d+ s: 2 per minute$")).size() > 0,
                 qPrintable(labels.join('|')));
    }

    void throttleReplies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("throttle");
        QTest::newRow("421") << 421 << "4.3.2 Closing down" << true;
        QTest::newRow("451 rate limit") << 451 << "4.7.1 Rate limit exceeded" << true;
        QTest::newRow("450 ratelimited") << 450 << "4.7.1 Ratelimited, try later" << true;
        QTest::newRow("451 too many messages") << 451 << "Too many messages from 127.0.0.1" << true;
        QTest::newRow("454 throttled") << 454 << "4.7.0 Throttled" << true;
        QTest::newRow("452 too many recipients") << 452 << "4.5.3 Too many recipients" << false;
        QTest::newRow("450 greylisted") << 450 << "4.2.0 Greylisted, see the web page" << false;
        QTest::newRow("451 generated") << 451 << "4.3.0 Generated error, try again" << false;
        QTest::newRow("550 rate") << 550 << "5.7.1 Rate limit, go away" << false;
    }
    void throttleReplies()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, throttle);
        SmtpReply r;
        r.code = code;
        r.text = text;
        QCOMPARE(SmtpSession::isThrottle(r), throttle);
    }

    // A 421, or a refusal that says the server gets too much, halves the
    // pace of the whole run: the limit per (shortened) minute, or what went
    // in the last minute when none is set. The 421's message is tried again
    // and the run goes on: over the other connection, or over a new one.
    void throttleSlowsTheRun_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("connections");
        QTest::addColumn<QString>("maxPerMinute");
        QTest::addColumn<int>("slowed"); // per minute after the throttle; 0: from the pace so far
        const QStringList closing{"--throttle-after", "3"};
        const QStringList rate{"--throttle-after", "3", "--throttle-reply", "451 4.7.1 Rate limit exceeded"};
        QTest::newRow("421, one connection") << closing << "1" << "8" << 4;
        QTest::newRow("421, two connections") << closing << "2" << "8" << 4;
        QTest::newRow("421, no limit set") << closing << "1" << "" << 0;
        QTest::newRow("451 rate, one connection") << rate << "1" << "8" << 4;
        QTest::newRow("451 rate, pipelined") << rate + QStringList{"--pipelining"} << "1" << "8" << 4;
    }
    void throttleSlowsTheRun()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, connections);
        QFETCH(QString, maxPerMinute);
        QFETCH(int, slowed);
        SmtpTestServer server(options);
        QVERIFY(server.port());
        QStringList all;
        for (int i = 0; i < 10; ++i)
            all << QString("member%1@example.com").arg(i);
        Outbox box(server.remoteHost(), all);
        SaveSetting("Internet Mail", "Connections", connections);
        SaveSetting("Internet Mail", "MaxPerMinute", maxPerMinute);
        SmtpSession::setRateMinute(1000);
        SmtpSession::setRetryBase(100);
        ScriptedPrompt sp;
        QStringList labels;
        QString said;
        const QString log = send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::labelChanged, &w, [&](const QString& t) { labels << t; });
            QObject::connect(&w.session(), &SmtpSession::closeRequested, &w,
                             [&] { said = w.session().summary(); });
        });
        SmtpSession::setRetryBase(kNoRetry);
        SmtpSession::setRateMinute(60000);
        SaveSetting("Internet Mail", "Connections", "");
        SaveSetting("Internet Mail", "MaxPerMinute", "");
        QVERIFY(!g_guardFired);
        QVERIFY(server.commands().contains("THROTTLED tls=0"));
        QCOMPARE(members(server.messages()), all);
        QCOMPARE(said, QString("10 sent, 0 refused, 0 kept for later"));
        QCOMPARE(box.left(), 0);
        if (slowed == 0) {
            // Half the pace so far: the messages before went within a few
            // milliseconds, so the halved pace is still more than the rest
            // needs, and there may be nothing to wait for.
            const QRegularExpression said("at most (\\d+) a minute");
            const QRegularExpressionMatch m = said.match(log);
            QVERIFY2(m.hasMatch(), qPrintable(log));
            slowed = m.captured(1).toInt();
            QVERIFY2(slowed >= 2, qPrintable(log));
            QVERIFY(labels.contains(QString("Waiting 1 s: %1 per minute").arg(slowed))
                    || slowed >= 7); // never waited when the rest fit in one minute
        } else {
            QVERIFY2(log.contains(QString("at most %1 a minute").arg(slowed)), qPrintable(log));
            QVERIFY2(labels.contains(QString("Waiting 1 s: %1 per minute").arg(slowed)),
                     qPrintable(labels.join('|')));
        }
        // After the throttle (3 messages in), never more than the halved
        // number within a minute, by the server's clock.
        QList<double> times;
        for (const auto& m : server.messages())
            times << m["time"].toDouble();
        std::sort(times.begin(), times.end());
        for (qsizetype i = 3 + slowed; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - slowed] >= 0.9, qPrintable(QString::number(times[i] - times[i - slowed])));
    }

    void summaryCountsWhatBecameOfEachMessage()
    {
        SmtpTestServer server({"--refuse-rcpt", "bob@example.com", "--tempfail-rcpt", "cy@example.com"});
        Outbox box(server.remoteHost(), {"ann@example.com", "bob@example.com", "cy@example.com"});
        ScriptedPrompt sp;
        QString summary;
        send([&](frmSendSMTP& w) {
            QObject::connect(&w.session(), &SmtpSession::closeRequested, &w,
                             [&] { summary = w.session().summary(); });
        });
        QCOMPARE(summary, QString("1 sent, 1 refused, 1 kept for later"));
    }
};

VT_TEST(SendSessionTest)
#include "SendSessionTest.moc"
