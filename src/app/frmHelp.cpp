/*
 * Implements the program's single help viewer: a Contents list and a keyword Index beside a
 * browser for topic pages. ShowHelp creates the viewer on first use, keeps it in a guarded static
 * pointer, loads the help file, then shows the contents, the search or a topic. Loading a file
 * refills both lists. Every item carries its topic number under kTopicRole, and choosing an item
 * in either list reaches showTopic through that number. showTopic keeps the Contents selection in
 * step with the page shown, with signals blocked so it does not trigger itself.
 */
#include "frmHelp.h"

#include "Icons.h"
#include "platform/Prompt.h"
#include "texts/LocalizeForm.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vt {
namespace {
// This role holds a topic number. A keyword with several topics leaves it unset, and its children
// hold the numbers instead.
constexpr int kTopicRole = Qt::UserRole + 1;

// QPointer becomes null when the window is deleted, which WA_DeleteOnClose does on close, so the
// next ShowHelp creates a new viewer.
QPointer<frmHelp>& viewer()
{
    static QPointer<frmHelp> v;
    return v;
}
} // namespace

frmHelp::frmHelp(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    // Closing deletes the window and so clears the pointer that viewer() keeps.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(VtIcon(QStringLiteral("Help")));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splHelp"));
    split->setChildrenCollapsible(false);

    tabHelp = new QTabWidget(split);
    tabHelp->setObjectName(QStringLiteral("tabHelp"));
    lstContents = new QListWidget;
    lstContents->setObjectName(QStringLiteral("lstContents"));
    tabHelp->addTab(lstContents, QString());

    auto* indexPage = new QWidget;
    auto* il = new QVBoxLayout(indexPage);
    lblFind = new QLabel(indexPage);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setWordWrap(true);
    txtKeyword = new QLineEdit(indexPage);
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    lblFind->setBuddy(txtKeyword);
    lstKeywords = new QTreeWidget(indexPage);
    lstKeywords->setObjectName(QStringLiteral("lstKeywords"));
    lstKeywords->setHeaderHidden(true);
    lstKeywords->setHeaderLabels({QString()}); // hidden; keeps the default "1" out
    il->addWidget(lblFind);
    il->addWidget(txtKeyword);
    il->addWidget(lstKeywords, 1);
    tabHelp->addTab(indexPage, QString());

    txtTopic = new QTextBrowser(split);
    txtTopic->setObjectName(QStringLiteral("txtTopic"));
    txtTopic->setOpenLinks(true);
    // Links open inside the browser, and external ones are not handed to the desktop.
    txtTopic->setOpenExternalLinks(false);
    split->addWidget(tabHelp);
    split->addWidget(txtTopic);
    split->setStretchFactor(1, 1);
    // These are the starting pixel widths of the tab side and the page side; any extra width goes
    // to the page through its stretch factor.
    split->setSizes({230, 530});

    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(split);
    resize(800, 560);

    // The tab texts and the Find label are set later by fill(), from the help file.
    LocalizeForm(this);

    // This fires only on user moves, because fill and showTopic block the list's signals while
    // they change it.
    connect(lstContents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            showTopic(item->data(kTopicRole).toInt());
    });
    // textEdited does not fire for setText, so showSearch calls keywordTyped itself.
    connect(txtKeyword, &QLineEdit::textEdited, this, &frmHelp::keywordTyped);
    connect(txtKeyword, &QLineEdit::returnPressed, this, [this] { keywordChosen(lstKeywords->currentItem()); });
    // Activation and a single click both open the keyword.
    connect(lstKeywords, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { keywordChosen(item); });
    connect(lstKeywords, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { keywordChosen(item); });
}

bool frmHelp::open(const QString& file, QString* error)
{
    // The file loads into a local first, so a failed load leaves the current file and lists
    // untouched.
    HelpFile f;
    if (!f.load(file, error))
        return false;
    m_file = std::move(f);
    fill();
    return true;
}

void frmHelp::fill()
{
    setWindowTitle(m_file.title());
    tabHelp->setTabText(0, m_file.label(QStringLiteral("Contents")));
    tabHelp->setTabText(1, m_file.label(QStringLiteral("Index")));
    lblFind->setText(m_file.label(QStringLiteral("Find")));

    // Without the blocker, clearing and refilling the list would show topics through
    // currentItemChanged.
    QSignalBlocker block(lstContents);
    lstContents->clear();
    for (const auto& t : m_file.topics()) {
        auto* item = new QListWidgetItem(t.title, lstContents);
        item->setData(kTopicRole, t.number);
    }
    lstKeywords->clear();
    for (const auto& k : m_file.keywordIndex()) {
        auto* item = new QTreeWidgetItem(lstKeywords, {k.text});
        // A keyword with one topic opens it directly. One with several becomes a branch with a
        // child per topic, titled by that topic. One with no topics becomes a branch without
        // children, which keywordChosen only expands.
        if (k.topics.size() == 1) {
            item->setData(0, kTopicRole, k.topics.front());
            continue;
        }
        for (int n : k.topics) {
            auto* sub = new QTreeWidgetItem(item, {m_file.topic(n)->title});
            sub->setData(0, kTopicRole, n);
        }
    }
    txtTopic->setSearchPaths({});
}

void frmHelp::showContents()
{
    tabHelp->setCurrentIndex(0);
    // The first topic is shown only while no topic has been shown yet, that is, while m_current is
    // still 0.
    if (!m_current && !m_file.topics().empty())
        showTopic(m_file.topics().front().number);
}

void frmHelp::showSearch(const QString& keyword)
{
    tabHelp->setCurrentIndex(1);
    txtKeyword->setText(keyword);
    // setText does not emit textEdited, so the matching keyword is made current here.
    keywordTyped(keyword);
    txtKeyword->setFocus();
    txtKeyword->selectAll();
}

bool frmHelp::showTopic(int number)
{
    const HelpFile::Topic* t = m_file.topic(number);
    // An unknown number changes nothing: no page load, and m_current is kept.
    if (!t)
        return false;
    m_current = number;
    txtTopic->setSource(QUrl::fromLocalFile(t->page));
    // Each Contents row with this number becomes current with signals blocked, so the handler does
    // not load the page a second time. If a number appears twice, the last such row ends up
    // current.
    for (int i = 0; i < lstContents->count(); ++i) {
        if (lstContents->item(i)->data(kTopicRole).toInt() == number) {
            QSignalBlocker block(lstContents);
            lstContents->setCurrentRow(i);
        }
    }
    return true;
}

void frmHelp::keywordTyped(const QString& text)
{
    // The first keyword that begins with the typed text becomes current.
    const QString t = text.trimmed();
    // Only top-level keywords are searched, case-insensitively and in list order. For example,
    // "pri" picks whichever of "Print" and "Printer" comes first, and an empty or blank text makes
    // the first keyword current.
    for (int i = 0; i < lstKeywords->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstKeywords->topLevelItem(i);
        if (t.isEmpty() || item->text(0).startsWith(t, Qt::CaseInsensitive)) {
            lstKeywords->setCurrentItem(item);
            lstKeywords->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void frmHelp::keywordChosen(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QVariant n = item->data(0, kTopicRole);
    // A keyword with its own topic opens it. A branch is expanded and opens its first child's
    // topic.
    if (n.isValid()) {
        showTopic(n.toInt());
    } else {
        item->setExpanded(true);
        if (item->childCount())
            showTopic(item->child(0)->data(0, kTopicRole).toInt());
    }
}

void ShowHelp(QWidget* owner, const QString& file, HelpRequest request, int topic)
{
    QPointer<frmHelp>& v = viewer();
    // fresh records whether this call created the viewer. Only a viewer created here is dropped
    // when the file cannot be read; an open viewer keeps its earlier file, because open() changes
    // nothing on failure.
    const bool fresh = !v;
    if (fresh)
        v = new frmHelp(owner);
    QString error;
    if (!v->open(HelpFile::resolve(file), &error)) {
        if (fresh)
            v->deleteLater();
        prompt().inform(error, Prompt::Icon::Warning);
        return;
    }
    switch (request) {
    case HelpRequest::Contents:
        v->showContents();
        break;
    case HelpRequest::Search:
        v->showSearch(QString());
        break;
    case HelpRequest::Topic:
        // A topic number that is not in the file falls back to the contents.
        if (!v->showTopic(topic))
            v->showContents();
        break;
    }
    // This brings a viewer that was already open to the front as well as a new one.
    v->show();
    v->raise();
    v->activateWindow();
}

// This returns null when no viewer was ever created or the last one has been closed.
frmHelp* openHelpViewer() { return viewer(); }

} // namespace vt
