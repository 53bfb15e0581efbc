#pragma once
// Shared helpers of the mail list tests: a real SQLite contacts table with
// the awkward values mail lists meet (letter case, nulls, empty texts, quotes
// in addresses and names), and a compact way to write a mail list.
#include "../db/DbTestUtil.h"

#include "db/engine/Engine.h"
#include "db/engine/Recordset.h"
#include "platform/Error.h"
#include "workspace/DataObjects.h"

#include <QStringList>

namespace liststest {

// Ids 1..10.
inline const char* contactsSql()
{
    return "CREATE TABLE Contacts (ID INTEGER PRIMARY KEY, Name TEXT(50), City TEXT(50), EMail TEXT(100),"
           " Age INTEGER, Nick TEXT(30), Notes MEMO);"
           "INSERT INTO Contacts VALUES (1, 'Ann Archer', 'York', 'ann@example.com', 30, 'Annie', 'likes tea');"
           "INSERT INTO Contacts VALUES (2, 'Bob Baker', 'new york', 'BOB@EXAMPLE.ORG', 41, NULL, NULL);"
           "INSERT INTO Contacts VALUES (3, 'Cleo Cruz', 'Yorkshire', NULL, 25, '', 'tea and cake');"
           "INSERT INTO Contacts VALUES (4, 'Dan O''Brien', 'Dover', 'o''brien@example.com', NULL, 'Big \"D\"', NULL);"
           "INSERT INTO Contacts VALUES (5, 'Eve Eden', 'Evian', '', 52, 'Eve', NULL);"
           "INSERT INTO Contacts VALUES (6, 'Fay Fox', NULL, 'fay@example.com', 19, NULL, NULL);"
           "INSERT INTO Contacts VALUES (7, 'Gus Grey', 'Graz', 'gus@example.com', 30, 'Gus', NULL);"
           "INSERT INTO Contacts VALUES (8, 'Hal Hill', 'YORK', 'hal@example.com', 64, 'Hal', NULL);"
           "INSERT INTO Contacts VALUES (9, 'Ida Ives', 'Ypres', 'ida\"q@example.com', 45, NULL, NULL);"
           "INSERT INTO Contacts VALUES (10, 'Jo Jansen', 'Jena', 'jo@example.com', 33, 'JJ', NULL);";
}

inline vt::VTFilter row(const QString& prevOp, const QString& field, int type, const QString& rel,
                        const vt::OptText& value)
{
    vt::VTFilter f;
    f.PrevOp = prevOp;
    f.FieldName = field;
    f.FieldType = qint16(type);
    f.Relation = rel;
    f.Value = value;
    return f;
}

// Filter rows written "Field|type|Relation|Value", a leading "And:" or "Or:"
// giving the join word (else "Or"); "|" separates so values may hold commas.
inline void setRows(vt::VTMailList& ml, const QStringList& rows)
{
    ml.Filters.clear();
    for (const QString& r : rows) {
        QString text = r, op = QStringLiteral("Or");
        if (text.startsWith(QLatin1String("And:")) || text.startsWith(QLatin1String("Or:"))) {
            op = text.section(':', 0, 0);
            text = text.section(':', 1);
        }
        const QStringList p = text.split('|');
        ml.Filters.push_back(row(op, p[0], p[1].toInt(), p[2], p.size() > 3 ? vt::OptText(p[3]) : std::nullopt));
    }
}

// The IDs of the rows of a Jet SELECT, in ascending order; "error: ..." as the
// only element when the engine refuses it.
inline QStringList ids(vt::db::Database& db, const QString& select)
{
    QStringList out;
    try {
        vt::db::RecordsetPtr rs = db.OpenRecordset(select, vt::db::dbOpenSnapshot);
        while (!rs->EOF_()) {
            out << rs->Fields(QStringLiteral("ID")).Value().toString();
            rs->MoveNext();
        }
    } catch (const vt::VtError& e) {
        return {QStringLiteral("error: ") + e.message()};
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return out;
}

} // namespace liststest
