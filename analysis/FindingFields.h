#pragma once
// Findings as fields of their row (ExpertFields.h), for display filters:
// expert.severity >= warning, expert.key == "q931.t303_expired".

#include "Findings.h"

#include "Fields.h"

#include <span>

// Appends every finding's fields. The findings' texts are not copied: they
// must outlive the fields.
void AddFindingFields(TFrameFields& fields, std::span<const TFinding> findings);
