#pragma once
#include "Generate.h"
#include "OutboxFile.h"

#include <functional>

class QWidget;

namespace vt {

class Workspace;

// Message > Send: with the selected Message node, generates the message into
// the Outbox and, when the setting "SendImmediate" is on (the default),
// delivers the whole Outbox in the same send window. Before anything is made
// it stops when the sender address is unusable, asks "Send <subject> to <N>
// members of <list>?" (unless "AskBeforeSend" is off), asks whether to replace
// or keep the files an earlier Send of the same message left in the Outbox,
// and asks when other files wait there; afterwards it tells about what stayed
// in the Outbox.
void SendMessageCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts = {});

// Outbox > Send All: delivers the Outbox as it is; afterClose runs once the
// send window has closed (it refills the Outbox list).
void SendAllCommand(QWidget* owner, const std::function<void()>& afterClose = {});

// The texts of the questions and the message of Send.
QString SendQuestionText(const QString& subject, const QString& body, long members, const QString& list);
QString SameMessageQuestionText(const QString& subject, int files);
// The question when a Send of the message was cut short before every member
// had a message; files is how many of its messages the Outbox holds.
QString ContinueQuestionText(const QString& subject, int files);
QString SenderProblemText(AddressProblem p);

} // namespace vt
