#pragma once
// The question about a new viewer, for the service's connection threads: the box
// is shown on the user-interface thread without blocking it or the main window
// (it is not modal), and the asking thread waits at most timeoutMs for the
// answer (no answer counts as no).
#include <cstdint>

#include "game/delivery/BoardImageServer.h"

DeliveryAccessQuestion MakeViewerQuestion(uint32_t timeoutMs);
