#pragma once
// Clearing causes by class, as the analysis sorts failed calls.

#include <cstdint>
#include <string_view>

enum class TCauseClass : uint8_t { Normal, Busy, Number, Network, Service, Other, Undefined, None };
constexpr int kCauseClasses = 8;

// The class of a cause value (7 bits); Undefined for a value Q.850 does not define.
TCauseClass ClassOfCause(uint8_t value);
// "normal", "busy", "number", "network", "service", "other", "undefined", "none"
std::string_view CauseClassName(TCauseClass cause);
// "normal clearing", "busy or no answer", ...
std::string_view CauseClassText(TCauseClass cause);
