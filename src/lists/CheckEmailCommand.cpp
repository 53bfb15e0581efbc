#include "CheckEmailCommand.h"

#include "CheckEmailAddress.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "frmErrorLog.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/DataObjects.h"


namespace vt {

QString CheckEmailLog(db::Recordset& rs, const QString& emailField)
{
    QString log;
    const db::Field* field = rs.Fields().find(emailField);
    if (!field)
        return log;
    int column = 0;
    while (&rs.Fields(column) != field)
        ++column;
    // Row by row in the set's order, read by position: the same rows and
    // positions a walk with MoveNext meets, without a move per row.
    const QString head = ResText(1126) + QLatin1Char(' ');
    const QString of = QLatin1Char(' ') + ResText(1127) + QLatin1Char(' ') + QString::number(rs.RecordCount());
    const QString empty = of + QStringLiteral(" : ") + ResText(1152) + QStringLiteral("\r\n");
    const QString invalid = of + QStringLiteral(" : ") + ResText(1155) + QStringLiteral("\r\n");
    const long count = rs.RecordCount();
    for (long pos = 0; pos < count; ++pos) {
        const QVariant v = rs.valueAt(pos, column);
        if (v.isNull())
            log += head + QString::number(pos + 1) + empty;
        else if (!CheckEmailAddress(v.toString()))
            log += head + QString::number(pos + 1) + invalid;
    }
    return log;
}

void CheckEmailCommand::run(const VTTable* table, DataControl& dat, const QString& caption)
{
    if (!table || table->EMailField.isEmpty())
        return;
    const db::RecordsetPtr rs = dat.Recordset();
    if (!rs || !rs->isOpen())
        return;
    if (rs->RecordCount() < 1) {
        prompt().inform(QStringLiteral("The table is empty"), Prompt::Icon::None);
        return;
    }
    if (!rs->Fields().find(table->EMailField)) {
        ShowError(ResText(1148) + table->EMailField + ResText(1149));
        return;
    }
    if (m_log)
        m_log->clear();

    QString log;
    try {
        // The first move goes through the control's notices, so what was
        // typed into the current record is saved; a refusal ends the check.
        rs->MoveFirst();
        if (rs->EditMode() != db::dbEditNone || rs->AbsolutePosition() != 0)
            return;
        log = CheckEmailLog(*rs, table->EMailField);
        rs->MoveLast();
    } catch (const VtError& e) {
        ShowError(e);
        return;
    }

    if (log.isEmpty()) {
        prompt().inform(QStringLiteral("All e-mail addresses are OK for this table."), Prompt::Icon::None);
        return;
    }
    if (!m_log)
        m_log = new frmErrorLog(m_owner);
    m_log->setText(log);
    m_log->setWindowTitle(caption);
    m_log->show();
    m_log->raise();
    m_log->activateWindow();
}

} // namespace vt
