#include "ActImport.h"

#include "db/Attach.h"
#include "db/engine/Database.h"
#include "db/engine/DbfFile.h"
#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vt {
namespace {

const QString kContacts = QStringLiteral("ATT0001");
const QString kAddresses = QStringLiteral("ATT0002");

// The companion file <base>.edb beside the contact file, whatever the
// letter case of its extension; empty when there is none.
QString companionFile(const QFileInfo& contact)
{
    const QDir dir = contact.absoluteDir();
    const QString want = contact.completeBaseName() + QStringLiteral(".edb");
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(want, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

// A whole number from a field; throws when the field is missing or empty.
long wholeNumber(db::Recordset& rs, const QString& field, long row, const QString& file)
{
    const QVariant v = rs.Fields()[field].Value();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok)
        throw VtError(ResText(2417).arg(QString::number(row), file, field));
    return long(d);
}

// For each record of the contact file in file order (RECNO_REF counts them
// all), its position among the records not marked deleted, which are the
// ones the copied table holds; -1 for a deleted record.
std::vector<long> livePositions(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw VtError(ResText(2404).arg(path, in.errorString()));
    const QByteArray bytes = in.readAll();
    std::vector<long> out;
    try {
        const db::dbf::Header h = db::dbf::ParseHeader(bytes);
        long live = 0;
        for (quint32 i = 0; i < h.records; ++i) {
            const qint64 at = qint64(h.headerLength) + qint64(i) * h.recordLength;
            if (at >= bytes.size())
                break;
            out.push_back(bytes[at] == '*' ? -1 : live++);
        }
    } catch (const db::dbf::DbfError& e) {
        throw VtError(ResText(2404).arg(path, QString::fromUtf8(e.what())));
    }
    return out;
}

// The node of the database at path when the workspace has it attached.
Node* attachedDatabase(Workspace& ws, const QString& path)
{
    const QFileInfo want(path);
    for (const auto& n : ws.roots())
        if (n->is(kind::Database()) && n->as<VTDatabase>() && !n->as<VTDatabase>()->ODBC
            && n->as<VTDatabase>()->Connect.isEmpty() && QFileInfo(n->text) == want)
            return n.get();
    return nullptr;
}

} // namespace

QString ImportActDatabase(Workspace& ws, const QString& contactFile)
{
    const QFileInfo fi(contactFile);
    const QString dir = fi.absolutePath();
    const QString base = fi.completeBaseName();
    const QString target = dir + u'/' + base + QStringLiteral(".mdb");
    const QString edb = companionFile(fi);
    if (edb.isEmpty())
        throw VtError(ResText(2409).arg(dir + u'/' + base + QStringLiteral(".edb")));

    // The dBase driver reads the *.dbf files of a folder, so the companion
    // file is read from a private folder under that name.
    QTemporaryDir work;
    if (!work.isValid())
        throw VtError(work.errorString());
    const QString edbCopy = work.filePath(base + QStringLiteral(".dbf"));
    if (!QFile::copy(edb, edbCopy))
        throw VtError(ResText(2404).arg(edb, QFile(edb).errorString()));

    CloseAllDatabases();
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    db::DatabasePtr db;
    try {
        db = db::Engine().CreateDatabase(temp, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
        if (!db)
            throw VtError(ResText(2404).arg(temp, QString()));
        db->AppendTableDef(db->CreateTableDef(kContacts, 0, base, "FoxPro 3.0;DATABASE=" + dir));
        db->AppendTableDef(db->CreateTableDef(kAddresses, 0, base, "FoxPro 3.0;DATABASE=" + work.path()));
        const QString table = u'[' + base + u']';
        db->Execute("SELECT * INTO " + table + " FROM " + kContacts);
        {
            // A contact table that has its own EMAIL field gets it filled.
            db::RecordsetPtr probe = db->OpenRecordset(base, db::dbOpenTable);
            if (!probe->Fields().find(QStringLiteral("EMAIL")))
                db->Execute("ALTER TABLE " + table + " ADD COLUMN EMAIL TEXT(64)");
        }
        db::RecordsetPtr contacts = db->OpenRecordset(base, db::dbOpenTable);
        db::RecordsetPtr addresses = db->OpenRecordset("SELECT * FROM " + kAddresses);
        const std::vector<long> live = livePositions(contactFile);
        const long count = long(live.size());
        db->connection().begin();
        try {
            long row = 0;
            for (; !addresses->EOF_(); addresses->MoveNext()) {
                ++row;
                if (wholeNumber(*addresses, QStringLiteral("PREFERENCE"), row, edb) != 0)
                    continue;
                const long recno = wholeNumber(*addresses, QStringLiteral("RECNO_REF"), row, edb);
                if (recno < 1 || recno > count)
                    throw VtError(
                        ResText(2416).arg(QString::number(row), edb, QString::number(recno), QString::number(count)));
                // A contact deleted in the contact file has no record here.
                if (live[size_t(recno - 1)] < 0)
                    continue;
                contacts->MoveFirst();
                contacts->Move(live[size_t(recno - 1)]);
                contacts->Edit();
                contacts->Fields()[QStringLiteral("EMAIL")].setValue(
                    addresses->Fields()[QStringLiteral("LOGON")].Value());
                contacts->Update();
            }
            db->connection().commit();
        } catch (...) {
            db->connection().rollback();
            throw;
        }
        contacts->Close();
        addresses->Close();
        db->DeleteTableDef(kContacts);
        db->DeleteTableDef(kAddresses);
        db->Close();
    } catch (...) {
        if (db)
            db->Close();
        QFile::remove(temp);
        throw;
    }
    // An earlier import of the same file is replaced.
    ReplaceWithFinished(temp, target);
    // Imported again: the database the workspace has is the new file, and
    // the mail lists made on its table stay.
    if (Node* n = attachedDatabase(ws, target)) {
        Node* select = n;
        for (const auto& c : n->children)
            if (c->is(kind::Table()) && c->text.compare(base, Qt::CaseInsensitive) == 0)
                select = c.get();
        ws.setSelectedNode(select);
        return target;
    }
    AddVTDatabase(ws, target, false, QString(), false);
    return target;
}

void ImportActCommand(const ImportCommandContext& c)
{
    const QString file = prompt().openFileName(ResText(2179), QStringLiteral("Act! Database (*.dbf)"), QString());
    if (file.isEmpty())
        return;
    try {
        c.undo->SaveUndoPoint(c.caption);
        ImportActDatabase(*c.ws, file);
    } catch (const VtError& e) {
        ShowError(e);
    }
    if (c.reshow)
        c.reshow();
}

} // namespace vt
