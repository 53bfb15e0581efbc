// The Field commands and New Field through the menus of the installed
// program, over real SQLite tables.
#include "RecordViewFixture.h"

#include "../common/TestMain.h"

#include "db/frmFieldNew.h"
#include "texts/ResText.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

using namespace vt;
using apptest::RecordViewFixture;

namespace {

// Rows 1 to 4 have Field1 and Field3 but no Field2, so Field2 is the first free "Field" name.
// Cleo's EMail is NULL. The index ByMail on EMail makes SQLite refuse to drop that column. View V
// is a query that has no table definition.
const char* kTables = "CREATE TABLE T (ID INTEGER PRIMARY KEY, Field1 TEXT(20), Field3 TEXT(20), Name TEXT(30),"
                      " Age INTEGER, EMail TEXT(60));"
                      "INSERT INTO T VALUES (1, 'a', 'b', 'Ann', 30, 'ann@example.com');"
                      "INSERT INTO T VALUES (2, 'a', 'b', 'Bob', 41, 'bob@example.com');"
                      "INSERT INTO T VALUES (3, 'a', 'b', 'Cleo', 25, NULL);"
                      "INSERT INTO T VALUES (4, 'a', 'b', 'O''Dell', 52, 'od@example.com');"
                      "CREATE INDEX ByMail ON T (EMail);"
                      "CREATE VIEW V AS SELECT ID, Name FROM T;";

QString columnType(const QString& file, const QString& column)
{
    return dbtest::scalar(file, QString("SELECT type FROM pragma_table_info('T') WHERE name = '%1'")
                                    .arg(column)
                                    .toUtf8()
                                    .constData());
}

// Runs start, handling the New Field dialog with act once it is open.
// Returns whether the dialog opened.
bool withNewFieldDialog(const std::function<void()>& start, const std::function<void(frmFieldNew*)>& act)
{
    // The dialog is modal, so start() returns only after it closes. The timer must therefore be
    // running before start() is called: its ticks are handled inside the dialog's own event loop,
    // and that is where act gets to run.
    bool opened = false;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // opened makes act run only once, even though the same dialog stays the active modal
        // widget over many 10 ms ticks. If start() opens no modal loop, no tick fires and the
        // result stays false.
        if (auto* d = qobject_cast<frmFieldNew*>(QApplication::activeModalWidget()); d && !opened) {
            opened = true;
            act(d);
        }
        // After 3 seconds the polling stops, so a dialog that never closes gets no more calls of
        // act.
        if (clock.elapsed() > 3000)
            poll.stop();
    });
    poll.start(10);
    start();
    // A QVERIFY that fails inside act returns only from act. The failure is still recorded for the
    // running test function.
    return opened;
}

} // namespace

class FieldCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void newField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("declared");
        QTest::newRow("text") << "opbTypeText" << "TEXT(64)";
        QTest::newRow("numeric") << "opbTypeNumeric" << "DOUBLE";
        QTest::newRow("flag") << "opbTypeFlag" << "BOOLEAN";
        QTest::newRow("date") << "opbTypeDate" << "DATETIME";
    }
    // New Field proposes the first free "Field" name and adds a field of the
    // chosen kind; the pane shows it at once.
    void newField()
    {
        QFETCH(QString, kind);
        QFETCH(QString, declared);
        RecordViewFixture f;
        const QString file = f.attach("t.db", kTables);
        f.show("T");
        QString proposed;
        bool okEnabled = false;
        // The dialog's state is read inside act because the dialog has closed by the time
        // withNewFieldDialog returns. The Text type is expected to be checked when the dialog
        // opens.
        const bool opened = withNewFieldDialog([&] { f.win->mnuTableNewField->trigger(); }, [&](frmFieldNew* d) {
            proposed = d->txtName->text();
            okEnabled = d->cmdOK->isEnabled();
            QVERIFY(d->opbTypeText->isChecked());
            // findChild looks the button up by object name, so each kind value must match a radio
            // button's objectName exactly.
            d->findChild<QRadioButton*>(kind)->click();
            d->cmdOK->click();
        });
        QVERIFY(opened);
        // Field1 and Field3 are taken, so Field2 is the first name proposed.
        QCOMPARE(proposed, QString("Field2"));
        QVERIFY(okEnabled);
        QCOMPARE(columnType(file, "Field2"), declared);
        QVERIFY(f.shownFields().contains("Field2"));
        // Only the flag kind should give Field2 a visible check box. For the other kinds there is
        // either no check box or it is hidden.
        QCOMPARE(f.check("Field2") && f.check("Field2")->isVisible(), kind == "opbTypeFlag");
    }

    void newFieldRefusedOrCancelled()
    {
        RecordViewFixture f;
        const QString file = f.attach("t.db", kTables);
        f.show("T");
        ScriptedPrompt sp;
        // This Ok answers the engine's refusal message that the duplicate name produces.
        sp.answer(Prompt::Answer::Ok);
        // A name the table has (letter case aside) is refused by the engine.
        QVERIFY(withNewFieldDialog([&] { f.win->runCommand(Command::TableNewField); }, [&](frmFieldNew* d) {
            d->txtName->clear();
            QVERIFY(!d->cmdOK->isEnabled()); // no name, no OK
            // Typed in lower case while the table has "Name", so only letter case differs from the
            // existing field.
            QTest::keyClicks(d->txtName, "name");
            QVERIFY(d->cmdOK->isEnabled());
            d->cmdOK->click();
        }));
        // Exactly one message, the refusal, and no modal widget afterwards: the dialog closes
        // after the refusal instead of staying open.
        QCOMPARE(sp.texts().size(), 1);
        QVERIFY2(sp.texts().front().contains("already exists"), qPrintable(sp.texts().front()));
        QVERIFY(!QApplication::activeModalWidget());

        QVERIFY(withNewFieldDialog([&] { f.win->runCommand(Command::TableNewField); },
                                   [&](frmFieldNew* d) { d->cmdCancel->click(); }));
        // Still six columns, so neither the refused add nor the cancel changed the table.
        QCOMPARE(dbtest::scalar(file, "SELECT COUNT(*) FROM pragma_table_info('T')"), QString("6"));
        QCOMPARE(f.shownFields().size(), 6); // shown again after either

        // A query has no table definition: no dialog.
        f.show("V");
        QVERIFY(!f.win->mnuTableNewField->isEnabled());
        // For the view, runCommand must open no dialog either. act rejects one if it did appear,
        // so the test cannot hang.
        QVERIFY(!withNewFieldDialog([&] { f.win->runCommand(Command::TableNewField); }, [](frmFieldNew* d) {
            d->reject();
        }));
        // unexpected() is empty when every prompt that appeared had an answer queued for it.
        QVERIFY(sp.unexpected().isEmpty());
    }

    void deleteField()
    {
        RecordViewFixture f;
        const QString file = f.attach("t.db", kTables);
        f.show("T");
        ScriptedPrompt sp;
        // The focused edit decides which field the Field commands act on.
        f.edit("Age")->setFocus(Qt::MouseFocusReason);
        // No to the confirmation prompt (text 1107) leaves Age in place, still INTEGER.
        sp.answer(Prompt::Answer::No);
        f.win->mnuFieldDelete->trigger();
        QCOMPARE(sp.texts(), QStringList{ResText(1107)});
        QCOMPARE(columnType(file, "Age"), QString("INTEGER"));

        f.edit("Age")->setFocus(Qt::MouseFocusReason);
        // Age has no index, so unlike EMail the drop succeeds.
        sp.answer(Prompt::Answer::Yes);
        f.win->mnuFieldDelete->trigger();
        QVERIFY(columnType(file, "Age").startsWith("<error")); // no such column any more
        QVERIFY(!f.shownFields().contains("Age"));
        QVERIFY(sp.unexpected().isEmpty());
    }

    // Deleting the e-mail field empties the lists' inclusions and exclusions
    // and the table's EMailField first, even when the engine then refuses.
    void deleteTheEMailField()
    {
        RecordViewFixture f;
        const QString file = f.attach("t.db", kTables);
        Node* t = f.show("T");
        auto* table = t->as<VTTable>();
        QCOMPARE(table->EMailField, QString("EMail"));
        auto list = std::make_unique<VTMailList>();
        list->AddInclusion("ann@example.com");
        VTMailList* ml = list.get();
        f.ws().addKindNode(t, kind::MailList(), "MailList1", std::move(list));
        ScriptedPrompt sp;
        int questionsBeforeClear = -1;
        // The replaced hook records how many prompts had been seen when it ran and clears the
        // list's inclusions in its place.
        f.pane()->membership.clearTableStatuses = [&] {
            questionsBeforeClear = int(sp.texts().size());
            ml->Inclusions.clear();
        };
        f.edit("EMail")->setFocus(Qt::MouseFocusReason);
        // Yes answers the confirmation, and Ok answers the engine's refusal that follows.
        sp.answer(Prompt::Answer::Yes).answer(Prompt::Answer::Ok);
        f.win->mnuFieldDelete->trigger();
        QCOMPARE(questionsBeforeClear, 1); // after the question, before the engine's refusal
        QVERIFY(ml->Inclusions.isEmpty());
        // EMailField is emptied even though the column survives the refusal.
        QCOMPARE(table->EMailField, QString());
        QCOMPARE(sp.texts().size(), 2); // the engine refuses: the column is indexed
        QCOMPARE(columnType(file, "EMail"), QString("TEXT(60)"));
        // With EMailField empty, the EMail label loses the box frame that marks the e-mail field.
        QCOMPARE(f.label("EMail")->frameShape(), QFrame::NoFrame);
        QVERIFY(sp.unexpected().isEmpty());
    }

    void renameField()
    {
        RecordViewFixture f;
        const QString file = f.attach("t.db", kTables);
        Node* t = f.show("T");
        ScriptedPrompt sp;
        f.edit("Name")->setFocus(Qt::MouseFocusReason);
        // nullopt stands for a cancelled input box. The prompt's text and title are checked on
        // this first try.
        sp.answerInput(std::nullopt);
        f.win->mnuFieldRename->trigger();
        QCOMPARE(sp.asked().back().text, ResText(1109));
        QCOMPARE(sp.asked().back().title, ResText(1114));
        // An empty answer also leaves the column unchanged.
        sp.answerInput(QString());
        f.win->mnuFieldRename->trigger();
        QCOMPARE(columnType(file, "Name"), QString("TEXT(30)"));

        sp.answerInput(QString("FullName"));
        f.win->mnuFieldRename->trigger();
        QCOMPARE(columnType(file, "FullName"), QString("TEXT(30)"));
        QVERIFY(f.shownFields().contains("FullName"));

        // The e-mail field renamed: the table's EMailField keeps the old name.
        f.edit("EMail")->setFocus(Qt::MouseFocusReason);
        sp.answerInput(QString("Mail"));
        f.win->mnuFieldRename->trigger();
        QCOMPARE(columnType(file, "Mail"), QString("TEXT(60)"));
        QCOMPARE(t->as<VTTable>()->EMailField, QString("EMail"));
        // The address check then names the missing column and changes nothing.
        sp.answer(Prompt::Answer::Ok);
        f.win->runCommand(Command::TableCheckEmail);
        QCOMPARE(sp.texts().back(), QString("The field, EMail, does not exist in the database."));

        // A name the table has already is refused with the engine's message.
        f.edit("Mail")->setFocus(Qt::MouseFocusReason);
        // ID is taken, and the queued Ok answers the engine's message.
        sp.answerInput(QString("ID")).answer(Prompt::Answer::Ok);
        f.win->mnuFieldRename->trigger();
        QVERIFY2(sp.texts().back().contains("already exists"), qPrintable(sp.texts().back()));
        QCOMPARE(columnType(file, "Mail"), QString("TEXT(60)"));
        QVERIFY(sp.unexpected().isEmpty());
    }

    // EMail Field asks only when the table had an e-mail field and has mail
    // lists; the label's border follows the field.
    void emailField_data()
    {
        // asks is true only in the row where hadField and lists are both true.
        QTest::addColumn<bool>("hadField");
        QTest::addColumn<bool>("lists");
        QTest::addColumn<bool>("asks");
        QTest::newRow("no field, no lists") << false << false << false;
        QTest::newRow("no field, lists") << false << true << false;
        QTest::newRow("field, no lists") << true << false << false;
        QTest::newRow("field and lists") << true << true << true;
    }
    void emailField()
    {
        QFETCH(bool, hadField);
        QFETCH(bool, lists);
        QFETCH(bool, asks);
        RecordViewFixture f;
        f.attach("t.db", kTables);
        Node* t = f.show("T");
        auto* table = t->as<VTTable>();
        // An empty string stands for a table with no e-mail field.
        table->EMailField = hadField ? "EMail" : "";
        if (lists)
            f.ws().addKindNode(t, kind::MailList(), "MailList1", std::make_unique<VTMailList>());
        int cleared = 0;
        f.pane()->membership.clearTableStatuses = [&] { ++cleared; };
        ScriptedPrompt sp;

        f.edit("Name")->setFocus(Qt::MouseFocusReason);
        // Answering No to question 1145 must change nothing and must not call the hook. Yes is
        // then queued for the second try.
        if (asks) {
            sp.answer(Prompt::Answer::No);
            f.win->mnuFieldEMail->trigger();
            QCOMPARE(sp.texts(), QStringList{ResText(1145)});
            QCOMPARE(table->EMailField, QString("EMail"));
            QCOMPARE(cleared, 0);
            sp.answer(Prompt::Answer::Yes);
        }
        f.win->mnuFieldEMail->trigger();
        // Two prompts (the No and the Yes) when the question is asked, otherwise none.
        QCOMPARE(sp.texts().size(), asks ? 2 : 0);
        QCOMPARE(table->EMailField, QString("Name"));
        QCOMPARE(cleared, asks ? 1 : 0);
        // The new e-mail field's label gets a box frame, and the former one (or unmarked EMail)
        // has none.
        QCOMPARE(f.label("Name")->frameShape(), QFrame::Box);
        QCOMPARE(f.label("EMail")->frameShape(), QFrame::NoFrame);

        // Already the e-mail field: nothing happens.
        f.edit("Name")->setFocus(Qt::MouseFocusReason);
        f.win->mnuFieldEMail->trigger();
        // A second trigger on the current e-mail field neither asks nor calls the hook.
        QCOMPARE(cleared, asks ? 1 : 0);
        QVERIFY(sp.unexpected().isEmpty());
    }

    // The Field menu checks EMail Field for the e-mail field and enables it for
    // text fields only; a double click on a text field's label runs it.
    void emailFieldItemAndDoubleClick()
    {
        RecordViewFixture f;
        f.attach("t.db", kTables);
        Node* t = f.show("T");
        // The menu is popped up before its item is read, so the pair reflects the state as set for
        // the shown menu: first checked, then enabled.
        auto state = [&](const QString& field) {
            f.edit(field)->setFocus(Qt::MouseFocusReason);
            f.win->mnuField->popup(QPoint(0, 0));
            const std::pair<bool, bool> s{f.win->mnuFieldEMail->isChecked(), f.win->mnuFieldEMail->isEnabled()};
            f.win->mnuField->close();
            return s;
        };
        QCOMPARE(state("EMail"), std::make_pair(true, true));
        QCOMPARE(state("Name"), std::make_pair(false, true));
        // Age is INTEGER, so the item is disabled for it.
        QCOMPARE(state("Age"), std::make_pair(false, false));

        // A double click on a non-text label leaves EMailField unchanged.
        QTest::mouseDClick(f.label("Age"), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(t->as<VTTable>()->EMailField, QString("EMail"));
        QTest::mouseDClick(f.label("Name"), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(t->as<VTTable>()->EMailField, QString("Name"));
    }

    void find_data()
    {
        // A nullopt answer is a cancelled input box. found is the Name shown afterwards. reported
        // means one extra message is expected, answered Ok.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("found"); // the Name shown afterwards
        QTest::addColumn<bool>("reported");
        // "*" lands on Ann, the first record, even though the search starts with Bob shown. "b?B"
        // finds Bob regardless of letter case.
        QTest::newRow("everything") << std::optional<QString>("*") << "Ann" << false;
        QTest::newRow("wildcard") << std::optional<QString>("C*") << "Cleo" << false;
        QTest::newRow("letter case ignored") << std::optional<QString>("b?B") << "Bob" << false;
        QTest::newRow("no match") << std::optional<QString>("Zed") << "Bob" << false;
        // The rows containing a single quote expect an extra message and the record left at Bob.
        QTest::newRow("single quote") << std::optional<QString>("O'Dell") << "Bob" << true;
        QTest::newRow("quote to widen the search") << std::optional<QString>("x' OR '1'='1") << "Bob" << true;
        QTest::newRow("empty") << std::optional<QString>("") << "Bob" << false;
        QTest::newRow("cancelled") << std::optional<QString>() << "Bob" << false;
    }
    void find()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, found);
        QFETCH(bool, reported);
        RecordViewFixture f;
        f.attach("t.db", kTables);
        f.show("T");
        // Moves to Bob, record 2, so rows that find nothing can be told apart from rows that land
        // on the first record.
        f.win->datTable->cmdNext->click();
        ScriptedPrompt sp;
        f.edit("Name")->setFocus(Qt::MouseFocusReason);
        sp.answerInput(answer);
        if (reported)
            sp.answer(Prompt::Answer::Ok);
        f.win->toolButton("Find Field")->trigger();
        QCOMPARE(sp.asked().front().kind, ScriptedPrompt::Kind::Input);
        // The prompt is text 1118, then three CRLF pairs, then the field's name.
        QCOMPARE(sp.asked().front().text, ResText(1118) + "\r\n\r\n\r\nField: Name");
        QCOMPARE(sp.asked().front().title, QString("Find Field"));
        // The input box itself counts as one text, so 1 means no message followed and 2 means one
        // did.
        QCOMPARE(sp.texts().size(), reported ? 2 : 1);
        QCOMPARE(f.edit("Name")->text(), found);
        QVERIFY(sp.unexpected().isEmpty());
    }

    void sort()
    {
        RecordViewFixture f;
        // Contacts is not created by kTables; no file is attached here.
        f.show("Contacts");
        f.edit("LastName")->setFocus(Qt::MouseFocusReason);
        f.win->mnuFieldSortDsc->trigger();
        // The record source becomes a SELECT over the bracketed table with ORDER BY on the
        // bracketed field. DESC is added for descending, and nothing is added for ascending.
        QCOMPARE(f.win->datTable->RecordSource(), QString("SELECT * FROM [Contacts] ORDER BY [LastName] DESC"));
        const QString last = f.edit("LastName")->text();
        f.win->datTable->cmdNext->click();
        // Moving to the next record must not give a larger LastName under QString comparison,
        // which confirms the descending order.
        QVERIFY(f.edit("LastName")->text() <= last);

        f.edit("FirstName")->setFocus(Qt::MouseFocusReason);
        f.win->mnuFieldSortAsc->trigger();
        QCOMPARE(f.win->datTable->RecordSource(), QString("SELECT * FROM [Contacts] ORDER BY [FirstName]"));
        QCOMPARE(f.edit("FirstName")->text(), QString("Ada"));

        // The order is not remembered.
        f.show("Contacts");
        // Showing the table again brings back the plain SELECT with no ORDER BY.
        QCOMPARE(f.win->datTable->RecordSource(), QString("SELECT * FROM [Contacts]"));
    }
};

VT_TEST(FieldCommandsTest)
#include "FieldCommandsTest.moc"
