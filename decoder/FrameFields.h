#pragma once
// The fields-only path: a frame's named values without the tree's text, for
// filters, statistics and the analysis. It runs the frame decoder itself
// (one walk, the same values as the decode tree carries) and neither builds
// text nor touches the heap.

#include "Fields.h"

#include <cstdint>
#include <string_view>

// Clears fields and fills them with the frame's values in frame order.
void CollectFields(const uint8_t* frame, uint32_t length, TFrameFields& fields);

// The same for a reader of some fields only: the selected fields, each with
// the values the whole frame gives it, in frame order. A filter over the
// header's fields is spared decoding the elements, and any filter scanning
// the fields of no interest to it.
void CollectFields(const uint8_t* frame, uint32_t length, TFrameFields& fields, const TFieldSelection& selection);

// Appends the row's own fields: trace.number, trace.direction ("T" or "R";
// nothing for another direction) and trace.time (nothing when empty). The
// time's octets are not copied: they must outlive the fields.
void AddRowFields(TFrameFields& fields, uint64_t number, char direction, std::string_view time);

// The first value of a field after `after` (null: from the start), or null.
const TField* FindField(const TFrameFields& fields, TFieldId id, const TField* after = nullptr);
