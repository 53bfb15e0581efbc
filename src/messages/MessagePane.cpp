/*
 * Edits the selected Message node in a pane of From, To and Subject lines, a list of the bound
 * table's field names and a body box. ShowMessage fills the boxes and the list, and each change of
 * a box is written straight back to the VTMessage, except while m_showing is set. Leaving the To,
 * Subject or body box records it as the insert target with its caret, so clicking or pressing
 * Enter on a field name later inserts the placeholder there. Insert Signature goes into the body
 * at its caret after taking an undo point.
 */
#include "MessagePane.h"

#include "db/DataBinding.h"
#include "db/DataControl.h"
#include "platform/Error.h"
#include "texts/LocalizeForm.h"
#include "texts/ResText.h"
#include "workspace/UndoRedo.h"
#include "workspace/Workspace.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextDocument>

namespace vt {
namespace {

// The body box's text with "\n" between lines, every character as typed (the
// plain text form would turn non-breaking blanks into ordinary ones).
QString bodyBoxText(const QPlainTextEdit* body)
{
    // Blocks of the raw text are separated by Unicode paragraph separators, which become "\n"
    // here.
    QString s = body->document()->toRawText();
    for (QChar& c : s)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return s;
}

// Sets the flag for its own lifetime and clears it when the scope ends, also when an exception
// leaves it.
struct Flag {
    bool& b;
    explicit Flag(bool& f) : b(f) { b = true; }
    ~Flag() { b = false; }
};

} // namespace

MessagePane::MessagePane(Workspace& ws, DataControl& dat, QString* boundDatabaseName, QWidget* parent)
    : QWidget(parent), m_ws(ws), m_dat(dat), m_boundDatabaseName(boundDatabaseName)
{
    setObjectName(QStringLiteral("grpMessageContent"));
    // Each label's text comes from the resource text of its tag, which also stays on the widget.
    auto label = [this](const char* name, int tag) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        setTag(l, tag);
        l->setText(ResText(tag));
        return l;
    };
    auto line = [this](const char* name) {
        auto* e = new MessageLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    lblMessageFrom = label("lblMessageFrom", 2099);
    lblMessageTo = label("lblMessageTo", 2100);
    lblMessageSubject = label("lblMessageSubject", 2101);
    lblMessageFields = label("lblMessageFields", 2122);
    lblMessageBody = label("lblMessageBody", 2102);
    txtMessageFrom = line("txtMessageFrom");
    txtMessageTo = line("txtMessageTo");
    txtMessageSubject = line("txtMessageSubject");
    lbxMessageFields = new QListWidget(this);
    lbxMessageFields->setObjectName(QStringLiteral("lbxMessageFields"));
    lbxMessageFields->setContextMenuPolicy(Qt::PreventContextMenu);
    lbxMessageFields->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxMessageFields->setUniformItemSizes(true);
    // 2775 twips wide; as tall as the lines beside it, however many names.
    lbxMessageFields->setFixedWidth(185);
    // The list takes no height of its own; it is as tall as the four grid rows it spans, at least
    // 69 pixels.
    lbxMessageFields->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    lbxMessageFields->setMinimumHeight(69);
    txtMessageBody = new MessageBodyEdit(this);
    txtMessageBody->setObjectName(QStringLiteral("txtMessageBody"));
    // Tab moves the focus instead of typing a tab character.
    txtMessageBody->setTabChangesFocus(true);
    txtMessageBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMessageBody->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtMessageBody->setMinimumHeight(60);

    lblMessageFrom->setBuddy(txtMessageFrom);
    lblMessageTo->setBuddy(txtMessageTo);
    lblMessageSubject->setBuddy(txtMessageSubject);
    lblMessageFields->setBuddy(lbxMessageFields);
    lblMessageBody->setBuddy(txtMessageBody);

    // Labels on the left; From ends where the field label begins, To and
    // Subject where the field list begins; the field list reaches down to
    // the body, which fills the rest.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 12, 8, 7);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(lblMessageFrom, 0, 0);
    grid->addWidget(txtMessageFrom, 0, 1);
    grid->addWidget(lblMessageFields, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(lbxMessageFields, 0, 3, 4, 1);
    grid->addWidget(lblMessageTo, 1, 0);
    grid->addWidget(txtMessageTo, 1, 1, 1, 2);
    grid->addWidget(lblMessageSubject, 2, 0);
    grid->addWidget(txtMessageSubject, 2, 1, 1, 2);
    grid->addWidget(lblMessageBody, 3, 0, 1, 3, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(txtMessageBody, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    setTabOrder(txtMessageFrom, txtMessageTo);
    setTabOrder(txtMessageTo, txtMessageSubject);
    setTabOrder(txtMessageSubject, txtMessageBody);
    setTabOrder(txtMessageBody, lbxMessageFields);

    // Writing back: every change of a box, at once.
    for (MessageLineEdit* e : {txtMessageFrom, txtMessageTo, txtMessageSubject})
        connect(e, &QLineEdit::textChanged, this, [this, e] { writeBack(e); });
    connect(txtMessageBody, &QPlainTextEdit::textChanged, this, [this] { writeBack(txtMessageBody); });

    // Only To and Subject, not From, select a placeholder on a click and become insert targets
    // when left.
    for (MessageLineEdit* e : {txtMessageTo, txtMessageSubject}) {
        e->clicked = [this, e] { SelectFieldAtCaret(e); };
        e->focusChanged = [this, e](bool in, Qt::FocusReason r) {
            if (!in)
                leaving(e, r);
        };
    }
    txtMessageBody->clicked = [this] { SelectFieldAtCaret(txtMessageBody); };
    txtMessageBody->focusChanged = [this](bool in, Qt::FocusReason r) {
        if (in) {
            emit bodyFocusChanged(true);
            return;
        }
        leaving(txtMessageBody, r);
        // Opening a menu or leaving the window keeps the body the place the
        // user works in: Insert Signature stays available.
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
            emit bodyFocusChanged(false);
    };

    // A click on a name inserts it at the last recorded target and position.
    connect(lbxMessageFields, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { InsertField(item ? item->text() : QString()); });
    lbxMessageFields->installEventFilter(this);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { emit backgroundMenuRequested(mapToGlobal(p)); });

    m_insertTarget = txtMessageBody;
}

MessagePane* MessagePane::find(QWidget* window) { return window ? window->findChild<MessagePane*>() : nullptr; }

bool MessagePane::eventFilter(QObject* watched, QEvent* e)
{
    // Enter on a field name inserts it, as a click does.
    if (watched == lbxMessageFields && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem* item = lbxMessageFields->currentItem())
                InsertField(item->text());
            // Enter is consumed even when no name is current, so the list never passes it on.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

Node* MessagePane::shownNode() const
{
    // The node is found again by its key on each call, so a node removed meanwhile gives nullptr.
    Node* n = m_shownKey.isEmpty() ? nullptr : m_ws.nodeByKey(m_shownKey);
    return n && n->is(kind::Message()) ? n : nullptr;
}

VTMessage* MessagePane::shownMessage() const
{
    Node* n = shownNode();
    return n ? n->as<VTMessage>() : nullptr;
}

void MessagePane::showNode(Node* node)
{
    (void)node; // the pane shows the selected node, which the node click has just set
    ShowMessage();
    setInsertTarget(txtMessageBody);
}

void MessagePane::ShowMessage()
{
    // setText and setPlainText below can lead back here or into writeBack; the guard keeps them
    // from acting on a half-filled pane.
    if (m_showing)
        return;
    Flag guard(m_showing);
    lbxMessageFields->clear();

    Node* n = m_ws.selectedNode();
    VTMessage* msg = n && n->is(kind::Message()) ? n->as<VTMessage>() : nullptr;
    m_shownKey = msg ? n->key : QString();
    if (msg) {
        Node* dbNode = Workspace::ancestor(n, 3);
        const VTTable* table = m_ws.selected<VTTable>(2);
        try {
            if (dbNode && table)
                UpdateDataControl(m_ws, m_dat, dbNode, table->SelectStatement, m_boundDatabaseName);
        } catch (const VtError&) {
            // The field list stays empty; the boxes are filled all the same.
        }
        // The field names are those of the data control's current record set.
        if (const db::RecordsetPtr rs = m_dat.Recordset())
            for (const db::Field& f : rs->Fields())
                lbxMessageFields->addItem(f.Name());
    }
    // A null field of the message shows as an empty box.
    txtMessageFrom->setText(msg ? msg->From.value_or(QString()) : QString());
    txtMessageTo->setText(msg ? msg->ToHdr.value_or(QString()) : QString());
    txtMessageSubject->setText(msg ? msg->Subject.value_or(QString()) : QString());
    txtMessageBody->setPlainText(msg ? BodyToBox(msg->Message.value_or(QString())) : QString());
    // Each line box starts at the beginning of its text.
    for (QLineEdit* e : {static_cast<QLineEdit*>(txtMessageFrom), static_cast<QLineEdit*>(txtMessageTo),
                         static_cast<QLineEdit*>(txtMessageSubject)})
        e->setCursorPosition(0);
}

MessageText MessagePane::message() const
{
    return {txtMessageFrom->text(), txtMessageTo->text(), txtMessageSubject->text(),
            BoxToBody(bodyBoxText(txtMessageBody))};
}

void MessagePane::writeBack(const QWidget* box)
{
    // Filling the boxes in ShowMessage must not write back into the message.
    if (m_showing)
        return;
    VTMessage* msg = shownMessage();
    if (!msg)
        return;
    // Only the field of the changed box is written.
    if (box == txtMessageFrom)
        msg->From = txtMessageFrom->text();
    else if (box == txtMessageTo)
        msg->ToHdr = txtMessageTo->text();
    else if (box == txtMessageSubject)
        msg->Subject = txtMessageSubject->text();
    else if (box == txtMessageBody)
        msg->Message = BoxToBody(bodyBoxText(txtMessageBody));
}

QString MessagePane::boxText(const QWidget* box) const
{
    if (box == txtMessageBody)
        return bodyBoxText(txtMessageBody);
    if (auto* e = qobject_cast<const QLineEdit*>(box))
        return e->text();
    return QString();
}

int MessagePane::boxCaret(const QWidget* box) const
{
    // With a selection, its start counts as the caret, so an insertion lands before the selected
    // text.
    if (box == txtMessageBody)
        return txtMessageBody->textCursor().selectionStart();
    if (auto* e = qobject_cast<const QLineEdit*>(box))
        return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    return 0;
}

void MessagePane::setInsertTarget(QWidget* box)
{
    if (box == txtMessageTo || box == txtMessageSubject || box == txtMessageBody)
        m_insertTarget = box;
}

void MessagePane::leaving(QWidget* box, Qt::FocusReason reason)
{
    // A menu opening over the box is no leaving.
    if (reason == Qt::PopupFocusReason)
        return;
    // The target and position are recorded before the early return, so a field clicked while the
    // window is inactive still goes where the caret was.
    m_insertTarget = box;
    m_insertPosition = boxCaret(box);
    if (reason == Qt::ActiveWindowFocusReason)
        return; // the selection stays for the user's return
    // The selection collapses to the recorded position, so the box shows the caret where an
    // insertion will go.
    if (box == txtMessageBody) {
        QTextCursor c = txtMessageBody->textCursor();
        c.setPosition(m_insertPosition);
        txtMessageBody->setTextCursor(c);
    } else if (auto* e = qobject_cast<QLineEdit*>(box)) {
        e->setCursorPosition(m_insertPosition);
    }
}

// Only the new text is inserted, through the box's own edit operations; that fires textChanged,
// and writeBack stores the result.
void MessagePane::insertInto(QWidget* box, int position, const QString& text, int caret)
{
    if (box == txtMessageBody) {
        QTextCursor c(txtMessageBody->document());
        c.setPosition(position);
        c.insertText(text);
        c.setPosition(caret);
        txtMessageBody->setTextCursor(c);
        txtMessageBody->ensureCursorVisible();
    } else if (auto* e = qobject_cast<QLineEdit*>(box)) {
        e->setCursorPosition(position);
        e->insert(text);
        e->setCursorPosition(caret);
    }
}

void MessagePane::InsertField(const QString& field)
{
    if (field.isEmpty() || !m_insertTarget)
        return;
    QWidget* box = m_insertTarget;
    const QString before = boxText(box);
    // Clamped like insertAt does it, so the piece taken from the edited text starts at the
    // inserted text.
    const int p = std::clamp(m_insertPosition, 0, int(before.size()));
    const EditedText e = InsertFieldText(before, m_insertPosition, field, box == txtMessageBody);
    // For "Hi" at 2 with Name in the body, the edited text "Hi[Name] \n" is 10 long, so the piece
    // is the 8 characters "[Name] \n" and the caret goes to 9.
    insertInto(box, p, e.text.mid(p, e.text.size() - before.size()), e.caret);
    // The focus goes back to the box, so typing goes on after the placeholder.
    box->setFocus(Qt::OtherFocusReason);
}

void MessagePane::SelectFieldAtCaret(QWidget* box)
{
    // The body's caret is the cursor position, not the start of its selection as boxCaret gives
    // it.
    const auto r = PlaceholderAtCaret(boxText(box), box == txtMessageBody
                                                        ? txtMessageBody->textCursor().position()
                                                        : boxCaret(box));
    if (!r)
        return;
    if (box == txtMessageBody) {
        QTextCursor c = txtMessageBody->textCursor();
        c.setPosition(r->start);
        c.setPosition(r->start + r->length, QTextCursor::KeepAnchor);
        txtMessageBody->setTextCursor(c);
    } else if (auto* e = qobject_cast<QLineEdit*>(box)) {
        e->setSelection(r->start, r->length);
    }
}

bool MessagePane::InsertSignature(UndoRedo& undo, const QString& caption)
{
    // The stored signature may hold CR LF; the body box uses "\n".
    const QString signature = BodyToBox(SignatureSetting());
    // Returns false without an undo point when no signature is set or no message is shown.
    if (signature.isEmpty() || !shownMessage())
        return false;
    undo.SaveUndoPoint(caption);
    const QString before = bodyBoxText(txtMessageBody);
    // Always the body at its own caret, whatever the insert target is.
    const int p = txtMessageBody->textCursor().selectionStart();
    const EditedText e = InsertSignatureText(before, p, signature, true);
    insertInto(txtMessageBody, p, e.text.mid(p, e.text.size() - before.size()), e.caret);
    return true;
}

} // namespace vt
