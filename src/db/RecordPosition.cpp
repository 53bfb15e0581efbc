// The record position caption, apart from the data control (generation
// without a window uses it too).
#include "DataBinding.h"

#include "platform/Error.h"
#include "texts/ResText.h"

namespace vt {

QString RecordPositionText(const QString& label, const db::Recordset* rs)
{
    if (!rs || !rs->isOpen())
        return {};
    try {
        return label + ' ' + QString::number(rs->AbsolutePosition() + 1) + ' ' + ResText(1127) + ' '
            + QString::number(rs->RecordCount());
    } catch (const VtError&) {
        return {};
    }
}

} // namespace vt
