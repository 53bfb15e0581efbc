/*
 * Converts the workspace tree to and from a sectioned profile file. Writer walks databases, tables
 * and queries, mail lists, messages and attachments depth first. It gives each item a section
 * named by its folder section plus a 1-based position, and writes a Count for each folder. Reader
 * first collects Positions from the section names, then walks the same folders, visiting only
 * positions that exist as sections and lie within Count, and adds nodes through the Workspace.
 * Each database is attached through the caller's routine before its tables are read, because table
 * nodes are looked up by name under the database node.
 */
#include "WorkspaceFile.h"

#include "Workspace.h"
#include "platform/Error.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"

#include <QFile>
#include <algorithm>
#include <QHash>

namespace vt {
namespace {

// Message bodies are stored as pieces of at most kPieceLength characters. A piece that closes a
// line carries this marker in place of its CR LF.
const QString kCrLfMarker = QStringLiteral("..CrLf..");
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kPieceLength = 128;
// Databases\N\Tables\N\MailLists\N\Messages\N\Attachments\N: the deepest
// section a workspace has.
constexpr int kDeepestSection = 10;

QString flagText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// A flag as stored; anything but "True" or "False" keeps the fallback.
bool readFlag(const QString& v, bool fallback)
{
    // The comparison ignores case, so "TRUE" and "false" are accepted too.
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

// A decimal count; anything else, or a negative number, is 0.
qint64 readNumber(const QString& v)
{
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    // A stored 0 and an unreadable value both give 0, so either makes a folder read as empty.
    return ok && n > 0 ? n : 0;
}

QString word(const QString& section, int id) { return section + '\\' + ResText(id); }
// Section names are joined with a backslash: at(s, 2) gives s followed by "\2", and word appends a
// resource text as the next component.
QString at(const QString& section, qint64 pos) { return section + '\\' + QString::number(pos); }

// Writes one item per section; each level is given its section name and node and calls the next
// level for the children.
struct Writer {
    ProfileFile& out;
    const QString kName = ResText(txt::Name);
    const QString kCount = ResText(txt::Count);
    const QString kMessage = ResText(txt::Message);

    void text(const QString& section, const QString& key, const OptText& v)
    {
        if (v)
            out.write(section, key, *v);
        else
            out.removeKey(section, key); // a never-set field has no key
    }

    template <class Each>
    void folder(const QString& folderSection, const std::vector<const Node*>& items, Each each)
    {
        // Positions are written 1, 2, 3 and so on without gaps, and Count is the number written;
        // an empty folder gets Count 0.
        qint64 i = 0;
        for (const Node* n : items)
            each(at(folderSection, ++i), n);
        out.write(folderSection, kCount, QString::number(i));
    }

    static std::vector<const Node*> childrenOfKind(const std::vector<std::unique_ptr<Node>>& list,
                                                   const QString& tag)
    {
        std::vector<const Node*> r;
        for (const auto& c : list)
            if (c->tag == tag)
                r.push_back(c.get());
        return r;
    }

    void individuals(const QString& folderSection, const IndividualList& list)
    {
        qint64 i = 0;
        for (const VTIndividual& ind : list)
            out.write(at(folderSection, ++i), kName, ind.Name);
        out.write(folderSection, kCount, QString::number(i));
    }

    void message(const QString& s, const Node* n)
    {
        out.write(s, kName, n->text);
        const VTMessage* m = n->as<VTMessage>();
        // A node without a VTMessage object is written with the fields of a default message, so
        // every message section has the same layout.
        static const VTMessage none;
        if (!m)
            m = &none;
        text(s, QStringLiteral("From"), m->From);
        text(s, QStringLiteral("To"), m->ToHdr);
        text(s, QStringLiteral("Subject"), m->Subject);
        // Only written once there is one: files of messages never scheduled
        // stay as they were.
        if (!m->StableKey.isEmpty())
            out.write(s, QStringLiteral("StableKey"), m->StableKey);
        const QStringList pieces = SplitMessageBody(m->Message.value_or(QString()));
        for (qsizetype b = 0; b < pieces.size(); ++b)
            out.write(s, kMessage + QString::number(b + 1), pieces[b]);
        out.write(s, QStringLiteral("Lines"), QString::number(pieces.size()));
        folder(word(s, txt::Attachments), childrenOfKind(n->children, kind::Attachment()),
               [&](const QString& as, const Node* a) { out.write(as, kName, a->text); });
    }

    void mailList(const QString& s, const Node* n)
    {
        out.write(s, kName, n->text);
        const VTMailList* ml = n->as<VTMailList>();
        static const VTMailList none;
        if (!ml)
            ml = &none;
        individuals(word(s, txt::Inclusions), ml->Inclusions);
        individuals(word(s, txt::Exclusions), ml->Exclusions);
        const QString fs = word(s, txt::Filters);
        qint64 i = 0;
        for (const VTFilter& f : ml->Filters) {
            const QString r = at(fs, ++i);
            out.write(r, QStringLiteral("PrevOp"), f.PrevOp);
            out.write(r, QStringLiteral("FieldName"), f.FieldName);
            out.write(r, QStringLiteral("FieldType"), QString::number(f.FieldType));
            out.write(r, QStringLiteral("Relation"), f.Relation);
            text(r, QStringLiteral("Value"), f.Value);
        }
        out.write(fs, kCount, QString::number(i));
        folder(word(s, txt::Messages), childrenOfKind(n->children, kind::Message()),
               [&](const QString& ms, const Node* m) { message(ms, m); });
    }

    void table(const QString& s, const Node* n)
    {
        out.write(s, kName, n->text);
        const VTTable* t = n->as<VTTable>();
        // A table node without a VTTable object still gets an empty EMailField and IsQuery False.
        out.write(s, QStringLiteral("EMailField"), t ? t->EMailField : QString());
        out.write(s, QStringLiteral("IsQuery"), flagText(t && t->IsQuery));
        folder(word(s, txt::MailLists), childrenOfKind(n->children, kind::MailList()),
               [&](const QString& ls, const Node* l) { mailList(ls, l); });
    }

    void database(const QString& s, const Node* n)
    {
        const VTDatabase* db = n->as<VTDatabase>();
        out.write(s, kName, n->text);
        out.write(s, QStringLiteral("Connect"), db ? db->Connect : QString());
        out.write(s, QStringLiteral("ReadOnly"), flagText(db && db->ReadOnly));
        out.write(s, QStringLiteral("ODBC"), flagText(db && db->ODBC));
        // Tables and queries are both written by table(); only the folder they are written to
        // tells them apart.
        auto each = [&](const QString& ts, const Node* t) { table(ts, t); };
        folder(word(s, txt::Tables), childrenOfKind(n->children, kind::Table()), each);
        folder(word(s, txt::Queries), childrenOfKind(n->children, kind::Query()), each);
    }
};

// Which positions of each folder have sections of their own in the file. A
// folder is read at those positions up to its "Count" only, so a Count far
// beyond what the file holds costs nothing, and a position with no section
// at all adds no empty object.
class Positions {
public:
    explicit Positions(const ProfileFile& in)
    {
        // Sections come mostly depth first, so a name shares a long head with
        // the one before it; the components inside that shared head were
        // counted already and are skipped.
        QString prev;
        for (const QString& section : in.sectionNames()) {
            const QString name = section.toCaseFolded();
            qsizetype same = 0;
            const qsizetype limit = std::min(name.size(), prev.size());
            while (same < limit && name[same] == prev[same])
                ++same;
            qsizetype begin = 0;
            int components = 0;
            // i runs one past the end, so the last component is closed as if a backslash followed
            // it.
            for (qsizetype i = 0; i <= name.size(); ++i) {
                if (i < name.size() && name[i] != '\\')
                    continue;
                // Deeper components name nothing the reader asks for; keying
                // every head of a very long name would cost its length squared.
                if (++components > kDeepestSection)
                    break;
                // Component [begin, i): a position when it is a decimal number
                // without leading zeros, counted for the folder before it.
                const bool shared = i < same; // its closing backslash is in both names
                // After "a\b\3\c", the name "a\b\3\d" shares its first six characters, so position
                // 3 is not counted again. The sort and unique below also remove any repeats.
                if (begin > 0 && !shared) {
                    qint64 n = 0;
                    // At most 18 digits keeps n inside qint64. Empty components, components with a
                    // leading zero or a non-digit ("007", "x1") are not positions.
                    bool ok = i > begin && i - begin <= 18 && name[begin] != '0';
                    for (qsizetype k = begin; ok && k < i; ++k) {
                        const char16_t c = name[k].unicode();
                        ok = c >= '0' && c <= '9';
                        n = n * 10 + (c - '0');
                    }
                    if (ok)
                        m_map[name.left(begin - 1)].push_back(n);
                }
                begin = i + 1;
            }
            prev = name;
        }
        for (auto it = m_map.begin(); it != m_map.end(); ++it) {
            std::vector<qint64>& v = it.value();
            // Sorting ascending lets of() stop at the first position past Count; repeats from
            // sections that are not adjacent are dropped.
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        }
    }

    // The positions 1..count of folderSection that the file has.
    std::vector<qint64> of(const QString& folderSection, qint64 count) const
    {
        // The key is case-folded like the stored names, so letter case in section names does not
        // matter.
        auto it = m_map.constFind(folderSection.toCaseFolded());
        if (it == m_map.constEnd())
            return {};
        std::vector<qint64> r;
        for (qint64 p : it.value()) {
            if (p > count)
                break;
            r.push_back(p);
        }
        return r;
    }

private:
    QHash<QString, std::vector<qint64>> m_map; // folder section (case folded) -> positions
};

// Mirrors Writer: each read function takes an item's section and the node to add under.
struct Reader {
    Workspace& ws;
    const ProfileFile& in;
    const Positions pos;
    QString version;
    const QString kName = ResText(txt::Name);
    const QString kCount = ResText(txt::Count);
    const QString kMessage = ResText(txt::Message);

    QString read(const QString& s, const QString& key, const QString& def = {}) const
    {
        return in.read(s, key, def);
    }
    OptText readOpt(const QString& s, const QString& key) const { return in.value(s, key); }

    template <class Each> void folder(const QString& folderSection, Each each)
    {
        // A missing or unreadable Count is 0, so that folder is skipped entirely.
        const qint64 count = readNumber(read(folderSection, kCount, QStringLiteral("0")));
        for (qint64 p : pos.of(folderSection, count))
            each(at(folderSection, p));
    }

    void attachment(const QString& s, Node* msgNode)
    {
        ws.addKindNode(msgNode, kind::Attachment(), read(s, kName));
    }

    void message(const QString& s, Node* listNode)
    {
        auto m = std::make_unique<VTMessage>();
        m->From = readOpt(s, QStringLiteral("From"));
        m->ToHdr = readOpt(s, QStringLiteral("To"));
        m->Subject = readOpt(s, QStringLiteral("Subject"));
        // A missing StableKey reads as empty, and the writer then leaves it out again.
        m->StableKey = read(s, QStringLiteral("StableKey")).trimmed();
        // Every piece is a key of the section, so a "Lines" beyond the number
        // of keys there names pieces that cannot exist.
        const qint64 lines = std::min<qint64>(readNumber(read(s, QStringLiteral("Lines"), QStringLiteral("0"))),
                                              in.keyCount(s));
        if (lines > 0) {
            QStringList pieces;
            pieces.reserve(lines);
            for (qint64 b = 1; b <= lines; ++b)
                pieces << read(s, kMessage + QString::number(b));
            // A file without a General version reads as "1.0", and then every piece ends a line;
            // for any other version only pieces ending with the marker do.
            m->Message = JoinMessageBody(pieces, version);
        }
        // The message node is added before its attachments so they can be placed under it.
        Node* n = ws.addKindNode(listNode, kind::Message(), read(s, kName), std::move(m));
        folder(word(s, txt::Attachments), [&](const QString& as) { attachment(as, n); });
    }

    void filter(const QString& s, VTMailList& ml)
    {
        const QString field = read(s, QStringLiteral("FieldName"));
        // A filter with no FieldName is dropped, so a later save writes fewer filters with
        // renumbered positions.
        if (field.isEmpty())
            return;
        VTFilter f;
        f.PrevOp = read(s, QStringLiteral("PrevOp"));
        f.FieldName = field;
        bool ok = false;
        const int type = read(s, QStringLiteral("FieldType")).trimmed().toInt(&ok);
        // A FieldType that is not a number or falls outside the qint16 range becomes 0; for
        // example, "70000" reads as 0.
        f.FieldType = ok && type >= -32768 && type <= 32767 ? qint16(type) : 0;
        f.Relation = read(s, QStringLiteral("Relation"));
        f.Value = readOpt(s, QStringLiteral("Value"));
        ml.Filters.push_back(std::move(f));
    }

    void mailList(const QString& s, Node* tableNode)
    {
        auto owned = std::make_unique<VTMailList>();
        VTMailList& ml = *owned;
        // The node takes ownership of the list at once. ml still refers to that same object, now
        // held by the node, while the folders below fill it.
        Node* n = ws.addKindNode(tableNode, kind::MailList(), read(s, kName), std::move(owned));
        folder(word(s, txt::Inclusions), [&](const QString& is) { ml.AddInclusion(read(is, kName)); });
        folder(word(s, txt::Exclusions), [&](const QString& es) { ml.AddExclusion(read(es, kName)); });
        folder(word(s, txt::Filters), [&](const QString& fs) { filter(fs, ml); });
        folder(word(s, txt::Messages), [&](const QString& ms) { message(ms, n); });
    }

    void table(const QString& s, Node* dbNode)
    {
        Node* n = ws.FindChildNode(read(s, kName), dbNode);
        if (!n)
            return; // no longer in the database: left out with its lists
        if (VTTable* t = n->as<VTTable>()) {
            // Values missing from the file keep what the attach routine set: read falls back to
            // the current EMailField, and readFlag to the current IsQuery.
            t->EMailField = read(s, QStringLiteral("EMailField"), t->EMailField);
            t->IsQuery = readFlag(read(s, QStringLiteral("IsQuery")), t->IsQuery);
        }
        folder(word(s, txt::MailLists), [&](const QString& ls) { mailList(ls, n); });
    }

    void database(const QString& s, const AttachDatabaseFn& attach)
    {
        const QString name = read(s, kName);
        const bool readOnly = readFlag(read(s, QStringLiteral("ReadOnly"), QStringLiteral("False")), false);
        const QString connect = read(s, QStringLiteral("Connect"));
        const bool odbc = readFlag(read(s, QStringLiteral("ODBC"), QStringLiteral("False")), false);
        try {
            // attach may throw VtError. A missing routine is turned into the same error, so both
            // cases go through unavailable().
            if (!attach)
                throw VtError(QStringLiteral("No database engine is available to open %1.").arg(name));
            attach(name, readOnly, connect, odbc);
        } catch (const VtError& e) {
            ShowError(e);
            unavailable(s, name, readOnly, connect, odbc, e.message());
            return;
        }
        // Reading goes on only if, after attach, a top-level node with exactly this name exists;
        // otherwise this section's tables and queries are skipped.
        Node* n = ws.FindChildNode(name, nullptr);
        if (!n)
            return;
        auto each = [&](const QString& ts) { table(ts, n); };
        folder(word(s, txt::Tables), each);
        folder(word(s, txt::Queries), each);
    }

    // A database that cannot be attached keeps its node, shown unavailable,
    // with the tables and queries the file names and everything under them,
    // so that nothing is lost and a later save writes it back unchanged.
    void unavailable(const QString& s, const QString& name, bool readOnly, const QString& connect, bool odbc,
                     const QString& why)
    {
        auto obj = std::make_unique<VTDatabase>();
        obj->ReadOnly = readOnly;
        obj->Connect = connect;
        obj->ODBC = odbc;
        obj->Unavailable = why;
        const QString image = QStringLiteral("UnavailableFolder");
        // Added with addNode rather than addKindNode, so the unavailable image is used for both
        // the normal and the selected image.
        Node* n = ws.addNode(nullptr, name, kind::Database(), image, image, true, std::move(obj));
        for (const bool query : {false, true}) {
            folder(word(s, query ? txt::Queries : txt::Tables), [&](const QString& ts) {
                auto t = std::make_unique<VTTable>();
                const QString tableName = read(ts, kName);
                t->EMailField = read(ts, QStringLiteral("EMailField"));
                // IsQuery falls back to the folder being read: false for Tables, true for Queries.
                t->IsQuery = readFlag(read(ts, QStringLiteral("IsQuery")), query);
                t->SelectStatement = "SELECT * FROM [" + tableName + "]";
                Node* tn = ws.addKindNode(n, query ? kind::Query() : kind::Table(), tableName, std::move(t));
                folder(word(ts, txt::MailLists), [&](const QString& ls) { mailList(ls, tn); });
            });
        }
    }
};

} // namespace

// Splits the body at each CR LF, then cuts each line into kPieceLength chunks. The last chunk of a
// line gets the marker only when more text follows its CR LF. A 300-character line followed by
// more text gives chunks of 128, 128 and 44 characters plus the marker. An empty body gives no
// pieces.
QStringList SplitMessageBody(const QString& body)
{
    QStringList pieces;
    qsizetype pos = 0;
    const qsizetype n = body.size();
    while (pos < n) {
        qsizetype eol = body.indexOf(kCrLf, pos);
        QString line = eol < 0 ? body.mid(pos) : body.mid(pos, eol - pos);
        pos = eol < 0 ? n : eol + 2;
        while (line.size() > kPieceLength) {
            pieces << line.left(kPieceLength);
            line.remove(0, kPieceLength);
        }
        if (pos < n)
            line += kCrLfMarker;
        pieces << line;
    }
    return pieces;
}

QString JoinMessageBody(const QStringList& pieces, const QString& version)
{
    // Version 1.0 files have no markers, so the pieces are joined with CR LF between each pair.
    if (version == QLatin1String("1.0"))
        return pieces.join(kCrLf);
    QString body;
    for (const QString& p : pieces) {
        if (p.endsWith(kCrLfMarker)) {
            body += QStringView(p).chopped(kCrLfMarker.size());
            body += kCrLf;
        } else {
            body += p;
        }
    }
    return body;
}

void WriteWorkspace(const Workspace& ws, ProfileFile& out)
{
    Writer w{out};
    // New files are always stamped "1.1", so they are read back with the marker rules.
    out.write(QStringLiteral("General"), ResText(1131), QStringLiteral("1.1"));
    const QString root = ResText(txt::Databases);
    w.folder(root, Writer::childrenOfKind(ws.roots(), kind::Database()),
             [&](const QString& s, const Node* n) { w.database(s, n); });
}

bool SaveWorkspace(const Workspace& ws, const QString& file, QString* error)
{
    // The file is written whole: a workspace never holds sections of an
    // earlier, larger one, and the old file stays until the new one is complete.
    ProfileFile out;
    WriteWorkspace(ws, out);
    if (!out.save(file)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

void ReadWorkspace(Workspace& ws, const ProfileFile& in, const AttachDatabaseFn& attach)
{
    Reader r{ws, in, Positions(in), {}};
    r.version = in.read(QStringLiteral("General"), ResText(1131), QStringLiteral("1.0"));
    // The Outbox node is not stored in the file; it is created first on every read.
    ws.addKindNode(nullptr, kind::Outbox(), ResText(txt::Outbox));
    r.folder(ResText(txt::Databases), [&](const QString& s) { r.database(s, attach); });
}

bool LoadWorkspace(Workspace& ws, const QString& file, const AttachDatabaseFn& attach)
{
    ProfileFile in;
    bool readable = true;
    // A missing file is not an error: the workspace starts with just the Outbox. False is returned
    // only when a file that exists cannot be read.
    if (!in.load(file) && QFile::exists(file)) {
        readable = false;
        ShowError(QStringLiteral("The workspace file %1 could not be read: %2. The workspace starts empty; the file is "
                                 "left as it is.")
                      .arg(file, in.errorString()));
    }
    ReadWorkspace(ws, in, attach);
    return readable;
}

} // namespace vt
