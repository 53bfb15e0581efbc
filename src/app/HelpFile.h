#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace vt {

// The help file: an index of help pages kept in the Help folder beside the
// program. The index is a profile text:
//
//   [Help]
//   Title=...            the viewer's caption
//   Contents=...         caption of the contents tab
//   Index=...            caption of the keyword tab
//   Find=...             the prompt above the keyword box
//   [Topics]
//   1=QuickStart.html    context number = page, in the order of the contents
//
// Each page is an HTML file whose <title> is the topic's title and whose
// <meta name="keywords" content="a; b; c"> names its keywords.
class HelpFile {
public:
    struct Topic {
        int number = 0;
        QString title;
        QString page; // full path
        QStringList keywords;
    };

    // The index a help request names: the file itself, or, when it is not
    // there, the file of that name in the program's Help folder.
    static QString resolve(const QString& file);

    // Reads the index and the titles and keywords of its pages; false with
    // error set when the index cannot be read or names no topic.
    bool load(const QString& file, QString* error = nullptr);

    QString title() const { return m_labels.value(QStringLiteral("Title")); }
    QString label(const QString& key) const { return m_labels.value(key); }
    const std::vector<Topic>& topics() const { return m_topics; }
    const Topic* topic(int number) const;
    struct Keyword {
        QString text;
        QList<int> topics; // in the order of the contents
    };
    // Every keyword once (letter case ignored, first spelling kept), sorted
    // without regard to case.
    std::vector<Keyword> keywordIndex() const;

private:
    QHash<QString, QString> m_labels;
    std::vector<Topic> m_topics;
};

} // namespace vt
