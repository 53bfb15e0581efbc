// Generates a message for the 100,000 members of a mail list into the Outbox
// (a 2 KB body, 10 placeholders over To, Subject and body), through the send
// window as Message > Send does, and times it against write_files.c writing
// the same number of files of the same size on the same disk (the limit).
// With an attachment size, the message carries one attached file of that
// many KB of random bytes (read and encoded once for the whole run).
// Usage: bench_generate [members] [attachment KB]
#include "db/Attach.h"
#include "platform/AppPath.h"
#include "platform/Settings.h"
#include "send/Generate.h"
#include "send/OutboxFile.h"
#include "send/frmSendSMTP.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace vt;

namespace {

// One script builds rows 1 to rows with a recursive CTE; %1 becomes the row count, and only the
// result of the whole script is checked.
bool makeTable(const QString& path, int rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const QString sql = QStringLiteral(R"(
BEGIN;
CREATE TABLE People (ID INTEGER PRIMARY KEY, FirstName TEXT(50), LastName TEXT(50), EMail TEXT(100),
  Company TEXT(80), Street TEXT(80), Zip TEXT(10), City TEXT(50), Country TEXT(50), Phone TEXT(30), Age INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO People SELECT i, 'First' || i, 'Last' || (i % 9973), 'person' || i || '@example.com',
  'Company ' || (i % 541), (i % 300) || ' Harbour Street', printf('%05d', i % 99999), 'City ' || (i % 97),
  'Country ' || (i % 13), '+44 20 ' || (7000000 + i), 18 + i % 60 FROM n;
COMMIT;)")
                            .arg(rows);
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// About 2 KB of letter with six placeholders.
QString letter()
{
    const QString para = QStringLiteral(
        "We are writing to let you know about the changes to our opening hours over the coming months, "
        "and about the new services that many of our customers have asked us for. ");
    // The six placeholders are FirstName, LastName, Company, Street, City and Zip.
    QString body = QStringLiteral("Dear [FirstName] [LastName],\r\n\r\n");
    body += para + para + QStringLiteral("\r\n\r\nAs a customer of [Company] you are welcome to visit us at any "
                                         "time; our nearest office to [Street] is open every weekday.\r\n\r\n");
    // Whole paragraphs are added until the body reaches 1850 characters, then the closing lines
    // push it past that.
    while (body.size() < 1850)
        body += para + QStringLiteral("\r\n");
    body += QStringLiteral("\r\nWe will send the new timetable to [City] within a week.\r\n\r\n"
                           "Kind regards,\r\nThe Sales Office\r\n.\r\n[Zip]");
    return body;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int members = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int attachmentKb = argc > 2 ? std::atoi(argv[2]) : 0;
    QTemporaryDir dir;
    // Program folder and settings file point into the temporary folder before any setting is
    // saved.
    setProgramDir(dir.path());
    setSettingsFile(dir.path() + "/settings.ini");
    SaveSetting("Internet Mail", "EMail", "Sales Office <sales@example.org>");
    const QString dbPath = dir.filePath("people.db");
    if (!makeTable(dbPath, members)) {
        std::fprintf(stderr, "cannot make the table\n");
        return 1;
    }

    Workspace ws;
    AddVTDatabase(ws, dbPath, false, QString(), false);
    // The first child of the last root is the People table just attached.
    Node* tableNode = ws.roots().back()->children.front().get();
    auto list = std::make_unique<VTMailList>();
    list->AddDefaultFilter(tableNode->as<VTTable>()->EMailField); // EMail Is Not Empty
    Node* listNode = ws.addKindNode(tableNode, kind::MailList(), "MailList1", std::move(list));
    auto msg = std::make_unique<VTMessage>();
    msg->From = "Sales Office";
    msg->ToHdr = "[FirstName] [LastName]";
    msg->Subject = "News for [FirstName] at [Company]";
    msg->Message = letter();
    // Counts the opening brackets: 2 in To, 2 in Subject and 6 in the body give the 10
    // placeholders.
    const int placeholders = int(msg->ToHdr->count('[') + msg->Subject->count('[') + msg->Message->count('['));
    Node* messageNode = ws.addKindNode(listNode, kind::Message(), "Message1", std::move(msg));
    ws.setSelectedNode(messageNode);
    if (attachmentKb > 0) {
        QFile f(dir.filePath("attachment.bin"));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the attachment\n");
            return 1;
        }
        // A fixed seed gives the same bytes every run; fillRange writes size/4 words, so 100 KB is
        // 102400 bytes or 25600 words, filling the whole buffer.
        QByteArray data(attachmentKb * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        f.write(data);
        f.close();
        // The attachment node sits under the message and is named by the file's path.
        ws.addKindNode(messageNode, kind::Attachment(), f.fileName());
    }

    // generation covers only CreateMessages; window also covers building the send window and
    // running it.
    double generation = 0, window = 0;
    {
        QString log;
        // The error log is kept here instead of being shown; a later log replaces an earlier one.
        frmSendSMTP::setErrorLogShower([&](const QString& l) { log = l; });
        QElapsedTimer w;
        w.start();
        frmSendSMTP win;
        win.session().bCreateMessages = true;
        // The session calls this hook to create the messages, and wrapping it lets the window's
        // own setup stay out of the generation time.
        win.session().createMessages = [&] {
            QElapsedTimer g;
            g.start();
            CreateMessages(ws, win.session());
            generation = g.nsecsElapsed() / 1e9;
        };
        win.run();
        window = w.nsecsElapsed() / 1e9;
        if (!log.isEmpty())
            std::printf("error log: %s\n", qPrintable(log.left(200)));
    }
    const QStringList files = ListOutboxFiles(AppFilePath("Outbox"));
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    // The average size is 0 when no file was made.
    const qint64 size = files.isEmpty() ? 0 : bytes / files.size();

    QProcess writer;
    // The limit program writes the same number of files of the average size into Limit and prints
    // its seconds on standard output.
    writer.start(QStringLiteral(VT_WRITE_FILES),
                 {dir.filePath("Limit"), QString::number(files.size()), QString::number(size)});
    writer.waitForFinished(-1);
    // Output that is not a number gives 0.
    const double limit = QString::fromUtf8(writer.readAllStandardOutput()).trimmed().toDouble();

    if (attachmentKb > 0)
        std::printf("one attachment of %d KB\n", attachmentKb);
    std::printf("%d members, %d placeholders, body %lld characters: %lld files of %lld bytes on average\n"
                "  generation %.3f s (%.0f files/s; the window with its first tick %.3f s)\n"
                "  write_files %.3f s (%.0f files/s)\n"
                "  generation / limit = %.2f\n",
                members, placeholders, static_cast<long long>(letter().size()), static_cast<long long>(files.size()),
                static_cast<long long>(size), generation, files.size() / generation, window, limit,
                files.size() / limit, generation / limit);
    // Flushed so the figures reach a pipe or file before the process ends.
    std::fflush(stdout);
    return 0;
}
