#pragma once
// The text a custom column shows for a field of a frame: every value of the
// field, in frame order, separated by commas; numbers as their field shows
// them (decimal or 0x hex), strings in the trace's text encoding, octets as
// hex pairs, a protocol as its presence.

#include "Fields.h"

#include <QString>

QString FieldColumnText(const TFrameFields& fields, TFieldId id);
