/*
 * Turns a vCard file into records of a Contacts table. ImportVCardFile parses the whole file, then
 * appends one record per contact and e-mail address inside a single transaction.
 * ImportVCardCommand drives it from the menu: it checks that the file has contacts before a
 * database is made from the template, then imports, saves an undo point and attaches the result.
 */
#include "VCardImport.h"

#include "VCard.h"
#include "db/Attach.h"
#include "db/engine/Recordset.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"

#include <QFile>
#include <QFileInfo>

namespace vt {

qint64 ImportVCardFile(const QString& vcfPath, const QString& databasePath)
{
    QFile f(vcfPath);
    if (!f.open(QIODevice::ReadOnly))
        throw VtError(ResText(2404).arg(vcfPath, f.errorString()));
    const std::vector<VCardContact> cards = ParseVCards(f.readAll());
    f.close();

    db::DatabasePtr db = OpenDB(VTDatabase{}, databasePath);
    db::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Contacts"));
    // A value longer than its field is cut to fit rather than losing the contact.
    auto set = [&rs](const char* name, const QString& value) {
        // Empty values are skipped, leaving the field as the table gives it. A field with a size
        // of, say, 50 gets only the first 50 characters.
        if (value.isEmpty())
            return;
        db::Field& field = rs->Fields(QString::fromLatin1(name));
        field.setValue(field.Size() > 0 ? value.left(field.Size()) : value);
    };
    qint64 written = 0;
    db->connection().begin();
    try {
        for (const VCardContact& c : cards) {
            // A contact without e-mails loops over one empty VCardEmail, so it still gives one
            // record, with EMail and Kind unset. A contact with three addresses gives three
            // records that repeat its other fields.
            const std::vector<VCardEmail> none{VCardEmail{}};
            for (const VCardEmail& e : c.emails.empty() ? none : c.emails) {
                rs->AddNew();
                set("FullName", c.fullName);
                set("FirstName", c.firstName);
                set("LastName", c.lastName);
                set("Organization", c.organization);
                set("EMail", e.address);
                set("Kind", e.type);
                set("Phone", c.phone);
                set("Address", c.address);
                set("Note", c.note);
                rs->Update();
                ++written;
            }
        }
    } catch (...) {
        // On a failure, the records written so far are committed, and then the error is passed on.
        db->connection().commit();
        throw;
    }
    db->connection().commit();
    db->Close();
    return written;
}

void ImportVCardCommand(const ImportCommandContext& c)
{
    const QString vcf = prompt().openFileName(ResText(2401),
                                              ResText(2402) + QStringLiteral(" (*.vcf *.vcard);;") + ResText(1146)
                                                  + QStringLiteral(" (*)"),
                                              QString());
    if (vcf.isEmpty())
        return;
    // The proposed database sits in the application's Documents folder and is named after the
    // vCard file.
    const QString proposed = AppFilePath(QStringLiteral("Documents/") + QFileInfo(vcf).completeBaseName() + ".mdb");
    try {
        // Read first, so that a file without contacts makes no database.
        QFile f(vcf);
        if (!f.open(QIODevice::ReadOnly))
            throw VtError(ResText(2404).arg(vcf, f.errorString()));
        // The file is parsed here only to test for contacts; ImportVCardFile reads and parses it
        // again.
        if (ParseVCards(f.readAll()).empty()) {
            prompt().inform(ResText(2412).arg(vcf), Prompt::Icon::Warning);
            return;
        }
    } catch (const VtError& e) {
        ShowError(e);
        return;
    }
    const QString target = AskNewDatabaseFile(ResText(2401), proposed);
    if (target.isEmpty())
        return;
    try {
        CopyTemplateDatabase(QStringLiteral("VCard.mdb"), target);
        // If the import fails after the template was copied, the error is shown and the new
        // database is neither given an undo point nor attached.
        ImportVCardFile(vcf, target);
        c.undo->SaveUndoPoint(c.caption);
        AddVTDatabase(*c.ws, target, false, QString(), false);
    } catch (const VtError& e) {
        ShowError(e);
    }
    // reshow runs after any outcome once a target was chosen, errors included.
    if (c.reshow)
        c.reshow();
}

} // namespace vt
