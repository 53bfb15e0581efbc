#pragma once
// What the benchmarks on the million-row contacts table share: the table
// itself, made once into a file and kept when the caller names a folder, and
// the figures' helpers (processor time, peak memory, medians).
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace bench {

// 1,000,000 contacts: every hundredth e-mail null and the next one empty,
// twenty cities in turn (York is every twentieth row), ages 18 to 77.
inline const char* kMillionContactsSql = R"(
BEGIN;
CREATE TABLE Contacts (ID INTEGER PRIMARY KEY, FirstName TEXT(50), LastName TEXT(50), EMail TEXT(100),
  Company TEXT(80), City TEXT(50), Age INTEGER, JoinDate DATETIME, Subscribed BOOLEAN);
CREATE TEMP TABLE Cities (k INTEGER PRIMARY KEY, name TEXT);
INSERT INTO Cities VALUES (0,'Bergen'),(1,'Lyon'),(2,'Porto'),(3,'Graz'),(4,'Tampere'),(5,'Utrecht'),(6,'Brno'),
  (7,'Cork'),(8,'York'),(9,'Leeds'),(10,'Turin'),(11,'Split'),(12,'Ghent'),(13,'Basel'),(14,'Malmo'),(15,'Oulu'),
  (16,'Riga'),(17,'Tartu'),(18,'Bremen'),(19,'Aarhus');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO Contacts SELECT i, 'First' || i, 'Last' || (i % 9973),
  CASE WHEN i % 100 = 0 THEN NULL WHEN i % 100 = 1 THEN '' ELSE
    'person' || i || '@example.' || (CASE i % 3 WHEN 0 THEN 'com' WHEN 1 THEN 'org' ELSE 'net' END) END,
  'Company ' || (i % 997), (SELECT name FROM Cities WHERE k = i % 20), 18 + (i * 7) % 60,
  date('2015-01-01', '+' || (i % 3000) || ' days'), CASE WHEN i % 3 = 2 THEN 0 ELSE -1 END FROM n;
COMMIT;
)";

// Makes the table in file unless the file exists; false (with a line said)
// when that fails.
inline bool MakeMillionContacts(const QString& file)
{
    if (QFile::exists(file))
        return true;
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, kMillionContactsSql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        std::printf("making the table failed: %s\n", err ? err : "?");
    sqlite3_free(err);
    sqlite3_close(db);
    if (ok)
        std::printf("made %s (1,000,000 rows, %.0f MB) in %.1f s\n", qPrintable(file),
                    QFile(file).size() / 1048576.0, t.elapsed() / 1000.0);
    return ok;
}

// Processor time (user + system) in ms of this process (RUSAGE_SELF) or of
// its finished children (RUSAGE_CHILDREN).
inline double CpuMs(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A line of /proc/self/status in kB ("VmHWM:" peak, "VmRSS:" now); -1 when unknown.
inline long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
