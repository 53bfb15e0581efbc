#pragma once
#include "TextImport.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace vt {

class DataControl;

// The text import wizard: step 1 chooses the lines (start row, filter, the
// file's encoding), step 2 how a line splits into fields (delimiters,
// consecutive delimiters, text qualifier), step 3 which field each column
// fills (a column whose first line names a field is set to it, and that
// line is then skipped). Every step previews the first 25 lines taken. Finish appends one
// record per line through the wizard's own record-source control and tells
// the user how many records were added and refused.
class frmTextImport : public QDialog {
    Q_OBJECT
public:
    explicit frmTextImport(QWidget* parent = nullptr);
    ~frmTextImport() override;

    // Set by the caller before start(): the names of the target's fields and
    // the text file.
    QStringList mpFields;
    QString mtxtFileName;

    // Binds datTextImport as source is bound, detects the file's encoding and
    // shows step 1. On failure shows the error and returns false (the wizard
    // must not be shown then).
    bool start(const DataControl& source);

    int step() const { return m_step; }
    // The column map: entry c is the field of column c + 1, or "{None}".
    const QStringList& columnMap() const { return m_columnMap; }
    TextImportOptions options() const;
    // What Finish did (empty until then).
    const TextImportResult& result() const { return m_result; }

    QStackedWidget* fraSteps = nullptr;
    QWidget* fraStep1 = nullptr;
    QWidget* fraStep2 = nullptr;
    QWidget* fraStep3 = nullptr;
    QTableWidget* dbgStep1DataPreview = nullptr;
    QTableWidget* dbgStep2DataPreview = nullptr;
    QTableWidget* dbgStep3DataPreview = nullptr;
    QLineEdit* txtStartRow = nullptr;
    QLineEdit* txtFilter = nullptr;
    QComboBox* cbxEncoding = nullptr;
    QCheckBox* chkDelimitersTab = nullptr;
    QCheckBox* chkDelimitersSemicolon = nullptr;
    QCheckBox* chkDelimitersComma = nullptr;
    QCheckBox* chkDelimitersSpace = nullptr;
    QCheckBox* chkDelimitersOther = nullptr;
    QLineEdit* txtDelimitersOther = nullptr;
    QCheckBox* chkDelimitersConsecutive = nullptr;
    QComboBox* cbxTextQualifier = nullptr;
    QListWidget* lbxField = nullptr;
    QLabel* lblRecord = nullptr;
    QProgressBar* prgImport = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdFinish = nullptr;
    DataControl* datTextImport = nullptr;

    // Escape and Cancel: close the wizard, or during the import stop it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* makeStep1();
    QWidget* makeStep2();
    QWidget* makeStep3();
    QTableWidget* makeGrid(const char* name);
    QTableWidget* currentGrid() const;
    void showStep();
    void fillPreview();
    bool premapColumns(const std::vector<QStringList>& rows);
    void setHeader(int column);
    void widen(int column, const QString& text);
    void startRowLeft();
    void fieldClicked();
    void columnSelected();
    void finish();

    int m_step = 1;
    QStringList m_columnMap;
    QSet<int> m_userMapped; // columns the user mapped in step 3
    QString m_bindError;
    TextImportResult m_result;
    bool m_headingSkipped = false; // the start row moved past a heading line once
    bool m_importing = false;
    bool m_cancelImport = false;
};

// File > Import > Text File and Table/Query > Import Text File...: asks for
// the file, runs the wizard over the table pane's control, then reshow (the
// selected node shown again, which shows the new records).
void ImportTextFileCommand(QWidget* parent, DataControl& paneControl, const std::function<void()>& reshow);

} // namespace vt
