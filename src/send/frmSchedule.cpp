/*
 * A dialog that sets up unattended sending of one message: the date, the repeat choice and an
 * optional password file become a ScheduleRequest and a command built from the program, the
 * directory and the message's key. Where SystemdTimers reports support, Create Timer hands both to
 * SystemdTimers, and a list shows the existing timers, each of which can be cancelled. Otherwise a
 * read-only crontab line is rebuilt on every input change and can be copied. The constructor's
 * branch decides which widget pointers exist, so the methods that touch the mode-specific widgets
 * check them for null.
 */
#include "frmSchedule.h"

#include "platform/Prompt.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vt {

frmSchedule::frmSchedule(QWidget* owner, const QString& messagePath, std::function<QString()> stableKey,
                         const QString& program, const QString& dir)
    : QDialog(owner), m_path(messagePath), m_key(std::move(stableKey)), m_program(program), m_dir(dir)
{
    setObjectName(QStringLiteral("frmSchedule"));
    setWindowTitle(QStringLiteral("Schedule"));
    // Decided once here; it fixes which of the two layouts below is built and which widget
    // pointers stay null.
    m_systemd = SystemdTimers::Available();

    auto* lay = new QVBoxLayout(this);
    auto* what = new QLabel(QStringLiteral("Send <b>%1</b> by itself, without the window, to every member of its "
                                           "mail list:")
                                .arg(messagePath.toHtmlEscaped()),
                            this);
    what->setWordWrap(true);
    lay->addWidget(what);

    auto* form = new QFormLayout;
    dtWhen = new QDateTimeEdit(this);
    dtWhen->setObjectName(QStringLiteral("dtWhen"));
    dtWhen->setCalendarPopup(true);
    dtWhen->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Defaults to tomorrow at 08:00.
    dtWhen->setDateTime(QDateTime(QDate::currentDate().addDays(1), QTime(8, 0)));
    form->addRow(QStringLiteral("&When:"), dtWhen);
    cboRepeat = new QComboBox(this);
    cboRepeat->setObjectName(QStringLiteral("cboRepeat"));
    // The item order must match ScheduleRequest::Repeat, which request() casts the index to; index
    // 0 must stay Once, since the one-off checks compare against 0 and Repeat::Once.
    cboRepeat->addItems({QStringLiteral("Once"), QStringLiteral("Every day at that time"),
                         QStringLiteral("Every week on that weekday"), QStringLiteral("Every month on that day")});
    form->addRow(QStringLiteral("&Repeat:"), cboRepeat);
    txtPasswordFile = new QLineEdit(this);
    txtPasswordFile->setObjectName(QStringLiteral("txtPasswordFile"));
    txtPasswordFile->setPlaceholderText(QStringLiteral("optional: when the keyring cannot answer (mode 0600)"));
    form->addRow(QStringLiteral("&Password file:"), txtPasswordFile);
    lay->addLayout(form);

    if (m_systemd) {
        cmdCreate = new QPushButton(QStringLiteral("&Create Timer"), this);
        cmdCreate->setObjectName(QStringLiteral("cmdCreate"));
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(cmdCreate);
        lay->addLayout(row);
        lay->addWidget(new QLabel(QStringLiteral("Timers of scheduled sending:"), this));
        lvTimers = new QTreeWidget(this);
        lvTimers->setObjectName(QStringLiteral("lvTimers"));
        lvTimers->setRootIsDecorated(false);
        lvTimers->setHeaderLabels({QStringLiteral("Sends"), QStringLiteral("When"), QStringLiteral("Next run")});
        lvTimers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        lay->addWidget(lvTimers, 1);
        cmdCancelTimer = new QPushButton(QStringLiteral("Cancel &Timer"), this);
        cmdCancelTimer->setObjectName(QStringLiteral("cmdCancelTimer"));
        cmdCancelTimer->setEnabled(false);
        // The list is read again only when the timer was made; a failure has already shown its
        // error.
        connect(cmdCreate, &QPushButton::clicked, this, [this] {
            if (createTimer())
                refreshTimers();
        });
        connect(cmdCancelTimer, &QPushButton::clicked, this, &frmSchedule::cancelTimer);
        connect(lvTimers, &QTreeWidget::currentItemChanged, this,
                [this] { cmdCancelTimer->setEnabled(lvTimers->currentItem() != nullptr); });
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(cmdCancelTimer);
        bottom->addStretch();
        cmdClose = new QPushButton(QStringLiteral("Close"), this);
        bottom->addWidget(cmdClose);
        lay->addLayout(bottom);
        // Fills the list at start; refreshTimers uses cmdCancelTimer, so this call must come after
        // that button is made.
        refreshTimers();
    } else {
        auto* note = new QLabel(QStringLiteral("No user systemd runs here to keep a timer. Add this line to your "
                                               "crontab (crontab -e):"),
                                this);
        note->setWordWrap(true);
        lay->addWidget(note);
        txtCrontab = new QLineEdit(this);
        txtCrontab->setObjectName(QStringLiteral("txtCrontab"));
        txtCrontab->setReadOnly(true);
        lay->addWidget(txtCrontab);
        auto* onceNote = new QLabel(QStringLiteral("cron knows no year: a line for once runs every year on that "
                                                   "day until you remove it."),
                                    this);
        onceNote->setObjectName(QStringLiteral("lblOnce"));
        onceNote->setWordWrap(true);
        lay->addWidget(onceNote);
        auto* bottom = new QHBoxLayout;
        cmdCopy = new QPushButton(QStringLiteral("&Copy"), this);
        cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
        bottom->addWidget(cmdCopy);
        bottom->addStretch();
        cmdClose = new QPushButton(QStringLiteral("Close"), this);
        bottom->addWidget(cmdClose);
        lay->addLayout(bottom);
        // Rebuilds the line first so the clipboard gets the line for the fields as they are now.
        connect(cmdCopy, &QPushButton::clicked, this, [this] {
            updateCrontabLine();
            QGuiApplication::clipboard()->setText(txtCrontab->text());
        });
        // Shows the yearly warning only for Once and rebuilds the line; it runs on each change of
        // the three inputs and once now to fill the field.
        const auto update = [this, onceNote] {
            onceNote->setVisible(cboRepeat->currentIndex() == 0);
            updateCrontabLine();
        };
        connect(dtWhen, &QDateTimeEdit::dateTimeChanged, this, update);
        connect(cboRepeat, &QComboBox::currentIndexChanged, this, update);
        connect(txtPasswordFile, &QLineEdit::textChanged, this, update);
        update();
    }
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, m_systemd ? 420 : 260);
}

ScheduleRequest frmSchedule::request() const
{
    ScheduleRequest r;
    r.repeat = ScheduleRequest::Repeat(cboRepeat->currentIndex());
    r.when = dtWhen->dateTime();
    return r;
}

QStringList frmSchedule::command()
{
    // Calls the key function every time, so each crontab rebuild and each timer creation goes
    // through it; the password file path is passed trimmed.
    return ScheduledCommand(m_program, m_dir, m_key(), txtPasswordFile->text().trimmed());
}

void frmSchedule::updateCrontabLine()
{
    // Does nothing in the systemd layout, where no crontab field exists.
    if (txtCrontab) {
        txtCrontab->setText(CrontabLine(request(), command()));
        // Scrolls back so the start of a long command shows.
        txtCrontab->setCursorPosition(0);
    }
}

bool frmSchedule::createTimer()
{
    const ScheduleRequest r = request();
    // Only a one-off time must lie in the future; repeating schedules accept a past start.
    if (r.repeat == ScheduleRequest::Repeat::Once && r.when <= QDateTime::currentDateTime()) {
        ShowError(QStringLiteral("That time has passed. Choose a time to come."));
        return false;
    }
    const QStringList c = command();
    // The key is the argument after "generate" in the command, with its first four characters
    // dropped.
    const QString key = c.value(c.indexOf(QStringLiteral("generate")) + 1).mid(4);
    QString error;
    // The description is a fixed prefix plus the message path; refreshTimers strips that same
    // prefix.
    if (!SystemdTimers::Create(r, key, QStringLiteral("Veltrana: send ") + m_path, c, &error)) {
        ShowError(QStringLiteral("The timer could not be made: %1").arg(error));
        return false;
    }
    return true;
}

void frmSchedule::refreshTimers()
{
    if (!lvTimers)
        return;
    lvTimers->clear();
    for (const ScheduledTimer& t : SystemdTimers::List()) {
        QString sends = t.description;
        // 15 is the length of the prefix createTimer writes, so the Sends column shows the path
        // alone; other descriptions are shown whole.
        if (sends.startsWith(QLatin1String("Veltrana: send ")))
            sends = sends.mid(15);
        auto* item = new QTreeWidgetItem(lvTimers, {sends, t.calendar, t.next});
        // The unit name rides hidden on the row for cancelTimer to pass to SystemdTimers::Cancel.
        item->setData(0, Qt::UserRole, t.unit);
    }
    // clear() leaves no current item, so the button is set again here.
    cmdCancelTimer->setEnabled(lvTimers->currentItem() != nullptr);
}

void frmSchedule::cancelTimer()
{
    QTreeWidgetItem* item = lvTimers ? lvTimers->currentItem() : nullptr;
    if (!item)
        return;
    // The question names the message and its calendar from the row's first two columns; any answer
    // but Yes keeps the timer.
    if (prompt().ask(QStringLiteral("Cancel the timer that sends %1 (%2)?").arg(item->text(0), item->text(1))) !=
        Prompt::Answer::Yes)
        return;
    QString error;
    if (!SystemdTimers::Cancel(item->data(0, Qt::UserRole).toString(), &error))
        ShowError(QStringLiteral("The timer could not be cancelled: %1").arg(error));
    // The list is refreshed whether or not the cancel succeeded.
    refreshTimers();
}

} // namespace vt
