#include "CheckEmailCommand.h"

#include "CheckEmailAddress.h"
#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "frmErrorLog.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/ResText.h"
#include "workspace/DataObjects.h"

#include <QSignalBlocker>

namespace vt {

QString CheckEmailLog(db::Recordset& rs, const QString& emailField)
{
    QString log;
    const db::Field* field = rs.Fields().find(emailField);
    if (!field)
        return log;
    const QString label = ResText(1126);
    const QString empty = QStringLiteral(" : ") + ResText(1152) + QStringLiteral("\r\n");
    const QString invalid = QStringLiteral(" : ") + ResText(1155) + QStringLiteral("\r\n");
    if (rs.BOF() && !rs.EOF_())
        rs.MoveFirst();
    while (!rs.EOF_()) {
        QVariant v;
        bool read = true;
        try {
            v = field->Value();
        } catch (const VtError&) {
            read = false; // a row deleted meanwhile
        }
        if (read) {
            if (v.isNull())
                log += RecordPositionText(label, &rs) + empty;
            else if (!CheckEmailAddress(v.toString()))
                log += RecordPositionText(label, &rs) + invalid;
        }
        rs.MoveNext();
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
        {
            // The walk itself moves silently: the views follow the last move only.
            const QSignalBlocker quiet(&dat);
            log = CheckEmailLog(*rs, table->EMailField);
        }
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
