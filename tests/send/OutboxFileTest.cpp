/*
 * Checks how Outbox files are written and read back. OutboxFileText turns an OutboxMessage into
 * the SMTP envelope, the headers and a dot-stuffed body ending in a lone dot. The tests read that
 * text back line by line, through DecodeHeaderText and DecodeQuotedPrintable, through
 * ReadOutboxEntry, and through an external Python script using the email package's strict policy.
 * OutboxWriter is tested for its MSG<hex>.TMP names, for never replacing an existing file and for
 * throwing VtError when it cannot write; OutboxTrash, CheckAddress, StripAngleAddress and the
 * incremental SmtpReplyReader have tests of their own. Tests that write files first create a
 * vttest::ProgramDir before using AppFilePath("Outbox").
 */
#include "../common/TestMain.h"
#include "../common/TestUtil.h"

#include "platform/AppPath.h"
#include "send/MimeText.h"
#include "send/OutboxList.h"
#include "send/OutboxTrash.h"
#include "send/OutboxFile.h"
#include "send/SmtpReply.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include "platform/Error.h"
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using namespace vt;

namespace {
// Tests copy this and change only the field under test. The bracketed field name in fromText must
// be written literally, and the date carries a +01:00 offset.
OutboxMessage sample()
{
    OutboxMessage m;
    m.sender = "sales@example.org";
    m.recipient = "ann@example.com";
    m.toText = "Ann Smith";
    m.fromText = "Sales [FirstName]";
    m.subject = "News";
    m.body = "Dear Ann,\r\nsee you soon.";
    m.date = QDateTime(QDate(2026, 12, 11), QTime(14, 5, 9), QTimeZone(3600));
    m.messageId = "<x1@example.org>";
    return m;
}

// Linear search returning the index of the first line with the prefix, or -1 if none has it.
qsizetype lineStarting(const QStringList& l, const QString& prefix)
{
    for (qsizetype i = 0; i < l.size(); ++i)
        if (l[i].startsWith(prefix))
            return i;
    return -1;
}

// One Outbox file as Python's email package reads it under its strict
// policy (tests/send/read_outbox_file.py).
QJsonObject readByStrictReader(const QString& path)
{
    // Runs the script on one file and waits up to 30 s. On a timeout or a nonzero exit it prints
    // the script's stderr and returns an empty object, so the comparisons that follow fail instead
    // of reading garbage.
    QProcess py;
    py.start("/usr/bin/python3", {vttest::sourceDir() + "/tests/send/read_outbox_file.py", path});
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QStringList lines(const QByteArray& file)
{
    // Splits only on CR LF, so a lone CR or LF stays inside a line, where the tests can see it. An
    // empty file gives one empty element, which is then dropped, leaving no lines.
    QStringList l = QString::fromUtf8(file).split("\r\n");
    if (l.last().isEmpty())
        l.removeLast(); // the last line ends in CR LF too
    return l;
}
} // namespace

class OutboxFileTest : public QObject {
    Q_OBJECT
private slots:
    // The header order is fixed, so lines are compared by index. The Date and mailer-version lines
    // vary, so only their prefixes are checked.
    void asciiMessage()
    {
        const QByteArray f = OutboxFileText(sample());
        // The file must end with the DATA terminator: a lone dot on its own line.
        QVERIFY(f.endsWith("\r\n.\r\n"));
        const QStringList l = lines(f);
        QCOMPARE(l.mid(0, 4), (QStringList{"MAIL FROM: <sales@example.org>", "RCPT TO: <ann@example.com>", "DATA",
                                           "To: \"Ann Smith\"<ann@example.com>"}));
        QCOMPARE(l[4], QString("From: \"Sales [FirstName]\"<sales@example.org>"));
        QCOMPARE(l[5], QString("Reply-To: sales@example.org"));
        QCOMPARE(l[6], QString("Subject: News"));
        QVERIFY(l[7].startsWith("Date: "));
        QCOMPARE(l[8], QString("Errors-To: sales@example.org"));
        QCOMPARE(l[9], QString("Originator: sales@example.org"));
        QVERIFY(l[10].startsWith("X-Mailer: Veltrana "));
        QVERIFY(l[11].startsWith("X-Mailer-Version: Veltrana v"));
        QCOMPARE(l[12], QString("X-VeltranaUser: sales@example.org"));
        QCOMPARE(l[13], QString("Message-ID: <x1@example.org>"));
        QCOMPARE(l[14], QString("MIME-Version: 1.0"));
        QCOMPARE(l[15], QString("Content-Type: text/plain; charset=UTF-8"));
        // The blank line separates headers from body, and the final dot ends the data.
        QCOMPARE(l.mid(16), (QStringList{"", "Dear Ann,", "see you soon.", "."}));
    }

    // 13:05:09 UTC is the same instant as the sample's 14:05:09 +01:00. The check holds whichever
    // offset the text is written in, because the parsed result is compared in UTC.
    void dateHeader()
    {
        const QDateTime utc(QDate(2026, 12, 11), QTime(13, 5, 9), QTimeZone::utc());
        const QString s = DateHeaderText(utc);
        QVERIFY(QRegularExpression("^[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$")
                    .match(s)
                    .hasMatch());
        // The text names the same instant it was made from.
        QCOMPARE(QDateTime::fromString(s, Qt::RFC2822Date).toUTC(), utc);
    }

    void bccAndBodyEdges_data()
    {
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("tail");
        // A body line that starts with a dot gets one more, so ".hidden" becomes "..hidden" and a
        // lone "." becomes "..", which is not read as the end of data.
        QTest::newRow("dot stuffing") << "" << ".hidden\r\n.\r\nok" << QStringList{"", "..hidden", "..", "ok", "."};
        QTest::newRow("empty body") << "" << "" << QStringList{"", "", "."};
        // A final line break in the body shows up as one empty line before the terminator.
        QTest::newRow("trailing line break kept") << "" << "x\r\n" << QStringList{"", "x", "", "."};
        QTest::newRow("bcc") << "boss@example.org" << "x" << QStringList{"", "x", "."};
        // A lone LF or CR (from a contact's value) is a line break too, and
        // the line after it is stuffed like any other.
        QTest::newRow("lone LF and CR") << "" << "a\n.\nQUIT\r.b" << QStringList{"", "a", "..", "QUIT", "..b", "."};
    }
    void bccAndBodyEdges()
    {
        QFETCH(QString, bcc);
        QFETCH(QString, body);
        QFETCH(QStringList, tail);
        OutboxMessage m = sample();
        m.bcc = bcc;
        m.body = body;
        const QByteArray f = OutboxFileText(m);
        // Every LF and every CR in the file must belong to a CR LF pair, so no bare line end
        // survives.
        QCOMPARE(f.count('\n'), f.count("\r\n"));
        QCOMPARE(f.count('\r'), f.count("\r\n"));
        const QStringList l = lines(f);
        QCOMPARE(l.mid(l.size() - tail.size()), tail);
        // A Bcc adds a second RCPT TO straight after the first.
        QCOMPARE(l[2] == "RCPT TO: <boss@example.org>", !bcc.isEmpty());
        // The Bcc address appears once, in the envelope, and never in a header.
        QCOMPARE(f.count("boss@example.org"), bcc.isEmpty() ? 0 : 1); // envelope only
    }

    // Line breaks inside field values must not start a new header, a new envelope command or an
    // early end of data.
    void injectionNeutralised()
    {
        OutboxMessage m = sample();
        m.toText = "Ann\r\nBcc: victim@example.net";
        m.subject = "Hi\r\n.\r\nRSET";
        m.recipient = "ann@example.com>\r\nRCPT TO: <x@example.net";
        m.fromText = "Sales\nX-Evil: 1";
        const QStringList l = lines(OutboxFileText(m));
        for (const QString& line : l) {
            QVERIFY2(!line.startsWith("Bcc:") && !line.startsWith("X-Evil") && line != "RSET", qPrintable(line));
        }
        // The only lone dot is the terminator.
        QCOMPARE(l.count("."), 1);
        QCOMPARE(l.filter(QRegularExpression("^RCPT TO")).size(), 1);
    }

    // Non-ASCII text must leave every byte below 0x80 and every line within 998 characters. The
    // subject is longer than a header line may be, so it must fold.
    void nonAsciiEncoded()
    {
        OutboxMessage m = sample();
        m.toText = QString::fromUtf8("Zoë Ärger");
        m.subject = QString::fromUtf8("Grüße aus Köln – ") + QString(60, 'x');
        m.body = QString::fromUtf8("Liebe Zoë,\r\n.ünd\r\n") + QString(100, 'y');
        const QByteArray f = OutboxFileText(m);
        for (char c : f)
            QVERIFY(uchar(c) < 0x80);
        const QStringList l = lines(f);
        for (const QString& line : l)
            QVERIFY2(line.size() <= 998, qPrintable(line.left(40)));
        QVERIFY(l.contains("Content-Transfer-Encoding: quoted-printable"));
        const qsizetype to = lineStarting(l, "To: ");
        QVERIFY(to > 0);
        QCOMPARE(DecodeHeaderText(l[to].mid(4)), QString::fromUtf8("Zoë Ärger <ann@example.com>"));
        // The subject may be folded over several lines.
        qsizetype s = lineStarting(l, "Subject: ");
        QVERIFY(s > 0);
        QString subject = l[s].mid(9);
        // Folded continuation lines start with a blank, which is kept when they are joined, as
        // unfolding requires.
        while (l[s + 1].startsWith(' '))
            subject += l[++s];
        QCOMPARE(DecodeHeaderText(subject), m.subject);
        const qsizetype blank = l.indexOf("");
        // The body runs from after the first blank line up to, but not including, the final dot:
        // size - blank - 2 lines.
        QStringList body = l.mid(blank + 1, l.size() - blank - 2);
        for (QString& b : body)
            if (b.startsWith(".."))
                b.remove(0, 1);
        QCOMPARE(DecodeQuotedPrintable(body.join("\r\n")), m.body);
    }

    // What the writer puts in the To header, the Outbox list reads back.
    void displayNameRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header"); // the To line as written
        QTest::newRow("plain") << "Ann Smith" << "To: \"Ann Smith\"<ann@example.com>";
        QTest::newRow("quotes and backslash")
            << "Ann \"Red\" O\\Hara" << "To: \"Ann \\\"Red\\\" O\\\\Hara\"<ann@example.com>";
        QTest::newRow("angle brackets inside") << "a <b> c" << "To: \"a <b> c\"<ann@example.com>";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë") << "To: =?UTF-8?B?Wm/Dqw==?= <ann@example.com>";
    }
    void displayNameRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        vttest::ProgramDir dir;
        OutboxMessage m = sample();
        m.toText = name;
        const QByteArray text = OutboxFileText(m);
        QVERIFY(lines(text).contains(header));
        // The text goes through the real writer, so ReadOutboxEntry parses a file on disk.
        const QString path = OutboxWriter(AppFilePath("Outbox")).write(text);
        const std::optional<OutboxEntry> e = ReadOutboxEntry(path);
        QVERIFY(e);
        QCOMPARE(e->toName, name);
        QCOMPARE(e->subject, QString("News"));
    }

    // What generation writes, read back by a strict mail reader (Python's
    // email package): for any contact data no header line passes 998
    // octets (78 where there are blanks to fold at), no encoded word passes
    // 75 characters nor a line holding one 76, nothing is taken for an
    // encoded word that was not written as one, and every header decodes to
    // exactly what was put in.
    void strictReaderReadsWhatWasWritten_data()
    {
        QTest::addColumn<QString>("toText");
        QTest::addColumn<QString>("fromText");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("body");
        // A domain is carried in its IDNA ASCII form as the row gives it, while a non-ASCII local
        // part is kept as is and needs SMTPUTF8.
        QTest::addColumn<QString>("wireRecipient"); // as the envelope and To carry it
        QTest::addColumn<bool>("smtputf8");
        const QString zoe = QString::fromUtf8("Zoë Ærø-Ōtsuka ");
        QTest::newRow("plain") << "Ann Smith" << "Sales" << "News" << "ann@example.com" << "Hi" << "ann@example.com"
                               << false;
        QTest::newRow("long ASCII subject without blanks")
            << "Ann" << "Sales" << QString(2000, 'x') << "ann@example.com" << "Hi" << "ann@example.com" << false;
        QTest::newRow("long ASCII texts with blanks")
            << QString("Ann Smith ").repeated(150).trimmed() << QString("Sales Office \"North\" \\ ").repeated(60)
            << QString("Our news for you, ").repeated(120) + "end" << "ann@example.com" << "Hi"
            << "ann@example.com" << false;
        QTest::newRow("long ASCII names without blanks")
            << QString(1500, 'a') << QString(1200, 'b') << "x" << "ann@example.com" << "Hi" << "ann@example.com"
            << false;
        QTest::newRow("long non-ASCII names")
            << zoe.repeated(80).trimmed() << QString::fromUtf8("Ж").repeated(700)
            << QString::fromUtf8("Grüße ").repeated(200) + QString::fromUtf8("\U0001F600").repeated(30)
            << "zoe@example.com" << "Hi" << "zoe@example.com" << false;
        QTest::newRow("encoded-word lookalikes")
            << "=?UTF-8?B?SGk=?=" << "Sales =?x?=" << "Price =?utf-8?q?free?= =?x?= today" << "ann@example.com"
            << "=?UTF-8?B?SGk=?=" << "ann@example.com" << false;
        QTest::newRow("control characters") << QString("Ann\x01Smith") << QString("S\x7f")
                                            << QString("Hello\x02 there\tnow") << "ann@example.com"
                                            << QString("NUL ") + QChar(0) + QString(" here\x01\r\n\ttab\x1b")
                                            << "ann@example.com" << false;
        QTest::newRow("international domain") << "Ann" << "Sales" << "News" << QString::fromUtf8("ann@bücher.de")
                                              << "Hi" << "ann@xn--bcher-kva.de" << false;
        QTest::newRow("non-ASCII local part")
            << "Zoe" << "Sales" << "News" << QString::fromUtf8("zoë@bücher.de") << "Hi"
            << QString::fromUtf8("zoë@xn--bcher-kva.de") << true;
        QTest::newRow("long address after a long name")
            << QString("Ann ").repeated(30).trimmed() << "Sales" << "News" << QString(60, 'a') + "@" + QString(60, 'b') + ".example.com"
            << "Hi" << QString(60, 'a') + "@" + QString(60, 'b') + ".example.com" << false;
    }
    void strictReaderReadsWhatWasWritten()
    {
        QFETCH(QString, toText);
        QFETCH(QString, fromText);
        QFETCH(QString, subject);
        QFETCH(QString, recipient);
        QFETCH(QString, body);
        QFETCH(QString, wireRecipient);
        QFETCH(bool, smtputf8);
        vttest::ProgramDir dir;
        OutboxMessage m = sample();
        m.toText = toText;
        m.fromText = fromText;
        m.subject = subject;
        m.recipient = recipient;
        m.body = body;
        // The Bcc makes every row's envelope carry two RCPT TO lines.
        m.bcc = "boss@example.org";
        // Precondition: every row's address must be accepted before it is written.
        QCOMPARE(CheckAddress(recipient), AddressProblem::None);
        const QString path = OutboxWriter(AppFilePath("Outbox")).write(OutboxFileText(m));
        const QJsonObject r = readByStrictReader(path);
        QStringList defects;
        for (const QJsonValue& d : r["defects"].toArray())
            defects << d.toString();
        // An address with a non-ASCII local part is what SMTPUTF8 is for;
        // the reader still notes it.
        if (smtputf8)
            defects.removeAll("To: NonASCIILocalPartDefect('local-part contains non-ASCII characters)')");
        QCOMPARE(defects, QStringList());
        QCOMPARE(r["bare_lf"].toBool(), false);
        QCOMPARE(r["envelope"].toArray(),
                 (QJsonArray{smtputf8 ? "MAIL FROM: <sales@example.org> SMTPUTF8" : "MAIL FROM: <sales@example.org>",
                             "RCPT TO: <" + wireRecipient + ">", "RCPT TO: <boss@example.org>"}));
        QVERIFY(r["longest_line"].toInt() <= 998);
        // Only an address, on a line of its own, cannot be folded.
        QVERIFY(r["longest_header_line"].toInt() <= std::max<qsizetype>(78, wireRecipient.size() + 3));
        QVERIFY(r["longest_encoded_word"].toInt() <= 75);
        QVERIFY(r["longest_encoded_line"].toInt() <= 76);
        // Control characters in a header become blanks.
        auto shown = [](QString s) {
            for (QChar& c : s)
                if ((c < ' ' && c != '\t') || c == QChar(0x7f))
                    c = ' ';
            return s;
        };
        QCOMPARE(r["to_name"].toString(), shown(toText));
        QCOMPARE(r["from_name"].toString(), shown(fromText));
        QCOMPARE(r["to_address"].toString(), wireRecipient);
        QCOMPARE(r["headers"].toObject()["Subject"].toString(), shown(subject));
        // The reader gives the body back with LF line ends and one final line break added.
        QCOMPARE(r["body"].toString(), QString(body + "\r\n").replace("\r\n", "\n"));
        // The Outbox list reads the same names back.
        const std::optional<OutboxEntry> e = ReadOutboxEntry(path);
        QVERIFY(e);
        QCOMPARE(e->toName, shown(toText));
        QCOMPARE(e->subject, shown(subject));
    }

    void unusableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AddressProblem>("problem");
        // An address of blanks only counts as empty.
        QTest::newRow("empty") << "" << AddressProblem::Empty;
        QTest::newRow("blank") << "   " << AddressProblem::Empty;
        QTest::newRow("NUL") << QString("ann") + QChar(0) + "@example.com" << AddressProblem::ControlCharacters;
        QTest::newRow("line break") << "ann@example.com\r\nRCPT TO: <x@y.z>" << AddressProblem::ControlCharacters;
        // 250+12 = 262 characters is too long, while 242+12 = 254 is accepted, so the limit lies
        // between them.
        QTest::newRow("too long") << QString(250, 'a') + "@example.com" << AddressProblem::TooLong;
        // A blank in the domain leaves it without an IDNA form.
        QTest::newRow("domain without IDNA form") << QString::fromUtf8("ann@bü cher.de") << AddressProblem::BadDomain;
        QTest::newRow("longest allowed") << QString(242, 'a') + "@example.com" << AddressProblem::None;
        QTest::newRow("non-ASCII local part") << QString::fromUtf8("zoë@example.com") << AddressProblem::None;
    }
    void unusableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(AddressProblem, problem);
        QCOMPARE(CheckAddress(address), problem);
    }

    // Matching goes by the message key written into the header: a file must not match on the same
    // text in its body, on a prefix of the key, or on an empty key.
    void filesOfOneMessage()
    {
        vttest::ProgramDir dir;
        OutboxWriter w(AppFilePath("Outbox"));
        OutboxMessage a = sample();
        a.messageKey = "k1";
        OutboxMessage b = sample();
        b.messageKey = "k2";
        OutboxMessage c = sample(); // none
        c.body = "X-Veltrana-Message: k1"; // in the body, not the header
        const QString a1 = w.write(OutboxFileText(a));
        w.write(OutboxFileText(b));
        const QString a2 = w.write(OutboxFileText(a));
        w.write(OutboxFileText(c));
        QStringList found = OutboxFilesOfMessage(AppFilePath("Outbox"), "k1");
        found.sort();
        QStringList want{a1, a2};
        want.sort();
        QCOMPARE(found, want);
        QCOMPARE(OutboxFilesOfMessage(AppFilePath("Outbox"), "k").size(), 0);
        QCOMPARE(OutboxFilesOfMessage(AppFilePath("Outbox"), "").size(), 0);
    }

    void stripAngleAddress_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("display name") << "Ann Smith <ann@example.com>" << "ann@example.com";
        QTest::newRow("bare") << "ann@example.com" << "ann@example.com";
        // Brackets in the wrong order leave the text unchanged.
        QTest::newRow("reversed") << "a > b < c" << "a > b < c";
        QTest::newRow("empty brackets") << "<>" << "";
    }
    void stripAngleAddress()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(StripAngleAddress(in), out);
    }

    // Existing MSG1 and MSG2 must be left as they are, five writes must give five new names, and 2
    // + 5 = 7 files must remain, with no partial files beside them.
    void writerNamesAndNeverReplaces()
    {
        vttest::ProgramDir dir;
        const QString outbox = AppFilePath("Outbox");
        QDir().mkpath(outbox);
        vttest::writeAll(outbox + "/MSG1.TMP", "existing");
        vttest::writeAll(outbox + "/MSG2.TMP", "existing");
        OutboxWriter w(outbox);
        QSet<QString> names;
        for (int i = 0; i < 5; ++i) {
            const QString p = w.write("MAIL FROM: <a@b>\r\n");
            QVERIFY(QRegularExpression("/MSG[0-9A-F]{1,8}\\.TMP$").match(p).hasMatch());
            names.insert(p);
        }
        w.sync();
        QCOMPARE(names.size(), 5);
        QCOMPARE(vttest::readAll(outbox + "/MSG1.TMP"), QByteArray("existing"));
        QCOMPARE(ListOutboxFiles(outbox).size(), 7);
        // Nothing but whole Outbox files is left behind.
        QCOMPARE(QDir(outbox).entryList(QDir::Files).size(), 7);
    }

    void writerGoesPastFourDigits()
    {
        // Every four-digit name is taken: the writer goes on with five digits
        // and still replaces nothing.
        vttest::ProgramDir dir;
        const QByteArray outbox = QFile::encodeName(AppFilePath("Outbox"));
        QDir().mkpath(outbox);
        // O_EXCL makes each create fail if the name already exists, so all 0xFFFF names from MSG1
        // to MSGFFFF are made fresh and empty.
        for (int n = 1; n <= 0xFFFF; ++n) {
            const QByteArray name = outbox + "/MSG" + QByteArray::number(n, 16).toUpper() + ".TMP";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        OutboxWriter w(AppFilePath("Outbox"));
        QStringList made;
        for (int i = 0; i < 3; ++i)
            made << QFileInfo(w.write("x")).fileName();
        for (const QString& name : made)
            QVERIFY2(QRegularExpression("^MSG[0-9A-F]{5,}\\.TMP$").match(name).hasMatch(), qPrintable(name));
        // 0xFFFF placeholders plus 3 new files; MSG1 staying at size 0 shows nothing was written
        // over.
        QCOMPARE(QDir(AppFilePath("Outbox")).entryList(QDir::Files).size(), 0xFFFF + 3);
        QCOMPARE(QFileInfo(AppFilePath("Outbox/MSG1.TMP")).size(), 0);
    }

    void discardedFilesLeaveAtOnce_data()
    {
        // A plain file named .sent keeps the trash folder from being made, so Discard must delete
        // in place. Otherwise .sent holds a leftover entry that Drain must also clear.
        QTest::addColumn<bool>("trashBlocked"); // a file where the trash folder would go
        QTest::newRow("through the trash") << false;
        QTest::newRow("deleted in place") << true;
    }
    void discardedFilesLeaveAtOnce()
    {
        QFETCH(bool, trashBlocked);
        vttest::ProgramDir dir;
        const QString outbox = AppFilePath("Outbox");
        OutboxWriter w(outbox);
        const QStringList files{w.write("a"), w.write("b"), w.write("c")};
        if (trashBlocked)
            vttest::writeAll(outbox + "/.sent", "in the way");
        else
            vttest::writeAll(outbox + "/.sent/99999-1", "left by an earlier run");
        QVERIFY(OutboxTrash::Discard(files[0]));
        QVERIFY(OutboxTrash::Discard(files[2]));
        // Discarding a file that is already gone still reports success.
        QVERIFY(OutboxTrash::Discard(outbox + "/MSGFFFFF.TMP")); // already gone
        // Discarded files drop out of the Outbox list at once, before Drain runs.
        QCOMPARE(ListOutboxFiles(outbox), QStringList{files[1]});
        OutboxTrash::Drain();
        if (!trashBlocked)
            QCOMPARE(QDir(outbox + "/.sent").entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(vttest::readAll(files[1]), QByteArray("b"));
    }

    void writerFailsClearly()
    {
        vttest::ProgramDir dir;
        // A plain file at the Outbox path makes the writer throw VtError instead of writing.
        vttest::writeAll(AppFilePath("Outbox"), "a file where the folder should be");
        OutboxWriter w(AppFilePath("Outbox"));
        QVERIFY_THROWS_EXCEPTION(VtError, w.write("x"));
    }

    void replies_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QStringList>("replies"); // "code text" or "invalid text"
        using L = QList<QByteArray>;
        QTest::newRow("one") << L{"220 mail ready\r\n"} << QStringList{"220 mail ready"};
        QTest::newRow("bare code") << L{"250\r\n"} << QStringList{"250 "};
        QTest::newRow("split over arrivals") << L{"25", "0 o", "k\r\n"} << QStringList{"250 ok"};
        QTest::newRow("two in one") << L{"250 a\r\n354 go\r\n"} << QStringList{"250 a", "354 go"};
        QTest::newRow("multi-line greeting")
            << L{"220-first\r\n220-second\r\n", "220 last\r\n"} << QStringList{"220 first second last"};
        QTest::newRow("not three digits") << L{"hello\r\n"} << QStringList{"invalid hello"};
        QTest::newRow("no line end yet") << L{"250 ok"} << QStringList{};
        QTest::newRow("bare LF") << L{"221 bye\n"} << QStringList{"221 bye"};
        QTest::newRow("continuation lines without end")
            << L{QByteArray("250-").append(QByteArray(70000, 'x')).append("\r\n250 ok\r\n")}
            << QStringList{"invalid " + QString(80, 'x'), "250 ok"};
    }
    // The reader keeps partial input across feed calls and returns only complete replies.
    // Multi-line replies are joined with blanks into one reply. A bare LF ends a line too. Text
    // without a three-digit code is marked invalid. The over-long continuation row yields one
    // invalid reply cut to 80 characters, and then the next reply is read normally.
    void replies()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QStringList, replies);
        SmtpReplyReader r;
        QStringList got;
        for (const QByteArray& a : arrivals)
            for (const SmtpReply& rep : r.feed(a))
                got << (rep.valid ? QString::number(rep.code) : QString("invalid")) + ' ' + rep.text;
        QCOMPARE(got, replies);
    }
};

VT_TEST(OutboxFileTest)
#include "OutboxFileTest.moc"
