/*
 * A three-step modal wizard over the text import. Step 1 sets the start row, filter and encoding
 * and previews whole lines; step 2 sets delimiters and qualifier and previews split fields; step 3
 * maps columns to the names in mpFields and runs the import. Every option change calls showStep,
 * which rereads the file into the current step's grid through PreviewTextFile with the options
 * built by options(), so previews and ImportTextFile read alike. Callers fill mpFields and
 * mtxtFileName and call start before exec. m_columnMap and m_userMapped carry the mapping between
 * steps, and m_importing with m_cancelImport lets Cancel, Escape and closing stop a running
 * import.
 */
#include "frmTextImport.h"

#include "db/DataControl.h"
#include "db/engine/Driver.h"
#include "platform/Error.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace vt {
namespace {

// The number of lines shown in each preview grid.
constexpr int kPreviewLines = 25;
constexpr int kMaxColumnWidth = 600; // pixels; a long line is not drawn wider

// Widgets are made without text; the tag holds the number of their text resource, which start
// reads for the checkboxes.
QLabel* tagLabel(QWidget* parent, const char* name, int tag, bool wrap = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    setTag(l, tag);
    l->setWordWrap(wrap);
    return l;
}

QCheckBox* tagCheck(QWidget* parent, const char* name, int tag)
{
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    setTag(c, tag);
    return c;
}

QPushButton* tagButton(QWidget* parent, const char* name, int tag)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    setTag(b, tag);
    // Not auto-default, so Enter goes to the button that showStep makes the default (Next, or
    // Finish on step 3).
    b->setAutoDefault(false);
    return b;
}

// The list's first entry, which also marks a column that is not mapped.
QString noneText() { return ResText(1125); }

} // namespace

frmTextImport::frmTextImport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTextImport"));
    setTag(this, 2020);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    fraSteps = new QStackedWidget(this);
    fraSteps->setObjectName(QStringLiteral("fraSteps"));
    fraStep1 = makeStep1();
    fraStep2 = makeStep2();
    fraStep3 = makeStep3();
    for (QWidget* f : {fraStep1, fraStep2, fraStep3})
        fraSteps->addWidget(f);

    datTextImport = new DataControl(this);
    datTextImport->setObjectName(QStringLiteral("datTextImport"));
    datTextImport->hide();

    cmdCancel = tagButton(this, "cmdCancel", 2021);
    cmdBack = tagButton(this, "cmdBack", 2119);
    cmdNext = tagButton(this, "cmdNext", 2120);
    cmdFinish = tagButton(this, "cmdFinish", 2121);
    cmdNext->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(12);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    buttons->addSpacing(12);
    buttons->addWidget(cmdFinish);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(12, 12, 12, 12);
    main->addWidget(fraSteps, 1);
    main->addLayout(buttons);
    resize(760, 560);

    // While importing, Cancel only raises the flag that the progress callback checks; the window
    // stays open.
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (m_importing)
            m_cancelImport = true;
        else
            QDialog::reject();
    });
    // Back and Next move only within steps 1 to 3, and showStep rereads the preview for the new
    // step.
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        if (m_step > 1) {
            --m_step;
            showStep();
        }
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        if (m_step < 3) {
            ++m_step;
            showStep();
        }
    });
    connect(cmdFinish, &QPushButton::clicked, this, &frmTextImport::finish);
}

frmTextImport::~frmTextImport() = default;

QTableWidget* frmTextImport::makeGrid(const char* name)
{
    auto* g = new QTableWidget(this);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole columns are selected, which is how step 3 picks the column to map.
    g->setSelectionBehavior(QAbstractItemView::SelectColumns);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are a little taller than a line of text.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 4);
    g->horizontalHeader()->setSectionsClickable(true);
    g->horizontalHeader()->setHighlightSections(true);
    g->setWordWrap(false);
    return g;
}

QWidget* frmTextImport::makeStep1()
{
    auto* f = new QWidget(this);
    f->setObjectName(QStringLiteral("fraStep1"));
    txtStartRow = new QLineEdit(f);
    txtStartRow->setObjectName(QStringLiteral("txtStartRow"));
    txtStartRow->setMaximumWidth(80);
    txtFilter = new QLineEdit(f);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    cbxEncoding = new QComboBox(f);
    cbxEncoding->setObjectName(QStringLiteral("cbxEncoding"));
    for (TextEncoding e : kTextEncodings)
        cbxEncoding->addItem(TextEncodingName(e), int(e));
    auto* lblStartRow = tagLabel(f, "lblStartRow", 2118);
    lblStartRow->setBuddy(txtStartRow);
    auto* lblFilter = tagLabel(f, "lblFilter", 2167);
    lblFilter->setBuddy(txtFilter);
    auto* lblEncoding = tagLabel(f, "lblEncoding", 2403);
    lblEncoding->setBuddy(cbxEncoding);
    dbgStep1DataPreview = makeGrid("dbgStep1DataPreview");

    auto* grid = new QGridLayout(f);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(tagLabel(f, "lblStep1", 2166, true), 0, 0, 1, 4);
    grid->addWidget(lblStartRow, 1, 0);
    grid->addWidget(txtStartRow, 1, 1);
    grid->addWidget(lblEncoding, 1, 2, Qt::AlignRight);
    grid->addWidget(cbxEncoding, 1, 3);
    grid->addWidget(lblFilter, 2, 0);
    grid->addWidget(txtFilter, 2, 1, 1, 3);
    grid->addWidget(tagLabel(f, "lblFilterExample", 2168, true), 3, 0, 1, 4);
    auto* preview1 = tagLabel(f, "lblStep1Preview", 2109);
    preview1->setBuddy(dbgStep1DataPreview);
    grid->addWidget(preview1, 4, 0, 1, 4);
    grid->addWidget(dbgStep1DataPreview, 5, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);

    // Leaving the start row tidies its text before the preview is redrawn.
    connect(txtStartRow, &QLineEdit::editingFinished, this, &frmTextImport::startRowLeft);
    connect(txtFilter, &QLineEdit::editingFinished, this, &frmTextImport::showStep);
    // activated fires only on a user's choice, not when start sets the detected encoding.
    connect(cbxEncoding, &QComboBox::activated, this, &frmTextImport::showStep);
    return f;
}

QWidget* frmTextImport::makeStep2()
{
    auto* f = new QWidget(this);
    f->setObjectName(QStringLiteral("fraStep2"));
    auto* delimiters = new QGroupBox(f);
    delimiters->setObjectName(QStringLiteral("fraDelimiters"));
    setTag(delimiters, 2110);
    chkDelimitersTab = tagCheck(delimiters, "chkDelimitersTab", 2111);
    chkDelimitersSemicolon = tagCheck(delimiters, "chkDelimitersSemicolon", 2112);
    chkDelimitersComma = tagCheck(delimiters, "chkDelimitersComma", 2113);
    chkDelimitersSpace = tagCheck(delimiters, "chkDelimitersSpace", 2114);
    chkDelimitersOther = tagCheck(delimiters, "chkDelimitersOther", 2115);
    // Comma is the delimiter a new wizard starts with.
    chkDelimitersComma->setChecked(true);
    txtDelimitersOther = new QLineEdit(delimiters);
    txtDelimitersOther->setObjectName(QStringLiteral("txtDelimitersOther"));
    // The Other delimiter is at most one character.
    txtDelimitersOther->setMaxLength(1);
    txtDelimitersOther->setMaximumWidth(32);
    auto* dl = new QHBoxLayout(delimiters);
    for (QCheckBox* c : {chkDelimitersTab, chkDelimitersSemicolon, chkDelimitersComma, chkDelimitersSpace,
                         chkDelimitersOther})
        dl->addWidget(c);
    dl->addWidget(txtDelimitersOther);
    dl->addStretch(1);

    chkDelimitersConsecutive = tagCheck(f, "chkDelimitersConsecutive", 2116);
    cbxTextQualifier = new QComboBox(f);
    cbxTextQualifier->setObjectName(QStringLiteral("cbxTextQualifier"));
    // The third entry stands for no qualifier; options maps anything but " and ' to an empty
    // qualifier.
    cbxTextQualifier->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
    auto* lblQualifier = tagLabel(f, "lblTextQualifier", 2117);
    lblQualifier->setBuddy(cbxTextQualifier);
    dbgStep2DataPreview = makeGrid("dbgStep2DataPreview");

    auto* grid = new QGridLayout(f);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(tagLabel(f, "lblStep2", 2107, true), 0, 0, 1, 4);
    grid->addWidget(delimiters, 1, 0, 1, 4);
    grid->addWidget(chkDelimitersConsecutive, 2, 0);
    grid->addWidget(lblQualifier, 2, 2, Qt::AlignRight);
    grid->addWidget(cbxTextQualifier, 2, 3);
    auto* preview2 = tagLabel(f, "lblStep2Preview", 2109);
    preview2->setBuddy(dbgStep2DataPreview);
    grid->addWidget(preview2, 3, 0, 1, 4);
    grid->addWidget(dbgStep2DataPreview, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    for (QCheckBox* c : {chkDelimitersTab, chkDelimitersSemicolon, chkDelimitersComma, chkDelimitersSpace,
                         chkDelimitersOther, chkDelimitersConsecutive})
        connect(c, &QCheckBox::clicked, this, &frmTextImport::showStep);
    connect(cbxTextQualifier, &QComboBox::currentIndexChanged, this, &frmTextImport::showStep);
    // A new Other delimiter shows at once when it is in use.
    connect(txtDelimitersOther, &QLineEdit::textEdited, this, [this] {
        if (chkDelimitersOther->isChecked())
            showStep();
    });
    return f;
}

QWidget* frmTextImport::makeStep3()
{
    auto* f = new QWidget(this);
    f->setObjectName(QStringLiteral("fraStep3"));
    lbxField = new QListWidget(f);
    lbxField->setObjectName(QStringLiteral("lbxField"));
    lbxField->setMaximumHeight(110);
    auto* lblField = tagLabel(f, "lblField", 2122);
    lblField->setBuddy(lbxField);
    lblRecord = new QLabel(f);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    prgImport = new QProgressBar(f);
    prgImport->setObjectName(QStringLiteral("prgImport"));
    // The bar runs from 0 to 1000: the share of the file read, times 1000.
    prgImport->setRange(0, 1000);
    prgImport->setTextVisible(false);
    // Hidden until Finish starts the import.
    prgImport->hide();
    dbgStep3DataPreview = makeGrid("dbgStep3DataPreview");

    auto* grid = new QGridLayout(f);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(tagLabel(f, "lblStep3", 2108, true), 0, 0, 1, 3);
    grid->addWidget(lblField, 1, 0, Qt::AlignTop);
    grid->addWidget(lbxField, 1, 1, 2, 1);
    grid->addWidget(lblRecord, 1, 2, Qt::AlignTop);
    grid->addWidget(prgImport, 2, 2, Qt::AlignBottom);
    auto* preview3 = tagLabel(f, "lblStep3Preview", 2109);
    preview3->setBuddy(dbgStep3DataPreview);
    grid->addWidget(preview3, 3, 0, 1, 3);
    grid->addWidget(dbgStep3DataPreview, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);

    connect(lbxField, &QListWidget::itemClicked, this, &frmTextImport::fieldClicked);
    // Moving the current cell shows that column's mapping in the list.
    connect(dbgStep3DataPreview, &QTableWidget::currentCellChanged, this, &frmTextImport::columnSelected);
    connect(dbgStep3DataPreview->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) {
                // A header click makes the column current, as a cell click would, and then shows
                // its mapping.
                dbgStep3DataPreview->setCurrentCell(0, c);
                dbgStep3DataPreview->selectColumn(c);
                columnSelected();
            });
    return f;
}

bool frmTextImport::start(const DataControl& source)
{
    LocalizeForm(this);
    // Checkboxes get their text from the resource named by their tag, or an empty text when there
    // is none.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setText(ResText(tagOf(c)).value_or(QString()));
    txtFilter->setText(QStringLiteral("*"));
    lbxField->clear();
    // The list holds the none entry first and then the field names, so row 0 means not mapped.
    lbxField->addItem(noneText());
    lbxField->addItems(mpFields);
    txtStartRow->setText(QStringLiteral("1"));
    cbxTextQualifier->setCurrentIndex(0);
    lbxField->setCurrentRow(0);

    // Only the first 64 KiB are read to pick the encoding. A file that cannot be opened makes
    // start return false, and the wizard is not shown.
    QFile f(mtxtFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(ResText(2404).arg(mtxtFileName, f.errorString()));
        return false;
    }
    const TextEncoding e = DetectTextEncoding(f.read(64 * 1024));
    cbxEncoding->setCurrentIndex(cbxEncoding->findData(int(e)));

    // The wizard's own data control is bound to the same database and record source as the source
    // control.
    datTextImport->setDatabaseName(source.DatabaseName());
    datTextImport->setConnect(source.Connect());
    datTextImport->setReadOnly(source.ReadOnly());
    datTextImport->setRecordsetType(source.RecordsetType());
    datTextImport->setRecordSource(source.RecordSource());
    datTextImport->setDefaultType(source.DefaultType());
    datTextImport->setExclusive(source.Exclusive());
    try {
        datTextImport->Refresh();
    } catch (const VtError& err) {
        // A binding failure does not stop the wizard; the message is kept for Finish, which tries
        // the binding again.
        m_bindError = err.message(); // shown if Finish is pressed
    }
    m_step = 1;
    showStep();
    return true;
}

TextImportOptions frmTextImport::options() const
{
    TextImportOptions o;
    o.encoding = TextEncoding(cbxEncoding->currentData().toInt());
    bool ok = false;
    const int start = txtStartRow->text().trimmed().toInt(&ok);
    // A start row that is not a whole number gives 0, which skips no lines; startRowLeft normally
    // tidies the text first.
    o.startRow = ok ? start : 0;
    o.filter = txtFilter->text();
    o.delimiters.clear();
    if (chkDelimitersTab->isChecked())
        o.delimiters += u'\t';
    if (chkDelimitersSemicolon->isChecked())
        o.delimiters += u';';
    if (chkDelimitersComma->isChecked())
        o.delimiters += u',';
    if (chkDelimitersSpace->isChecked())
        o.delimiters += u' ';
    // The Other text is added as it is, so an empty box adds nothing.
    if (chkDelimitersOther->isChecked())
        o.delimiters += txtDelimitersOther->text();
    const QString q = cbxTextQualifier->currentText();
    // Only " and ' are qualifiers; the {none} entry gives an empty one.
    o.qualifier = (q == u"\"" || q == u"'") ? q : QString();
    o.consecutive = chkDelimitersConsecutive->isChecked();
    return o;
}

QTableWidget* frmTextImport::currentGrid() const
{
    // Returns the grid of the step on show; m_step runs from 1 to 3.
    return m_step == 1 ? dbgStep1DataPreview : m_step == 2 ? dbgStep2DataPreview : dbgStep3DataPreview;
}

void frmTextImport::showStep()
{
    // The preview is filled before the stack switches, into the grid that currentGrid picks for
    // the new step.
    fillPreview();
    // Each step has its own title resource, numbered upward from 2162 by the step.
    setWindowTitle(ResText(2162 + m_step));
    cmdBack->setEnabled(m_step > 1);
    cmdNext->setEnabled(m_step < 3);
    cmdFinish->setEnabled(m_step == 3);
    // Enter presses Next on steps 1 and 2 and Finish on step 3.
    cmdNext->setDefault(m_step < 3);
    cmdFinish->setDefault(m_step == 3);
    fraSteps->setCurrentIndex(m_step - 1);
}

void frmTextImport::startRowLeft()
{
    // Text that is not a number becomes 1; a number is rounded.
    bool ok = false;
    const double v = txtStartRow->text().trimmed().toDouble(&ok);
    // "2.6" becomes 3, while "abc" or a value of a billion or more becomes 1. 0 and negative
    // numbers stay as they are and skip no lines.
    txtStartRow->setText(ok && std::isfinite(v) && std::abs(v) < 1e9 ? QString::number(std::llround(v))
                                                                      : QStringLiteral("1"));
    showStep();
}

void frmTextImport::widen(int column, const QString& text)
{
    QTableWidget* g = currentGrid();
    // Widths only grow, up to 600 pixels, with 16 pixels added to the text's width.
    const int w = std::min(kMaxColumnWidth, g->fontMetrics().horizontalAdvance(text) + 16);
    if (g->columnWidth(column) < w)
        g->setColumnWidth(column, w);
}

void frmTextImport::setHeader(int column)
{
    QTableWidget* g = currentGrid();
    // Columns beyond the map show the none entry.
    const QString text = column < m_columnMap.size() ? m_columnMap[column] : noneText();
    g->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    widen(column, text);
}

void frmTextImport::fillPreview()
{
    QTableWidget* g = currentGrid();
    // The grid is emptied and rebuilt on every call, so column widths start over at 40 pixels.
    g->clear();
    g->setRowCount(0);
    g->setColumnCount(0);
    std::vector<QStringList> rows;
    try {
        // Step 1 previews whole lines; steps 2 and 3 split them.
        rows = PreviewTextFile(mtxtFileName, options(), m_step > 1, kPreviewLines);
    } catch (const VtError& e) {
        ShowError(e);
        return;
    }
    // Once, on step 3, a first line that names fields moves the start row to 2, and the preview is
    // read again without that line.
    if (m_step == 3 && premapColumns(rows)) {
        // The first line names the fields: it is not a record.
        txtStartRow->setText(QStringLiteral("2"));
        try {
            rows = PreviewTextFile(mtxtFileName, options(), true, kPreviewLines);
        } catch (const VtError& e) {
            ShowError(e);
            return;
        }
    }
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList& cells = rows[size_t(r)];
        for (int c = 0; c < cells.size(); ++c) {
            if (c >= g->columnCount()) {
                g->setColumnCount(c + 1);
                // m_columnMap grows with the widest line seen, filling new columns with the none
                // entry.
                while (m_columnMap.size() < c + 1)
                    m_columnMap << noneText();
                g->setColumnWidth(c, 40);
                setHeader(c);
            }
            g->setItem(r, c, new QTableWidgetItem(cells[c]));
            // Each cell can widen its column, so the width fits the longest of the previewed
            // values.
            widen(c, cells[c]);
        }
    }
}

bool frmTextImport::premapColumns(const std::vector<QStringList>& rows)
{
    // A column whose first line names a field is taken for that field, until
    // the user maps it otherwise. The first time this maps a column while the
    // import starts at the first line, that line is a heading: true.
    if (rows.empty())
        return false;
    bool mapped = false;
    const QStringList& first = rows.front();
    for (int c = 0; c < first.size(); ++c) {
        // Columns the user mapped, or that are already mapped, are left as they are.
        if (m_userMapped.contains(c))
            continue;
        while (m_columnMap.size() < c + 1)
            m_columnMap << noneText();
        if (m_columnMap[c] != noneText())
            continue;
        const QString head = first[c].trimmed();
        // The trimmed heading must equal a field name apart from case: a column headed " name "
        // maps to a field called Name.
        for (const QString& field : mpFields)
            if (!head.isEmpty() && field.compare(head, Qt::CaseInsensitive) == 0) {
                m_columnMap[c] = field;
                mapped = true;
                break;
            }
    }
    // Returns true only once per wizard, and only while the start row is still exactly "1", so a
    // user who set row 3 keeps it.
    if (!mapped || m_headingSkipped || txtStartRow->text().trimmed() != u"1")
        return false;
    m_headingSkipped = true;
    return true;
}

void frmTextImport::columnSelected()
{
    // The list shows what the selected column is mapped to.
    const int c = dbgStep3DataPreview->currentColumn();
    // With no current column, or one beyond the map, the list is left alone.
    if (c < 0 || c >= m_columnMap.size())
        return;
    const auto found = lbxField->findItems(m_columnMap[c], Qt::MatchExactly);
    if (!found.isEmpty())
        lbxField->setCurrentItem(found.front());
}

void frmTextImport::fieldClicked()
{
    // Mapping applies only on step 3 and never while importing.
    if (m_step != 3 || m_importing)
        return;
    QListWidgetItem* item = lbxField->currentItem();
    const int c = dbgStep3DataPreview->currentColumn();
    if (!item || c < 0)
        return;
    while (m_columnMap.size() < c + 1)
        m_columnMap << noneText();
    m_columnMap[c] = item->text();
    // The column is marked as the user's, so premapColumns never overwrites it, even when it was
    // set to the none entry.
    m_userMapped.insert(c);
    // Only the header changes; the preview cells stay.
    setHeader(c);
}

void frmTextImport::finish()
{
    if (m_importing)
        return;
    // If start could not bind, Finish tries once more before reporting the kept message.
    db::RecordsetPtr rs = datTextImport->Recordset();
    if (!rs) {
        try {
            datTextImport->Refresh();
            rs = datTextImport->Recordset();
        } catch (const VtError& e) {
            m_bindError = e.message();
        }
    }
    if (!rs) {
        ShowError(m_bindError);
        return;
    }
    m_importing = true;
    m_cancelImport = false;
    // Cancel stays enabled so it can stop the import.
    for (QWidget* w : {static_cast<QWidget*>(cmdBack), static_cast<QWidget*>(cmdNext),
                       static_cast<QWidget*>(cmdFinish), static_cast<QWidget*>(lbxField)})
        w->setEnabled(false);
    prgImport->setValue(0);
    prgImport->show();
    // With the database's connection, the import writes in batched transactions; without one it
    // opens none.
    db::Connection* tx = datTextImport->Database() ? &datTextImport->Database()->connection() : nullptr;
    auto progress = [this](qint64 records, double share) {
        lblRecord->setText(ResText(1126) + u' ' + QString::number(records));
        prgImport->setValue(int(share * 1000));
        // Processing events here lets Cancel, Escape or the close button set m_cancelImport; the
        // false answer that follows ends the import.
        QApplication::processEvents();
        return !m_cancelImport;
    };
    try {
        m_result = ImportTextFile(mtxtFileName, options(), *rs, m_columnMap, tx, progress);
    } catch (const VtError& e) {
        m_importing = false;
        ShowError(e);
        QDialog::accept();
        return;
    }
    m_importing = false;
    // The summary comes as a warning when records were refused or the import was cancelled.
    prompt().inform(m_result.summary(),
                    m_result.refused > 0 || m_result.cancelled ? Prompt::Icon::Warning : Prompt::Icon::Information);
    // The wizard's recordset is dropped before the window closes.
    datTextImport->setRecordset(nullptr);
    QDialog::accept();
}

void frmTextImport::closeEvent(QCloseEvent* e)
{
    if (m_importing) {
        m_cancelImport = true;
        // Closing during the import becomes a cancel; the window stays until the import returns.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frmTextImport::reject()
{
    // Escape during the import cancels the import, not the window.
    if (m_importing) {
        m_cancelImport = true;
        return;
    }
    QDialog::reject();
}

void ImportTextFileCommand(QWidget* parent, DataControl& paneControl, const std::function<void()>& reshow)
{
    const QString filter = QStringLiteral("Text (*.txt *.csv *.tab *.asc);;") + ResText(1146) + QStringLiteral(" (*)");
    const QString path = prompt().openFileName(ResText(1112), filter, QString());
    if (path.isEmpty())
        return;
    db::RecordsetPtr rs = paneControl.Recordset();
    // Without an open recordset in the pane there is nothing to import into, so the command ends
    // without a message.
    if (!rs)
        return;
    frmTextImport w(parent);
    // The wizard offers the pane's field names in their order.
    for (const db::Field& f : rs->Fields())
        w.mpFields << f.Name();
    w.mtxtFileName = path;
    if (w.start(paneControl))
        w.exec();
    // reshow runs whether the wizard was finished, cancelled or failed to start.
    if (reshow)
        reshow();
}

} // namespace vt
