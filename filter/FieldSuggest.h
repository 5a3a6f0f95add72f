#pragma once
// The registry's keys closest to a mistyped one, for the unknown-field message.

#include <string>
#include <string_view>
#include <vector>

// Up to `most` keys, best first: those that begin with the text, then those
// within a few edits of it. Empty when nothing is close.
std::vector<std::string_view> ClosestFieldKeys(std::string_view text, size_t most = 3);
