#pragma once
// The text import without its window: which lines of a file are taken, how a
// line splits into fields, and the import that appends one record per line.
// The wizard (frmTextImport) shows the same reading in its previews and runs
// ImportTextFile when the user presses Finish.
#include "TextEncoding.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace vt {

namespace db {
class Connection;
class Recordset;
} // namespace db

struct TextImportOptions {
    TextEncoding encoding = TextEncoding::Utf8;
    // Physical lines before this one (1-based) are skipped; 0 or less skips none.
    int startRow = 1;
    // A case-sensitive wildcard pattern a whole line must match; empty takes every line.
    QString filter = QStringLiteral("*");
    QString delimiters = QStringLiteral(",");
    bool consecutive = false;
    QString qualifier = QStringLiteral("\"");
};

// The fields of a line, read with NextToken while the position has not
// passed the end of the line.
QStringList SplitTextLine(const QString& line, const TextImportOptions& o);

// Reads path and calls accepted for each line that is taken: from the start
// row on, matching the filter, not empty. physicalLine is the line's 1-based
// number in the file. accepted returns false to stop. Throws VtError when
// the file cannot be read.
void ReadAcceptedLines(const QString& path, const TextImportOptions& o,
                       const std::function<bool(const QString& line, qint64 physicalLine)>& accepted,
                       TextLineReader** reader = nullptr);

// The first accepted lines (at most limit), each split into its fields, or
// whole when split is false.
std::vector<QStringList> PreviewTextFile(const QString& path, const TextImportOptions& o, bool split,
                                         int limit = 25);

// Why records were refused: one entry per distinct reason.
struct RefusedReason {
    QString reason;
    qint64 count = 0;
    qint64 firstLine = 0; // the physical line of the first record refused for it
};

struct TextImportResult {
    qint64 added = 0;
    qint64 refused = 0;
    bool cancelled = false;
    std::vector<RefusedReason> reasons;
    // The user's summary: records added, refused and why, or the cancel.
    QString summary() const;
};

// Appends one record to rs for each accepted line: column c (0-based) fills
// the field named columnMap[c] when rs has such a field ("{None}", a missing
// entry or an unknown name leave it out). An empty value leaves a field that
// is not text empty (null). A record with a value its field does not take, or
// that the engine refuses when it is saved, is not added: it is counted with
// its reason and the import goes on. progress, called every few hundred
// records and at the end with the records read so far and the share of the
// file read (0 to 1), returns false to cancel: the records added before stay.
// tx, when given, is the connection of rs: the records are written in
// transactions of many records each, which is much faster than one each.
// Throws VtError when the file cannot be read (records added before stay).
TextImportResult ImportTextFile(const QString& path, const TextImportOptions& o, db::Recordset& rs,
                                const QStringList& columnMap, db::Connection* tx = nullptr,
                                const std::function<bool(qint64 records, double share)>& progress = {});

} // namespace vt
