#pragma once
// A row's expert findings as fields beside its frame's, so that filters,
// columns and JSON reach them like any other field (expert.severity >=
// warning). The analysis decides the findings; this only names them.

#include "Fields.h"

#include <cstdint>
#include <string_view>

// Appends one finding: expert, expert.severity (0 chat, 1 note, 2 warning,
// 3 error), expert.group, expert.key and expert.text. The octets of the
// texts are not copied: they must outlive the fields.
void AddExpertFields(TFrameFields& fields, uint8_t severity, std::string_view group, std::string_view key,
                     std::string_view text);
