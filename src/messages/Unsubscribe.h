#pragma once
#include "MailMerge.h"

#include <QString>

namespace vt {

// The List-Unsubscribe addresses (of the settings): a mailto address and a
// web address, each a template that may hold placeholders merged per member.
struct UnsubscribeTemplates {
    QString mailTo; // "list@example.org" or "mailto:list@example.org?subject=..."
    QString url;    // "https://example.org/u?id=[ID]"
    bool active() const { return !mailTo.trimmed().isEmpty() || !url.trimmed().isEmpty(); }
};

// The placeholder that stands for a member's unsubscribe address.
inline const QString UnsubscribePlaceholder = QStringLiteral("Unsubscribe");

// What one member's message carries.
struct UnsubscribeLinks {
    QString mailTo; // "mailto:..."; empty for none
    QString url;    // empty for none
    // The List-Unsubscribe header's value: "<mailto:...>, <https://...>".
    QString headerValue() const;
    // RFC 8058 one-click unsubscribing: an https address.
    bool oneClick() const;
    // What [Unsubscribe] stands for: the web address, else the mailto one.
    QString placeholderValue() const { return url.isEmpty() ? mailTo : url; }
};

// Merges the templates with a member's row. A merged value is
// percent-encoded, and what the template itself holds that an address may not
// (blanks, brackets, quotes, control and non-ASCII characters) as well, so
// that no value can end the header or the address.
UnsubscribeLinks MergeUnsubscribe(const UnsubscribeTemplates& t, const MergeRecord& row);

// Checks the placeholders of both templates as CheckFields does.
bool CheckUnsubscribeFields(const UnsubscribeTemplates& t, const MergeRecord& row, const QString& emailField);

// The member's row as a message's templates see it: with [Unsubscribe] when
// the settings give an unsubscribe address. update() works out the links of
// the row's current member; call it whenever the row moves.
class UnsubscribeRecord : public AddedFieldRecord {
public:
    UnsubscribeRecord(const MergeRecord& row, const UnsubscribeTemplates& t)
        : AddedFieldRecord(row, t.active() ? UnsubscribePlaceholder : QString()), m_row(row), m_templates(t)
    {
    }
    // Works out the links of the row's current member; returns them.
    const UnsubscribeLinks& update()
    {
        if (m_templates.active()) {
            m_links = MergeUnsubscribe(m_templates, m_row);
            setValue(m_links.placeholderValue());
        }
        return m_links;
    }
    const UnsubscribeLinks& links() const { return m_links; }

private:
    const MergeRecord& m_row;
    UnsubscribeTemplates m_templates;
    UnsubscribeLinks m_links;
};

} // namespace vt
