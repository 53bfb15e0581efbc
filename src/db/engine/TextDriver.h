#pragma once
// The text kind (connect string "Text"): the database is a folder, and each
// of its *.txt, *.csv, *.tab and *.asc files is a table named after the file
// with "#" for the dot ("contacts#csv"). The first line holds the column
// names; commas separate the fields of .csv files, tabs those of .tab files,
// and for .txt and .asc files the separator is found in the first line.
// Double quotes enclose a field (a doubled one stands for one quote inside),
// and a quoted field may span lines. A file is read as UTF-8 when it starts
// with the UTF-8 mark or is valid UTF-8, else as Windows-1252. Each column is
// typed from its values: whole numbers, numbers, dates, or text. Read-only.
#include "Driver.h"

#include <string>
#include <string_view>
#include <vector>
#include <deque>

namespace vt::db {

class TextDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("Text"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

// The records of delimited text, field by field. Fields point into the text
// or, for a quoted field with doubled quotes, into storage that lasts until
// the next record is read.
class DelimitedScanner {
public:
    DelimitedScanner(const char* data, qsizetype size, char delimiter);
    // The next record's fields; false at the end of the text.
    bool next(std::vector<std::string_view>& fields);
    // Where the next record starts.
    const char* position() const { return m_p; }

private:
    const char* m_p;
    const char* m_end;
    char m_delim;
    std::deque<std::string> m_unquoted;
};

// The separator of a .txt or .asc file: the most frequent of tab, comma,
// semicolon and bar in its first line outside quotes (a comma when none).
char DetectDelimiter(const char* data, qsizetype size);

// The table name of a text file ("contacts.csv" gives "contacts#csv").
QString TextTableName(const QString& fileName);

} // namespace vt::db
