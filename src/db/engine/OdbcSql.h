#pragma once
// The statements the engine hands a connection are in SQLite's dialect (what
// JetSql produces, plus the engine's own paging and counting queries). A data
// source reached through ODBC speaks its own; this rewrites the one into the
// other with Jet's meaning kept:
//   [name], "name"               "name" (the source's identifier quotes)
//   'text'                       'text'
//   x LIKE 'p' [ESCAPE '\']      x ILIKE 'p' (letter case ignored)
//   x MATCH 'jet pattern'        x ~* '^regex$' (#, lists, letters beyond ASCII)
//   a = 'b' COLLATE JETNOCASE    lower(CAST(a AS TEXT)) = lower('b'), the same
//                                for the other comparisons, BETWEEN and IN
//   ORDER BY x COLLATE JETNOCASE ORDER BY x (the source's own collation)
//   FROM (SELECT ...)            FROM (SELECT ...) AS vt_q1 (an alias is required)
//   LIMIT -1                     dropped
// Sources whose SQL is SQLite's (the SQLite ODBC driver) keep the text, with
// the engine's collation and matcher replaced by what that driver has
// (COLLATE NOCASE, lower(x) GLOB 'pattern').
#include <QSet>
#include <QString>

namespace vt::db {

enum class ServerDialect { PostgreSQL, SQLite, Generic };

// booleanColumns: case-folded names of the source's flag columns; a flag
// compared with -1 or 0 (Jet's True and False) is compared as Jet does.
// Throws VtError for what the source cannot express.
QString TranslateForServer(const QString& sqliteSql, ServerDialect dialect,
                           const QSet<QString>& booleanColumns = {});

// A Jet wildcard pattern (* ? # [list] [!list]) as an anchored POSIX
// regular expression.
QString JetPatternToRegex(const QString& jet);
// The same as an SQLite GLOB pattern.
QString JetPatternToGlob(const QString& jet);

} // namespace vt::db
