/*
 * Lays the content widget edge to edge in the frame and hands node clicks to the fill routine set
 * with setShowNode.
 */
#include "PaneFrame.h"

#include <QVBoxLayout>

namespace vt {

PaneFrame::PaneFrame(const QString& objectName, QWidget* parent) : QFrame(parent)
{
    setObjectName(objectName);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
}

void PaneFrame::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    // Deleting the old content also takes it out of the layout, and passing the current content
    // again returns early so it is not deleted.
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void PaneFrame::showNode(Node* node)
{
    // With no fill routine set, a click leaves the frame as it was.
    if (m_show)
        m_show(node);
}

} // namespace vt
