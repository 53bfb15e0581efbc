/*
 * Reads a delimited text file through ReadAcceptedLines. That function opens a TextLineReader,
 * skips the lines before the start row, drops lines that fail the filter or are empty, and hands
 * each remaining line with its physical number to a callback. PreviewTextFile and ImportTextFile
 * are both such callbacks, so the wizard's previews and the import take the same lines.
 * ImportTextFile splits each line with NextToken and fills the mapped fields of one new record. It
 * counts refusals through Refusals, writes in batched transactions, and reports progress from the
 * reader pointer that ReadAcceptedLines lends it while reading.
 */
#include "TextImport.h"

#include "NextToken.h"
#include "db/engine/Driver.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"
#include "platform/Wildcard.h"
#include "texts/ResText.h"

#include <QHash>

namespace vt {

QStringList SplitTextLine(const QString& line, const TextImportOptions& o)
{
    QStringList fields;
    // NextToken takes a 1-based position and must move it past each token, or this loop would not
    // end; an empty line yields no fields at all.
    int position = 1;
    const int n = int(line.size());
    while (position <= n)
        fields << NextToken(line, position, o.delimiters, o.consecutive, o.qualifier);
    return fields;
}

void ReadAcceptedLines(const QString& path, const TextImportOptions& o,
                       const std::function<bool(const QString&, qint64)>& accepted, TextLineReader** readerOut)
{
    TextLineReader reader(path, o.encoding);
    reader.open();
    // The pointer names this local reader, so it is only usable while this call runs; the end of
    // the loop sets it back to null.
    if (readerOut)
        *readerOut = &reader;
    QString line;
    qint64 physical = 0;
    // A startRow of 3 skips two lines, while 1, 0 or a negative value skips none; a file shorter
    // than the skip ends the read with no callback.
    for (int skip = o.startRow - 1; skip > 0; --skip) {
        if (!reader.readLine(line))
            return;
        ++physical;
    }
    // "*" takes every line; testing it would only cost time.
    const bool filtered = !o.filter.isEmpty() && o.filter != u"*";
    while (reader.readLine(line)) {
        // Every line read is counted, filtered and empty ones too, so physical stays the line's
        // number in the file.
        ++physical;
        if (filtered && !WildcardMatch(line, o.filter))
            continue;
        // Empty lines are dropped after the filter, so even a filter that matches empty text
        // cannot let them through.
        if (line.isEmpty())
            continue;
        if (!accepted(line, physical))
            break;
    }
    if (readerOut)
        *readerOut = nullptr;
}

std::vector<QStringList> PreviewTextFile(const QString& path, const TextImportOptions& o, bool split, int limit)
{
    std::vector<QStringList> rows;
    if (limit <= 0)
        return rows;
    // Returning false once rows reaches limit stops the read: with 25, the 25th line taken is the
    // last.
    ReadAcceptedLines(path, o, [&](const QString& line, qint64) {
        rows.push_back(split ? SplitTextLine(line, o) : QStringList{line});
        return int(rows.size()) < limit;
    });
    return rows;
}

QString TextImportResult::summary() const
{
    // A cancelled import is reported with its own text; both texts carry the number of records
    // added.
    QString s = cancelled ? ResText(2408).arg(added) : ResText(2405).arg(added);
    if (refused > 0) {
        s += u'\n' + ResText(2406).arg(refused);
        for (const RefusedReason& r : reasons)
            s += u'\n' + ResText(2407).arg(r.reason).arg(r.count).arg(r.firstLine);
    }
    return s;
}

namespace {

// Keeps the reasons in the order first met, with a bounded number of them.
class Refusals {
public:
    explicit Refusals(TextImportResult& r) : m_r(r) {}
    void add(const QString& reason, qint64 line)
    {
        // refused counts every refusal, while each entry's count tallies only those of its own
        // reason.
        ++m_r.refused;
        auto it = m_index.constFind(reason);
        if (it != m_index.constEnd()) {
            ++m_r.reasons[size_t(*it)].count;
            return;
        }
        constexpr int kMaxReasons = 20;
        // After 20 distinct reasons, a new reason is counted on the last entry instead of getting
        // its own. The 21st and later reasons add to the 20th entry's count, and that entry keeps
        // its own text and first line.
        if (int(m_r.reasons.size()) >= kMaxReasons) {
            ++m_r.reasons.back().count;
            return;
        }
        m_index.insert(reason, int(m_r.reasons.size()));
        m_r.reasons.push_back({reason, 1, line});
    }

private:
    TextImportResult& m_r;
    QHash<QString, int> m_index;
};

} // namespace

TextImportResult ImportTextFile(const QString& path, const TextImportOptions& o, db::Recordset& rs,
                                const QStringList& columnMap, db::Connection* tx,
                                const std::function<bool(qint64, double)>& progress)
{
    TextImportResult result;
    Refusals refusals(result);

    // Column -> field index of the record set, -1 when the column is not taken.
    std::vector<int> target;
    // isText[c] tells whether column c goes to a text or memo field; an unmapped column counts as
    // not text.
    std::vector<bool> isText;
    for (const QString& name : columnMap) {
        int index = -1;
        // Names match without regard to case; an empty name matches nothing and stays -1.
        for (int i = 0; i < rs.Fields().Count() && !name.isEmpty(); ++i)
            if (rs.Fields()[i].Name().compare(name, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        target.push_back(index);
        const int type = index >= 0 ? rs.Fields()[index].Type() : 0;
        isText.push_back(type == db::dbText || type == db::dbMemo);
    }

    constexpr qint64 kBatch = 20000;   // records per transaction
    constexpr qint64 kProgressEvery = 500;
    bool inTx = false;
    // A transaction begins lazily, with the first line after a commit, and only when tx is given.
    auto beginTx = [&] {
        if (tx && !inTx) {
            tx->begin();
            inTx = true;
        }
    };
    auto commitTx = [&] {
        if (inTx) {
            inTx = false;
            tx->commit();
        }
    };

    TextLineReader* reader = nullptr;
    qint64 records = 0;
    // The share of the file read, or 1.0 while no reader is lent or the file is empty.
    auto share = [&] {
        return reader && reader->size() > 0 ? double(reader->bytesRead()) / double(reader->size()) : 1.0;
    };
    try {
        ReadAcceptedLines(
            path, o,
            [&](const QString& line, qint64 physical) {
                beginTx();
                ++records;
                rs.AddNew();
                int position = 1;
                const int n = int(line.size());
                bool refused = false;
                // Tokens are still read after a refusal and past the mapped columns; only their
                // values are ignored.
                for (size_t col = 0; position <= n; ++col) {
                    const QString value = NextToken(line, position, o.delimiters, o.consecutive, o.qualifier);
                    if (refused || col >= target.size() || target[col] < 0)
                        continue;
                    // An empty value is written only to text and memo fields; any other field is
                    // left unset.
                    if (value.isEmpty() && !isText[col])
                        continue;
                    try {
                        rs.Fields(target[col]).setValue(value);
                    } catch (const VtError& e) {
                        // Only the first column that fails is reported for a line, and the whole
                        // record is then dropped.
                        refusals.add(ResText(2413).arg(columnMap[int(col)], e.message()), physical);
                        refused = true;
                    }
                }
                if (refused) {
                    rs.CancelUpdate();
                } else {
                    try {
                        rs.Update();
                        ++result.added;
                    } catch (const VtError& e) {
                        rs.CancelUpdate();
                        refusals.add(ResText(2414).arg(e.message()), physical);
                    }
                }
                // records counts accepted lines, refused ones too. Every 20000 the batch is
                // committed and the next line opens another, so 45000 lines commit at 20000, at
                // 40000 and at the end.
                if (records % kBatch == 0)
                    commitTx();
                // Progress is asked every 500 lines. A false answer marks the result cancelled and
                // stops the read, and the commit below keeps what was added.
                if (progress && records % kProgressEvery == 0 && !progress(records, share())) {
                    result.cancelled = true;
                    return false;
                }
                return true;
            },
            &reader);
    } catch (...) {
        // A read failure still commits the open batch, so the records added before it stay; then
        // the error is rethrown.
        commitTx();
        throw;
    }
    commitTx();
    // A final report at full share, unless the user cancelled.
    if (progress && !result.cancelled)
        progress(records, 1.0);
    return result;
}

} // namespace vt
