/*
 * Edits the filter rows of the mail list pML through a row of boxes, a list of the rows and a
 * column of command buttons. The opener sets pML, pDB, DatabaseName and SelectStatement, then
 * calls load or run; load reads the table's field names through the hidden datFilters and fills
 * the boxes. Every command changes pML->Filters directly and then calls RefreshFilterList, which
 * rebuilds the list from the vector, so the list's lines and the vector's rows always share their
 * order. A press or a key move on a line goes through linePressed, which copies the line's texts
 * into the boxes; m_inCode marks selection changes made by code so the key handler does not answer
 * them.
 */
#include "frmFilters.h"

#include "BoundGrid.h"
#include "FixedDialog.h"
#include "MailLists.h"
#include "db/DataControl.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/DataObjects.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vt {
namespace {
// The relations in the order the relation box offers them.
const int kRelationOrder[] = {1210, 1209, 1200, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208};

// Lines are found by testing this far (23 twips) from the list's left edge,
// so a press anywhere along a line counts.
int lineProbeX(const QWidget* w) { return std::max(1, int(23 * w->logicalDpiX() / 1440.0 + 0.5)); }

// Twips to pixels at the widget's horizontal dpi, rounded to nearest: 2540 twips at 96 dpi give
// 2540 * 96 / 1440 = 169.3, so 169.
int px(const QWidget* w, int twips) { return int(twips * w->logicalDpiX() / 1440.0 + 0.5); }
} // namespace

frmFilters::frmFilters(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFilters"));
    setTag(this, 2013);

    // Fixed-choice boxes that size themselves to their longest entry; the field box changes this
    // rule later.
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    // autoDefault is off so that none of these buttons becomes the default one when it takes focus
    // and Enter does not trigger it.
    auto button = [this](const char* name, int tag) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        setTag(b, tag);
        b->setAutoDefault(false);
        return b;
    };
    cbxFiltersAppendOp = combo("cbxFiltersAppendOp");
    cbxFiltersField = combo("cbxFiltersField");
    cbxFiltersRelation = combo("cbxFiltersRelation");
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));

    lvFilters = new QTreeWidget(this);
    lvFilters->setObjectName(QStringLiteral("lvFilters"));
    lvFilters->setColumnCount(4);
    lvFilters->setRootIsDecorated(false);
    lvFilters->setUniformRowHeights(true);
    lvFilters->setAllColumnsShowFocus(true);
    lvFilters->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFilters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilters->header()->setStretchLastSection(true);
    lvFilters->header()->setSectionsMovable(false);
    setColumnTags(lvFilters, {QString(), QStringLiteral("1100"), QStringLiteral("2159"), QStringLiteral("2160")});
    // The join word's column is narrow; the value column takes what is left.
    const int widths[] = {882, 2540, 2540};
    // Only the first three columns get a width; the fourth stretches. At 96 dpi the join column is
    // 882 twips, about 59 pixels.
    for (int i = 0; i < 3; ++i)
        lvFilters->setColumnWidth(i, px(this, widths[i]));

    cmdFiltersAdd = button("cmdFiltersAdd", 2090);
    cmdFiltersEdit = button("cmdFiltersEdit", 2032);
    cmdFiltersDelete = button("cmdFiltersDelete", 2038);
    cmdFiltersDeleteAll = button("cmdFiltersDeleteAll", 2173);
    cmdFiltersClose = button("cmdFiltersClose", 2093);
    // Edit and Delete need a selected line; linePressed turns them on when one is chosen.
    cmdFiltersEdit->setEnabled(false);
    cmdFiltersDelete->setEnabled(false);

    // Never shown: the dialog uses it only for its recordset, whose fields give the names and
    // types offered in the field box.
    datFilters = new DataControl(this);
    datFilters->setObjectName(QStringLiteral("datFilters"));
    datFilters->hide();

    // The boxes in a row above the list, the buttons in a column beside both.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    grid->addWidget(cbxFiltersAppendOp, 0, 0);
    grid->addWidget(cbxFiltersField, 0, 1);
    grid->addWidget(cbxFiltersRelation, 0, 2);
    grid->addWidget(txtValue, 0, 3);
    grid->addWidget(lvFilters, 1, 0, 1, 4);
    // The field and value boxes share the room the others leave.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // A long field name would otherwise widen the box and the fixed dialog; room for 12 characters
    // is kept instead.
    cbxFiltersField->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxFiltersField->setMinimumContentsLength(12);
    txtValue->setMinimumWidth(px(this, 1695));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(7);
    for (QPushButton* b : {cmdFiltersEdit, cmdFiltersDelete, cmdFiltersDeleteAll, cmdFiltersClose}) {
        b->setMinimumWidth(px(this, 1095));
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    cmdFiltersAdd->setMinimumWidth(px(this, 1095));
    // Add sits in the row of the boxes it reads; the other buttons stack below it beside the list.
    grid->addWidget(cmdFiltersAdd, 0, 4);
    grid->addLayout(buttons, 1, 4);
    grid->setRowStretch(1, 1);

    connect(cmdFiltersAdd, &QPushButton::clicked, this, &frmFilters::add);
    connect(cmdFiltersEdit, &QPushButton::clicked, this, &frmFilters::edit);
    connect(cmdFiltersDelete, &QPushButton::clicked, this, &frmFilters::deleteRow);
    connect(cmdFiltersDeleteAll, &QPushButton::clicked, this, &frmFilters::deleteAll);
    connect(cmdFiltersClose, &QPushButton::clicked, this, &QDialog::accept);
    // Every press, with any button, is routed to pressAt, so selection follows the line at the
    // press height rather than the list's own hit test; focus is given here along with it.
    OnMousePress(lvFilters->viewport(), [this](const QPoint& pos, Qt::MouseButton, const QPoint&) {
        pressAt(pos);
        lvFilters->setFocus(Qt::MouseFocusReason);
        return true; // the press is handled here, whichever button
    });
    // Moving through the lines with the keys fills the boxes as a press does.
    connect(lvFilters, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
        // m_inCode is set while RefreshFilterList, load and linePressed change the current item,
        // so this handler does not run linePressed again from inside those calls.
        if (!m_inCode && cur)
            linePressed(cur);
    });
}

// A linear scan over the entries; the first exact match wins.
void frmFilters::SelectComboText(QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

// The rows are shown first, so they appear even when the fields cannot be read.
bool frmFilters::load()
{
    LocalizeForm(this);
    RefreshFilterList();

    QString error;
    // With no pDB, opened is false and error stays empty, so the generic message below is shown.
    const bool opened = pDB && BindDataControl(*datFilters, *pDB, DatabaseName, SelectStatement, &error);
    cbxFiltersField->clear();
    if (const db::RecordsetPtr rs = datFilters->Recordset())
        for (const db::Field& f : rs->Fields())
            cbxFiltersField->addItem(f.Name());
    // Returns before the relation and join boxes are filled and before the dialog gets its size;
    // run then skips exec.
    if (!opened || cbxFiltersField->count() == 0) {
        // Without the table's fields no row can be made; the rows stay as they are.
        ShowError(error.isEmpty() ? QStringLiteral("The fields of the table could not be read.") : error);
        return false;
    }
    cbxFiltersField->setCurrentIndex(0);

    cbxFiltersRelation->clear();
    // The relation box follows kRelationOrder, not the order of the numbers.
    for (int id : kRelationOrder)
        cbxFiltersRelation->addItem(ResText(id));
    cbxFiltersRelation->setCurrentIndex(0);

    cbxFiltersAppendOp->clear();
    // Two join words; the one at index 0 is the default.
    cbxFiltersAppendOp->addItem(ResText(1212));
    cbxFiltersAppendOp->addItem(ResText(1211));
    cbxFiltersAppendOp->setCurrentIndex(0);

    // The guard keeps the current-item handler quiet while the list is reset to no line.
    m_inCode = true;
    lvFilters->clearSelection();
    lvFilters->setCurrentItem(nullptr);
    m_inCode = false;
    cmdFiltersEdit->setEnabled(false);
    cmdFiltersDelete->setEnabled(false);
    enableDeleteAll();
    // Somewhat larger than its design so that every column shows whole.
    MakeFixedDialog(this, 9900, 3600);
    return true;
}

void frmFilters::run()
{
    if (load())
        exec();
}

// Delete All is on only when there is a list with at least one row; with no pML it is off.
void frmFilters::enableDeleteAll() { cmdFiltersDeleteAll->setEnabled(pML && !pML->Filters.empty()); }

void frmFilters::RefreshFilterList()
{
    // Measured before the rebuild: with no rows, the next row added is the first and needs no join
    // word, so the join box is disabled.
    const bool any = pML && !pML->Filters.empty();
    // A first row has no join word to choose.
    cbxFiltersAppendOp->setEnabled(any);
    m_inCode = true;
    lvFilters->clear();
    if (pML) {
        QList<QTreeWidgetItem*> lines;
        bool first = true;
        for (const VTFilter& f : pML->Filters) {
            // The first row's join word is stored but not shown; a row without a value shows an
            // empty cell.
            lines.append(new QTreeWidgetItem(
                QStringList{first ? QString() : f.PrevOp, f.FieldName, f.Relation, f.Value.value_or(QString())}));
            first = false;
        }
        lvFilters->addTopLevelItems(lines);
    }
    // After a rebuild no line is selected, so Edit and Delete go off; the boxes keep their texts
    // for the next command.
    lvFilters->setCurrentItem(nullptr);
    m_inCode = false;
    cmdFiltersEdit->setEnabled(false);
    cmdFiltersDelete->setEnabled(false);
    enableDeleteAll();
}

// Builds a row from the boxes; FieldType is looked up by field name in datFilters' fields and
// keeps VTFilter's default when there is no recordset or no such field. Value is always set, so an
// empty box stores an empty value, not a missing one.
VTFilter frmFilters::rowFromBoxes() const
{
    VTFilter f;
    f.PrevOp = cbxFiltersAppendOp->currentText();
    f.FieldName = cbxFiltersField->currentText();
    if (const db::RecordsetPtr rs = datFilters->Recordset())
        if (const db::Field* field = rs->Fields().find(f.FieldName))
            f.FieldType = qint16(field->Type());
    f.Relation = cbxFiltersRelation->currentText();
    f.Value = txtValue->text();
    return f;
}

int frmFilters::selectedLine() const
{
    const QList<QTreeWidgetItem*> sel = lvFilters->selectedItems();
    // The list allows one selection, so the first selected item is the only one; -1 means no line.
    return sel.isEmpty() ? -1 : lvFilters->indexOfTopLevelItem(sel.front());
}

void frmFilters::add()
{
    if (!pML)
        return;
    // Always appended at the end, whatever line is selected.
    pML->Filters.push_back(rowFromBoxes());
    RefreshFilterList();
}

void frmFilters::edit()
{
    const int line = selectedLine();
    // Nothing happens without a selected line or when the selection lies past the vector's end.
    if (!pML || line < 0 || line >= int(pML->Filters.size()))
        return;
    // Replaced in place, so the row keeps its position and the rows after it are unchanged.
    pML->Filters[size_t(line)] = rowFromBoxes();
    RefreshFilterList();
}

void frmFilters::deleteRow()
{
    const int line = selectedLine();
    if (!pML || line < 0 || line >= int(pML->Filters.size()))
        return;
    // Later rows move up one place; when the first row goes, the new first row's join word stops
    // showing.
    pML->Filters.erase(pML->Filters.begin() + line);
    RefreshFilterList();
}

void frmFilters::deleteAll()
{
    if (!pML)
        return;
    // Only an explicit Yes clears the rows.
    if (prompt().ask(ResText(1153)) != Prompt::Answer::Yes)
        return;
    pML->Filters.clear();
    RefreshFilterList();
}

void frmFilters::pressAt(const QPoint& pos)
{
    // The press's x is replaced by a point near the left edge (2 pixels at 96 dpi), so a press in
    // any column or right of the last one finds the line at that height; below the last line
    // itemAt gives null.
    linePressed(lvFilters->itemAt(QPoint(lineProbeX(lvFilters), pos.y())));
}

void frmFilters::linePressed(QTreeWidgetItem* line)
{
    m_inCode = true;
    // No line: selection and the two line commands are cleared, but the boxes keep their texts.
    if (!line) {
        lvFilters->clearSelection();
        lvFilters->setCurrentItem(nullptr);
        cmdFiltersEdit->setEnabled(false);
        cmdFiltersDelete->setEnabled(false);
    } else {
        lvFilters->setCurrentItem(line);
        line->setSelected(true);
        // A text that matches no entry leaves that box unchanged, as for the first line's empty
        // join word or a field the table no longer has.
        SelectComboText(cbxFiltersAppendOp, line->text(0));
        SelectComboText(cbxFiltersField, line->text(1));
        SelectComboText(cbxFiltersRelation, line->text(2));
        txtValue->setText(line->text(3));
        cmdFiltersEdit->setEnabled(true);
        cmdFiltersDelete->setEnabled(true);
    }
    m_inCode = false;
    // Delete All follows the rows, not the selection, so it is set the same way in both cases.
    enableDeleteAll();
}

} // namespace vt
