#pragma once
// Access database files (Jet 3, Jet 4 and ACE), read through mdbtools' libmdb
// into an in-memory SQLite database: the user tables with their rows, each
// column declared with the field type its Jet type maps to. The database is
// read-only. A file is an Access file by its first bytes, whatever its name.
#include "Driver.h"

namespace vt::db {

class AccessDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("Access"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

} // namespace vt::db
