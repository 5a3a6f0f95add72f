#pragma once
// The recorder's one clock: microseconds since 1970 (UTC). Rotation, file
// names and arrival stamps read it, so a test can set the time itself.

#include <cstdint>
#include <functional>

using TRecordClock = std::function<uint64_t()>;

// The system's real-time clock.
uint64_t SystemTimeUs();
