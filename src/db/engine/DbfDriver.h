#pragma once
// dBase and FoxPro tables (connect strings "dBase III", "dBase IV",
// "dBase 5.0", "FoxPro 2.x", "FoxPro 3.0"): the database is a folder, and
// each *.dbf file in it a table named after the file. The tables are read
// into an in-memory database (deleted records left out, texts in the code
// page the header names, memos from the .dbt or .fpt file), and every change
// made there is written back: the table is written whole to a new file that
// replaces the old one only when complete, and memos are only ever added to
// the end of a copy of the memo file, so the old table still reads right
// beside the new memo file. A change the file cannot hold (a text too long, a
// character the code page lacks) fails and is undone in the in-memory table.
#include "Driver.h"

namespace vt::db {

class DbfDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("dBase"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

} // namespace vt::db
