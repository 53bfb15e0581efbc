#pragma once
// Sources that a driver reads whole into an in-memory database (Access files,
// folders of text files) are read once and then shared while they stay
// unchanged: attaching, the OpenDB of every command and each binding of the
// table pane open the same source again and again.
#include "Driver.h"

#include <functional>

namespace vt::db {

class MemoryImages {
public:
    using Fill = std::function<void(Connection&)>;
    // A read-only connection, under name, to the image of the source key. The
    // image is made with fill (inside one transaction) when there is none or
    // when stamp differs from the stamp it was made with. A failure of fill
    // propagates and leaves no image behind.
    static ConnectionPtr open(const QString& key, const QByteArray& stamp, const QString& name, const Fill& fill);
    // Forgets every image (connections still open keep theirs).
    static void clear();
};

// The stamp of files: their names, sizes and times of last change.
QByteArray FilesStamp(const QStringList& paths);

} // namespace vt::db
