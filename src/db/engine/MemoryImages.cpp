#include "MemoryImages.h"

#include "SqliteDriver.h"

#include <QFileInfo>
#include <deque>

namespace vt::db {
namespace {

struct Image {
    QString key;
    QByteArray stamp;
    ConnectionPtr owner;
};

// The most recently used images, newest first. A few are kept: each may hold
// as much as its source, and an image no longer kept here still lives while a
// connection to it is open.
constexpr size_t kKept = 3;

std::deque<Image>& images()
{
    static std::deque<Image> d;
    return d;
}

} // namespace

ConnectionPtr MemoryImages::open(const QString& key, const QByteArray& stamp, const QString& name, const Fill& fill)
{
    auto& d = images();
    for (auto it = d.begin(); it != d.end(); ++it) {
        if (it->key != key)
            continue;
        Image img = std::move(*it);
        d.erase(it);
        if (img.stamp == stamp) {
            d.push_front(img);
            return SqliteDriver::shareMemory(img.owner, name);
        }
        break; // changed since: read again
    }
    ConnectionPtr owner = SqliteDriver::openMemory(name);
    owner->begin();
    try {
        fill(*owner);
        owner->commit();
    } catch (...) {
        owner->rollback();
        throw;
    }
    // From now on every change fails as a change of a read-only database.
    owner->exec(QStringLiteral("PRAGMA query_only=1"));
    d.push_front(Image{key, stamp, owner});
    while (d.size() > kKept)
        d.pop_back();
    return SqliteDriver::shareMemory(owner, name);
}

void MemoryImages::clear() { images().clear(); }

QByteArray FilesStamp(const QStringList& paths)
{
    QByteArray s;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        s += p.toUtf8() + '\0' + QByteArray::number(fi.size()) + '\0'
            + QByteArray::number(fi.lastModified().toMSecsSinceEpoch()) + '\0'
            + QByteArray::number(fi.metadataChangeTime().toMSecsSinceEpoch()) + '\n';
    }
    return s;
}

} // namespace vt::db
