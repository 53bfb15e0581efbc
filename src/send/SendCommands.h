#pragma once
#include "Generate.h"

#include <functional>

class QWidget;

namespace vt {

class Workspace;

// Message > Send: with the selected Message node, generates the message into
// the Outbox and, when the setting "SendImmediate" is on (the default),
// delivers the whole Outbox in the same send window; asks first when the
// Outbox already holds files, and tells afterwards about what stayed in it.
void SendMessageCommand(QWidget* owner, const Workspace& ws, const MessageTextsFn& texts = {});

// Outbox > Send All: delivers the Outbox as it is; afterClose runs once the
// send window has closed (it refills the Outbox list).
void SendAllCommand(QWidget* owner, const std::function<void()>& afterClose = {});

} // namespace vt
