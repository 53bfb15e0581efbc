// The mail lists in the installed program: New Mail List, the mail list pane
// with its grid of members, Include... with the include dialog, Exclude, and
// Filter... with the filters dialog, all driven through their controls.
#include "ProgramFixture.h"

#include "../common/TestMain.h"
#include "../db/DbTestUtil.h"

#include "app/PaneFrame.h"
#include "db/DataControl.h"
#include "db/RecordsetModel.h"
#include "lists/BoundGrid.h"
#include "lists/MailListPane.h"
#include "lists/frmFilters.h"
#include "lists/frmMailListAddIndividual.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "texts/ResText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

using namespace vt;

namespace {

// Runs f on the modal dialog of type T as soon as it is open (f must close
// it); returns whether it opened. Poll so that a dialog that never opens
// cannot hang the test.
template <class T> struct WhenModal {
    // Set only from the timer callback, once a T is the active modal widget; each test reads it
    // after the click that should have opened the dialog has returned.
    bool opened = false;
    // A member, so polling ends when the WhenModal leaves scope; the lambda captures this, which
    // is valid only for that lifetime.
    QTimer timer;
    // Polling starts at once, so construct it before the click that opens the dialog. That click
    // blocks in the dialog's own event loop, and the timer fires from inside it.
    explicit WhenModal(std::function<void(T*)> f)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, f] {
            // qobject_cast gives null for any other modal widget, so polling goes on past it.
            // WhenModal<QDialog> matches every QDialog subclass, which lets a test detect whether
            // any dialog opened at all.
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before f runs, because f processes events itself. Otherwise the next
                // timeout could call f a second time on the same still-open dialog.
                timer.stop();
                opened = true;
                f(d);
                if (d->isVisible())
                    d->reject(); // a test that forgot to close it must not hang
            }
        });
        timer.start(10);
    }
};

struct MailListFixture : apptest::ProgramFixture {
    using ProgramFixture::ProgramFixture;

    // qobject_cast yields null when the mail list group holds some other widget, so call this and
    // grid() only after a mail list node has been clicked.
    MailListPane* pane() { return qobject_cast<MailListPane*>(win->grpMailList->content()); }
    QTableView* grid() { return pane()->dbgMailList; }
    Node* list1() { return find(kind::MailList(), "MailList1"); }
    Node* contacts() { return find(kind::Table(), "Contacts"); }
    // The database node's text is the file path. dbtest::scalar opens that file with plain SQLite,
    // independently of the program.
    QString dbFile() { return database()->text; }
    // How many rows of Contacts a condition (plain SQLite) selects.
    int count(const char* where)
    {
        // where is appended verbatim after WHERE, so it must be a complete SQL condition. The
        // result is an independent count to hold the grid's row count against.
        return dbtest::scalar(dbFile(), QByteArray("SELECT COUNT(*) FROM Contacts WHERE ") + where).toInt();
    }
    // The e-mail values a grid shows in a row.
    static QString email(QTableView* g, int row)
    {
        // The EMail column is found by its header text on every call, so column order and hidden
        // columns do not matter.
        QAbstractItemModel* m = g->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == "EMail")
                return m->index(row, c).data().toString();
        // No EMail column gives "?", which makes later comparisons fail visibly instead of
        // indexing a bad column.
        return "?";
    }
    static QStringList emails(QTableView* g)
    {
        QStringList r;
        for (int i = 0; i < g->model()->rowCount(); ++i)
            r << email(g, i);
        return r;
    }
    // A click on a grid row, as the user makes it (Ctrl adds or removes it).
    static void clickRow(QTableView* g, int row, Qt::KeyboardModifiers mods = {})
    {
        // Column 1 is used for both the scroll and the click. Scrolling first keeps visualRect
        // inside the viewport, otherwise a row below the visible part would be clicked outside it.
        g->scrollTo(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->visualRect(g->model()->index(row, 1)).center());
    }
    // The caption includes the & accelerator, so expected texts are written as "&Undo ...".
    QString undoCaption() { return win->mnuEditUndo->text(); }
};

// Each line becomes its first four column texts joined by '|'. A first line with no join word and
// no value reads "|EMail|Is Not Empty|".
QStringList lines(QTreeWidget* lv)
{
    QStringList r;
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        QStringList cols;
        for (int c = 0; c < 4; ++c)
            cols << lv->topLevelItem(i)->text(c);
        r << cols.join('|');
    }
    return r;
}

void pressLine(QTreeWidget* lv, int line, Qt::MouseButton b = Qt::LeftButton)
{
    // Far along the line: anywhere on it counts.
    const QRect r = lv->visualItemRect(lv->topLevelItem(line));
    // The x is 4 pixels short of the viewport's right edge, far from any text, to show that the
    // whole width of a line reacts.
    QTest::mouseClick(lv->viewport(), b, {}, QPoint(lv->viewport()->width() - 4, r.center().y()));
}

} // namespace

class MailListTest : public QObject {
    Q_OBJECT
private slots:
    void defaultListShowsItsMembers()
    {
        MailListFixture f;
        // Clicking the node shows the pane for MailList1 with its default condition, non-empty
        // EMail.
        f.click(f.list1());
        QCOMPARE(f.win->currentPane(), f.win->grpMailList);
        QCOMPARE(f.win->lblTitle1->text(), QString("MailList: MailList1"));
        QVERIFY(f.grid()->isVisible());
        QVERIFY(!f.pane()->lblMailListEmpty->isVisible());
        QVERIFY(f.pane()->cmdMailListDelete->isEnabled());
        // The grid's rows must equal the rows with a non-empty EMail, the default condition.
        QCOMPARE(f.grid()->model()->rowCount(), f.count("EMail IS NOT NULL AND EMail <> ''"));
        // Without such rows the comparison above could not tell a filtered grid from the whole
        // table.
        QVERIFY(f.count("EMail IS NULL OR EMail = ''") > 0); // the fixture has rows that are left out
        QVERIFY(!MailListFixture::emails(f.grid()).contains(QString()));
        QCOMPARE(f.win->BoundDatabaseName, f.dbFile());
        // The texts of the pane.
        QCOMPARE(f.pane()->cmdMailListAdd->text(), QString("&Include..."));
        QCOMPARE(f.pane()->cmdMailListDelete->text(), QString("E&xclude"));
        QCOMPARE(f.pane()->cmdMailListFilter->text(), QString("Filte&r..."));
        QCOMPARE(f.pane()->lblMailListEmpty->text(), QString("There are no members in this mail list."));
        // The counts below the grid, the distinct addresses once counted.
        const int members = f.count("EMail IS NOT NULL AND EMail <> ''");
        const int distinct = dbtest::scalar(f.dbFile(), "SELECT COUNT(DISTINCT LOWER(TRIM(EMail))) FROM Contacts "
                                                        "WHERE EMail IS NOT NULL AND EMail <> ''")
                                 .toInt();
        // QTRY_COMPARE keeps processing events until the text matches or times out, so a label
        // filled after the pane appears still passes.
        QTRY_COMPARE(f.pane()->lblMailListCount->text(),
                     QString("%1 members, %2 distinct addresses").arg(members).arg(distinct));
    }

    void newMailList_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("name");
        // The option column is written to General/DefaultFilter, and an empty value leaves the
        // setting unwritten. MailList1 already exists under Contacts, so a new list there is named
        // MailList2; under Subscribers it is the first.
        QTest::newRow("table menu, option on") << "Contacts" << "menu" << "True" << "MailList2";
        QTest::newRow("toolbar, option absent") << "Contacts" << "toolbar" << "" << "MailList2";
        QTest::newRow("table menu, option off") << "Contacts" << "menu" << "False" << "MailList2";
        QTest::newRow("query menu, option on") << "Subscribers" << "query menu" << "True" << "MailList1";
    }
    void newMailList()
    {
        QFETCH(QString, node);
        QFETCH(QString, via);
        QFETCH(QString, option);
        QFETCH(QString, name);
        MailListFixture f;
        // The setting is saved after the fixture starts but before the trigger, which is when it
        // is read.
        if (!option.isEmpty())
            SaveSetting("General", "DefaultFilter", option);
        Node* table = f.ws().FindChildNode(node, f.database());
        QVERIFY(table);
        f.click(table);
        if (via == "menu")
            f.win->mnuTableNewMailList->trigger();
        else if (via == "query menu")
            f.win->mnuQueryNewMailList->trigger();
        else
            f.win->toolButton("New Mail List")->trigger();

        // The new list becomes the selected node, as a child of the clicked table or query.
        Node* n = f.ws().selectedNode();
        QVERIFY(n && n->is(kind::MailList()));
        QCOMPARE(n->text, name);
        QCOMPARE(n->parent, table);
        QCOMPARE(n->image, QString("MailList"));
        auto* list = n->as<VTMailList>();
        QVERIFY(list && list->Inclusions.isEmpty() && list->Exclusions.isEmpty());
        QCOMPARE(f.win->currentPane(), f.win->grpMailList);
        QCOMPARE(f.win->lblTitle1->text(), "MailList: " + name);
        QCOMPARE(f.undoCaption(), QString("&Undo New Mail List"));
        // Only "False" gives no filter. The absent setting behaves like "True", one default filter
        // on EMail.
        if (option == "False") {
            QCOMPARE(int(list->Filters.size()), 0);
            QVERIFY(!f.grid()->isVisible());
            QVERIFY(f.pane()->lblMailListEmpty->isVisible());
            QVERIFY(!f.pane()->cmdMailListDelete->isEnabled());
        } else {
            QCOMPARE(int(list->Filters.size()), 1);
            const VTFilter& r = list->Filters.front();
            // FieldType is compared as text so all four parts fit one QStringList comparison.
            QCOMPARE(QStringList({r.PrevOp, r.FieldName, QString::number(r.FieldType), r.Relation}),
                     QStringList({"Or", "EMail", "10", "Is Not Empty"}));
            QVERIFY(f.grid()->isVisible());
            // The count comes from the clicked node's own table: Contacts or Subscribers.
            const int expected = node == "Contacts"
                ? f.count("EMail IS NOT NULL AND EMail <> ''")
                : dbtest::scalar(f.dbFile(), "SELECT COUNT(*) FROM Subscribers WHERE EMail IS NOT NULL AND EMail <> ''")
                      .toInt();
            QCOMPARE(f.grid()->model()->rowCount(), expected);
        }
        // One undo takes the list away again.
        f.win->mnuEditUndo->trigger();
        // The lookup starts again from the database node, so it does not rely on the earlier node
        // pointer after the undo.
        QVERIFY(!f.ws().FindChildNode(name, f.ws().FindChildNode(node, f.database())));
    }

    // Exclude takes the selected rows, or the current row when none is
    // selected; both disappear from the members.
    void exclude_data()
    {
        // {1, -3} clicks row 1, then Ctrl+clicks row 3: both selected. {4, -4} clicks row 4, then
        // Ctrl+clicks it again, deselecting it while it stays current. {} touches nothing, so the
        // first row is current.
        QTest::addColumn<QList<int>>("clicks"); // rows clicked; a negative row is a Ctrl+click on -row
        QTest::addColumn<QList<int>>("excluded");
        QTest::newRow("two selected rows") << QList<int>{1, -3} << QList<int>{1, 3};
        QTest::newRow("no row selected: the current one") << QList<int>{4, -4} << QList<int>{4};
        QTest::newRow("nothing touched: the first row") << QList<int>{} << QList<int>{0};
    }
    void exclude()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, excluded);
        MailListFixture f;
        f.click(f.list1());
        QTableView* g = f.grid();
        const int before = g->model()->rowCount();
        // std::abs gives the row; the sign alone picks Ctrl.
        for (int c : clicks)
            MailListFixture::clickRow(g, std::abs(c), c < 0 ? Qt::ControlModifier : Qt::NoModifier);
        // Addresses are read before Exclude, because the rows shift once members are removed.
        QStringList gone;
        for (int r : excluded)
            gone << MailListFixture::email(g, r);

        // The scripted prompt answers Yes to the confirmation and records each question asked,
        // with its buttons and icon.
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Yes);
        QTest::mouseClick(f.pane()->cmdMailListDelete, Qt::LeftButton);
        QCOMPARE(sp.texts(), QStringList{"Exclude from mail list?"});
        QCOMPARE(sp.asked().front().buttons, Prompt::Buttons::YesNo);
        QCOMPARE(sp.asked().front().icon, Prompt::Icon::Question);

        auto* list = f.list1()->as<VTMailList>();
        QStringList stored;
        for (const VTIndividual& i : list->Exclusions)
            stored << i.Name;
        // Exclusions are stored by address, in the order of the excluded row indexes.
        QCOMPARE(stored, gone);
        QCOMPARE(g->model()->rowCount(), before - gone.size());
        for (const QString& e : gone)
            QVERIFY(!MailListFixture::emails(g).contains(e));
        QCOMPARE(f.undoCaption(), QString("&Undo Exclude"));
    }

    void excludeAnsweredNoChangesNothing()
    {
        MailListFixture f;
        f.click(f.list1());
        const int before = f.grid()->model()->rowCount();
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::No);
        QTest::mouseClick(f.pane()->cmdMailListDelete, Qt::LeftButton);
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(f.list1()->as<VTMailList>()->Exclusions.isEmpty());
        QCOMPARE(f.grid()->model()->rowCount(), before);
        // With No, no undo point is taken at all, unlike Include, whose undo point is taken before
        // its dialog.
        QVERIFY(!f.win->mnuEditUndo->isEnabled());
    }

    // Without an e-mail field the three buttons say so and do nothing else.
    void buttonsNeedAnEMailField_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("include") << "cmdMailListAdd";
        QTest::newRow("exclude") << "cmdMailListDelete";
        QTest::newRow("filter") << "cmdMailListFilter";
    }
    void buttonsNeedAnEMailField()
    {
        QFETCH(QString, button);
        MailListFixture f;
        f.click(f.list1());
        // Clearing the Contacts table's e-mail field makes every mail list button refuse to act.
        f.contacts()->as<VTTable>()->EMailField.clear();
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        // f does nothing, so WhenModal rejects any dialog that opens; opened then records whether
        // one did.
        WhenModal<QDialog> dialog([](QDialog*) {});
        // findChild looks the button up by the object name given in the data row.
        QTest::mouseClick(f.pane()->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(sp.texts(), QStringList{"The EMail field was not defined in the table."});
        QCOMPARE(sp.asked().front().buttons, Prompt::Buttons::Ok);
        QVERIFY(!dialog.opened);
        QVERIFY(!f.win->mnuEditUndo->isEnabled());
        QVERIFY(f.list1()->as<VTMailList>()->Exclusions.isEmpty());
    }

    // The include dialog offers the rows that are not members; OK includes
    // the selected rows, or the current one when none is selected.
    void include_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("included");
        QTest::newRow("nothing selected: the current row") << QList<int>{} << QList<int>{0};
        QTest::newRow("two selected rows") << QList<int>{2, -4} << QList<int>{2, 4};
    }
    void include()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, included);
        MailListFixture f;
        auto* list = f.list1()->as<VTMailList>();
        // The default filter is turned into City equal to "bergen" before the pane is first shown,
        // so the first click already shows these members.
        list->Filters.front().FieldName = "City";
        list->Filters.front().Relation = "Equal to";
        list->Filters.front().Value = "bergen"; // letter case ignored
        f.click(f.list1());
        const int members = f.count("City = 'Bergen'");
        QCOMPARE(f.grid()->model()->rowCount(), members);

        QStringList chosen;
        // -1 cannot be a row count, so a dialog that never ran cannot match the expected count.
        int candidates = -1;
        WhenModal<frmMailListAddIndividual> dialog([&](frmMailListAddIndividual* d) {
            QCOMPARE(d->windowTitle(), QString("Include Individual In Mail List"));
            // Row indexes in clicks and included refer to this dialog's grid of candidates, not
            // the pane's grid.
            QTableView* g = d->dbgMailListAddIndividual;
            candidates = g->model()->rowCount();
            QVERIFY(d->cmdOK->isEnabled());
            for (int c : clicks)
                MailListFixture::clickRow(g, std::abs(c), c < 0 ? Qt::ControlModifier : Qt::NoModifier);
            // The addresses are read inside the dialog, before OK removes these rows from the
            // candidates.
            for (int r : included)
                chosen << MailListFixture::email(g, r);
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(f.pane()->cmdMailListAdd, Qt::LeftButton);
        QVERIFY(dialog.opened);
        // Rows whose City is null are neither members nor candidates.
        QCOMPARE(candidates, f.count("City <> 'Bergen'"));
        QStringList stored;
        for (const VTIndividual& i : list->Inclusions)
            stored << i.Name;
        QCOMPARE(stored, chosen);
        // Each included row adds exactly one member to the pane's grid.
        QCOMPARE(f.grid()->model()->rowCount(), members + included.size());
        for (const QString& e : chosen)
            QVERIFY(MailListFixture::emails(f.grid()).contains(e));
        QCOMPARE(f.undoCaption(), QString("&Undo Include"));
    }

    void includeCancelledOrWithoutCandidates()
    {
        MailListFixture f;
        auto* list = f.list1()->as<VTMailList>();
        list->Filters.clear();
        // No Contacts row has this address, so the list has no members and every row is a
        // candidate.
        list->AddInclusion("nobody@example.com"); // no row: no members, all rows are candidates
        f.click(f.list1());
        QVERIFY(f.pane()->lblMailListEmpty->isVisible());
        WhenModal<frmMailListAddIndividual> cancel([](frmMailListAddIndividual* d) {
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        });
        QTest::mouseClick(f.pane()->cmdMailListAdd, Qt::LeftButton);
        QVERIFY(cancel.opened);
        // Cancel leaves the stored inclusions unchanged: still the one added above.
        QCOMPARE(list->Inclusions.size(), 1);
        QCOMPARE(f.undoCaption(), QString("&Undo Include")); // taken before the dialog

        // Every row with a value a member: no candidates, OK stays disabled.
        list->Filters.clear();
        list->AddDefaultFilter("EMail");
        list->Filters.front().Relation = "Is Empty";
        list->Filters.front().PrevOp = "Or";
        list->Filters.push_back(list->Filters.front());
        list->Filters.back().Relation = "Is Not Empty";
        // Starts true so that only a dialog that really showed a disabled OK can pass.
        bool okEnabled = true;
        WhenModal<frmMailListAddIndividual> none([&](frmMailListAddIndividual* d) {
            okEnabled = d->cmdOK->isEnabled();
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible()); // Escape cancels
        });
        QTest::mouseClick(f.pane()->cmdMailListAdd, Qt::LeftButton);
        QVERIFY(none.opened);
        QVERIFY(!okEnabled);
        QCOMPARE(list->Inclusions.size(), 1);
    }

    void filtersDialogEditsTheRows()
    {
        MailListFixture f;
        f.click(f.list1());
        auto* list = f.list1()->as<VTMailList>();
        WhenModal<frmFilters> dialog([&](frmFilters* d) {
            QCOMPARE(d->windowTitle(), QString("Filters"));
            // The first line shows no join word and no value: the default filter is only the
            // relation Is Not Empty on EMail.
            QCOMPARE(lines(d->lvFilters), QStringList{"|EMail|Is Not Empty|"});
            QCOMPARE(d->lvFilters->headerItem()->text(1), QString("Field"));
            QVERIFY(d->cbxFiltersAppendOp->isEnabled());
            QCOMPARE(d->cbxFiltersAppendOp->currentText(), QString("And"));
            // The relation box holds 11 relations. The field box lists the table's columns, ID
            // first.
            QCOMPARE(d->cbxFiltersRelation->count(), 11);
            QCOMPARE(d->cbxFiltersRelation->currentText(), QString("Is Not Empty"));
            QCOMPARE(d->cbxFiltersField->itemText(0), QString("ID"));
            QVERIFY(!d->cmdFiltersEdit->isEnabled() && !d->cmdFiltersDelete->isEnabled());
            QVERIFY(d->cmdFiltersDeleteAll->isEnabled());

            // A press on the line (any button, anywhere along it) fills the boxes.
            d->cbxFiltersField->setCurrentText("City");
            pressLine(d->lvFilters, 0, Qt::RightButton);
            QVERIFY(d->lvFilters->topLevelItem(0)->isSelected());
            QCOMPARE(d->cbxFiltersField->currentText(), QString("EMail"));
            // The first line has no shown join word, so the join box keeps what it held.
            QCOMPARE(d->cbxFiltersAppendOp->currentText(), QString("And")); // first line: kept
            QVERIFY(d->cmdFiltersEdit->isEnabled() && d->cmdFiltersDelete->isEnabled());

            // Below the last line: nothing selected.
            const QRect last = d->lvFilters->visualItemRect(d->lvFilters->topLevelItem(0));
            // 15 pixels below the only line is empty space; a press there clears the selection and
            // disables Edit and Delete again.
            QTest::mouseClick(d->lvFilters->viewport(), Qt::LeftButton, {}, QPoint(30, last.bottom() + 15));
            QVERIFY(d->lvFilters->selectedItems().isEmpty());
            QVERIFY(!d->cmdFiltersEdit->isEnabled() && !d->cmdFiltersDelete->isEnabled());

            // Delete All answered No changes nothing.
            {
                // Kept in its own block so the scripted No answers only this question, not the
                // later steps in the dialog.
                ScriptedPrompt sp;
                sp.answer(Prompt::Answer::No);
                QTest::mouseClick(d->cmdFiltersDeleteAll, Qt::LeftButton);
                QCOMPARE(sp.texts(), QStringList{"Are you sure you want to delete all the filters?"});
                QCOMPARE(int(list->Filters.size()), 1);
                QCOMPARE(d->lvFilters->topLevelItemCount(), 1);
            }

            // Add: the row goes to the list at once.
            d->cbxFiltersAppendOp->setCurrentText("And");
            d->cbxFiltersField->setCurrentText("City");
            d->cbxFiltersRelation->setCurrentText("Equal to");
            d->txtValue->setText("Bergen");
            QTest::mouseClick(d->cmdFiltersAdd, Qt::LeftButton);
            QCOMPARE(lines(d->lvFilters), QStringList({"|EMail|Is Not Empty|", "And|City|Equal to|Bergen"}));
            QCOMPARE(int(list->Filters.size()), 2);
            // The field type comes from the chosen field, not from any box: 10 for City here, 4
            // for Age below.
            QCOMPARE(list->Filters.back().FieldType, qint16(10));
            // The value is stored as OptText; an empty box would give a different stored value.
            QCOMPARE(list->Filters.back().Value, OptText("Bergen"));

            // Edit of the first row changes its join word too, though no line shows it.
            pressLine(d->lvFilters, 0);
            d->cbxFiltersAppendOp->setCurrentText("And");
            d->cbxFiltersField->setCurrentText("Age");
            d->cbxFiltersRelation->setCurrentText("Greater than");
            d->txtValue->setText("30");
            QTest::mouseClick(d->cmdFiltersEdit, Qt::LeftButton);
            QCOMPARE(lines(d->lvFilters), QStringList({"|Age|Greater than|30", "And|City|Equal to|Bergen"}));
            QCOMPARE(list->Filters.front().PrevOp, QString("And"));
            QCOMPARE(list->Filters.front().FieldType, qint16(4));
            // After Edit, Edit stays disabled until another line is pressed.
            QVERIFY(!d->cmdFiltersEdit->isEnabled());

            // Delete the selected line.
            pressLine(d->lvFilters, 1);
            QCOMPARE(d->txtValue->text(), QString("Bergen"));
            QTest::mouseClick(d->cmdFiltersDelete, Qt::LeftButton);
            QCOMPARE(lines(d->lvFilters), QStringList{"|Age|Greater than|30"});
            // Close ends the session; the changes have already reached the list row by row.
            QTest::mouseClick(d->cmdFiltersClose, Qt::LeftButton);
        });
        QTest::mouseClick(f.pane()->cmdMailListFilter, Qt::LeftButton);
        QVERIFY(dialog.opened);
        // The pane shows the new members at once.
        QCOMPARE(f.grid()->model()->rowCount(), f.count("Age > 30"));
        // The whole session is one undo step.
        QCOMPARE(f.undoCaption(), QString("&Undo Filter"));
        // One undo restores the filters as they were before the dialog opened, the single default
        // filter.
        f.win->mnuEditUndo->trigger();
        const auto& rows = f.list1()->as<VTMailList>()->Filters;
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().Relation, QString("Is Not Empty"));
    }

    void filtersDeleteAll()
    {
        MailListFixture f;
        f.click(f.list1());
        WhenModal<frmFilters> dialog([&](frmFilters* d) {
            ScriptedPrompt sp;
            sp.answer(Prompt::Answer::Yes);
            QTest::mouseClick(d->cmdFiltersDeleteAll, Qt::LeftButton);
            // Yes empties the list at once. With no line left, the join box and Delete All become
            // disabled.
            QCOMPARE(d->lvFilters->topLevelItemCount(), 0);
            QVERIFY(!d->cbxFiltersAppendOp->isEnabled());
            QVERIFY(!d->cmdFiltersDeleteAll->isEnabled());
            QTest::keyClick(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible()); // Escape closes it
        });
        QTest::mouseClick(f.pane()->cmdMailListFilter, Qt::LeftButton);
        QVERIFY(dialog.opened);
        QVERIFY(f.list1()->as<VTMailList>()->Filters.empty());
        // No filter means no members: the pane shows its empty label and disables Exclude.
        QVERIFY(f.pane()->lblMailListEmpty->isVisible());
        QVERIFY(!f.grid()->isVisible());
        QVERIFY(!f.pane()->cmdMailListDelete->isEnabled());
    }

    // Without the table's rows there are no fields to offer: the failure is
    // reported and the dialog does not open; the rows stay as they are.
    void filtersWithoutTheTablesRows()
    {
        MailListFixture f;
        f.click(f.list1());
        // The table's rows now come from a statement on a table that does not exist, so fetching
        // its fields fails.
        f.contacts()->as<VTTable>()->SelectStatement = "SELECT * FROM [Gone]";
        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::Ok);
        WhenModal<frmFilters> dialog([](frmFilters*) {});
        QTest::mouseClick(f.pane()->cmdMailListFilter, Qt::LeftButton);
        QVERIFY(!dialog.opened);
        QCOMPARE(sp.asked().size(), size_t(1));
        // The reported message names the missing table; QVERIFY2 prints the whole text when it
        // does not.
        QVERIFY2(sp.texts().front().contains("Gone"), qPrintable(sp.texts().front()));
        QCOMPARE(int(f.list1()->as<VTMailList>()->Filters.size()), 1);
    }

    // A condition the engine refuses leaves the pane empty, with the reason.
    void refusedConditionShowsWhy()
    {
        MailListFixture f;
        auto* list = f.list1()->as<VTMailList>();
        // Age is numeric (type 4), and the value "thirty" makes the condition one the engine
        // refuses.
        list->Filters.front() = VTFilter{"Or", "Age", 4, OptText("thirty"), "Greater than"};
        f.click(f.list1());
        QVERIFY(f.pane()->lblMailListEmpty->isVisible());
        QVERIFY(!f.grid()->isVisible());
        QVERIFY(!f.pane()->cmdMailListDelete->isEnabled());
        QVERIFY(f.pane()->lblMailListError->isVisible());
        QVERIFY(f.pane()->lblMailListError->text().contains("thirty"));
        // The include dialog has no candidates to offer either, and says why.
        bool okEnabled = true;
        QString why;
        WhenModal<frmMailListAddIndividual> dialog([&](frmMailListAddIndividual* d) {
            okEnabled = d->cmdOK->isEnabled();
            // An empty string stands for the error label being hidden.
            why = d->lblMailListAddIndividualError->isVisible() ? d->lblMailListAddIndividualError->text() : "";
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        });
        QTest::mouseClick(f.pane()->cmdMailListAdd, Qt::LeftButton);
        QVERIFY(dialog.opened);
        QVERIFY(!okEnabled);
        QVERIFY2(why.contains("thirty"), qPrintable(why));
        // Mended, the members come back and the reason goes.
        list->Filters.front().Value = "30";
        f.win->nodeClick(f.list1());
        QVERIFY(f.grid()->isVisible());
        QVERIFY(!f.pane()->lblMailListError->isVisible());
    }

    void rightPressOnThePanePopsUpTheMailListMenu()
    {
        MailListFixture f;
        f.click(f.list1());
        MailListPane* p = f.pane();
        // 40 pixels below the Filter button is bare pane; childAt returning null shows that the
        // press lands on the pane itself, not on a child widget.
        const QPoint below = p->cmdMailListFilter->geometry().bottomLeft() + QPoint(5, 40);
        QVERIFY(p->childAt(below) == nullptr);
        const apptest::Popup seen =
            apptest::popupDuring([&] { QTest::mousePress(p, Qt::RightButton, {}, below); });
        QCOMPARE(seen.menu, f.win->mnuMailList);
    }
};

VT_TEST(MailListTest)
#include "MailListTest.moc"
