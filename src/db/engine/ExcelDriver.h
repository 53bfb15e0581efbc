#pragma once
// The Excel kind (connect string "Excel 8.0"; the name is the file): each
// worksheet a table named after it with a trailing "$", the first row its
// column names. Excel 97-2003 workbooks (.xls) are read through FreeXL;
// today's workbooks (.xlsx) and OpenDocument spreadsheets (.ods), told by
// their content whatever their name, open through the same kind. Read-only.
#include "Driver.h"

namespace vt::db {

class ExcelDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("Excel"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

} // namespace vt::db
