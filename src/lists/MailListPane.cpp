/*
 * Shows the members of the selected mail list and runs its Include, Exclude and Filter commands.
 * ShowMailList builds the list's criteria, rebinds the shared record-source control to the member
 * statement, and then shows the grid with a member count, the empty label, or an error. The
 * distinct-address count runs afterwards: a zero-interval single-shot timer calls countSome again
 * until the AddressCounter is done or loses its set. Each command first checks for an e-mail field
 * and takes an undo point through the hooks; include and filter then refresh through nodeClick,
 * while exclude calls ShowMailList itself.
 */
#include "MailListPane.h"

#include "DistinctAddresses.h"

#include "BoundGrid.h"
#include "Criteria.h"
#include "MailLists.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "frmFilters.h"
#include "frmMailListAddIndividual.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QLocale>
#include <QScopedValueRollback>
#include <QTimer>
#include <QElapsedTimer>
#include <QTableView>
#include <QVBoxLayout>

namespace vt {

MailListPane::MailListPane(Workspace& ws, DataControl* dat, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_ws(ws), m_dat(dat), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("picMailList"));
    auto button = [this](const char* name, int tag) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        setTag(b, tag);
        // 1095 twips is 73 pixels at 96 dpi.
        b->setMinimumWidth(int(1095 * logicalDpiX() / 1440.0 + 0.5));
        return b;
    };
    dbgMailList = new QTableView(this);
    dbgMailList->setObjectName(QStringLiteral("dbgMailList"));
    m_grid = new BoundGrid(dbgMailList, dat);
    lblMailListEmpty = new QLabel(this);
    lblMailListEmpty->setObjectName(QStringLiteral("lblMailListEmpty"));
    setTag(lblMailListEmpty, 2172);
    lblMailListEmpty->setWordWrap(true);
    lblMailListError = new QLabel(this);
    lblMailListError->setObjectName(QStringLiteral("lblMailListError"));
    lblMailListError->setWordWrap(true);
    lblMailListError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = lblMailListError->palette();
    pal.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    lblMailListError->setPalette(pal);
    lblMailListError->hide();
    lblMailListCount = new QLabel(this);
    lblMailListCount->setObjectName(QStringLiteral("lblMailListCount"));
    lblMailListCount->hide();
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    // A zero interval runs countSome once the event loop has handled what is pending, such as the
    // grid's paint.
    m_countTimer->setInterval(0);
    connect(m_countTimer, &QTimer::timeout, this, &MailListPane::countSome);
    cmdMailListAdd = button("cmdMailListAdd", 2134);
    cmdMailListDelete = button("cmdMailListDelete", 2135);
    cmdMailListFilter = button("cmdMailListFilter", 2136);

    // The grid (or the label in its place) fills the pane beside a column of
    // buttons at the top right.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 5);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(dbgMailList, 1);
    left->addWidget(lblMailListEmpty);
    left->addWidget(lblMailListError);
    left->addWidget(lblMailListCount);
    // Takes the room below the label while the grid is hidden.
    left->addStretch(0);
    grid->addLayout(left, 0, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(7);
    for (QPushButton* b : {cmdMailListAdd, cmdMailListDelete, cmdMailListFilter})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 1);
    grid->setColumnStretch(0, 1);

    connect(cmdMailListAdd, &QPushButton::clicked, this, &MailListPane::include);
    connect(cmdMailListDelete, &QPushButton::clicked, this, &MailListPane::exclude);
    connect(cmdMailListFilter, &QPushButton::clicked, this, &MailListPane::filter);
    // Starts in the empty state: grid hidden, no count, Exclude disabled.
    showEmpty();
}

MailListPane::~MailListPane() = default;

void MailListPane::showEmpty()
{
    dbgMailList->hide();
    lblMailListEmpty->show();
    lblMailListError->hide();
    lblMailListError->clear();
    lblMailListCount->hide();
    lblMailListCount->clear();
    m_countTimer->stop();
    // Dropping the counter ends any count of a set that is no longer shown; a timeout still
    // pending then finds no counter and returns.
    m_counter.reset();
    cmdMailListDelete->setEnabled(false);
}

void MailListPane::ShowMailList()
{
    // m_showing stays true until the rollback restores it on any return, so a call made while one
    // is running returns at once.
    if (m_showing)
        return;
    const QScopedValueRollback<bool> running(m_showing, true);
    showEmpty();
    const MailListContext c = MailListContextOf(m_ws.selectedNode());
    if (!c.valid())
        return;
    const QString criteria = GetCriteria(*c.list, c.table->EMailField);
    // Empty criteria means the list selects nobody: the empty label stays and no query runs.
    if (criteria.isEmpty())
        return;
    UpdateDataControl(m_ws, *m_dat, c.dbNode, MemberStatement(c.table->SelectStatement, criteria),
                      m_hooks.boundDatabaseName);
    db::RecordsetPtr rs = m_dat->Recordset();
    if (!rs || !rs->isOpen()) {
        // The engine refused the member query (a value that is not valid for
        // its column, a field that is gone): once more, to say why.
        try {
            // Refresh is run to obtain the engine's message; if it opens the set instead, the
            // check below takes it up as usual.
            m_dat->Refresh();
            rs = m_dat->Recordset();
        } catch (const VtError& e) {
            lblMailListError->setText(QStringLiteral("The condition of this mail list could not be run: ")
                                      + e.message());
            lblMailListError->show();
            return;
        }
    }
    if (rs && rs->isOpen()) {
        // RecordCount above 0 picks grid or label and decides whether Exclude can act.
        const bool any = rs->RecordCount() > 0;
        dbgMailList->setVisible(any);
        lblMailListEmpty->setVisible(!any);
        cmdMailListDelete->setEnabled(any);
        if (any)
            showCounts(rs, c.table->EMailField);
    }
}

QString MemberCountText(long members, std::optional<long> distinct)
{
    const QLocale l;
    // The singular is used only for exactly 1; every other count, 0 included, goes through the
    // locale, so 1234 reads "1,234 members" in an English locale.
    QString t = members == 1 ? QStringLiteral("1 member")
                             : l.toString(qlonglong(members)) + QStringLiteral(" members");
    if (!distinct)
        return t + QStringLiteral(", counting distinct addresses...");
    return t + QStringLiteral(", ") +
           (*distinct == 1 ? QStringLiteral("1 distinct address")
                           : l.toString(qlonglong(*distinct)) + QStringLiteral(" distinct addresses"));
}

void MailListPane::showCounts(const db::RecordsetPtr& rs, const QString& emailField)
{
    m_counter = std::make_unique<AddressCounter>(rs, emailField);
    // The member count comes from RecordCount at once; the distinct part says it is still counting
    // until countSome finishes.
    lblMailListCount->setText(MemberCountText(m_counter->counts().members, std::nullopt));
    lblMailListCount->show();
    m_countTimer->start(); // once the grid has been painted
}

void MailListPane::countSome()
{
    if (!m_counter)
        return;
    // About 20 ms per turn of the event loop: a long list is counted while
    // the pane stays usable.
    QElapsedTimer slice;
    slice.start();
    AddressCounter::Step step;
    // Each step reads up to 500 rows, and steps repeat until the slice passes 20 ms, so the clock
    // is read once per 500 rows.
    do
        step = m_counter->step(500);
    while (step == AddressCounter::Step::More && slice.elapsed() < 20);
    switch (step) {
    case AddressCounter::Step::More:
        // Not finished: the timer is armed again so the next slice runs after pending events.
        m_countTimer->start();
        return;
    case AddressCounter::Step::Done:
        lblMailListCount->setText(MemberCountText(m_counter->counts().members, m_counter->counts().distinct));
        break;
    case AddressCounter::Step::Lost:
        // The set was closed or lacks the field: the label is hidden rather than left saying it is
        // counting.
        lblMailListCount->hide();
        break;
    }
    // Done or lost, the counter is dropped; only More keeps it for the next slice.
    m_counter.reset();
}

std::optional<MailListContext> MailListPane::listWithEMailField() const
{
    const MailListContext c = MailListContextOf(m_ws.selectedNode());
    if (!c.valid())
        return std::nullopt;
    // All three commands work on the e-mail field, since inclusions and exclusions are matched on
    // its values.
    if (c.table->EMailField.isEmpty()) {
        prompt().inform(ResText(1103), Prompt::Icon::None);
        return std::nullopt;
    }
    return c;
}

void MailListPane::include()
{
    const std::optional<MailListContext> found = listWithEMailField();
    if (!found)
        return;
    const MailListContext& c = *found;
    if (m_hooks.saveUndoPoint)
        m_hooks.saveUndoPoint(cmdMailListAdd->text());
    frmMailListAddIndividual dlg(window());
    dlg.pDB = c.database;
    dlg.pTable = c.table;
    dlg.pML = c.list;
    dlg.DatabaseName = c.dbNode->text;
    // The dialog offers only rows that are not already members, the NOT of the same criteria.
    dlg.RecordSource = CandidateStatement(c.table->SelectStatement, GetCriteria(*c.list, c.table->EMailField));
    dlg.load();
    dlg.exec();
    if (m_hooks.nodeClick)
        m_hooks.nodeClick();
}

void MailListPane::exclude()
{
    const std::optional<MailListContext> found = listWithEMailField();
    if (!found)
        return;
    const MailListContext& c = *found;
    const QString field = c.table->EMailField;
    const db::RecordsetPtr rs = m_dat->Recordset();
    // Nothing to exclude without an open set that has rows and the e-mail field.
    if (!rs || !rs->isOpen() || rs->RecordCount() <= 0 || !rs->Fields().find(field))
        return;
    if (prompt().ask(ResText(1144)) != Prompt::Answer::Yes)
        return;
    if (m_hooks.saveUndoPoint)
        m_hooks.saveUndoPoint(cmdMailListDelete->text());
    // The selected rows, or the current one when none is selected.
    const auto excludeCurrent = [&] { ExcludeCurrentRecord(field, *c.list, rs.get()); };
    // Without bookmarks, or when forEachSelectedRow returns false, only the current row is
    // excluded.
    if (!rs->Bookmarkable() || !m_grid->forEachSelectedRow(excludeCurrent))
        excludeCurrent();
    // Shown again at once so the excluded rows leave the grid and the counts are redone.
    ShowMailList();
}

void MailListPane::filter()
{
    const std::optional<MailListContext> found = listWithEMailField();
    if (!found)
        return;
    const MailListContext& c = *found;
    if (m_hooks.saveUndoPoint)
        m_hooks.saveUndoPoint(cmdMailListFilter->text());
    frmFilters dlg(window());
    dlg.pML = c.list;
    dlg.pDB = c.database;
    dlg.DatabaseName = c.dbNode->text;
    dlg.SelectStatement = c.table->SelectStatement;
    dlg.run();
    if (m_hooks.nodeClick)
        m_hooks.nodeClick();
}

void MailListPane::mousePressEvent(QMouseEvent* e)
{
    // A right press on the background (not on the grid or a button) pops up
    // the Mail List menu.
    if (e->button() == Qt::RightButton && m_hooks.popupMenu) {
        // The menu gets the press in global coordinates; accepting the event keeps it from
        // reaching the parent.
        m_hooks.popupMenu(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

} // namespace vt
