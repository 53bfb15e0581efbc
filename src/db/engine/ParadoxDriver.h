#pragma once
// The Paradox kind (connect string "Paradox 5.X"): the database is a folder,
// and each of its *.db files is a table named after the file, read through
// pxlib with memo and binary values from the table's .mb file. Texts are
// turned from the table's code page into Unicode. Read-only.
#include "Driver.h"

namespace vt::db {

class ParadoxDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("Paradox"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

// The bytes of a memo or binary field of len bytes (its last ten say where
// the value lies and its size): from the record itself when short, else
// from the table's .mb file given whole as mb. False when they cannot be
// found (a missing or damaged .mb file).
bool ParadoxBlob(const char* field, int len, const QByteArray& mb, QByteArray& out);

} // namespace vt::db
