/*
 * Presents an engine record set to the grid as a Qt table model. The model registers as the record
 * set's listener and maps row inserts, removals, updates and resets to the matching model signals;
 * it drops the record set on the closing notice. bindTo follows a DataControl, taking its record
 * set at once and again whenever recordsetChanged fires. Cells are read through valueAt by row and
 * column. A write first moves the record set's current position to the row, then calls Edit, sets
 * the value and calls Update.
 */
#include "RecordsetModel.h"

#include "DataControl.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <limits>

namespace vt {

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordsetModel::~RecordsetModel()
{
    // The listener is removed so the record set never calls back into a destroyed model.
    if (m_rs)
        m_rs->removeListener(this);
}

void RecordsetModel::detach()
{
    if (m_rs)
        m_rs->removeListener(this);
    m_rs.reset();
    m_rows = m_cols = 0;
}

void RecordsetModel::setRecordset(db::RecordsetPtr rs)
{
    // The reset brackets the swap, so views drop their rows before the counts change.
    beginResetModel();
    detach();
    m_rs = std::move(rs);
    if (m_rs && m_rs->isOpen()) {
        m_rs->addListener(this);
        // Qt models count rows in int, so the count is capped at INT_MAX.
        m_rows = int(std::min<long>(m_rs->RecordCount(), std::numeric_limits<int>::max()));
        m_cols = m_rs->Fields().Count();
    } else {
        // A record set that is not open is dropped, so whenever m_rs is set it is open and
        // listened to.
        m_rs.reset();
    }
    endResetModel();
}

void RecordsetModel::bindTo(DataControl* dat)
{
    // Only one control is followed at a time, so the old connection is removed first.
    if (m_datConn)
        disconnect(m_datConn);
    m_dat = dat;
    if (dat) {
        // Each new record set of the control replaces the model's record set.
        m_datConn = connect(dat, &DataControl::recordsetChanged, this, [this] {
            if (m_dat)
                setRecordset(m_dat->Recordset());
        });
        setRecordset(dat->Recordset());
    } else {
        setRecordset(nullptr);
    }
}

// The table is flat: a valid parent has no children.
int RecordsetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int RecordsetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_cols; }

QString RecordsetModel::displayText(const QVariant& v, int type)
{
    if (v.isNull())
        return {};
    // A Bool shows as "True" or "False". A date-time at 00:00 shows only the date in the locale's
    // short format; at 14:30 the short time is added.
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        const QLocale loc;
        QString s = loc.toString(dt.date(), QLocale::ShortFormat);
        if (dt.time() != QTime(0, 0))
            s += ' ' + loc.toString(dt.time(), QLocale::ShortFormat);
        return s;
    }
    case QMetaType::Float: {
        // The shortest text that reads back as the same single-precision number.
        char buf[64];
        // For example, 0.1f prints as 0.1 and not as 0.100000001490116.
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toFloat());
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    case QMetaType::Double:
        // Currency shows two decimals in the user's locale, so 3.5 becomes 3.50; other doubles use
        // the shortest text that reads back as the same value.
        if (type == db::dbCurrency)
            return QLocale().toString(v.toDouble(), 'f', 2);
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray: return QStringLiteral("(binary)");
    default: return v.toString();
    }
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    // Indexes past the cached counts return nothing, so cells outside the last known shape stay
    // empty.
    if (!m_rs || !index.isValid() || index.row() >= m_rows || index.column() >= m_cols)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole
        && role != Qt::TextAlignmentRole)
        return {};
    const int type = m_rs->Fields(index.column()).Type();
    if (role == Qt::TextAlignmentRole) {
        // The engine's type codes from dbByte to dbDouble count as numbers and are aligned right.
        const bool number = type >= db::dbByte && type <= db::dbDouble;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    QVariant v;
    try {
        v = m_rs->valueAt(index.row(), index.column());
    } catch (const VtError&) {
        return {};
    }
    // Boolean cells appear only as check states: they have no display text, and the edit role
    // gives the raw value.
    if (type == db::dbBoolean) {
        if (role == Qt::CheckStateRole)
            return v.isNull() ? QVariant() : QVariant(v.toBool() ? Qt::Checked : Qt::Unchecked);
        return role == Qt::EditRole ? v : QVariant();
    }
    if (role == Qt::CheckStateRole)
        return {};
    if (role == Qt::EditRole)
        return v.typeId() == QMetaType::QDateTime ? QVariant(displayText(v, type)) : v;
    return displayText(v, type);
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !m_rs)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Horizontal)
        return section < m_cols ? m_rs->Fields(section).Name() : QVariant();
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_rs || !index.isValid())
        return f;
    // Cells are editable only when setEditable allowed it and the engine reports the record set
    // updatable; boolean cells are toggled by their check state instead of opening an editor.
    if (m_editable && m_rs->Updatable()) {
        if (m_rs->Fields(index.column()).Type() == db::dbBoolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_rs || !index.isValid() || !m_editable || !m_rs->Updatable())
        return false;
    const int type = m_rs->Fields(index.column()).Type();
    QVariant v = value;
    // A check toggle becomes a boolean value; any role other than these two is refused.
    if (role == Qt::CheckStateRole && type == db::dbBoolean)
        v = QVariant(value.toInt() == Qt::Checked);
    else if (role != Qt::EditRole)
        return false;
    // Clearing a Long cell writes Null, while clearing a Text or Memo cell writes an empty string.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty() && type != db::dbText && type != db::dbMemo)
        v = QVariant(); // an emptied cell of a number or date holds nothing
    try {
        // The edit goes to the record set's current record, so the position moves to the row first
        // and is checked again, because the engine can refuse the move.
        if (m_rs->AbsolutePosition() != index.row())
            m_rs->setAbsolutePosition(index.row());
        if (m_rs->AbsolutePosition() != index.row())
            return false; // the move was refused
        m_rs->Edit();
        m_rs->Fields(index.column()).setValue(v);
        m_rs->Update();
        return true;
    } catch (const VtError& e) {
        // CancelUpdate drops a half-done edit so the record set is not left in edit mode; the
        // message goes out through editFailed.
        m_rs->CancelUpdate();
        emit editFailed(e.message());
        return false;
    }
}

void RecordsetModel::recordsetRowsChanged(db::Recordset& rs, Change change, long position)
{
    switch (change) {
    case RowInserted:
        // An inserted row is always appended at the end, whatever position says.
        beginInsertRows({}, m_rows, m_rows);
        ++m_rows;
        endInsertRows();
        break;
    case RowRemoved:
        // Positions outside the known rows are ignored.
        if (position >= 0 && position < m_rows) {
            beginRemoveRows({}, int(position), int(position));
            --m_rows;
            endRemoveRows();
        }
        break;
    case RowUpdated:
        if (position >= 0 && position < m_rows)
            emit dataChanged(index(int(position), 0), index(int(position), m_cols - 1));
        break;
    case Reset:
        beginResetModel();
        // Only the row count is refreshed; the column count stays the same.
        m_rows = int(std::min<long>(rs.RecordCount(), std::numeric_limits<int>::max()));
        endResetModel();
        break;
    }
}

void RecordsetModel::recordsetClosing(db::Recordset&)
{
    beginResetModel();
    m_rs.reset(); // the record set is closing: drop it without touching it again
    m_rows = m_cols = 0;
    endResetModel();
}

} // namespace vt
