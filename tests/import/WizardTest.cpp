// The text import wizard through the installed program: the menu items, the
// three steps and their previews, the column map across Back and Next,
// Finish into a real table, refused values and a file that is not UTF-8.
#include "../app/RecordViewFixture.h"
#include "../common/TestMain.h"

#include "import/frmTextImport.h"
#include "texts/ResText.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTableWidget>

using namespace vt;
using apptest::RecordViewFixture;

namespace {

const char* kTable = "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT(30), Age INTEGER, EMail TEXT(60));"
                     "INSERT INTO T (Name, Age, EMail) VALUES ('Old', 1, 'old@example.com');";

// Runs start and, once the wizard is open, act on it. Returns whether it opened.
bool withWizard(const std::function<void()>& start, const std::function<void(frmTextImport*)>& act)
{
    bool opened = false;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<frmTextImport*>(QApplication::activeModalWidget()); w && !opened) {
            opened = true;
            poll.stop();
            act(w);
            if (w->isVisible())
                w->reject();
        }
        if (clock.elapsed() > 5000)
            poll.stop();
    });
    poll.start(10);
    start();
    return opened;
}

QStringList headers(QTableWidget* g)
{
    QStringList h;
    for (int c = 0; c < g->columnCount(); ++c)
        h << (g->horizontalHeaderItem(c) ? g->horizontalHeaderItem(c)->text() : QString());
    return h;
}

// Maps the grid's column to the field as the user does: a click on the
// column's header, then on the field in the list.
void mapColumn(frmTextImport* w, int column, const QString& field)
{
    QHeaderView* h = w->dbgStep3DataPreview->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    const auto items = w->lbxField->findItems(field, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    QTest::mouseClick(w->lbxField->viewport(), Qt::LeftButton, {},
                      w->lbxField->visualItemRect(items.front()).center());
}

void setText(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->editingFinished();
}

struct WizardFixture : RecordViewFixture {
    QString db;
    WizardFixture()
    {
        db = attach("t.db", kTable);
        show("T");
    }
    QString csv(const QByteArray& bytes)
    {
        const QString path = dir.file("in.csv");
        vttest::writeAll(path, bytes);
        return path;
    }
    QString rows() { return dbtest::scalar(db, "SELECT group_concat(Name || '/' || ifnull(Age, '-') || '/' || ifnull(EMail, '-'), ';') FROM T WHERE ID > 1"); }
};

} // namespace

class WizardTest : public QObject {
    Q_OBJECT
private slots:
    // The three menu items open the wizard on the chosen file; the File
    // menu's item is enabled only for an editable table; the Query item is
    // disabled for a stored query, which opens read-only.
    void menuItems()
    {
        WizardFixture f;
        const QString file = f.csv("a,1\n");
        emit f.win->mnuFile->aboutToShow();
        QVERIFY(f.win->mnuFileImportText->isEnabled());
        for (QAction* item : {f.win->mnuFileImportText, f.win->mnuTableImportText, f.win->mnuQueryImportText}) {
            ScriptedPrompt sp;
            sp.answerFile(file);
            QVERIFY2(withWizard([item] { item->trigger(); }, [](frmTextImport* w) { QCOMPARE(w->step(), 1); }),
                     qPrintable(item->objectName()));
            QVERIFY(sp.unexpected().isEmpty());
        }
        QCOMPARE(f.rows(), QString()); // Cancel writes nothing
        f.click(f.find(kind::Database()));
        emit f.win->mnuFile->aboutToShow();
        QVERIFY(!f.win->mnuFileImportText->isEnabled());
        // Cancelling the file dialog ends the command without a wizard.
        ScriptedPrompt sp;
        sp.answerFile(QString());
        QVERIFY(!withWizard([&] { f.win->runCommand(Command::FileImportText); }, [](frmTextImport*) {}));
    }

    // Steps, previews of at most 25 lines, start row, filter, the column map
    // kept across Back and Next, pre-mapping by a heading line, Finish.
    void stepsAndFinish()
    {
        WizardFixture f;
        QByteArray text = "Name,Age,EMail\n\n# a comment\n";
        for (int i = 1; i <= 30; ++i)
            text += "P" + QByteArray::number(i) + "," + QByteArray::number(20 + i) + ",p" + QByteArray::number(i)
                    + "@example.com\n";
        const QString file = f.csv(text);
        ScriptedPrompt sp;
        sp.answerFile(file).answer(Prompt::Answer::Ok);
        const bool opened = withWizard([&] { f.win->mnuTableImportText->trigger(); }, [&](frmTextImport* w) {
            QCOMPARE(w->windowTitle(), ResText(2163));
            QVERIFY(!w->cmdBack->isEnabled() && w->cmdNext->isEnabled() && !w->cmdFinish->isEnabled());
            QCOMPARE(w->cbxEncoding->currentText(), QString("UTF-8"));
            QTableWidget* g1 = w->dbgStep1DataPreview;
            QCOMPARE(g1->rowCount(), 25); // 32 lines taken, 25 shown
            QCOMPARE(g1->columnCount(), 1);
            QCOMPARE(g1->item(0, 0)->text(), QString("Name,Age,EMail"));
            QCOMPARE(g1->item(1, 0)->text(), QString("# a comment")); // the empty line is not shown

            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QCOMPARE(w->step(), 2);
            QCOMPARE(w->windowTitle(), ResText(2164));
            QCOMPARE(w->dbgStep2DataPreview->columnCount(), 3);
            QCOMPARE(w->dbgStep2DataPreview->item(2, 2)->text(), QString("p1@example.com"));

            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QCOMPARE(w->step(), 3);
            QVERIFY(w->cmdBack->isEnabled() && !w->cmdNext->isEnabled() && w->cmdFinish->isEnabled());
            // The first line names the fields: pre-mapped.
            QCOMPARE(headers(w->dbgStep3DataPreview), (QStringList{"Name", "Age", "EMail"}));
            // ... and the line naming them is not imported.
            QCOMPARE(w->txtStartRow->text(), QString("2"));
            QCOMPARE(w->dbgStep3DataPreview->item(0, 0)->text(), QString("# a comment"));
            mapColumn(w, 2, ResText(1125));
            mapColumn(w, 0, "EMail");
            mapColumn(w, 2, "Name");
            QCOMPARE(headers(w->dbgStep3DataPreview), (QStringList{"EMail", "Age", "Name"}));

            // Back to step 1: start at row 4, lines beginning with P only.
            QTest::mouseClick(w->cmdBack, Qt::LeftButton);
            QTest::mouseClick(w->cmdBack, Qt::LeftButton);
            QCOMPARE(w->step(), 1);
            setText(w->txtStartRow, "3.6"); // rounded
            QCOMPARE(w->txtStartRow->text(), QString("4"));
            QCOMPARE(w->dbgStep1DataPreview->item(0, 0)->text(), QString("P1,21,p1@example.com"));
            setText(w->txtFilter, "P1*");
            QCOMPARE(w->dbgStep1DataPreview->rowCount(), 11); // P1, P10..P19
            setText(w->txtFilter, "*");
            setText(w->txtStartRow, "x");
            QCOMPARE(w->txtStartRow->text(), QString("1"));
            setText(w->txtStartRow, "4");

            // The map is kept by position across the steps.
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QCOMPARE(headers(w->dbgStep2DataPreview), (QStringList{"EMail", "Age", "Name"}));
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QCOMPARE(headers(w->dbgStep3DataPreview), (QStringList{"EMail", "Age", "Name"}));
            mapColumn(w, 0, "Name");
            mapColumn(w, 2, "EMail");
            QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
            QVERIFY(!w->isVisible());
            QCOMPARE(w->result().added, 30);
        });
        QVERIFY(opened);
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(sp.texts().last(), ResText(2405).arg(30));
        QCOMPARE(dbtest::scalar(f.db, "SELECT count(*) FROM T"), QString("31"));
        QCOMPARE(dbtest::scalar(f.db, "SELECT Name || Age || EMail FROM T WHERE ID = 2"), QString("P121p1@example.com"));
        // The pane shows the new records.
        QCOMPARE(f.rs()->RecordCount(), 31);
    }

    // Delimiters, the consecutive option and the qualifier change the split.
    void delimiters()
    {
        WizardFixture f;
        const QString file = f.csv("'a;b';;c\tx y\n");
        ScriptedPrompt sp;
        sp.answerFile(file);
        QVERIFY(withWizard([&] { f.win->mnuTableImportText->trigger(); }, [&](frmTextImport* w) {
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            auto row = [w] {
                QStringList r;
                for (int c = 0; c < w->dbgStep2DataPreview->columnCount(); ++c)
                    r << w->dbgStep2DataPreview->item(0, c)->text();
                return r;
            };
            QCOMPARE(row(), QStringList{"'a;b';;c\tx y"});
            w->chkDelimitersSemicolon->click();
            QCOMPARE(row(), (QStringList{"'a", "b'", "", "c\tx y"}));
            w->cbxTextQualifier->setCurrentIndex(1); // '
            QCOMPARE(row(), (QStringList{"a;b", "", "c\tx y"}));
            w->chkDelimitersConsecutive->click();
            QCOMPARE(row(), (QStringList{"a;b", "c\tx y"}));
            w->chkDelimitersTab->click();
            w->chkDelimitersOther->click(); // checked with an empty box: no delimiter
            QCOMPARE(row(), (QStringList{"a;b", "c", "x y"}));
            QTest::keyClicks(w->txtDelimitersOther, " ");
            QCOMPARE(row(), (QStringList{"a;b", "c", "x", "y"}));
        }));
    }

    // A value the field does not take refuses that record; the others come in,
    // and the user is told how many were added and refused, and why.
    void refusedValue()
    {
        WizardFixture f;
        const QString file = f.csv("Ann,30\nBob,thirty\nCy,40\n");
        ScriptedPrompt sp;
        sp.answerFile(file).answer(Prompt::Answer::Ok);
        QVERIFY(withWizard([&] { f.win->mnuTableImportText->trigger(); }, [&](frmTextImport* w) {
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            mapColumn(w, 0, "Name");
            mapColumn(w, 1, "Age");
            QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
        }));
        QCOMPARE(f.rows(), QString("Ann/30/-;Cy/40/-"));
        const QString said = sp.texts().last();
        QVERIFY2(said.contains(ResText(2405).arg(2)) && said.contains(ResText(2406).arg(1)) && said.contains("Age")
                     && said.contains("line 2"),
                 qPrintable(said));
        QCOMPARE(sp.asked().back().icon, Prompt::Icon::Warning);
    }

    // Cancel during a long import stops it: the records added before stay,
    // and the user is told how many.
    void cancelDuringImport()
    {
        WizardFixture f;
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "N" + QByteArray::number(i) + "\n";
        const QString file = f.csv(text);
        ScriptedPrompt sp;
        sp.answerFile(file).answer(Prompt::Answer::Ok);
        qint64 added = -1;
        QVERIFY(withWizard([&] { f.win->mnuTableImportText->trigger(); }, [&](frmTextImport* w) {
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            mapColumn(w, 0, "Name");
            // The first progress report lets the click through.
            QTimer::singleShot(0, w, [w] {
                QVERIFY(w->prgImport->isVisible() && !w->cmdFinish->isEnabled());
                QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
            });
            QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
            QVERIFY(w->result().cancelled);
            added = w->result().added;
        }));
        QVERIFY(added > 0 && added < 20000);
        QCOMPARE(dbtest::scalar(f.db, "SELECT count(*) FROM T WHERE ID > 1"), QString::number(added));
        QCOMPARE(sp.texts().last(), ResText(2408).arg(added));
    }

    // A Windows-1252 file is recognised and read as such; the encoding box
    // changes the reading.
    void notUtf8()
    {
        WizardFixture f;
        const QString file = f.csv("M\xFCller,1\n");
        ScriptedPrompt sp;
        sp.answerFile(file).answer(Prompt::Answer::Ok);
        QVERIFY(withWizard([&] { f.win->mnuTableImportText->trigger(); }, [&](frmTextImport* w) {
            QCOMPARE(w->cbxEncoding->currentText(), QString("Windows-1252"));
            QCOMPARE(w->dbgStep1DataPreview->item(0, 0)->text(), QString::fromUtf8("Müller,1"));
            w->cbxEncoding->setCurrentIndex(0);
            emit w->cbxEncoding->activated(0);
            QCOMPARE(w->dbgStep1DataPreview->item(0, 0)->text(), QString::fromUtf8("M\uFFFDller,1"));
            w->cbxEncoding->setCurrentIndex(w->cbxEncoding->findText("Windows-1252"));
            emit w->cbxEncoding->activated(w->cbxEncoding->currentIndex());
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            QTest::mouseClick(w->cmdNext, Qt::LeftButton);
            mapColumn(w, 0, "Name");
            QTest::mouseClick(w->cmdFinish, Qt::LeftButton);
        }));
        QCOMPARE(f.rows(), QString::fromUtf8("Müller/-/-"));
    }
};

VT_TEST(WizardTest)
#include "WizardTest.moc"
