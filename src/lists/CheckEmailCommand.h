#pragma once
// Check Email Addresses: tests the e-mail value of every row of the table
// pane's record set with CheckEmailAddress and lists the rows that fail in
// the error log window, or says that all of them pass.
#include "frmErrorLog.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace vt {

class DataControl;
class VTTable;

namespace db {
class Recordset;
}

// The log text of a check of rs by its column emailField: one line per row
// whose value is null ("Record n of m : The EMail field is empty") or fails
// CheckEmailAddress ("... : Invalid EMail Address"), each ending in CR LF,
// in the set's order. The record set does not move.
QString CheckEmailLog(db::Recordset& rs, const QString& emailField);

class CheckEmailCommand {
public:
    // owner: the window that owns the one log window.
    explicit CheckEmailCommand(QWidget* owner) : m_owner(owner) {}

    // Runs the check over the record set of dat for table. caption: the
    // command's caption without its accelerator, the log window's title.
    void run(const VTTable* table, DataControl& dat, const QString& caption);

    // The log window, made on first use and reused; nullptr before.
    frmErrorLog* log() const { return m_log; }

private:
    QWidget* m_owner;
    QPointer<frmErrorLog> m_log;
};

} // namespace vt
