// Folders of Paradox tables opened through the Paradox kind; the tables are
// written by the test itself with pxlib.
#include "../common/TestMain.h"
#include "DbTestUtil.h"
#include "../common/TestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Messages.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

using namespace vt;
using namespace vt::db;

namespace {

// The kind name handed to OpenDatabase so that a folder is read as Paradox tables.
const QString kParadox = QStringLiteral("Paradox 5.X");

using dbtest::failure;

// One record to write. Its members follow the order of writeTable's field list, and each sentinel
// value leaves that field unwritten.
struct Row {
    const char* name; // UTF-8, nullptr for an empty field
    const char* email;
    int age;          // < 0: empty
    double score;
    int year, month, day; // year 0: empty
    int member;           // < 0: empty
    const char* notes;
};

// Text in the tables' code page, Windows-1252.
QByteArray cp1252(const char* utf8)
{
    // Characters such as ë, Ä and € exist in Windows-1252, so the test's names can be written and
    // read back equal to the UTF-8 given.
    QStringEncoder enc("windows-1252");
    return enc.encode(QString::fromUtf8(utf8));
}

// Writes a table of the rows with pxlib (texts in Windows-1252, as the header
// says), its memos into a .mb file beside it.
bool writeTable(const QString& path, const std::vector<Row>& rows)
{
    // Booted on every call, once per table written.
    PX_boot();
    pxdoc_t* px = PX_new();
    // pxlib keeps the field list and frees it with the document.
    auto* f = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * 7, "fields"));
    // The three arrays run in parallel, with entry i describing field i. The first six widths are
    // the steps d takes below, 30+40+2+8+4+1, which puts the memo at byte 85.
    const char* names[] = {"Name", "EMail", "Age", "Score", "Joined", "Member", "Notes"};
    const char types[] = {pxfAlpha, pxfAlpha, pxfShort, pxfNumber, pxfDate, pxfLogical, pxfMemoBLOb};
    const int lens[] = {30, 40, 2, 8, 4, 1, 20};
    for (int i = 0; i < 7; ++i) {
        f[i].px_fname = PX_strdup(px, names[i]);
        f[i].px_ftype = types[i];
        f[i].px_flen = lens[i];
        f[i].px_fdc = 0;
    }
    if (PX_create_file(px, f, 7, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0)
        return false;
    PX_set_value(px, "codepage", 1252);
    QString mb = path;
    // The memo file takes the table's name, with .mb in place of a .db ending in any case, so
    // Second.DB gets Second.mb.
    mb.replace(QRegularExpression("\\.db$", QRegularExpression::CaseInsensitiveOption), ".mb");
    pxblob_t* blob = PX_new_blob(px);
    if (PX_create_blob_file(blob, QFile::encodeName(mb).constData()) < 0)
        return false;
    px->px_blob = blob;
    // One buffer of pxlib's record size is reused for every row.
    std::vector<char> rec(size_t(PX_get_recordsize(px)));
    for (const Row& r : rows) {
        // Cleared for each row, so a field the row skips keeps all-zero bytes; the test reads
        // those back as null.
        std::fill(rec.begin(), rec.end(), 0);
        char* d = rec.data();
        if (r.name)
            PX_put_data_alpha(px, d, 30, cp1252(r.name).data());
        d += 30;
        if (r.email)
            PX_put_data_alpha(px, d, 40, cp1252(r.email).data());
        d += 40;
        if (r.age >= 0)
            PX_put_data_short(px, d, 2, short(r.age));
        d += 2;
        // The score is written for every row, so 0 is stored as a number, never left empty.
        PX_put_data_double(px, d, 8, r.score);
        d += 8;
        if (r.year)
            PX_put_data_long(px, d, 4, PX_GregorianToSdn(r.year, r.month, r.day) - 1721425);
        d += 4;
        // Member 0 is written as false; only a negative member leaves the field empty.
        if (r.member >= 0)
            PX_put_data_byte(px, d, 1, char(r.member));
        d += 1;
        if (r.notes) {
            QByteArray notes = cp1252(r.notes);
            // The memo takes the last 20-byte slot, at byte 85. Its length is that of the encoded
            // bytes, not of the UTF-8 text.
            PX_put_data_blob(px, d, 20, notes.data(), int(notes.size()));
        }
        // Any pxlib failure returns false at once, which fails the caller's QVERIFY.
        if (PX_put_record(px, rec.data()) < 0)
            return false;
    }
    // Closes the memo file before the table, and frees the document last.
    PX_close_blob(blob);
    PX_close(px);
    PX_delete(px);
    return true;
}

} // namespace

class ParadoxFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Tables by file name, field types, code page text, empty fields, dates
    // and memos.
    void folderOfTables()
    {
        // m_dir is shared by every test of the class, so each test uses its own subfolder.
        const QString dir = m_dir.filePath("px");
        QDir().mkpath(dir);
        // 300 characters, far longer than the 20-byte memo slot, to check that such a memo reads
        // back whole.
        const std::string longNote(300, 'n');
        // The second row leaves EMail, Age and Joined empty but writes Member as false. The third
        // leaves Name, Member and Notes empty and is dated before 1900.
        QVERIFY(writeTable(dir + "/contacts.db",
                           {{"Zoë Ärger", "zoe@example.com", 31, 1.5, 2001, 2, 3, 1, "kurz"},
                            {"Renée €uro", nullptr, -1, -2.25, 0, 0, 0, 0, longNote.c_str()},
                            {nullptr, "nobody@example.org", 7, 0, 1899, 12, 31, -1, nullptr}}));
        // An upper-case extension and a leap day, which the WHERE clause below matches.
        QVERIFY(writeTable(dir + "/Second.DB", {{"Only", "only@example.com", 1, 0, 2020, 2, 29, 1, nullptr}}));
        // A file that is not a table, which must not appear among the table names.
        QVERIFY(vttest::writeAll(dir + "/readme.txt", "not a table"));

        DatabasePtr db = Engine().OpenDatabase(dir, 0, false, kParadox);
        QVERIFY(!db->Updatable());
        QStringList names;
        for (const auto& t : db->TableDefs())
            if (!(t->Attributes() & long(0x80000003)))
                names << t->Name();
        // Names are the file names without extension, in their own case; readme.txt is absent.
        QCOMPARE(names, QStringList({"contacts", "Second"}));

        auto t = db->TableDefs("contacts");
        QCOMPARE(t->Fields("Name").Type(), int(dbText));
        // The Alpha length given in writeTable comes back as the field size.
        QCOMPARE(t->Fields("Name").Size(), 30);
        QCOMPARE(t->Fields("Age").Type(), int(dbInteger));
        QCOMPARE(t->Fields("Score").Type(), int(dbDouble));
        QCOMPARE(t->Fields("Joined").Type(), int(dbDate));
        QCOMPARE(t->Fields("Member").Type(), int(dbBoolean));
        QCOMPARE(t->Fields("Notes").Type(), int(dbMemo));

        RecordsetPtr rs = db->OpenRecordset("SELECT * FROM [contacts]");
        rs->MoveLast();
        QCOMPARE(rs->RecordCount(), 3L);
        rs->MoveFirst();
        // Decoded from Windows-1252 back to the text given in UTF-8.
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Zoë Ärger"));
        QCOMPARE(rs->Fields("EMail").Value().toString(), QStringLiteral("zoe@example.com"));
        QCOMPARE(rs->Fields("Age").Value().toInt(), 31);
        // 1.5 is exact in binary, so an exact compare holds.
        QCOMPARE(rs->Fields("Score").Value().toDouble(), 1.5);
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(2001, 2, 3));
        QCOMPARE(rs->Fields("Member").Value().toBool(), true);
        QCOMPARE(rs->Fields("Notes").Value().toString(), QStringLiteral("kurz"));
        rs->MoveNext();
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Renée €uro"));
        // Fields left zero by writeTable read back as null, not as empty text or 0.
        QVERIFY(rs->Fields("EMail").Value().isNull());
        QVERIFY(rs->Fields("Age").Value().isNull());
        QVERIFY(rs->Fields("Joined").Value().isNull());
        QCOMPARE(rs->Fields("Notes").Value().toString(), QString::fromStdString(longNote));
        rs->MoveNext();
        QVERIFY(rs->Fields("Name").Value().isNull());
        QCOMPARE(rs->Fields("Joined").Value().toDateTime().date(), QDate(1899, 12, 31));

        // An Access-style date literal, month first; only the leap-day row matches.
        rs = db->OpenRecordset("SELECT * FROM [Second] WHERE [Joined] = #2/29/2020#");
        QCOMPARE(rs->Fields("Name").Value().toString(), QStringLiteral("Only"));
        QCOMPARE(failure([&] { db->Execute("DELETE FROM [Second]"); }), msg::NotUpdatable());
    }

    // A file that is no table, a table cut short, a file for a folder.
    void badFiles()
    {
        const QString dir = m_dir.filePath("bad");
        QDir().mkpath(dir);
        // 300 bytes of 'x' make a .db file that is no table; opening its folder must fail with
        // some message.
        QVERIFY(vttest::writeAll(dir + "/junk.db", QByteArray(300, 'x')));
        QVERIFY(!failure([&] { Engine().OpenDatabase(dir, 0, false, kParadox); }).isEmpty());

        const QString good = m_dir.filePath("good.db");
        // Written outside dir, so that dir later holds only the cut copy.
        QVERIFY(writeTable(good, {{"A", "a@example.com", 1, 1, 2000, 1, 1, 1, "memo"}}));
        const QByteArray bytes = vttest::readAll(good);
        // About nine cuts, from 8 bytes up. For a 2048-byte file the step is 227, giving sizes 8,
        // 235, 462 and so on up to 1824.
        for (qsizetype size = 8; size < bytes.size(); size += bytes.size() / 9) {
            // Emptied each round so the folder holds a single cut file.
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            QVERIFY(vttest::writeAll(dir + "/cut.db", bytes.left(size)));
            // Any VtError is accepted: a cut table may open or fail with that error, but opening
            // and reading it to the end must not crash or throw anything else.
            try {
                DatabasePtr db = Engine().OpenDatabase(dir, 0, false, kParadox);
                for (const auto& t : db->TableDefs())
                    db->OpenRecordset(t->Name())->MoveLast();
            } catch (const VtError&) {
            }
        }
        // A path to a file rather than a folder fails with NotAFolder naming it.
        QCOMPARE(failure([&] { Engine().OpenDatabase(good, 0, false, kParadox); }), msg::NotAFolder(good));
    }
};

VT_TEST(ParadoxFilesTest)
#include "ParadoxFilesTest.moc"
