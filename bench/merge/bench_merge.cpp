// Merges a 2 KB body with 20 placeholders for 100,000 rows on one core and
// prints merged messages per second: once over rows already in memory (the
// merge alone), once over a real record set of a SQLite file (reading the
// rows and merging them, as message generation does).
#include "db/engine/Engine.h"
#include "messages/MailMerge.h"
#include "messages/RecordsetRecord.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QVector>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace vt;

namespace {
// Each timed pass makes kRows merges; kFields is both the number of placeholders in the body and
// the number of data columns.
constexpr int kRows = 100000;
constexpr int kFields = 20;

// A row held in memory, its fields numbered as the record set adapter numbers
// them.
class Row : public MergeRecord {
public:
    // Keeps a reference to the index, so the hash must outlive the Row; setValues points it at
    // another row without rebuilding anything.
    Row(const QHash<QString, int>& index, const QVector<QVariant>* values) : m_index(index), m_values(values) {}
    void setValues(const QVector<QVariant>* v) { m_values = v; }
    bool hasField(const QString& name) const override { return m_index.contains(name); }
    QString fieldText(const QString& name) const override
    {
        auto it = m_index.constFind(name);
        // A name not in the index gives an empty string.
        return it == m_index.constEnd() ? QString() : ValueText((*m_values)[*it]);
    }
    // Gives -1 for an unknown name; fieldTextAt reads its number with no check, so n has to be one
    // fieldNumber returned.
    int fieldNumber(const QString& name) const override { return m_index.value(name, -1); }
    QString fieldTextAt(int n) const override { return ValueText((*m_values)[n]); }

private:
    const QHash<QString, int>& m_index;
    const QVector<QVariant>* m_values;
};

// Appends sentences of about 60 characters, each with one placeholder [Field0] to [Field19];
// twenty of them make about 1,200 characters, so the first loop ends at the break, and the second
// pads the body past 2,048 characters with text that holds no placeholder.
QString makeBody()
{
    QString body;
    int f = 0;
    while (body.size() < 2048) {
        body += QStringLiteral("Some words of the letter, written for the reader [Field%1], ").arg(f % kFields);
        // f is counted before the test, so a line break follows the 4th, 8th, 12th, 16th and 20th
        // sentence.
        if (++f % 4 == 0)
            body += QStringLiteral("\r\n");
        if (f == kFields)
            break;
    }
    while (body.size() < 2048)
        body += QStringLiteral("More plain text without any placeholder in it at all. ");
    return body;
}

QVariant valueOf(int row, int field)
{
    // Fields 0, 3, ..., 18 are integers, the rest text, matching the column types makeDatabase
    // uses; row 2 gives 17 in field 3 and "Value 2" in field 1.
    return (field % 3 == 0) ? QVariant(qlonglong(row * 7 + field)) : QVariant(QStringLiteral("Value %1").arg(row));
}

bool makeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // ID first, then Field0 to Field19, so the INSERT takes 21 parameters.
    QString create = QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY");
    QString insert = QStringLiteral("INSERT INTO T VALUES (?");
    for (int f = 0; f < kFields; ++f) {
        create += QStringLiteral(", Field%1 %2").arg(f).arg(f % 3 == 0 ? "INTEGER" : "TEXT(50)");
        insert += QStringLiteral(", ?");
    }
    create += ')';
    insert += ')';
    // All inserts run in one transaction, which COMMIT ends after the loop.
    bool ok = sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* s = nullptr;
    ok = ok && sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK;
    for (int r = 0; ok && r < kRows; ++r) {
        // Parameter 1 is ID (r + 1), so field f binds at f + 2.
        sqlite3_bind_int(s, 1, r + 1);
        for (int f = 0; f < kFields; ++f) {
            const QVariant v = valueOf(r, f);
            if (f % 3 == 0) {
                sqlite3_bind_int64(s, f + 2, v.toLongLong());
            } else {
                const QByteArray t = v.toString().toUtf8();
                // The bytes of t go away at the end of the iteration, so SQLITE_TRANSIENT makes
                // SQLite copy them.
                sqlite3_bind_text(s, f + 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        // The statement is reset for the next row; the loop stops at the first failure and ok
        // stays false.
        ok = sqlite3_step(s) == SQLITE_DONE && sqlite3_reset(s) == SQLITE_OK;
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Wall time and this process's processor time (the machine may be shared).
struct Clock {
    QElapsedTimer wall;
    // Both clocks start when a Clock is made, so it is made right before the loop it measures.
    std::clock_t cpu = std::clock();
    Clock() { wall.start(); }
};

void report(const char* what, const QString& body, const Clock& c, qsizetype chars)
{
    const double wall = c.wall.nsecsElapsed() / 1e9;
    const double cpu = double(std::clock() - c.cpu) / CLOCKS_PER_SEC;
    // The rate is given per wall second and per processor second; the output size shows how much
    // text the merges produced.
    std::printf("%s: body %lld chars, %d placeholders, %d rows: %.3f s wall, %.3f s cpu; %.0f merged messages/s "
                "(%.0f per cpu second; %lld chars out)\n",
                what, static_cast<long long>(body.size()), kFields, kRows, wall, cpu, kRows / wall, kRows / cpu,
                static_cast<long long>(chars));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString body = makeBody();

    // The merge alone: 1,024 different rows, taken in turn.
    QHash<QString, int> index;
    for (int f = 0; f < kFields; ++f)
        index.insert(QStringLiteral("Field%1").arg(f), f);
    // 1,024 rows are built before the clock starts, so making the values is not timed; row r uses
    // entry r % 1024.
    QVector<QVector<QVariant>> rows(1024, QVector<QVariant>(kFields));
    for (int r = 0; r < rows.size(); ++r)
        for (int f = 0; f < kFields; ++f)
            rows[r][f] = valueOf(r, f);
    {
        Row row(index, &rows[0]);
        qsizetype total = 0;
        const Clock c;
        for (int r = 0; r < kRows; ++r) {
            row.setValues(&rows[r % rows.size()]);
            // The merged lengths are summed, so every merge result is used.
            total += MergeFields(body, row).size();
        }
        report("rows in memory", body, c, total);
    }

    // Reading the rows from a SQLite file through the engine, and merging them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("merge.mdb"));
    if (!makeDatabase(path)) {
        std::fprintf(stderr, "could not build %s\n", qPrintable(path));
        return 1;
    }
    try {
        db::DatabasePtr db = db::Engine().OpenUnlisted(path, false, true, QString(), db::dbUseJet);
        db::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT * FROM [T]"), db::dbOpenDynaset);
        // The adapter is bound to rs once; the loop moves rs, and each merge reads whatever row is
        // current.
        RecordsetRecord row(*rs);
        qsizetype total = 0;
        // Started after the database and record set are open, so opening them is not timed.
        const Clock c;
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            total += MergeFields(body, row).size();
        report("record set of a SQLite file", body, c, total);
        rs->Close();
        db->Close();
    } catch (const VtError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
