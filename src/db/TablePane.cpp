/*
 * Builds and drives the table pane. Its single-record view shows labelled boxes with a scroll bar
 * and record buttons beside a membership list; its grid view runs over a RecordsetModel; one
 * DataControl feeds both. showNode binds the control to the selected node, lays out the slots and
 * picks the view. The control's moved, beforeChange and recordsetChanged notices keep the boxes,
 * buttons, caption and grid row in step. Typed text is converted into the record's edit buffer
 * when a box is left, and the record is updated before any move, so the input is stored or the
 * move is cancelled. One event filter handles focus, resizes, the wheel and right clicks for the
 * child widgets, telling them apart by identity and by the slot property.
 */
#include "TablePane.h"

#include "DataBinding.h"
#include "DataControl.h"
#include "RecordsetModel.h"
#include "ValueConversion.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vt {
namespace {

// The slot property holds a widget's slot index; DataField holds the name of the field its box
// shows.
const char* const kSlot = "slot";
const char* const kDataField = "DataField";
constexpr int kActionUnload = 15; // a notice the pane always refuses

int twipsToPixels(int twips)
{
    // A twip is 1/1440 inch: at 96 dpi, 2540 twips give 2540*96/1440 = 169.3, rounded to 169
    // pixels. With no screen or a zero dpi, 96 is used.
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return int(twips * (dpi > 0 ? dpi : 96.0) / 1440.0 + 0.5);
}

// These actions leave the current record, so the pane stores what was typed before each one.
bool isMove(int action)
{
    switch (action) {
    case db::actMoveFirst:
    case db::actMovePrevious:
    case db::actMoveNext:
    case db::actMoveLast:
    case db::actAddNew:
    case db::actFind:
    case db::actBookmark: return true;
    default: return false;
    }
}

// Focus changes that do not mean the user left the control: a menu opening,
// the menu bar taking the keys, another window becoming active.
bool leavesControl(const QFocusEvent* e)
{
    const Qt::FocusReason r = e->reason();
    return r != Qt::PopupFocusReason && r != Qt::MenuBarFocusReason && r != Qt::ActiveWindowFocusReason;
}

} // namespace

TablePane::TablePane(Workspace& ws, DataControl* dat, TablePaneHost host, QWidget* parent)
    : QFrame(parent), datTable(dat), m_ws(ws), m_host(std::move(host))
{
    setObjectName(QStringLiteral("picTablePane"));

    opbTableViewSingle = new QRadioButton(this);
    opbTableViewSingle->setObjectName(QStringLiteral("opbTableViewSingle"));
    setTag(opbTableViewSingle, 2126);
    opbTableViewSingle->setChecked(true);
    opbTableViewGrid = new QRadioButton(this);
    opbTableViewGrid->setObjectName(QStringLiteral("opbTableViewGrid"));
    setTag(opbTableViewGrid, 2127);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    top->addWidget(opbTableViewSingle);
    top->addWidget(opbTableViewGrid);
    top->addSpacing(8);
    // Without a data control, a stretch takes its place.
    if (datTable)
        top->addWidget(datTable, 1);
    else
        top->addStretch(1);

    buildSingleView();
    buildGrid();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setSpacing(6);
    lay->addLayout(top);
    lay->addWidget(grpTableViewSingle, 1);
    lay->addWidget(dbgTable, 1);
    // The single view is shown first, which matches the checked radio button.
    dbgTable->hide();

    // Only the button that turns on acts, so one switch runs one view change.
    connect(opbTableViewSingle, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            viewSingle();
    });
    connect(opbTableViewGrid, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            viewAll();
    });
    if (datTable) {
        connect(datTable, &DataControl::moved, this, &TablePane::datMoved);
        connect(datTable, &DataControl::beforeChange, this, &TablePane::datBeforeChange);
        connect(datTable, &DataControl::recordsetChanged, this, &TablePane::datRecordsetChanged);
    }
    // The pane watches its own events to catch right clicks on its background.
    installEventFilter(this);
    LocalizeForm(this);
}

TablePane::~TablePane()
{
    // The control's signals are cut first so they do not reach the pane while it is torn down.
    if (datTable)
        disconnect(datTable, nullptr, this, nullptr);
}

void TablePane::buildSingleView()
{
    grpTableViewSingle = new QFrame(this);
    grpTableViewSingle->setObjectName(QStringLiteral("grpTableViewSingle"));
    grpTableViewSingle->installEventFilter(this);

    picTableViewSingleFields = new QWidget(grpTableViewSingle);
    picTableViewSingleFields->setObjectName(QStringLiteral("picTableViewSingleFields"));
    picTableViewSingleFields->setMinimumSize(160, 60);
    picTableViewSingleFields->installEventFilter(this);
    // Each slot has a label, a line edit and a check box; a field shows in the line edit or, when
    // it is boolean, in the check box. All three start hidden and carry the slot index so the
    // event filter can find them.
    for (int i = 0; i < SlotCount; ++i) {
        const QString n = QString::number(i);
        auto* l = new QLabel(picTableViewSingleFields);
        l->setObjectName("lblTableViewSingle_" + n);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setIndent(3);
        auto* e = new QLineEdit(picTableViewSingleFields);
        e->setObjectName("edtTableViewSingle_" + n);
        auto* c = new QCheckBox(picTableViewSingleFields);
        c->setObjectName("chkTableViewSingle_" + n);
        for (QWidget* w : {static_cast<QWidget*>(l), static_cast<QWidget*>(e), static_cast<QWidget*>(c)}) {
            w->setProperty(kSlot, i);
            w->installEventFilter(this);
            w->hide();
        }
        // i is captured by value, so each check box reports its own slot.
        connect(c, &QCheckBox::clicked, this, [this, i] { checkClicked(i); });
        lblTableViewSingle[size_t(i)] = l;
        edtTableViewSingle[size_t(i)] = e;
        chkTableViewSingle[size_t(i)] = c;
    }

    vscTableViewSingle = new QScrollBar(Qt::Vertical, grpTableViewSingle);
    vscTableViewSingle->setObjectName(QStringLiteral("vscTableViewSingle"));
    // LayoutSingleView later sets the real range, from 0 to the number of fields minus the slots
    // shown.
    vscTableViewSingle->setRange(0, 0);
    vscTableViewSingle->setPageStep(1);
    vscTableViewSingle->hide();
    connect(vscTableViewSingle, &QScrollBar::valueChanged, this, &TablePane::scrolled);

    auto button = [this](const char* name, int tag) {
        auto* b = new QPushButton(grpTableViewSingle);
        b->setObjectName(QString::fromLatin1(name));
        setTag(b, tag);
        b->setAutoDefault(false);
        // The buttons start disabled; UpdateRecordButtons turns them on.
        b->setEnabled(false);
        return b;
    };
    cmdTableViewSingleAdd = button("cmdTableViewSingleAdd", 2128);
    cmdTableViewSingleUpdate = button("cmdTableViewSingleUpdate", 2129);
    cmdTableViewSingleDelete = button("cmdTableViewSingleDelete", 2130);
    connect(cmdTableViewSingleAdd, &QPushButton::clicked, this, &TablePane::addRecord);
    connect(cmdTableViewSingleUpdate, &QPushButton::clicked, this, &TablePane::updateRecord);
    connect(cmdTableViewSingleDelete, &QPushButton::clicked, this, &TablePane::deleteRecord);

    lvTableViewSingleLists = new QTreeWidget(grpTableViewSingle);
    lvTableViewSingleLists->setObjectName(QStringLiteral("lvTableViewSingleLists"));
    lvTableViewSingleLists->setColumnCount(2);
    setColumnTags(lvTableViewSingleLists, {QStringLiteral("2161"), QStringLiteral("2162")});
    lvTableViewSingleLists->setRootIsDecorated(false);
    lvTableViewSingleLists->setUniformRowHeights(true);
    lvTableViewSingleLists->setAllColumnsShowFocus(true);
    lvTableViewSingleLists->setColumnWidth(0, twipsToPixels(2540) / 1);
    lvTableViewSingleLists->setEnabled(false);
    lvTableViewSingleLists->viewport()->installEventFilter(this);
    cmdTableViewSingleInclude = button("cmdTableViewSingleInclude", 2131);
    cmdTableViewSingleExclude = button("cmdTableViewSingleExclude", 2132);
    cmdTableViewSingleClearAll = button("cmdTableViewSingleClearAll", 2133);
    // The membership actions are callbacks from the owner; a button whose callback is unset does
    // nothing.
    connect(cmdTableViewSingleInclude, &QPushButton::clicked, this, [this] {
        if (membership.includeInAll)
            membership.includeInAll();
    });
    connect(cmdTableViewSingleExclude, &QPushButton::clicked, this, [this] {
        if (membership.excludeFromAll)
            membership.excludeFromAll();
    });
    connect(cmdTableViewSingleClearAll, &QPushButton::clicked, this, [this] {
        if (membership.clearAll)
            membership.clearAll();
    });

    auto* records = new QHBoxLayout;
    records->setSpacing(6);
    for (QPushButton* b : {cmdTableViewSingleAdd, cmdTableViewSingleUpdate, cmdTableViewSingleDelete})
        records->addWidget(b);
    records->addStretch(1);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(picTableViewSingleFields, 1);
    left->addLayout(records);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(lvTableViewSingleLists, 1);
    for (QPushButton* b : {cmdTableViewSingleInclude, cmdTableViewSingleExclude, cmdTableViewSingleClearAll})
        right->addWidget(b);

    auto* row = new QHBoxLayout(grpTableViewSingle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The fields side takes three parts of the width and the list two.
    row->addLayout(left, 3);
    row->addWidget(vscTableViewSingle);
    row->addLayout(right, 2);
}

void TablePane::buildGrid()
{
    dbgTable = new QTableView(this);
    dbgTable->setObjectName(QStringLiteral("dbgTable"));
    dbgTableModel = new RecordsetModel(dbgTable);
    dbgTableModel->setObjectName(QStringLiteral("dbgTableModel"));
    dbgTable->setModel(dbgTableModel);
    dbgTable->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgTable->setAlternatingRowColors(true);
    dbgTable->setWordWrap(false);
    dbgTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    QHeaderView* v = dbgTable->verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setDefaultSectionSize(dbgTable->fontMetrics().height() + 6);
    v->setHighlightSections(true);
    QHeaderView* h = dbgTable->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setDefaultSectionSize(120);
    h->setHighlightSections(true);
    h->viewport()->installEventFilter(this);
    dbgTable->installEventFilter(this);
    // bindTo makes the model follow the control's record set.
    dbgTableModel->bindTo(datTable);
    connect(h, &QHeaderView::sectionClicked, this, &TablePane::gridHeaderClicked);
    connect(dbgTable->selectionModel(), &QItemSelectionModel::currentChanged, this, &TablePane::gridCurrentChanged);
    connect(dbgTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TablePane::gridSelectionChanged);
    // A new record set lets the columns be fitted again: at once if the grid is visible, otherwise
    // when it is next shown.
    connect(dbgTableModel, &QAbstractItemModel::modelReset, this, [this] {
        m_columnsFitted = false;
        if (dbgTable->isVisible())
            fitGridColumns();
        syncGridRow();
    });
    // A refused grid edit is shown as a message.
    connect(dbgTableModel, &RecordsetModel::editFailed, this, [](const QString& m) { ShowError(m); });
}

// --- State ---

db::Recordset* TablePane::recordset() const
{
    if (!datTable)
        return nullptr;
    db::Recordset* rs = datTable->Recordset().get();
    // A closed record set counts as none, so callers test a single pointer.
    return rs && rs->isOpen() ? rs : nullptr;
}

bool TablePane::tableSelected() const
{
    const Node* n = m_ws.selectedNode();
    return n && (n->is(kind::Table()) || n->is(kind::Query()));
}

bool TablePane::recordsEditable() const { return CanEditRecords(m_ws.selected<VTDatabase>(1), recordset()); }

QString TablePane::slotField(int i) const
{
    // An index outside 0 to SlotCount-1 gives an empty name.
    return i >= 0 && i < SlotCount ? m_slots[size_t(i)].field : QString();
}

void TablePane::setFieldMenuShown(bool shown)
{
    if (m_host.fieldMenu)
        m_host.fieldMenu->menuAction()->setVisible(shown);
    if (m_host.findFieldButton)
        m_host.findFieldButton->setVisible(shown);
}

void TablePane::fillMembership()
{
    // The list is filled only while the single view is chosen.
    if (membership.fill && opbTableViewSingle->isChecked())
        membership.fill();
}

// --- Node click and views ---

void TablePane::showNode(Node* node)
{
    if (!node)
        return;
    Node* dbNode = node->parent;
    const auto* table = node->as<VTTable>();
    // A node without a VTTable binds an empty source.
    const QString source = table ? table->SelectStatement : QString();
    // The bound name is read before binding, because binding overwrites boundDatabaseName.
    const QString before = m_host.boundDatabaseName ? *m_host.boundDatabaseName : QString();
    CurrentField.clear();
    auto bind = [&] {
        if (datTable)
            UpdateDataControl(m_ws, *datTable, dbNode, source, m_host.boundDatabaseName);
        LayoutSingleView(true);
    };
    bind();
    // A control bound to another database before is bound once more.
    if (dbNode && dbNode->text != before)
        bind();
    // The grid's editability follows the newly bound record set and database.
    dbgTableModel->setEditable(recordsEditable());
    applyViewOption();
    // A box keeping the focus goes on naming its field.
    QWidget* f = QApplication::focusWidget();
    // A box that still has the focus after rebinding names its new field; otherwise the field menu
    // is hidden.
    const int i = f ? slotAt(f) : -1;
    if (i >= 0 && f->isVisibleTo(this) && !m_slots[size_t(i)].field.isEmpty()) {
        CurrentField = m_slots[size_t(i)].field;
        setFieldMenuShown(true);
    } else {
        setFieldMenuShown(false);
    }
}

void TablePane::applyViewOption()
{
    const bool grid = opbTableViewGrid->isChecked();
    grpTableViewSingle->setVisible(!grid);
    dbgTable->setVisible(grid);
    if (grid)
        fitGridColumns();
    syncGridRow();
}

void TablePane::viewSingle()
{
    dbgTable->hide();
    LayoutSingleView(true);
    grpTableViewSingle->show();
}

void TablePane::viewAll()
{
    // Switching to the grid first stores a pending record; a failure is reported and the grid
    // shows anyway.
    commitRecord(true);
    grpTableViewSingle->hide();
    dbgTable->show();
    fitGridColumns();
    syncGridRow();
}

// --- The single-record view ---

int TablePane::rowHeight() const
{
    // This is the taller of a line edit and a check box, plus 3 pixels of spacing.
    return std::max(edtTableViewSingle[0]->sizeHint().height(), chkTableViewSingle[0]->sizeHint().height()) + 3;
}

// Slot i's top in the slots' area: one box height per slot below a small
// margin (the form's 300 twips above the first slot mostly hold the option
// buttons, which sit above the area here).
int TablePane::slotTop(int i) const { return twipsToPixels(300) / 2 + i * rowHeight(); }

void TablePane::placeSlot(int i, int labelWidth)
{
    const int top = slotTop(i);
    const int h = rowHeight() - 3;
    // The boxes start after a 4-px margin, the label and an 8-px gap: a 100-px label puts them at
    // x 112, and in a 400-px area they get 400-112-4 = 284 px, never less than 40.
    const int x = 4 + labelWidth + 8;
    const int w = std::max(40, picTableViewSingleFields->width() - x - 4);
    lblTableViewSingle[size_t(i)]->setGeometry(4, top, labelWidth, h);
    edtTableViewSingle[size_t(i)]->setGeometry(x, top, w, h);
    // A check box needs little more than its own height.
    chkTableViewSingle[size_t(i)]->setGeometry(x, top, std::min(w, h + 8), h);
}

void TablePane::LayoutSingleView(bool reset)
{
    // This guards against re-entry, since laying out can raise focus and resize events that call
    // back here.
    if (m_laying)
        return;
    m_laying = true;
    // Not hidden while working (hiding would take the focus from a box), only
    // kept from painting half-done.
    const bool paint = grpTableViewSingle->updatesEnabled();
    if (paint)
        grpTableViewSingle->setUpdatesEnabled(false);

    // A reset starts at the first field; the blocker keeps the scroll bar from calling scrolled().
    if (reset) {
        const QSignalBlocker block(vscTableViewSingle);
        vscTableViewSingle->setValue(0);
    }
    const auto* pTable = m_ws.selected<VTTable>();
    const auto* pDB = m_ws.selected<VTDatabase>(1);
    db::Recordset* rs = recordset();
    // The design actions follow CanEditTable: they are shown and enabled only for a writable,
    // non-ODBC table.
    const bool design = CanEditTable(pDB, pTable, rs);
    if (m_host.newFieldButton)
        m_host.newFieldButton->setVisible(design);
    for (QAction* a : m_host.designItems)
        if (a)
            a->setEnabled(design);

    if (!rs) {
        // Nothing to show (a source the engine refused): no slots of an
        // earlier table stay behind.
        unbindSlots();
        vscTableViewSingle->hide();
    } else {
        if (reset)
            fillMembership();
        // Every slot is cleared before rebinding, so no field of an earlier layout stays in a
        // slot.
        unbindSlots();
        const db::FieldList& fields = rs->Fields();
        const int count = fields.Count();
        const int first = vscTableViewSingle->value();
        m_firstShown = first;
        const bool editable = CanEditRecords(pDB, rs);
        const QString email = pTable ? pTable->EMailField : QString();

        // The labels take the width of the longest name shown, within limits.
        const QFontMetrics fm(lblTableViewSingle[0]->font());
        int labelWidth = 60;
        // Names 40 and 90 px wide give 102 px; in a 200-px area the cap is max(60, 80) = 80, so
        // the labels get 80 px. They are never narrower than 60.
        for (int i = first; i < count && i < first + SlotCount; ++i)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(fields[i].Name()) + 12);
        labelWidth = std::min(labelWidth, std::max(60, picTableViewSingleFields->width() * 2 / 5));
        m_labelWidth = labelWidth;

        int shown = 0;
        const int bottom = picTableViewSingleFields->height();
        for (int i = 0; i < SlotCount; ++i) {
            if (first + i >= count)
                break;
            // At 96 dpi with a row height of 27 in a 100-px area, slot tops are 10+27i and boxes
            // are 24 px high. Slot 2 ends at 88, but slot 3 would end at 115, past 100, so three
            // slots show.
            if (slotTop(i) + rowHeight() - 3 > bottom)
                break;
            placeSlot(i, labelWidth);
            const db::Field& f = fields[first + i];
            QLabel* l = lblTableViewSingle[size_t(i)];
            l->setText(f.Name());
            l->setToolTip(f.Name());
            // The label of the table's e-mail field gets a box frame.
            l->setFrameShape(!email.isEmpty() && f.Name() == email ? QFrame::Box : QFrame::NoFrame);
            m_slots[size_t(i)] = Slot{f.Name(), f.Type(), f.Size()};
            // Boolean fields use the check box; all others use the line edit.
            QWidget* box = f.Type() == db::dbBoolean ? static_cast<QWidget*>(chkTableViewSingle[size_t(i)])
                                                     : static_cast<QWidget*>(edtTableViewSingle[size_t(i)]);
            box->setProperty(kDataField, f.Name());
            box->setEnabled(editable);
            box->show();
            l->show();
            ++shown;
        }
        m_shown = shown;
        {
            const QSignalBlocker block(vscTableViewSingle);
            // With 12 fields and 5 shown, the range runs from 0 to 7, one field per step and 5 per
            // page; the bar is visible only when some fields are hidden.
            vscTableViewSingle->setRange(0, std::max(0, count - shown));
            vscTableViewSingle->setPageStep(std::max(1, shown));
        }
        vscTableViewSingle->setVisible(shown < count);

        if (reset && rs->BOF() && rs->EOF_()) {
            // An empty table opens on a blank new record.
            try {
                rs->AddNew();
            } catch (const VtError&) {
            }
        }
        refreshValues();
    }
    if (reset)
        UpdateRecordButtons();

    // Painting is turned back on only if it was on at the start.
    if (paint)
        grpTableViewSingle->setUpdatesEnabled(true);
    m_laying = false;
}

void TablePane::unbindSlots()
{
    for (int i = 0; i < SlotCount; ++i) {
        lblTableViewSingle[size_t(i)]->hide();
        edtTableViewSingle[size_t(i)]->hide();
        chkTableViewSingle[size_t(i)]->hide();
        edtTableViewSingle[size_t(i)]->setProperty(kDataField, QString());
        chkTableViewSingle[size_t(i)]->setProperty(kDataField, QString());
        m_slots[size_t(i)] = Slot{};
    }
    m_shown = 0;
}

void TablePane::UpdateRecordButtons()
{
    // Nothing changes when no table or query is selected.
    if (!tableSelected())
        return;
    // Every control starts disabled with the normal Update caption; the checks below enable what
    // applies.
    cmdTableViewSingleUpdate->setText(ResText(1135));
    for (QWidget* w : std::initializer_list<QWidget*>{cmdTableViewSingleAdd, cmdTableViewSingleUpdate,
                                                      cmdTableViewSingleDelete, lvTableViewSingleLists,
                                                      cmdTableViewSingleInclude, cmdTableViewSingleExclude,
                                                      cmdTableViewSingleClearAll})
        w->setEnabled(false);
    db::Recordset* rs = recordset();
    if (!CanEditRecords(m_ws.selected<VTDatabase>(1), rs))
        return;
    // While a new record is being added, only Update is enabled, with its add caption.
    if (rs->EditMode() == db::dbEditAdd) {
        cmdTableViewSingleUpdate->setText(ResText(1134));
        cmdTableViewSingleUpdate->setEnabled(true);
        return;
    }
    for (QWidget* w : {cmdTableViewSingleAdd, cmdTableViewSingleUpdate, cmdTableViewSingleDelete})
        w->setEnabled(true);
    const auto* pTable = m_ws.selected<VTTable>();
    // The list and its buttons need an e-mail field and at least one line in the list.
    if (pTable && !pTable->EMailField.isEmpty() && lvTableViewSingleLists->topLevelItemCount() > 0)
        for (QWidget* w : std::initializer_list<QWidget*>{lvTableViewSingleLists, cmdTableViewSingleClearAll,
                                                          cmdTableViewSingleInclude, cmdTableViewSingleExclude})
            w->setEnabled(true);
}

QVariant TablePane::fieldValue(const QString& field) const
{
    db::Recordset* rs = recordset();
    if (!rs || field.isEmpty())
        return {};
    try {
        return rs->Fields(field).Value();
    } catch (const VtError&) {
        return {}; // no current record
    }
}

void TablePane::refreshSlot(int i)
{
    const Slot& s = m_slots[size_t(i)];
    if (s.field.isEmpty())
        return;
    const QVariant v = fieldValue(s.field);
    if (s.type == db::dbBoolean) {
        const QSignalBlocker block(chkTableViewSingle[size_t(i)]);
        // A null boolean shows as unchecked; the blocker keeps the check box's signals quiet while
        // it loads.
        chkTableViewSingle[size_t(i)]->setChecked(!v.isNull() && v.toBool());
    } else {
        QLineEdit* e = edtTableViewSingle[size_t(i)];
        e->setText(FieldValueText(v, s.type));
        e->setCursorPosition(0);
        // A box marked unmodified is skipped by writeBox until the user types in it.
        e->setModified(false);
    }
}

void TablePane::refreshValues()
{
    for (int i = 0; i < m_shown; ++i)
        refreshSlot(i);
}

// Converts box i's text and writes it into the record's edit buffer.
bool TablePane::writeBox(int i, bool report)
{
    QLineEdit* e = edtTableViewSingle[size_t(i)];
    const Slot s = m_slots[size_t(i)];
    db::Recordset* rs = recordset();
    // A box with nothing typed, or one that cannot be written to, counts as a success so callers
    // carry on.
    if (s.field.isEmpty() || !rs || !e->isModified() || !m_ws.selected<VTTable>() || !recordsEditable())
        return true;
    // ConvertFieldText checks the text against the field's type and size; on success the box shows
    // the normalised text.
    const ConvertedValue c = ConvertFieldText(e->text(), s.type, s.size, s.field);
    QString error = c.error;
    if (c.ok) {
        try {
            // The record enters edit mode on its first change; m_dirty records that an Update is
            // still owed.
            if (rs->EditMode() == db::dbEditNone)
                rs->Edit();
            rs->Fields(s.field).setValue(c.value);
            m_dirty = true;
            e->setText(c.text);
            e->setCursorPosition(0);
            e->setModified(false);
            return true;
        } catch (const VtError& x) {
            error = x.message();
        }
    }
    // With report set, the error is shown and the box keeps the focus with its text selected;
    // without it, the failure is silent.
    if (report) {
        ShowError(error);
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
    return false;
}

bool TablePane::commitBoxes(bool report)
{
    // The loop stops at the first box that fails, so later boxes are not written.
    for (int i = 0; i < m_shown; ++i)
        if (!writeBox(i, report))
            return false;
    return true;
}

bool TablePane::commitRecord(bool report)
{
    if (!commitBoxes(report))
        return false;
    db::Recordset* rs = recordset();
    // With no pending change there is nothing to update, and m_dirty is cleared.
    if (!m_dirty || !rs || rs->EditMode() == db::dbEditNone) {
        m_dirty = false;
        return true;
    }
    try {
        rs->Update();
    } catch (const VtError& e) {
        if (report)
            ShowError(e);
        // A refused Update keeps m_dirty set, so the record stays pending.
        return false;
    }
    m_dirty = false;
    return true;
}

// Forgets what was typed without touching the record set; this is used when the record is deleted
// or replaced.
void TablePane::discardPending()
{
    m_dirty = false;
    for (QLineEdit* e : edtTableViewSingle)
        e->setModified(false);
}

void TablePane::leaveBox(int i, const QString& field)
{
    // The slot may have been bound anew meanwhile.
    if (m_slots[size_t(i)].field != field || field.isEmpty())
        return;
    writeBox(i, true);
}

// Each click writes straight into the edit buffer; a refused value is reported and the box is
// reloaded from the record.
void TablePane::checkClicked(int i)
{
    const Slot s = m_slots[size_t(i)];
    db::Recordset* rs = recordset();
    if (s.field.isEmpty() || !rs || !recordsEditable())
        return;
    try {
        if (rs->EditMode() == db::dbEditNone)
            rs->Edit();
        rs->Fields(s.field).setValue(QVariant(chkTableViewSingle[size_t(i)]->isChecked()));
        m_dirty = true;
    } catch (const VtError& e) {
        ShowError(e);
        refreshSlot(i);
    }
}

void TablePane::scrolled()
{
    if (!commitBoxes(true)) {
        // A box that does not convert keeps the view where it is.
        const QSignalBlocker block(vscTableViewSingle);
        vscTableViewSingle->setValue(m_firstShown);
        return;
    }
    LayoutSingleView(false);
}

void TablePane::areaResized()
{
    if (!tableSelected() || !recordset())
        return;
    // Typed text not yet converted stays where it is until its box is left.
    for (int i = 0; i < m_shown; ++i)
        if (edtTableViewSingle[size_t(i)]->isModified())
            return;
    LayoutSingleView(false);
}

// --- Record buttons ---

void TablePane::addRecord()
{
    db::Recordset* rs = recordset();
    // A pending record must be stored before a new one starts; AddNew errors are ignored.
    if (!rs || !commitRecord(true))
        return;
    try {
        rs->AddNew();
    } catch (const VtError&) {
    }
    refreshValues();
    UpdateRecordButtons();
}

void TablePane::updateRecord()
{
    db::Recordset* rs = recordset();
    if (!rs || !recordsEditable() || !commitBoxes(true))
        return;
    // A record the engine refuses keeps its typed values; the user is told why.
    try {
        // With no edit under way, Edit and Update store the record unchanged; during an edit,
        // Update stores the changes; otherwise the new record is stored and the set moves to its
        // last record.
        switch (rs->EditMode()) {
        case db::dbEditNone:
            rs->Edit();
            rs->Update();
            break;
        case db::dbEditInProgress: rs->Update(); break;
        default:
            rs->Update();
            m_dirty = false;
            rs->MoveLast();
            break;
        }
        m_dirty = false;
    } catch (const VtError& e) {
        ShowError(e);
    }
    refreshValues();
    UpdateRecordButtons();
}

void TablePane::deleteRecord()
{
    db::Recordset* rs = recordset();
    if (!rs)
        return;
    try {
        rs->Delete(); // the change notice asks first
    } catch (const VtError& e) {
        ShowError(e);
    }
    try {
        // After the delete the set moves on. A table the delete emptied opens a blank new record,
        // and running off the end goes back to the last record.
        rs->MoveNext();
    } catch (const VtError&) {
    }
    try {
        if (rs->RecordCount() == 0)
            rs->AddNew();
        else if (rs->EOF_())
            rs->MoveLast();
    } catch (const VtError&) {
    }
    LayoutSingleView(false);
    UpdateRecordButtons();
}

// --- Notices of the record-source control ---

void TablePane::datMoved()
{
    if (!tableSelected())
        return;
    db::Recordset* rs = recordset();
    // The caption shows the position counted from 1 and the record count, so position 2 of 10
    // records shows 3 and 10.
    if (datTable)
        datTable->setCaption(RecordPositionText(ResText(1126), rs));
    fillMembership();
    UpdateRecordButtons();
    refreshValues();
    syncGridRow();
}

void TablePane::datBeforeChange(int action, bool* cancel)
{
    // Delete asks the user first; yes drops what was typed, no cancels the delete.
    if (action == db::actDelete) {
        if (prompt().ask(ResText(1106)) != Prompt::Answer::Yes)
            *cancel = true;
        else
            discardPending(); // the record and what was typed into it go
    } else if (action == kActionUnload) {
        *cancel = true;
    } else if (isMove(action)) {
        // What was typed is saved before the record set leaves the record.
        if (!commitRecord(true))
            *cancel = true;
    } else if (action == db::actClose) {
        // Closing cannot be cancelled here; a failed store is only reported.
        commitRecord(true);
    }
    // On close the buttons are left as they are.
    if (action != db::actClose)
        UpdateRecordButtons();
}

void TablePane::datRecordsetChanged()
{
    discardPending();
    if (!recordset()) {
        // Detached: the slots show nothing until they are laid out again.
        for (int i = 0; i < m_shown; ++i) {
            edtTableViewSingle[size_t(i)]->clear();
            const QSignalBlocker block(chkTableViewSingle[size_t(i)]);
            chkTableViewSingle[size_t(i)]->setChecked(false);
        }
    }
}

// --- The grid ---

void TablePane::gridHeaderClicked(int section)
{
    // The header text is the field name, taken from the model's headerData.
    CurrentField = dbgTableModel->headerData(section, Qt::Horizontal).toString();
    setFieldMenuShown(!CurrentField.isEmpty());
    // The flag lets the selection change that follows a header click keep the field menu shown.
    m_gridHeadClick = true;
}

void TablePane::gridSelectionChanged()
{
    if (!m_gridHeadClick)
        setFieldMenuShown(false);
    m_gridHeadClick = false;
}

void TablePane::gridCurrentChanged()
{
    setFieldMenuShown(false);
    // m_syncing marks a change the pane made itself through syncGridRow, which must not move the
    // record set back.
    if (m_syncing)
        return;
    db::Recordset* rs = recordset();
    const QModelIndex cur = dbgTable->currentIndex();
    if (!rs || !cur.isValid() || cur.row() == rs->AbsolutePosition())
        return;
    ++m_syncing;
    try {
        // An error while moving the record set is ignored.
        rs->setAbsolutePosition(cur.row());
    } catch (const VtError&) {
    }
    --m_syncing;
}

void TablePane::fitGridColumns()
{
    // Columns are fitted once per record set; the model reset clears the flag.
    if (m_columnsFitted || dbgTableModel->columnCount() == 0)
        return;
    m_columnsFitted = true;
    // Each column as wide as its header and its first rows need, within limits.
    QHeaderView* h = dbgTable->horizontalHeader();
    // Only 40 rows are measured. Each column gets the larger of its content width and its header
    // width, but no more than 280 px.
    h->setResizeContentsPrecision(40);
    for (int c = 0; c < dbgTableModel->columnCount(); ++c)
        h->resizeSection(c, std::min(std::max(static_cast<QAbstractItemView*>(dbgTable)->sizeHintForColumn(c), h->sectionSizeHint(c)), 280));
}

void TablePane::syncGridRow()
{
    // A hidden grid is synced when it is shown, by applyViewOption or viewAll.
    if (m_syncing || !dbgTable->isVisible())
        return;
    db::Recordset* rs = recordset();
    const long pos = rs ? rs->AbsolutePosition() : -1;
    // A position outside the model's rows, such as a new record being added, leaves the grid's
    // current row where it is.
    if (pos < 0 || pos >= dbgTableModel->rowCount())
        return;
    ++m_syncing;
    // The current column is kept, or column 0 when there is none.
    const int col = std::max(0, dbgTable->currentIndex().column());
    const QModelIndex i = dbgTableModel->index(int(pos), col);
    if (dbgTable->currentIndex() != i)
        dbgTable->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    --m_syncing;
}

// --- Events ---

int TablePane::slotAt(QObject* o) const
{
    const QVariant v = o->property(kSlot);
    // A widget without the slot property gives -1.
    return v.isValid() ? v.toInt() : -1;
}

bool TablePane::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type t = e->type();
    // Only these event types are examined; any other passes through untouched.
    switch (t) {
    case QEvent::Resize:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::Wheel: break;
    default: return false;
    }
    // Events can arrive while the constructor is still building the children.
    if (!dbgTable || !lvTableViewSingleLists)
        return false; // still being built

    if (watched == picTableViewSingleFields && t == QEvent::Resize) {
        areaResized();
        return false;
    }
    // The wheel over the fields scrolls them.
    if (watched == picTableViewSingleFields && t == QEvent::Wheel) {
        if (vscTableViewSingle->isVisible())
            QCoreApplication::sendEvent(vscTableViewSingle, e);
        // The wheel is consumed even when there is no scroll bar to pass it to.
        return true;
    }

    // The membership list: any button pressed on a line.
    if (watched == lvTableViewSingleLists->viewport() && t == QEvent::MouseButtonPress) {
        if (membership.pressed)
            membership.pressed(static_cast<QMouseEvent*>(e)->position().toPoint());
        // The press still reaches the list, so it selects the line as usual.
        return false;
    }

    // The grid: the header row's right click, the grid losing the focus.
    if (watched == dbgTable->horizontalHeader()->viewport() && t == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::RightButton)
            return false;
        db::Recordset* rs = recordset();
        if (!rs)
            return true;
        // The right click names the field of the column under the cursor and opens the field menu;
        // it is consumed so the header does not act on it.
        const int section = dbgTable->horizontalHeader()->logicalIndexAt(me->position().toPoint());
        if (section >= 0 && section < rs->Fields().Count()) {
            CurrentField = rs->Fields(section).Name();
            if (m_host.popup && m_host.fieldMenu)
                m_host.popup(m_host.fieldMenu, me->globalPosition().toPoint());
        }
        return true;
    }
    if (watched == dbgTable && t == QEvent::FocusOut) {
        if (leavesControl(static_cast<QFocusEvent*>(e)))
            setFieldMenuShown(false);
        return false;
    }

    // A right click on the pane's background or the single view's.
    if ((watched == this || watched == grpTableViewSingle || watched == picTableViewSingleFields)
        && t == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Only a right click on the background opens the table menu; other presses pass through.
        if (me->button() == Qt::RightButton && m_host.popup && m_host.tableMenu) {
            m_host.popup(m_host.tableMenu, me->globalPosition().toPoint());
            return true;
        }
        return false;
    }

    const int i = slotAt(watched);
    // Widgets that are not slots go to the base class.
    if (i < 0)
        return QFrame::eventFilter(watched, e);

    if (watched == lblTableViewSingle[size_t(i)]) {
        auto* l = lblTableViewSingle[size_t(i)];
        if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
            CurrentField = l->text();
            if (m_host.popup && m_host.fieldMenu) {
                // The e-mail item is the default only for this popup; the earlier default is put
                // back afterwards.
                QAction* before = m_host.fieldMenu->defaultAction();
                m_host.fieldMenu->setDefaultAction(m_host.fieldEMailItem);
                m_host.popup(m_host.fieldMenu, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
                m_host.fieldMenu->setDefaultAction(before);
            }
            return true;
        }
        if (t == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            db::Recordset* rs = recordset();
            if (!rs)
                return true;
            CurrentField = l->text();
            const db::Field* f = rs->Fields().find(CurrentField);
            // A double click on the label of a text field makes it the e-mail field through the
            // host's command.
            if (!CurrentField.isEmpty() && f && f->Type() == db::dbText && m_host.emailFieldCommand)
                m_host.emailFieldCommand();
            return true;
        }
        if (t == QEvent::MouseButtonPress)
            return true; // a press on a label is not one on the background
        return false;
    }

    const bool isEdit = watched == edtTableViewSingle[size_t(i)];
    if (t == QEvent::FocusIn) {
        // Focus on a box names its field by the label's text and shows the field menu.
        CurrentField = lblTableViewSingle[size_t(i)]->text();
        setFieldMenuShown(!CurrentField.isEmpty());
        return false;
    }
    if (t == QEvent::FocusOut) {
        if (!leavesControl(static_cast<QFocusEvent*>(e)))
            return false;
        setFieldMenuShown(false);
        if (isEdit) {
            // Converted once the focus has settled, so that a message box and
            // the return of the focus do not fight the focus change itself.
            const QString field = m_slots[size_t(i)].field;
            QTimer::singleShot(0, this, [this, i, field] { leaveBox(i, field); });
        }
        return false;
    }
    if (isEdit && t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Esc gives the box back the value it had.
        if (edtTableViewSingle[size_t(i)]->isModified()) {
            refreshSlot(i);
            return true;
        }
        return false;
    }
    // A right press on a check box is swallowed.
    if (!isEdit && t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
        return true;
    return false;
}

} // namespace vt
