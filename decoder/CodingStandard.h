#pragma once
// The coding standard and location lines that several elements share; each
// family of elements words the coding standard its own way.

#include "DecodeTree.h"
#include "Fields.h"

#include <cstdint>

enum class TCodingStandardTexts : uint8_t {
    Bearer,   // bearer capability, high layer compatibility
    LowLayer, // low layer compatibility
    Progress, // progress indicator, cause, call state
};

// value is the two-bit coding standard (0..3), read from the octet at.
void AddCodingStandard(TDecodeTree* tree, TNodeId parent, uint8_t value, TCodingStandardTexts texts,
                       const uint8_t* at);
// The location in the low four bits of the octet at, as the field key (the
// cause's or the progress indicator's); unlisted values add no line.
void AddLocation(TDecodeTree* tree, TNodeId parent, const uint8_t* at, TFieldId key);
