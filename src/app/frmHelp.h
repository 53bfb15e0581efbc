#pragma once
#include "HelpFile.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace vt {

// The help viewer: the contents of a help file, its keyword index with a
// search box, and the page of the chosen topic.
class frmHelp : public QWidget {
    Q_OBJECT
public:
    explicit frmHelp(QWidget* owner = nullptr);

    // Loads a help file; false with error set when it cannot be read.
    bool open(const QString& file, QString* error = nullptr);
    const HelpFile& helpFile() const { return m_file; }

    void showContents();
    // The keyword tab, with keyword in the search box.
    void showSearch(const QString& keyword);
    // The topic with this context number; false when there is none.
    bool showTopic(int number);
    int currentTopic() const { return m_current; }

    QTabWidget* tabHelp = nullptr;
    QListWidget* lstContents = nullptr;
    QLabel* lblFind = nullptr;
    QLineEdit* txtKeyword = nullptr;
    QTreeWidget* lstKeywords = nullptr;
    QTextBrowser* txtTopic = nullptr;

private:
    void fill();
    void keywordTyped(const QString& text);
    void keywordChosen(QTreeWidgetItem* item);

    HelpFile m_file;
    int m_current = 0;
};

enum class HelpRequest { Contents, Search, Topic };

// Opens the help viewer (one for the program, made on first use) on file:
// its contents, the keyword search with an empty keyword, or a topic by
// context number. A help file that cannot be read is reported by the viewer.
void ShowHelp(QWidget* owner, const QString& file, HelpRequest request, int topic = 0);
// The viewer, when one is open.
frmHelp* openHelpViewer();

} // namespace vt
