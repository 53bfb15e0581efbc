/*
 * Loads a help index and the title and keywords of each page it lists. The [Help] captions come
 * through ProfileFile. The file is then read again as raw lines to collect [Topics] entries in
 * file order. For each entry the page is opened and scanned with two regular expressions. The
 * resulting topic vector is the shared state: topic() searches it, both during loading (to skip
 * duplicate numbers) and afterwards, and keywordIndex() merges keywords across it.
 */
#include "HelpFile.h"

#include "platform/AppPath.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QRegularExpression>

namespace vt {
namespace {
// "&amp;" is replaced last so that an escaped entity decodes only once: "&amp;lt;" becomes "&lt;",
// not "<". Entities other than these five are left as they are.
QString decodeEntities(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}
} // namespace

QString HelpFile::resolve(const QString& file)
{
    // A path that exists is used unchanged. Otherwise only its file name is looked up in the Help
    // folder. If neither exists, the original path is returned so that load() reports the name
    // that was asked for.
    if (QFileInfo::exists(file))
        return file;
    const QString inHelp = AppFilePath(QStringLiteral("Help/") + QFileInfo(file).fileName());
    return QFileInfo::exists(inHelp) ? inHelp : file;
}

bool HelpFile::load(const QString& file, QString* error)
{
    // Both stores are cleared first, so a failed load leaves no labels or topics from an earlier
    // file.
    m_labels.clear();
    m_topics.clear();
    ProfileFile index;
    if (!index.load(file)) {
        if (error)
            *error = QStringLiteral("The help file %1 cannot be opened.").arg(file);
        return false;
    }
    for (const char* key : {"Title", "Contents", "Index", "Find"})
        m_labels.insert(QString::fromLatin1(key), index.read(QStringLiteral("Help"), QString::fromLatin1(key)));

    // Topics in the order of the index file.
    const QByteArray raw = [&] {
        // An index that cannot be reopened yields an empty buffer, no topics, and so the "names no
        // help topics" error.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    bool inTopics = false;
    const QString dir = QFileInfo(file).absolutePath();
    // The lazy match stops at the first </title>. DotMatchesEverything lets a title span several
    // lines. The statics are compiled once for all loads.
    static const QRegularExpression titleRe(QStringLiteral("<title>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression keywordsRe(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray& lineBytes : raw.split('\n')) {
        // trimmed() also drops the '\r' of CRLF line ends.
        const QString line = QString::fromUtf8(lineBytes).trimmed();
        if (line.startsWith(u'[')) {
            // Every section header switches the mode, so only lines under [Topics] (in any letter
            // case) are read as topics.
            inTopics = line.compare(QLatin1String("[Topics]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // This skips lines with no '=' and lines that begin with '=' (eq == 0).
        if (!inTopics || eq <= 0)
            continue;
        bool ok = false;
        const int number = line.left(eq).trimmed().toInt(&ok);
        // Non-numeric, zero and negative numbers are skipped. For a repeated number the first
        // entry wins, because topic() sees only the topics added so far.
        if (!ok || number <= 0 || topic(number))
            continue;
        Topic t;
        t.number = number;
        // Pages are relative to the index's folder: "1=QuickStart.html" in /x/Help gives
        // /x/Help/QuickStart.html.
        t.page = dir + '/' + line.mid(eq + 1).trimmed();
        QFile page(t.page);
        // A page that cannot be opened drops its topic silently.
        if (!page.open(QIODevice::ReadOnly))
            continue;
        // Only the first 64 KiB is read as UTF-8, so a title or keywords tag past that point is
        // not found.
        const QString html = QString::fromUtf8(page.read(64 * 1024));
        t.title = decodeEntities(titleRe.match(html).captured(1).simplified());
        if (t.title.isEmpty())
            t.title = QFileInfo(t.page).completeBaseName();
        // content="a; b;; c" gives a, b, c. Empty and blank parts are dropped. A page with no
        // keywords tag gives none.
        for (const QString& k : keywordsRe.match(html).captured(1).split(u';', Qt::SkipEmptyParts))
            if (!k.trimmed().isEmpty())
                t.keywords << decodeEntities(k.trimmed());
        m_topics.push_back(t);
    }
    if (m_topics.empty()) {
        if (error)
            *error = QStringLiteral("The help file %1 names no help topics.").arg(file);
        return false;
    }
    return true;
}

const HelpFile::Topic* HelpFile::topic(int number) const
{
    // The search is linear. The pointer stays valid only until the next load() clears or grows the
    // vector.
    for (const Topic& t : m_topics)
        if (t.number == number)
            return &t;
    return nullptr;
}

std::vector<HelpFile::Keyword> HelpFile::keywordIndex() const
{
    // QMap iterates in key order, so keys compared as folded strings give the case-free sort.
    QMap<QString, Keyword> byFolded; // sorted by the case-folded text
    for (const Topic& t : m_topics) {
        for (const QString& k : t.keywords) {
            // The first spelling met, in topic order, is kept. "Mail" in topic 1 and "mail" in
            // topic 3 give text "Mail" and topics [1, 3].
            Keyword& entry = byFolded[k.toCaseFolded()];
            if (entry.text.isEmpty())
                entry.text = k;
            // A topic that lists the same keyword twice in different cases is still counted once.
            if (!entry.topics.contains(t.number))
                entry.topics << t.number;
        }
    }
    return std::vector<Keyword>(byFolded.cbegin(), byFolded.cend());
}

} // namespace vt
