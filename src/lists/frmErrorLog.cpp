/*
 * Keeps the log in m_text and shows it in the read-only box only while the window is visible.
 * append and setText change the text at once but redraw only when shown, and showEvent draws it on
 * each opening, so the log can be filled before the window exists on screen. On display, each CR
 * LF becomes LF and one final line break is dropped, so "a\r\nb\r\n" shows as the two lines "a"
 * and "b".
 */
#include "frmErrorLog.h"

#include "texts/LocalizeForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vt {

frmErrorLog::frmErrorLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmErrorLog"));
    setTag(this, 2011);
    // A fixed border, no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    txtErrorLog = new QPlainTextEdit(this);
    txtErrorLog->setObjectName(QStringLiteral("txtErrorLog"));
    txtErrorLog->setReadOnly(true);
    txtErrorLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtErrorLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->addWidget(txtErrorLog);
    // 7950 x 3225 twips at 96 dpi.
    setFixedSize(530, 215);
    LocalizeForm(this);
}

void frmErrorLog::append(const QString& text)
{
    m_text += text;
    // A hidden window only collects; showEvent draws the text when it opens.
    if (isVisible())
        showText();
}

void frmErrorLog::setText(const QString& text)
{
    m_text = text;
    if (isVisible())
        showText();
}

QString frmErrorLog::text() const { return m_text; }

bool frmErrorLog::isEmpty() const { return m_text.isEmpty(); }

void frmErrorLog::showText()
{
    QString shown = m_text;
    // The box would show CR LF pairs as doubled line breaks otherwise.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (shown.endsWith(u'\n'))
        shown.chop(1); // no blank line below the last entry
    txtErrorLog->setPlainText(shown);
}

void frmErrorLog::showEvent(QShowEvent* e)
{
    // The text is drawn before the base class shows the window, so the first frame already has it.
    showText();
    QDialog::showEvent(e);
}

} // namespace vt
