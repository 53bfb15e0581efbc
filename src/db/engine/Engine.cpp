/*
 * Opens and creates databases for the engine. open builds an OpenRequest from the name and connect
 * string, checks that a file source exists and reads its first bytes, asks Drivers::choose for a
 * driver, and wraps the driver's connection in a Database. Listed databases are held only as weak
 * pointers in m_open, so Databases() drops released or closed ones on each call, and CloseAll
 * closes whatever is left. The connect-string helpers split on ';' and take a first part without
 * '=' as the kind of source.
 */
#include "Engine.h"

#include "Messages.h"
#include "SqliteDriver.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>

namespace vt::db {

DBEngine& Engine()
{
    // A function-local static: it is built on the first call and lasts for the rest of the
    // program.
    static DBEngine e;
    return e;
}

QString ConnectType(const QString& connect)
{
    const qsizetype semi = connect.indexOf(';');
    // A string without ';' is taken whole.
    const QString first = (semi < 0 ? connect : connect.left(semi)).trimmed();
    // The first part names the kind only when it holds no '='. "dBase 5.0;HDR=NO" gives "dBase
    // 5.0", while "DATABASE=x;..." gives empty.
    return first.contains('=') ? QString() : first;
}

bool IsAccessFile(const QString& name)
{
    QFile f(name);
    // A file that cannot be opened counts as not Access, and only its first 32 bytes are tested.
    return f.open(QIODevice::ReadOnly) && IsJetHeader(f.read(32));
}

QString ReadOnlyKind(const QString& connect, const QString& name)
{
    const QString type = ConnectType(connect);
    // With no connect kind the source is a database file, and it is reported as read-only only
    // when its header is Access's.
    if (type.isEmpty())
        return IsAccessFile(name) ? QStringLiteral("Access") : QString();
    if (type.startsWith(QLatin1String("Excel"), Qt::CaseInsensitive))
        return QStringLiteral("Excel");
    if (type.startsWith(QLatin1String("Paradox"), Qt::CaseInsensitive))
        return QStringLiteral("Paradox");
    if (type.startsWith(QLatin1String("Lotus"), Qt::CaseInsensitive))
        return QStringLiteral("Lotus 1-2-3");
    return {};
}

bool CanOpenKind(const QString& connect)
{
    // Only the connect string and its kind are set, with no name or file head. When no driver
    // accepts the request, choose throws VtError, which becomes false.
    OpenRequest r;
    r.connect = connect;
    r.connectType = ConnectType(connect);
    try {
        Drivers::choose(r);
        return true;
    } catch (const VtError&) {
        return false;
    }
}

QString UnsupportedKindMessage(const QString& connect) { return msg::FormatNotSupported(ConnectType(connect)); }

QString ConnectValue(const QString& connect, const QString& key)
{
    // Keys match without regard to case or surrounding spaces, and the first matching part wins. A
    // part starting with '=' (eq 0) is skipped, so "DATABASE = dir" gives "dir".
    for (const QString& part : connect.split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

DatabasePtr DBEngine::OpenDatabase(const QString& name, int options, bool readOnly, const QString& connect)
{
    // Any non-zero options value opens exclusively, and the engine's DefaultType decides whether
    // the source is ODBC.
    return open(name, options != 0, readOnly, connect, m_defaultType, true);
}

DatabasePtr DBEngine::OpenUnlisted(const QString& name, bool exclusive, bool readOnly, const QString& connect,
                                   int engineType)
{
    return open(name, exclusive, readOnly, connect, engineType, false);
}

DatabasePtr DBEngine::open(const QString& name, bool exclusive, bool readOnly, const QString& connect, int type,
                           bool listed)
{
    OpenRequest r;
    r.name = name;
    r.connect = connect;
    r.connectType = ConnectType(connect);
    r.readOnly = readOnly;
    r.exclusive = exclusive;
    // ODBC is chosen by the engine type or by a connect kind of "ODBC". Such a name is a data
    // source, so the file checks below are skipped.
    r.odbc = type == dbUseODBC || r.connectType.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0;
    if (!r.odbc) {
        const QFileInfo fi(name);
        if (name.isEmpty() || !fi.exists())
            throw VtError(msg::NoSuchFile(name));
        if (fi.isFile()) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly))
                throw VtError(msg::CannotOpen(name, f.errorString() + '.'));
            // The first 100 bytes go to the drivers as head, to tell formats apart. An empty file
            // is refused unless a connect kind names its format.
            r.head = f.read(100);
            if (r.head.isEmpty() && r.connectType.isEmpty())
                throw VtError(msg::NotADatabase(name));
        } else if (r.connectType.isEmpty()) {
            throw VtError(msg::NotADatabase(name));
        }
    }
    Driver& d = Drivers::choose(r);
    // The driver opens before anything is listed, so a throwing open leaves m_open unchanged.
    auto db = std::make_shared<Database>(d.open(r), connect);
    if (listed)
        m_open.push_back(db);
    return db;
}

DatabasePtr DBEngine::CreateDatabase(const QString& path, const QString& locale)
{
    if (path.isEmpty())
        throw VtError(msg::NoSuchFile(path));
    if (QFileInfo::exists(path))
        throw VtError(msg::AlreadyExists(path));
    // This always uses the native driver, and the path must not exist yet.
    auto db = std::make_shared<Database>(Drivers::native().create(path), QString());
    m_open.push_back(db);
    return db;
}

std::vector<DatabasePtr> DBEngine::Databases()
{
    std::vector<DatabasePtr> out;
    // Entries whose Database was released or is closed are dropped from m_open here, and the rest
    // keep the order they were opened in.
    std::vector<std::weak_ptr<Database>> keep;
    for (auto& w : m_open) {
        if (auto db = w.lock(); db && db->isOpen()) {
            out.push_back(db);
            keep.push_back(w);
        }
    }
    m_open = std::move(keep);
    return out;
}

void DBEngine::CloseAll()
{
    for (auto& db : Databases())
        db->Close();
    // Clearing also drops the entries that Databases() had just kept.
    m_open.clear();
}

} // namespace vt::db
