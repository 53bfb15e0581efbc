#pragma once
// The Lotus 1-2-3 kind (connect string "Lotus WK4"): the database is a
// folder, and each *.wk1, *.wk3, *.wk4 and *.wks file in it is read through
// libwps; a file with one sheet is a table named after the file, a file with
// several gives one table per sheet ("budget$B"). The first row holds the
// column names. Read-only.
#include "Driver.h"
#include "Sheets.h"

#include <QByteArray>
#include <vector>

namespace vt::db {

class LotusDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("Lotus"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

// The sheets of a Lotus (or other libwps-readable) spreadsheet given as its
// bytes. Throws VtError with why when the bytes are none or cannot be read.
std::vector<Sheet> ReadLotus(const QByteArray& bytes);

} // namespace vt::db
