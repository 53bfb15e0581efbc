/*
 * Builds the engine's failure messages as plain functions that return a fixed English text, with
 * any given name or number spliced in as it stands. Callers throw them inside VtError, as
 * OdbcConnection does with Closed, CannotOpen and NotSupported, so that a failure reads like a
 * database engine's own report. No function quotes, escapes or trims its argument, so a name that
 * holds an apostrophe appears unchanged inside the quotes.
 */
#pragma once
// The engine's own failure messages, in one place. They are the engine's
// texts (as a database engine reports them), not the program's text table.
#include <QString>

namespace vt::db::msg {

inline QString NoSuchFile(const QString& name) { return "Could not find file '" + name + "'."; }
inline QString NotAFolder(const QString& name)
{
    return "'" + name + "' is not a valid path.  Make sure that the path name is spelled correctly and that you are connected to the server on which the file resides.";
}
inline QString NotADatabase(const QString& name)
{
    return "Unrecognized database format '" + name + "'.";
}
inline QString FormatNotSupported(const QString& connect)
{
    return "Databases of the kind '" + connect + "' are not supported yet.";
}
inline QString OdbcNotSupported() { return QStringLiteral("ODBC data sources are not supported yet."); }
inline QString Locked(const QString& name)
{
    return "The database '" + name + "' is locked by another user or program.  Try again later.";
}
inline QString Corrupt(const QString& name)
{
    return "The database '" + name + "' is damaged and cannot be read.";
}
// The reason follows the colon unchanged and keeps its own final punctuation; OdbcDriver::open
// passes the driver's diagnostic text here, and diagnostics always ends that text with a period.
inline QString CannotOpen(const QString& name, const QString& why)
{
    return "The database '" + name + "' cannot be opened: " + why;
}
inline QString AlreadyExists(const QString& name) { return "Database '" + name + "' already exists."; }
inline QString SecondStatement() { return QStringLiteral("Characters found after end of SQL statement."); }
inline QString EmptyStatement() { return QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."); }
// The count fills the %1 placeholder, so Parameters(2) gives "Too few parameters. Expected 2."
inline QString Parameters(int n) { return QStringLiteral("Too few parameters. Expected %1.").arg(n); }
inline QString BadDate(const QString& lit) { return "Syntax error in date in query expression '" + lit + "'."; }
inline QString Unterminated(const QString& what) { return "Syntax error in query: unterminated " + what + "."; }
inline QString Closed() { return QStringLiteral("Object invalid or no longer set."); }
inline QString NoCurrentRecord() { return QStringLiteral("No current record."); }
inline QString NotUpdatable() { return QStringLiteral("Database or object is read-only."); }
inline QString NoEdit() { return QStringLiteral("Update or CancelUpdate without AddNew or Edit."); }
inline QString Deleted() { return QStringLiteral("Record is deleted."); }
inline QString ItemNotFound(const QString& name) { return "Item not found in this collection: '" + name + "'."; }
inline QString Conversion() { return QStringLiteral("Data type conversion error."); }
inline QString Overflow() { return QStringLiteral("Overflow."); }
inline QString TooSmall()
{
    return QStringLiteral("The field is too small to accept the amount of data you attempted to add.  Try inserting or pasting less data.");
}
inline QString BadBookmark() { return QStringLiteral("Not a valid bookmark."); }
// The subject leads the sentence, so NotSupported("Linking a table") gives "Linking a table is not
// supported by this database."
inline QString NotSupported(const QString& what) { return what + " is not supported by this database."; }

} // namespace vt::db::msg
