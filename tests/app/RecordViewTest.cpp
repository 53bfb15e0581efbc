// The table pane through its controls, in the installed program over real
// SQLite tables: the single-record view's slots, scroll bar, check boxes,
// record buttons and typed values; the grid's header; the binding of the
// table node click; Check Email Addresses.
#include "RecordViewFixture.h"

#include "../common/TestMain.h"

#include "lists/frmErrorLog.h"
#include "texts/ResText.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolBar>

using namespace vt;
using apptest::RecordViewFixture;

namespace {

// A table Wide with 40 text fields F01..F40 and two rows.
QByteArray wideSql()
{
    QStringList cols, a, b;
    for (int i = 1; i <= 40; ++i) {
        cols << QString("F%1 TEXT(20)").arg(i, 2, 10, QChar('0'));
        a << QString("'a%1'").arg(i);
        b << QString("'b%1'").arg(i);
    }
    return QString("CREATE TABLE Wide (%1); INSERT INTO Wide VALUES (%2); INSERT INTO Wide VALUES (%3);")
        .arg(cols.join(','), a.join(','), b.join(','))
        .toUtf8();
}

QStringList fieldRange(int from, int to)
{
    QStringList r;
    for (int i = from; i <= to; ++i)
        r << QString("F%1").arg(i, 2, 10, QChar('0'));
    return r;
}

const char* kPeople = "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT(30), Age INTEGER, Level BYTE,"
                      " Joined DATETIME, Score DOUBLE, Member BOOLEAN, EMail TEXT(60));"
                      "INSERT INTO People VALUES (1, 'Ann', 30, 3, '2000-01-31', 1.5, -1, 'ann@example.com');"
                      "INSERT INTO People VALUES (2, 'Bob', 41, 4, '1999-12-31', 2.5, 0, 'bob@example.com');"
                      "INSERT INTO People VALUES (3, 'Cleo', 25, 5, NULL, NULL, -1, NULL);"
                      "INSERT INTO People VALUES (4, 'Dan', 52, 6, '2010-10-10', 0, 0, 'dan@example');"
                      "INSERT INTO People VALUES (5, 'Eve', 19, 7, '2005-05-05', 4, -1, 'eve@example.org');"
                      "CREATE TABLE Empty (ID INTEGER PRIMARY KEY, Name TEXT(30), Member BOOLEAN);";

QStringList enabledNames(const QList<QWidget*>& ws)
{
    QStringList r;
    for (QWidget* w : ws)
        if (w->isEnabled())
            r << w->objectName();
    return r;
}

QList<QWidget*> recordControls(TablePane* p)
{
    return {p->cmdTableViewSingleAdd,     p->cmdTableViewSingleUpdate,  p->cmdTableViewSingleDelete,
            p->lvTableViewSingleLists,    p->cmdTableViewSingleInclude, p->cmdTableViewSingleExclude,
            p->cmdTableViewSingleClearAll};
}

QPoint headerPoint(QTableView* grid, int section)
{
    QHeaderView* h = grid->horizontalHeader();
    return QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
}

} // namespace

class RecordViewTest : public QObject {
    Q_OBJECT
private slots:
    // The slots show as many fields from the scroll bar's value on as the
    // pane has room for; the scroll bar covers the rest.
    void slotsAndScrollBar()
    {
        RecordViewFixture f;
        f.attach("wide.db", wideSql().constData());
        QVERIFY(f.show("Wide"));
        TablePane* p = f.pane();
        QVERIFY(p->shownSlots() >= 2);

        f.fitSlots(30);
        QCOMPARE(p->shownSlots(), 30);
        QCOMPARE(f.shownFields(), fieldRange(1, 30));
        QVERIFY(p->vscTableViewSingle->isVisible());
        QCOMPARE(p->vscTableViewSingle->minimum(), 0);
        QCOMPARE(p->vscTableViewSingle->maximum(), 10);
        QCOMPARE(f.edit("F01")->text(), QString("a1"));

        p->vscTableViewSingle->setValue(10);
        QCOMPARE(f.shownFields(), fieldRange(11, 40));
        QCOMPARE(f.edit("F40")->text(), QString("a40"));
        // The scroll position holds while moving between records.
        f.win->datTable->cmdNext->click();
        QCOMPARE(f.edit("F40")->text(), QString("b40"));

        // A pane with room for 4 slots shows 4 fields; a new selection starts
        // at the first field.
        f.fitSlots(4);
        f.show("Wide");
        QCOMPARE(p->vscTableViewSingle->value(), 0);
        QCOMPARE(f.shownFields(), fieldRange(1, 4));
        QCOMPARE(p->vscTableViewSingle->maximum(), 36);
    }

    // Labels, text boxes and check boxes for the fields of the default
    // workspace's Contacts table.
    void labelsBoxesAndCheckBoxes()
    {
        RecordViewFixture f;
        QVERIFY(f.show("Contacts"));
        TablePane* p = f.pane();
        QCOMPARE(f.shownFields(), (QStringList{"ID", "FirstName", "LastName", "EMail", "Company", "City", "Age",
                                               "JoinDate", "Subscribed"}));
        QVERIFY(!p->vscTableViewSingle->isVisible());
        // Only the e-mail field's label has a border.
        for (const QString& name : f.shownFields())
            QCOMPARE(f.label(name)->frameShape(), name == "EMail" ? QFrame::Box : QFrame::NoFrame);
        // A flag field shows a check box and no text box.
        const int flag = f.slotOf("Subscribed");
        QVERIFY(p->chkTableViewSingle[size_t(flag)]->isVisible());
        QVERIFY(!p->edtTableViewSingle[size_t(flag)]->isVisible());
        QVERIFY(p->chkTableViewSingle[size_t(flag)]->isChecked()); // Ada is subscribed
        for (const QString& name : f.shownFields())
            if (name != "Subscribed")
                QVERIFY2(!f.check(name) || !f.check(name)->isVisible(), qPrintable(name));
        QCOMPARE(f.edit("FirstName")->text(), QString("Ada"));
        QCOMPARE(f.win->datTable->Caption(), QString("Record 1 of 50"));

        // Ticking the box and moving on saves the flag.
        const QString file = f.database()->text;
        f.check("Subscribed")->click();
        f.win->datTable->cmdNext->click();
        QCOMPARE(f.win->datTable->Caption(), QString("Record 2 of 50"));
        QCOMPARE(dbtest::scalar(file, "SELECT Subscribed FROM Contacts WHERE ID = 1"), QString("0"));
    }

    void emptyTableOpensOnANewRecord()
    {
        RecordViewFixture f;
        const QString file = f.attach("people.db", kPeople);
        QVERIFY(f.show("Empty"));
        TablePane* p = f.pane();
        QCOMPARE(f.rs()->EditMode(), int(db::dbEditAdd));
        QCOMPARE(p->cmdTableViewSingleUpdate->text(), QString("Save &Record"));
        QCOMPARE(enabledNames(recordControls(p)), QStringList{"cmdTableViewSingleUpdate"});
        QCOMPARE(f.win->datTable->Caption(), QString("Record 0 of 0"));
        QVERIFY(f.edit("Name")->isEnabled());

        f.type("Name", "Zed");
        f.check("Member")->click();
        p->cmdTableViewSingleUpdate->click();
        QCOMPARE(dbtest::scalar(file, "SELECT Name || '/' || Member FROM Empty"), QString("Zed/-1"));
        QCOMPARE(f.win->datTable->Caption(), QString("Record 1 of 1"));
        QCOMPARE(p->cmdTableViewSingleUpdate->text(), QString("&Update Record"));
        QCOMPARE(enabledNames(recordControls(p)),
                 (QStringList{"cmdTableViewSingleAdd", "cmdTableViewSingleUpdate", "cmdTableViewSingleDelete"}));

        // Selecting it again shows the saved record, not a new one.
        f.show("People");
        f.show("Empty");
        QCOMPARE(f.rs()->EditMode(), int(db::dbEditNone));
        QCOMPARE(f.edit("Name")->text(), QString("Zed"));
    }

    void readOnlyDatabaseDisablesEverything()
    {
        RecordViewFixture f;
        f.attach("people.db", kPeople, true);
        QVERIFY(f.show("People"));
        TablePane* p = f.pane();
        QCOMPARE(f.shownFields().size(), 8);
        for (const QString& name : f.shownFields()) {
            QWidget* box = name == "Member" ? static_cast<QWidget*>(f.check(name)) : f.edit(name);
            QVERIFY(box->isVisible());
            QVERIFY2(!box->isEnabled(), qPrintable(name));
        }
        QCOMPARE(enabledNames(recordControls(p)), QStringList{});
        QVERIFY(!f.win->mnuTableNewField->isEnabled());
        QVERIFY(!f.win->mnuFieldRename->isEnabled());
        QVERIFY(!f.win->mnuFieldDelete->isEnabled());
        QVERIFY(!f.win->toolButton("New Field")->isVisible());
        QVERIFY(!(p->dbgTableModel->flags(p->dbgTableModel->index(0, 1)) & Qt::ItemIsEditable));

        // An empty table of a read-only database stays without a new record.
        f.show("Empty");
        QCOMPARE(f.rs()->EditMode(), int(db::dbEditNone));
        QCOMPARE(enabledNames(recordControls(p)), QStringList{});

        // A writable database: the design may change again.
        f.attach("other.db", "CREATE TABLE Writable (ID INTEGER PRIMARY KEY, Name TEXT(30));");
        f.show("Writable");
        QVERIFY(f.win->mnuTableNewField->isEnabled());
        QVERIFY(f.win->toolButton("New Field")->isVisible());
    }

    // Delete Record asks; No keeps the record and the view still moves on.
    void deleteRecord()
    {
        RecordViewFixture f;
        const QString file = f.attach("people.db", kPeople);
        f.show("People");
        TablePane* p = f.pane();
        f.win->datTable->cmdNext->click();
        QCOMPARE(f.edit("Name")->text(), QString("Bob"));

        ScriptedPrompt sp;
        sp.answer(Prompt::Answer::No);
        p->cmdTableViewSingleDelete->click();
        QCOMPARE(sp.texts(), QStringList{ResText(1106)});
        QCOMPARE(sp.asked().front().buttons, Prompt::Buttons::YesNo);
        QCOMPARE(f.rs()->RecordCount(), 5L);
        QCOMPARE(f.edit("Name")->text(), QString("Cleo"));

        sp.answer(Prompt::Answer::Yes);
        p->cmdTableViewSingleDelete->click();
        QCOMPARE(dbtest::scalar(file, "SELECT COUNT(*) FROM People WHERE Name = 'Cleo'"), QString("0"));
        QCOMPARE(f.edit("Name")->text(), QString("Dan"));
        QCOMPARE(f.win->datTable->Caption(), QString("Record 3 of 4"));

        // Deleting the last record shows the one before it; deleting every
        // record opens a blank new one.
        f.win->datTable->cmdLast->click();
        sp.answer(Prompt::Answer::Yes);
        p->cmdTableViewSingleDelete->click();
        QCOMPARE(f.edit("Name")->text(), QString("Dan"));
        for (int i = 0; i < 3; ++i) {
            sp.answer(Prompt::Answer::Yes);
            p->cmdTableViewSingleDelete->click();
        }
        QCOMPARE(dbtest::scalar(file, "SELECT COUNT(*) FROM People"), QString("0"));
        QCOMPARE(f.rs()->EditMode(), int(db::dbEditAdd));
        QCOMPARE(p->cmdTableViewSingleUpdate->text(), QString("Save &Record"));
        QVERIFY(sp.unexpected().isEmpty());
    }

    // Text typed into a box is converted when the box is left: a value that
    // does not fit keeps the focus there with the error, and never reaches
    // the database.
    void typedValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: converts
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // the box afterwards (empty: not compared)
        QTest::newRow("whole number") << "Age" << "42" << "" << "42" << "42";
        QTest::newRow("rounded half to even") << "Age" << "42.5" << "" << "42" << "42";
        QTest::newRow("text in a number") << "Age" << "forty" << "Type mismatch" << "41" << "";
        QTest::newRow("emptied number") << "Age" << "" << "cannot be left empty" << "41" << "";
        QTest::newRow("byte overflow") << "Level" << "300" << "Overflow" << "4" << "";
        QTest::newRow("double") << "Score" << "1e2" << "" << "100.0" << "100";
        QTest::newRow("date") << "Joined" << "2020-02-29" << "" << "2020-02-29" << "";
        QTest::newRow("no such date") << "Joined" << "2019-02-29" << "Type mismatch" << "1999-12-31" << "";
        QTest::newRow("text too long") << "Name" << QString(31, 'x') << "too small" << "Bob" << "";
        QTest::newRow("quote in text") << "Name" << "O'Bob" << "" << "O'Bob" << "O'Bob";
    }
    void typedValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        RecordViewFixture f;
        const QString file = f.attach("people.db", kPeople);
        f.show("People");
        TablePane* p = f.pane();
        f.win->datTable->cmdNext->click();
        const QString before = f.edit(field)->text();
        const QString query = QString("SELECT %1 FROM People WHERE ID = 2").arg(field);

        ScriptedPrompt sp;
        if (!error.isEmpty())
            sp.answer(Prompt::Answer::Ok);
        f.type(field, typed);
        if (error.isEmpty()) {
            QVERIFY(sp.texts().isEmpty());
            QVERIFY(QApplication::focusWidget() != f.edit(field));
            p->cmdTableViewSingleUpdate->click();
            QCOMPARE(dbtest::scalar(file, query.toUtf8().constData()), stored);
            if (!shown.isEmpty())
                QCOMPARE(f.edit(field)->text(), shown);
            return;
        }
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY2(sp.texts().front().contains(error, Qt::CaseInsensitive), qPrintable(sp.texts().front()));
        QCOMPARE(QApplication::focusWidget(), f.edit(field));
        QCOMPARE(f.edit(field)->text(), typed);
        // Moving on is refused with the same error; nothing reached the file.
        sp.answer(Prompt::Answer::Ok);
        f.win->datTable->cmdNext->click();
        QCOMPARE(sp.texts().size(), 2);
        QCOMPARE(f.win->datTable->Caption(), QString("Record 2 of 5"));
        QCOMPARE(dbtest::scalar(file, query.toUtf8().constData()), stored);
        // Esc gives the box its value back; then the record may be left.
        QTest::keyClick(f.edit(field), Qt::Key_Escape);
        QCOMPARE(f.edit(field)->text(), before);
        f.win->datTable->cmdNext->click();
        QCOMPARE(f.win->datTable->Caption(), QString("Record 3 of 5"));
        QCOMPARE(dbtest::scalar(file, query.toUtf8().constData()), stored);
        QVERIFY(sp.unexpected().isEmpty());
    }

    // A box entered names its field for the Field commands and shows the
    // Field menu and the Find Field button; leaving it hides them.
    void focusShowsTheFieldMenu()
    {
        RecordViewFixture f;
        f.show("Contacts");
        QAction* find = f.win->toolButton("Find Field");
        QVERIFY(!f.win->mnuField->menuAction()->isVisible());
        QVERIFY(!find->isVisible());
        f.edit("City")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f.pane()->CurrentField, QString("City"));
        QVERIFY(f.win->mnuField->menuAction()->isVisible());
        QVERIFY(find->isVisible());
        f.check("Subscribed")->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.pane()->CurrentField, QString("Subscribed"));
        f.win->tvTreeView->setFocus(Qt::MouseFocusReason);
        QVERIFY(!f.win->mnuField->menuAction()->isVisible());
        QVERIFY(!find->isVisible());
    }

    // Header clicks name the field of the column, whatever the single view's
    // scroll position; the right click on the header row opens the Field menu.
    void gridHeader()
    {
        RecordViewFixture f;
        f.attach("wide.db", wideSql().constData());
        f.show("Wide");
        TablePane* p = f.pane();
        p->vscTableViewSingle->setValue(5);
        QCOMPARE(f.shownFields().front(), QString("F06"));
        p->opbTableViewGrid->click();
        QVERIFY(p->dbgTable->isVisible());
        QVERIFY(!p->grpTableViewSingle->isVisible());

        QHeaderView* h = p->dbgTable->horizontalHeader();
        p->dbgTable->scrollTo(p->dbgTableModel->index(0, 7));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, headerPoint(p->dbgTable, 7));
        QCOMPARE(p->CurrentField, QString("F08"));
        QVERIFY(f.win->mnuField->menuAction()->isVisible());
        QVERIFY(f.win->toolButton("Find Field")->isVisible());

        // A move to another row hides them.
        const QRect cell = p->dbgTable->visualRect(p->dbgTableModel->index(1, 7));
        QTest::mouseClick(p->dbgTable->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!f.win->mnuField->menuAction()->isVisible());
        QCOMPARE(f.win->datTable->Caption(), QString("Record 2 of 2"));

        p->dbgTable->scrollTo(p->dbgTableModel->index(0, 2));
        const apptest::Popup popup = apptest::popupDuring(
            [&] { QTest::mousePress(h->viewport(), Qt::RightButton, {}, headerPoint(p->dbgTable, 2)); });
        QCOMPARE(popup.menu, f.win->mnuField);
        QCOMPARE(p->CurrentField, QString("F03"));

        // Back to the single view: it starts again at the first field.
        p->opbTableViewSingle->click();
        QVERIFY(!p->dbgTable->isVisible());
        QCOMPARE(f.shownFields().front(), QString("F01"));
        QCOMPARE(f.edit("F01")->text(), QString("b1"));
    }

    // A label's right click opens the Field menu with EMail Field as its
    // default item; the pane's background opens the Table menu.
    void popups()
    {
        RecordViewFixture f;
        f.show("Contacts");
        const apptest::Popup field = apptest::popupDuring([&] {
            QTest::mousePress(f.label("Company"), Qt::RightButton, {}, QPoint(5, 5));
        });
        QCOMPARE(field.menu, f.win->mnuField);
        QCOMPARE(field.defaultAction, f.win->mnuFieldEMail);
        QCOMPARE(f.pane()->CurrentField, QString("Company"));
        QCOMPARE(f.win->mnuField->defaultAction(), nullptr);

        QWidget* area = f.pane()->picTableViewSingleFields;
        const apptest::Popup table = apptest::popupDuring(
            [&] { QTest::mousePress(area, Qt::RightButton, {}, QPoint(area->width() - 5, area->height() - 5)); });
        QCOMPARE(table.menu, f.win->mnuTable);
    }

    // The node click binds once, and twice when the database changes.
    void bindings()
    {
        RecordViewFixture f;
        f.attach("people.db", kPeople);
        QSignalSpy binds(f.win->datTable, &DataControl::moved);
        f.show("People");
        QCOMPARE(binds.count(), 2); // another database than the one bound before
        binds.clear();
        f.show("Empty");
        QCOMPARE(binds.count(), 1);
        binds.clear();
        f.show("Contacts");
        QCOMPARE(binds.count(), 2);
        QCOMPARE(f.win->BoundDatabaseName, f.database()->text);
    }

    void checkEmailAddresses()
    {
        RecordViewFixture f;
        // Ten rows: the third has no address, the fifth a malformed one.
        QByteArray sql = "CREATE TABLE Ten (ID INTEGER PRIMARY KEY, EMail TEXT(60));";
        for (int i = 1; i <= 10; ++i)
            sql += QString("INSERT INTO Ten VALUES (%1, %2);")
                       .arg(i)
                       .arg(i == 3 ? "NULL" : i == 5 ? "'five at example.com'" : QString("'p%1@example.com'").arg(i))
                       .toUtf8();
        sql += "CREATE TABLE Good (ID INTEGER PRIMARY KEY, EMail TEXT(60));"
               "INSERT INTO Good VALUES (1, 'a@example.com'); INSERT INTO Good VALUES (2, 'b@example.com');"
               "CREATE TABLE None (ID INTEGER PRIMARY KEY, EMail TEXT(60));"
               "CREATE TABLE NoMail (ID INTEGER PRIMARY KEY, Name TEXT(60));"
               "INSERT INTO NoMail VALUES (1, 'x');";
        f.attach("check.db", sql.constData());
        ScriptedPrompt sp;

        f.show("Ten");
        f.win->mnuTable->popup(QPoint(0, 0)); // the menu enables the item when it opens
        QVERIFY(f.win->mnuTableCheckEmail->isEnabled());
        f.win->mnuTable->close();
        f.win->mnuTableCheckEmail->trigger();
        auto* log = f.win->findChild<frmErrorLog*>("frmErrorLog");
        QVERIFY(log);
        QVERIFY(log->isVisible());
        QVERIFY(!log->isModal());
        QCOMPARE(log->windowTitle(), QString("Check Email Addresses"));
        QCOMPARE(log->text(), QString("Record 3 of 10 : The EMail field is empty\r\n"
                                      "Record 5 of 10 : Invalid EMail Address\r\n"));
        QCOMPARE(log->txtErrorLog->toPlainText(),
                 QString("Record 3 of 10 : The EMail field is empty\nRecord 5 of 10 : Invalid EMail Address"));
        QCOMPARE(f.win->datTable->Caption(), QString("Record 10 of 10")); // the control stays on the last row
        QCOMPARE(f.edit("ID")->text(), QString("10"));
        QVERIFY(sp.texts().isEmpty());

        // A second run reuses the one window and replaces its text.
        f.type("EMail", "ten@");
        f.win->mnuTableCheckEmail->trigger();
        QCOMPARE(f.win->findChildren<frmErrorLog*>().size(), 1);
        QCOMPARE(log->text(), QString("Record 3 of 10 : The EMail field is empty\r\n"
                                      "Record 5 of 10 : Invalid EMail Address\r\n"
                                      "Record 10 of 10 : Invalid EMail Address\r\n"));
        log->close();

        sp.answer(Prompt::Answer::Ok).answer(Prompt::Answer::Ok);
        f.show("Good");
        f.win->mnuTableCheckEmail->trigger();
        f.show("None");
        f.win->mnuTableCheckEmail->trigger();
        QCOMPARE(sp.texts(), (QStringList{"All e-mail addresses are OK for this table.", "The table is empty"}));
        QVERIFY(!log->isVisible());

        // Without an e-mail field the item is disabled and the command does nothing.
        f.show("NoMail");
        f.win->mnuTable->popup(QPoint(0, 0));
        QVERIFY(!f.win->mnuTableCheckEmail->isEnabled());
        f.win->mnuTable->close();
        f.win->runCommand(Command::TableCheckEmail);
        QCOMPARE(sp.texts().size(), 2);
        QVERIFY(sp.unexpected().isEmpty());
    }
};

VT_TEST(RecordViewTest)
#include "RecordViewTest.moc"
