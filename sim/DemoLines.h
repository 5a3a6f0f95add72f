#pragma once
// The demo on a card of several controllers: each controller is a line of its
// own, with its own numbers and call references, so that a recorder of every
// line can tell them apart.

#include "TraceScenario.h"

#include <cstdint>

namespace vsim {

// Controllers the card offers: VESSIK_SIM_CONTROLLERS (1 to kMaxControllers), else 1.
inline constexpr uint32_t kMaxControllers = 16;
uint32_t ControllersFromEnvironment();

// The demo as controller `controller` plays it: controller 1 plays it as it
// stands; each other one shifts the last digit of every number and the call
// references, so its calls are its own.
TTraceScenario DemoOfController(const TTraceScenario& demo, uint32_t controller);

} // namespace vsim
