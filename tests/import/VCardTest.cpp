// vCard files as address books and phones write them, read into contacts,
// and the import through the installed program into a new attached database.
#include "../app/ProgramFixture.h"
#include "../common/TestMain.h"
#include "../db/DbTestUtil.h"

#include "import/VCard.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"

using namespace vt;
using apptest::ProgramFixture;

// Registers the contact vector with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(std::vector<vt::VCardContact>)

namespace {

// A contact as one line: name parts, organisation, phone, address, then the
// addresses with their kinds.
QString show(const VCardContact& c)
{
    QStringList mails;
    for (const VCardEmail& e : c.emails)
        mails << e.address + (e.type.isEmpty() ? QString() : '(' + e.type + ')');
    return QStringList{c.fullName, c.firstName, c.lastName, c.organization, c.phone, c.address, mails.join(' ')}
        .join(" | ");
}

} // namespace

class VCardTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("vcf");
        QTest::addColumn<QStringList>("contacts");

        QTest::newRow("3.0 as address books write it: folded, escaped, TYPE lists")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
                          "ORG:Acme\\, Inc.;Sales\r\n"
                          "EMAIL;TYPE=INTERNET;TYPE=WORK:jane@work.example\r\n"
                          "EMAIL;type=INTERNET;type=HOME;type=pref:jane@home.ex\r\n ample\r\n"
                          "TEL;TYPE=CELL:+1 555 0100\r\n"
                          "item1.ADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA\r\n"
                          "END:VCARD\r\n")
            << QStringList{"Jane Doe | Jane | Doe | Acme, Inc., Sales | +1 555 0100 | "
                           "1 Elm St, Springfield, IL, 62701, USA | jane@home.example(HOME) jane@work.example(WORK)"};
        // Each value is decoded by its own CHARSET. The soft break "=\n" joins "der Zweite". The
        // PREF number is taken as the phone although it comes second. INTERNET, PREF, HOME and
        // VOICE are not shown as kinds.
        QTest::newRow("2.1 as phones write it: quoted-printable, charset, bare types")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg\n"
                          "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg M=FCller=20=\nder Zweite\n"
                          "EMAIL;INTERNET;PREF:joerg@example.de\nEMAIL;INTERNET;WORK:jm@firma.example\n"
                          "TEL;HOME;VOICE:0301234\nTEL;CELL;PREF:0170 555\nEND:VCARD\n")
            << QStringList{QString::fromUtf8("Jörg Müller der Zweite | Jörg | Müller |  | 0170 555 |  | "
                                             "joerg@example.de jm@firma.example(WORK)")};
        // PREF=1 sorts before PREF=2, and the kind "work" is shown as "WORK". With no FN, the full
        // name is built from N; a card with only ORG takes the organisation as its name. The text
        // before the first card is skipped.
        QTest::newRow("4.0 with PREF numbers and no FN; two cards; text between")
            << QByteArray("junk before\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nN:Smith;Ann;;;\r\n"
                          "EMAIL;TYPE=work;PREF=2:ann@work.example\r\nEMAIL;PREF=1:ann@me.example\r\n"
                          "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nORG:Only Org\r\nEND:VCARD\r\n")
            << QStringList{"Ann Smith | Ann | Smith |  |  |  | ann@me.example ann@work.example(WORK)",
                           "Only Org |  |  | Only Org |  |  | "};
        // The card nested under AGENT gives no contact, and its address does not go to Boss. A
        // card cut off before END is still returned, without its "mailto:" prefix.
        QTest::newRow("nested card ignored, unterminated card kept, UTF-8 BOM")
            << QByteArray("\xEF\xBB\xBF" "BEGIN:VCARD\nFN:Boss\nAGENT:BEGIN:VCARD\nBEGIN:VCARD\nFN:Agent\n"
                          "EMAIL:agent@x.example\nEND:VCARD\nEMAIL:boss@x.example\nEND:VCARD\n"
                          "BEGIN:VCARD\nFN:Cut\nEMAIL:mailto:cut@x.example")
            << QStringList{"Boss |  |  |  |  |  | boss@x.example", "Cut |  |  |  |  |  | cut@x.example"};
        // The explicit length of 16 keeps the NUL and 0xFF bytes; with no BEGIN:VCARD, no contact
        // comes out.
        QTest::newRow("not a vCard") << QByteArray("hello\nworld:1\n\x00\xff", 16) << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, vcf);
        QFETCH(QStringList, contacts);
        QStringList got;
        for (const VCardContact& c : ParseVCards(vcf))
            got << show(c);
        // The whole list is compared, so the number and the order of the contacts both count.
        QCOMPARE(got, contacts);
    }

    // File > Import > vCard File makes a database from the template with one
    // record per contact and address, attaches it and selects its table.
    void importEndToEnd()
    {
        ProgramFixture f;
        const QString vcf = f.dir.file("friends.vcf");
        vttest::writeAll(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\n"
                              "EMAIL;TYPE=WORK:jane@work.example\r\nEMAIL;TYPE=HOME,pref:jane@home.example\r\n"
                              "TEL:555\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Mail\r\nEND:VCARD\r\n");
        ScriptedPrompt sp;
        // The answers go to the file dialogs in turn: first the vCard to read, then where the new
        // database is saved.
        sp.answerFile(vcf).answerFile(f.dir.file("Documents/friends.mdb"));
        f.win->mnuFileImportVCard->trigger();
        QVERIFY2(sp.unexpected().isEmpty(), qPrintable(sp.unexpected().join('\n')));
        // Exactly two questions means no message was shown after the import.
        QCOMPARE(sp.asked().size(), size_t(2));
        const QString db = f.dir.file("Documents/friends.mdb");
        // Each contact-and-address pair is one row: Jane's two addresses share her phone, the pref
        // HOME address comes first, and a contact without an address still gets a row with EMail
        // and Kind empty.
        QCOMPARE(dbtest::scalar(db, "SELECT group_concat(FullName || '|' || ifnull(EMail, '') || '|' || ifnull(Kind, '')"
                                    " || '|' || ifnull(Phone, ''), ';') FROM Contacts"),
                 QString("Jane Doe|jane@home.example|HOME|555;Jane Doe|jane@work.example|WORK|555;No Mail|||"));
        Node* database = f.find(kind::Database(), db);
        QVERIFY(database && database->children.size() == 1);
        Node* table = database->children.front().get();
        QCOMPARE(table->text, QString("Contacts"));
        QCOMPARE(table->as<VTTable>()->EMailField, QString("EMail"));
        QCOMPARE(f.ws().selectedNode(), table);
        QCOMPARE(f.win->mnuFileImportVCard->text(), ResText(2400));
    }

    // A file without cards makes no database and says so.
    void noCards()
    {
        ProgramFixture f;
        const QString vcf = f.dir.file("empty.vcf");
        vttest::writeAll(vcf, "nothing here\n");
        // The root count from before the import is kept, so that the check below can show no
        // database was attached.
        const int roots = int(f.ws().roots().size());
        ScriptedPrompt sp;
        // After the file, the Ok answers the message that says the file holds no cards.
        sp.answerFile(vcf).answer(Prompt::Answer::Ok);
        f.win->runCommand(Command::FileImportVCard);
        // The last text shown must be exactly message 2412, naming the file that was read.
        QCOMPARE(sp.texts().last(), ResText(2412).arg(vcf));
        QCOMPARE(int(f.ws().roots().size()), roots);
        QVERIFY(!QFile::exists(f.dir.file("Documents/empty.mdb")));
    }
};

VT_TEST(VCardTest)
#include "VCardTest.moc"
