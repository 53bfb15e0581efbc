#pragma once
// The Outbox pane belongs to the send layer; this name stays for the code
// that includes it from here.
#include "send/OutboxPane.h"
