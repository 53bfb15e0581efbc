#include "frmSendSMTP.h"

#include "lists/frmErrorLog.h"
#include "texts/LocalizeForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace vt {
namespace {
std::function<void(const QString&)>& logShower()
{
    static std::function<void(const QString&)> f = [](const QString& log) {
        frmErrorLog w;
        w.append(log);
        w.exec();
    };
    return f;
}
int& summaryPause()
{
    static int ms = 2000;
    return ms;
}
} // namespace

void frmSendSMTP::setSummaryPause(int ms) { summaryPause() = ms; }

void frmSendSMTP::setErrorLogShower(std::function<void(const QString&)> f) { logShower() = std::move(f); }

frmSendSMTP::frmSendSMTP(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSendSMTP"));
    setTag(this, 2018);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgSendMail"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    lblSendMail = new QLabel(this);
    lblSendMail->setObjectName(QStringLiteral("lblSendMail"));
    // Room for the longest text it shows in practice.
    lblSendMail->setMinimumWidth(
        lblSendMail->fontMetrics().horizontalAdvance(QStringLiteral("Waiting for the server to confirm the message...")) + 8);
    prgSendMail = new QProgressBar(this);
    prgSendMail->setObjectName(QStringLiteral("prgSendMail"));
    prgSendMail->setTextVisible(false);
    prgSendMail->setRange(0, 1);
    prgSendMail->setValue(0);
    prgSendMail->hide(); // until the first message goes out
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setTag(cmdCancel, 2021);
    cmdPause = new QPushButton(QStringLiteral("&Resume"), this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    cmdPause->setMinimumSize(cmdPause->sizeHint()); // the longer of its two texts
    cmdPause->setText(QStringLiteral("&Pause"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    lay->addWidget(lblSendMail, 0, 1);
    lay->addWidget(prgSendMail, 1, 1);
    lay->addWidget(cmdPause, 0, 2, 2, 1, Qt::AlignVCenter);
    lay->addWidget(cmdCancel, 0, 3, 2, 1, Qt::AlignVCenter);
    lay->setColumnStretch(1, 1);
    // 4425 x 840 twips at 96 dpi, or what the texts and the progress bar
    // need; a fixed border. The bar's room is kept while it is hidden.
    QSizePolicy keep = prgSendMail->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    prgSendMail->setSizePolicy(keep);
    setFixedSize(sizeHint().expandedTo(QSize(295, 56)));
    connect(cmdPause, &QPushButton::clicked, this, [this] {
        if (m_session.paused()) {
            m_session.resume();
            cmdPause->setText(QStringLiteral("&Pause"));
        } else {
            m_session.pause();
            cmdPause->setText(QStringLiteral("&Resume"));
        }
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (m_ended)
            done(QDialog::Accepted); // the summary is showing: Close
        else
            m_session.cancel();
    });
    // The bar moves with the label's pace (a progress bar repaints at once).
    const auto showProgress = [this] {
        if (m_progressTotal <= 0)
            return;
        prgSendMail->show();
        prgSendMail->setRange(0, m_progressTotal);
        prgSendMail->setValue(m_progressNumber - 1);
    };
    connect(&m_session, &SmtpSession::progressChanged, this, [this, showProgress](int number, int total) {
        m_progressNumber = number;
        m_progressTotal = total;
        if (!m_labelTimer.isActive())
            showProgress();
    });
    // The label follows the session at most 25 times a second: at thousands
    // of messages a second, painting every step would cost more than the
    // sending, and nobody could read it.
    m_labelTimer.setSingleShot(true);
    m_labelTimer.setInterval(40);
    connect(&m_labelTimer, &QTimer::timeout, this, [this, showProgress] {
        lblSendMail->setText(m_session.label());
        showProgress();
    });
    connect(&m_session, &SmtpSession::labelChanged, this, [this](const QString& t, bool now) {
        if (now) {
            m_labelTimer.stop();
            lblSendMail->setText(t);
            lblSendMail->repaint();
        } else if (!m_labelTimer.isActive()) {
            lblSendMail->setText(t);
            m_labelTimer.start();
        }
    });
    connect(&m_session, &SmtpSession::closeRequested, this, &frmSendSMTP::sessionEnded);
}

void frmSendSMTP::sessionEnded()
{
    // What became of the messages stays on screen a moment (Close ends it
    // at once); a window that sent nothing closes straight away.
    if (m_session.total() == 0 || summaryPause() <= 0 || !isVisible()) {
        done(QDialog::Accepted);
        return;
    }
    m_ended = true;
    cmdPause->hide();
    m_labelTimer.stop();
    lblSendMail->setText(m_session.summary());
    prgSendMail->setValue(prgSendMail->maximum());
    cmdCancel->setText(QStringLiteral("&Close"));
    cmdCancel->setDefault(true);
    QTimer::singleShot(summaryPause(), this, [this] { done(QDialog::Accepted); });
}

frmSendSMTP::~frmSendSMTP()
{
    m_session.shutdown();
    const QString log = m_session.errorLog();
    if (!log.isEmpty() && logShower())
        logShower()(log);
}

int frmSendSMTP::run()
{
    LocalizeForm(this);
    cmdPause->setText(QStringLiteral("&Pause")); // a button without a text number
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    m_session.start();
    return exec();
}

void frmSendSMTP::closeEvent(QCloseEvent* e)
{
    // The close box closes the window at once in every state.
    m_session.shutdown();
    QDialog::closeEvent(e);
}

} // namespace vt
