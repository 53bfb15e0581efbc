#pragma once
// Data sources reached through ODBC (unixODBC): the connect string
// "ODBC;DSN=name;UID=...;PWD=..." or a driver connection string
// ("ODBC;DRIVER={PostgreSQL Unicode};SERVER=...;DATABASE=..."). Statements run
// on the source, rewritten for its dialect (OdbcSql.h); rows are fetched as
// the record sets read them. A table is updatable when its primary key is one
// whole-number column; other tables and views are read-only.
//
// Passwords never stay in a connect string the program keeps: they are taken
// out (TakePassword) and held in memory for the run, keyed by the rest of the
// connect string. When a source refuses the login and no password is known,
// the password question (if installed) asks for one.
#include "Driver.h"

#include <functional>
#include <optional>

namespace vt::db {

class OdbcDriver : public Driver {
public:
    QString name() const override { return QStringLiteral("ODBC"); }
    bool accepts(const OpenRequest& r) const override;
    ConnectionPtr open(const OpenRequest& r) override;
};

// A data source of odbc.ini (user and system).
struct OdbcSource {
    QString name;
    QString description; // the driver's name
};
std::vector<OdbcSource> OdbcDataSources();

// The connect string without its PWD part; the password, when there is one,
// is remembered for the rest of the run under that string.
QString TakePassword(const QString& connect);
// The connect string with PWD removed (nothing remembered).
QString WithoutPassword(const QString& connect);
// Forgets every remembered password.
void ForgetPasswords();

// Asks for the password of a source (named by the connect string without
// password); nullopt when the user cancels. Not installed: never asked.
using PasswordQuestion = std::function<std::optional<QString>(const QString& source)>;
void SetPasswordQuestion(PasswordQuestion q);

} // namespace vt::db
