/*
 * Checks that the Message Schedule menu opens the schedule dialog with a crontab line that names
 * the chosen message by its saved 16-character key. The line must also point at the send program
 * next to the test binary and at the program's data folder, with the generate, send and replace
 * options. The workspace must already be written to disk with that key. A stub command runner acts
 * as a machine without a user systemd.
 */
#include "../common/TestMain.h"
#include "ProgramFixture.h"

#include "send/Schedule.h"
#include "send/frmSchedule.h"
#include "workspace/NodePaths.h"

#include <QLineEdit>
#include <QPushButton>

using namespace vt;

namespace {
// A machine without a user systemd.
class NoSystemd : public CommandRunner {
public:
    // Installs itself as the process-wide command runner for its whole lifetime and removes itself
    // on destruction; every command it is asked to run reports exit status 1.
    NoSystemd() { setCommandRunner(this); }
    ~NoSystemd() override { setCommandRunner(nullptr); }
    int run(const QString&, const QStringList&, QString*) override { return 1; }
};
} // namespace

class ScheduleWiringTest : public QObject {
    Q_OBJECT
private slots:
    void scheduleNamesTheMessageByASavedKey()
    {
        apptest::ProgramFixture f;
        NoSystemd runner;
        Node* message = f.find(kind::Message(), "Message1");
        QVERIFY(message);
        f.click(message);
        QVERIFY(f.win->mnuMessageSchedule->isVisible());
        QString line;
        // The dialog runs inside trigger(), so this zero-delay timer reads its crontab text and
        // closes it; if no dialog is found, line stays empty and the checks below fail.
        QTimer::singleShot(0, [&] {
            auto* dlg = f.win->findChild<frmSchedule*>();
            if (!dlg)
                return;
            line = dlg->txtCrontab->text();
            dlg->cmdClose->click();
        });
        f.win->mnuMessageSchedule->trigger();
        const QString key = message->as<VTMessage>()->StableKey;
        QCOMPARE(key.size(), 16);
        QVERIFY2(line.contains(" --dir " + QDir(AppFilePath("")).absolutePath() + " generate key:" + key +
                               " --send --replace"),
                 qPrintable(line));
        QVERIFY2(line.contains(QCoreApplication::applicationDirPath() + "/veltrana-send "), qPrintable(line));
        // Saved at once, so the schedule finds the message in the file.
        QVERIFY(vttest::readAll(AppFilePath("Veltrana.vtd")).contains("StableKey=" + key.toLatin1()));
    }
};

VT_TEST(ScheduleWiringTest)
#include "ScheduleWiringTest.moc"
