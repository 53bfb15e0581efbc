// The Eudora address book import through the installed program: the new
// database's records, its mail lists with their filter rows in the saved
// workspace file, finding the address book through Eudora's registry entry
// in a Wine prefix, or asking for it.
#include "../app/ProgramFixture.h"
#include "../common/TestMain.h"
#include "../db/DbTestUtil.h"

#include "import/EudoraImport.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"

#include <QDir>

using namespace vt;
using apptest::ProgramFixture;

namespace {

const QByteArray kNicknames = "note early <name:Too Early>\r\n"
                              "alias joe \"Joe Smith\" <joe@example.com>\r\n"
                              "alias bob bob@example.org, robert@example.net\r\n"
                              "alias \"sue q\" sue@example.com\r\n"
                              "note joe <name:Joe Smith><phone:555 1234><fax:555 9999><address:1 Main St, Town>\r\n"
                              "note nobody <name:Nobody>\r\n"
                              "Alias ann ann@example.com\r\n"
                              "NOTE bob <name:Bob>\r\n"
                              "alias early e@example.com\r\n"
                              "alias friends joe, bob, sue\r\n"
                              "alias \"my pals\" joe,b, \r\n";

struct EudoraFixture : ProgramFixture {
    QTemporaryDir prefix; // a Wine prefix without Eudora
    EudoraFixture() { setWinePrefix(prefix.path()); }
    ~EudoraFixture() { setWinePrefix(QString()); }
    QString writeNicknames(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        vttest::writeAll(path, kNicknames);
        return path;
    }
    // The filter rows of the mail list named list, as "value" texts.
    QStringList filterValues(const QString& list)
    {
        QStringList values;
        if (Node* n = find(kind::MailList(), list))
            for (const VTFilter& f : n->as<VTMailList>()->Filters) {
                if (f.PrevOp != ResText(1211) || f.FieldName != "NickName" || f.Relation != ResText(1200)
                    || f.FieldType != 10)
                    values << "<bad row>";
                values << f.Value.value_or("<unset>");
            }
        return values;
    }
};

} // namespace

class EudoraTest : public QObject {
    Q_OBJECT
private slots:
    // Without Eudora the command asks for the address book; the records, the
    // notes, the mail lists and their filter rows come in, and the saved
    // workspace file holds the lists.
    void importAskingForTheFile()
    {
        EudoraFixture f;
        const QString nicknames = f.writeNicknames(f.dir.file("mail/nndbase.txt"));
        const QString target = f.dir.file("Documents/Book");
        emit f.win->mnuFile->aboutToShow();
        QVERIFY(f.win->mnuFileImportEudora->isEnabled());
        ScriptedPrompt sp;
        sp.answerFile(nicknames).answerFile(target);
        f.win->mnuFileImportEudora->trigger();
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('\n')));
        QCOMPARE(sp.asked().size(), size_t(2));
        QCOMPARE(sp.asked()[1].title, StripAccelerators(ResText(2170)));

        const QString file = target + ".mdb";
        QCOMPARE(dbtest::scalar(file, "SELECT group_concat(NickName || '|' || Email || '|' || ifnull(Name, '') || '|'"
                                      " || ifnull(Phone, '') || '|' || ifnull(FAX, '') || '|' || ifnull(Address, ''), ';')"
                                      " FROM EUDORA"),
                 QString("joe|joe@example.com|Joe Smith|555 1234|555 9999|1 Main St, Town;"
                         "bob|robert@example.net||||;sue q|sue@example.com||||;early|e@example.com||||"));

        Node* table = f.find(kind::Table(), "EUDORA");
        QVERIFY(table);
        QCOMPARE(table->parent->text, file);
        QCOMPARE(table->as<VTTable>()->EMailField, QString("Email"));
        QCOMPARE(f.ws().selectedNode(), table);
        QCOMPARE(f.filterValues("friends"), (QStringList{"joe", "bob", "sue"}));
        QCOMPARE(f.filterValues("my pals"), (QStringList{"joe", "b", ""}));
        QCOMPARE(int(table->children.size()), 2);
        QVERIFY(f.win->undoRedo().canUndo());

        f.win->fileSave();
        const QString saved = QString::fromUtf8(vttest::readAll(f.dir.file("Veltrana.vtd")));
        const qsizetype at = saved.indexOf("Name=friends");
        QVERIFY(at > 0);
        QStringList rows;
        for (qsizetype i = saved.indexOf("Value=", at); i > 0; i = saved.indexOf("Value=", i + 1))
            rows << saved.mid(i + 6, saved.indexOf('\n', i) - i - 6).trimmed();
        QCOMPARE(rows, (QStringList{"joe", "bob", "sue", "joe", "b", ""}));
        QVERIFY(saved.indexOf("Name=my pals", at) > at);
    }

    // Eudora's registry entry in the Wine prefix names its folder: the
    // address book is taken from there without asking.
    void importFromEudorasFolder()
    {
        EudoraFixture f;
        QDir(f.prefix.path()).mkpath("drive_c/Eudora");
        vttest::writeAll(f.prefix.path() + "/system.reg",
                         "WINE REGISTRY Version 2\n\n"
                         "[Software\\\\Classes\\\\Software\\\\Qualcomm\\\\Eudora\\\\CommandLine\\\\Current] 1700000000\n"
                         "@=\"C:\\\\Eudora\\\\EUDORA.EXE %1\"\n");
        f.writeNicknames(f.prefix.path() + "/drive_c/Eudora/nndbase.txt");
        QCOMPARE(FindEudoraNicknameFile(), f.prefix.path() + "/drive_c/Eudora/nndbase.txt");
        ScriptedPrompt sp;
        sp.answerFile(f.dir.file("Documents/Eudora.mdb"));
        f.win->runCommand(Command::FileImportEudora);
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(sp.asked().size(), size_t(1));
        QVERIFY(f.find(kind::MailList(), "friends"));
    }

    // A book without address lines: the database is made but not attached,
    // and the user is told; cancelling either dialog does nothing.
    void nothingToImport()
    {
        EudoraFixture f;
        const QString nicknames = f.dir.file("nndbase.txt");
        vttest::writeAll(nicknames, "alias friends joe, bob\r\nnote joe <name:Joe>\r\n");
        const int roots = int(f.ws().roots().size());
        {
            ScriptedPrompt sp;
            sp.answerFile(nicknames).answerFile(f.dir.file("e.mdb")).answer(Prompt::Answer::Ok);
            f.win->runCommand(Command::FileImportEudora);
            QVERIFY(sp.unexpected().isEmpty());
            QCOMPARE(sp.texts().last(), ResText(2411).arg(nicknames));
        }
        QCOMPARE(int(f.ws().roots().size()), roots);
        QVERIFY(!f.win->undoRedo().canUndo());
        ScriptedPrompt sp;
        sp.answerFile(nicknames).answerFile(QString());
        f.win->runCommand(Command::FileImportEudora);
        sp.answerFile(QString());
        f.win->runCommand(Command::FileImportEudora);
        QVERIFY(sp.unexpected().isEmpty());
        QCOMPARE(int(f.ws().roots().size()), roots);
    }
};

VT_TEST(EudoraTest)
#include "EudoraTest.moc"
