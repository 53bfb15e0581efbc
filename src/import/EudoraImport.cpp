/*
 * Reads Eudora's nickname file line by line in its detected encoding and turns it into database
 * records and mail lists. ImportEudoraCommand runs the steps in order: find the nickname file, ask
 * for the new database, copy the template there, then append address records and note details in
 * one transaction on the EUDORA table. Only when at least one record was added does it save an
 * undo point, attach the database and make a second pass over the same file for the group lists.
 */
#include "EudoraImport.h"

#include "NextToken.h"
#include "TextEncoding.h"
#include "db/Attach.h"
#include "db/engine/Recordset.h"
#include "platform/AppPath.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "platform/Wildcard.h"
#include "send/MimeText.h"
#include "settings/EudoraPath.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"

#include <QFile>

namespace vt {
namespace {

const QString kAddressLine = QStringLiteral("alias ?* ?*@?*.?*");
const QString kGroupLine = QStringLiteral("alias ?* ?*,?*");
const QString kAddress = QStringLiteral("?*@?*.?*");

// Calls f for every line of the file (CR, LF or CR LF end a line).
template <class F> void forEachLine(const QString& path, F f)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw VtError(ResText(2404).arg(path, probe.errorString()));
    // The encoding is judged from the first 64 KiB only; TextLineReader then reads the file again
    // from its start.
    const TextEncoding e = DetectTextEncoding(probe.read(64 * 1024));
    probe.close();
    TextLineReader reader(path, e);
    reader.open();
    QString line;
    while (reader.readLine(line))
        f(line);
}

// A text as a literal of a Jet criterion.
QString quoted(const QString& s)
{
    // Doubling each double quote keeps the text one literal: O"Neil becomes "O""Neil".
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

bool ImportEudoraAddresses(const QString& databasePath, const QString& nicknameFile, bool* failed)
{
    bool added = false;
    if (nicknameFile.isEmpty())
        return false;
    db::DatabasePtr db;
    // inTx tells the catch whether a transaction is open; it is cleared before commit so a failing
    // commit is not committed again.
    bool inTx = false;
    try {
        db = OpenDB(VTDatabase{}, databasePath);
        if (!db)
            return false;
        db::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM EUDORA"));
        db->connection().begin();
        inTx = true;
        const QString separators = QStringLiteral(" ,");
        forEachLine(nicknameFile, [&](const QString& line) {
            int position = 1;
            const int n = int(line.size());
            if (WildcardMatch(line, kAddressLine)) {
                QString nickname, address;
                for (int token = 1; position <= n; ++token) {
                    const QString t = NextToken(line, position, separators, true, QStringLiteral("\""));
                    if (token == 2)
                        nickname = t;
                    else if (token > 2 && WildcardMatch(t, kAddress))
                        address = t;
                }
                // A line with no single address-shaped token adds no record.
                if (!WildcardMatch(address, kAddress))
                    return;
                rs->AddNew();
                rs->Fields(QStringLiteral("NickName")).setValue(nickname);
                rs->Fields(QStringLiteral("Email")).setValue(StripAngleAddress(address));
                rs->Update();
                added = true;
            } else if (added && WildcardMatch(line, QStringLiteral("note *"))) {
                bool editing = false;
                for (int token = 1; position <= n; ++token) {
                    // Here < and > are qualifiers too, so each <key:value> part is one token even
                    // with spaces inside, brackets dropped.
                    const QString t = NextToken(line, position, separators, true, QStringLiteral("\"<>"));
                    if (token == 2) {
                        // With no record of that nickname the whole note line is skipped.
                        rs->FindFirst(QStringLiteral("NickName = ") + quoted(t));
                        if (rs->NoMatch())
                            return;
                        rs->Edit();
                        editing = true;
                        continue;
                    }
                    if (!editing)
                        continue;
                    static const struct {
                        const char16_t* pattern;
                        const char16_t* field;
                    } kParts[] = {{u"fax:?*", u"FAX"},
                                  {u"name:?*", u"Name"},
                                  {u"phone:?*", u"Phone"},
                                  {u"address:?*", u"Address"}};
                    for (const auto& p : kParts) {
                        const QString pattern = QString::fromUtf16(p.pattern);
                        if (WildcardMatch(t, pattern)) {
                            // pattern.size() - 2 is the prefix length before ?*: for phone:555
                            // 1234 and phone:?* (8 characters) mid(6) gives 555 1234. Only the
                            // first matching pattern is used; other tokens are ignored.
                            rs->Fields(QString::fromUtf16(p.field)).setValue(t.mid(pattern.size() - 2));
                            break;
                        }
                    }
                }
                if (editing)
                    rs->Update();
            }
        });
        inTx = false;
        db->connection().commit();
        db->Close();
    } catch (const VtError& e) {
        // Committing instead of rolling back keeps the records written before the error; *failed
        // spares the caller a second message.
        if (inTx && db && db->isOpen())
            db->connection().commit(); // the records added before stay
        ShowError(e);
        if (failed)
            *failed = true;
    }
    return added;
}

void ImportEudoraGroups(Workspace& ws, const QString& nicknameFile)
{
    if (nicknameFile.isEmpty())
        return;
    // Every group list goes under the node selected on entry, which is selected again at the end.
    Node* parent = ws.selectedNode();
    try {
        forEachLine(nicknameFile, [&](const QString& line) {
            if (!WildcardMatch(line, kGroupLine) || WildcardMatch(line, kAddressLine))
                return;
            int position = 1;
            const int n = int(line.size());
            const QString quote = QStringLiteral("\"");
            NextToken(line, position, QStringLiteral(" "), true, quote); // alias
            if (position > n)
                return;
            const QString name = NextToken(line, position, QStringLiteral(" "), true, quote);
            auto list = std::make_unique<VTMailList>();
            while (position <= n) {
                VTFilter f;
                f.PrevOp = ResText(1211);
                f.FieldType = 10;
                f.FieldName = QStringLiteral("NickName");
                f.Relation = ResText(1200);
                // Members split on commas only and NextToken trims spaces, so a, b gives members a
                // and b.
                f.Value = NextToken(line, position, QStringLiteral(","), false, quote);
                list->Filters.push_back(std::move(f));
            }
            ws.addKindNode(parent, kind::MailList(), name, std::move(list));
        });
    } catch (const VtError& e) {
        ShowError(e);
    }
    ws.setSelectedNode(parent);
}

QString FindEudoraNicknameFile()
{
    const QString found = EudoraPath(QStringLiteral("nndbase.txt"));
    if (!found.isEmpty() && FileExists(found))
        return found;
    return prompt().openFileName(ResText(2410),
                                 StripAccelerators(ResText(2170)) + QStringLiteral(" (nndbase.txt);;")
                                     + ResText(1146) + QStringLiteral(" (*)"),
                                 QString());
}

void ImportEudoraCommand(const ImportCommandContext& c)
{
    const QString nicknames = FindEudoraNicknameFile();
    if (nicknames.isEmpty())
        return;
    const QString target = AskNewDatabaseFile(StripAccelerators(ResText(2170)),
                                              AppFilePath(QStringLiteral("Documents/Eudora.mdb")));
    if (target.isEmpty())
        return;
    try {
        CopyTemplateDatabase(QStringLiteral("Eudora.mdb"), target);
        bool failed = false;
        if (ImportEudoraAddresses(target, nicknames, &failed)) {
            // The undo point is saved only when records were added, right before the workspace
            // changes.
            c.undo->SaveUndoPoint(c.caption);
            AddVTDatabase(*c.ws, target, false, QString(), false);
            ImportEudoraGroups(*c.ws, nicknames);
        } else if (!failed) {
            prompt().inform(ResText(2411).arg(nicknames), Prompt::Icon::Warning);
        }
    } catch (const VtError& e) {
        ShowError(e);
    }
    if (c.reshow)
        c.reshow();
}

} // namespace vt
