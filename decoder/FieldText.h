#pragma once
// Texts made from fields, for readers that show a value as the decode tree
// shows it (the calls panel, the ladder): the same text, without decoding
// the frame's text again.

#include "Fields.h"

#include <QString>

// A string field's octets in the trace's text encoding; empty for others.
QString FieldText(const TField& field);

// A number's digits with the prefix its type of number calls for (the
// number type of the same element), as the number decoders give it.
QString PartyNumberText(const TFrameFields& fields, const TField& digits);

// "16:Normal call clearing" for a q931.cause_value field; empty for a
// cause octet without a text.
QString CauseValueText(const TFrameFields& fields, const TField& cause);
