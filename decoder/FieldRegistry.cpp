#include "Fields.h"

#include <algorithm>

namespace {

using enum TFieldType;
using enum TFieldBase;

// Keys follow the common packet analyser's display-filter names wherever it
// has one, with the same meaning and value encoding; the others take the same
// style under the same protocol prefix.
constexpr TFieldDef kFields[] = {
    {"trace.number", "Row number", Unsigned, Dec},
    {"trace.time", "Time as logged", String, None},
    {"trace.direction", "Direction (T sent, R received)", String, None},

    {"lapd", "Link Access Procedure, Channel D (LAPD)", Protocol, None},
    {"lapd.sapi", "SAPI", Unsigned, Dec},
    {"lapd.cr", "C/R", Unsigned, Dec},
    {"lapd.tei", "TEI", Unsigned, Dec},
    {"lapd.control.n_s", "N(S)", Unsigned, Dec},
    {"lapd.control.n_r", "N(R)", Unsigned, Dec},
    {"lapd.control.p", "Poll", Boolean, None},
    {"lapd.control.f", "Final", Boolean, None},
    {"lapd.control.ftype", "Frame type", Unsigned, Hex},

    {"q931", "Q.931", Protocol, None},
    {"q931.call_ref_flag", "Call reference flag", Boolean, None},
    {"q931.call_ref", "Call reference value", Bytes, None},
    {"q931.message_type", "Message type", Unsigned, Hex},
    {"q931.cause_location", "Cause location", Unsigned, Dec},
    {"q931.cause_value", "Cause value", Unsigned, Dec},
    {"q931.calling_party_number.digits", "Calling party number digits", String, None},
    {"q931.called_party_number.digits", "Called party number digits", String, None},
};

} // namespace

std::span<const TFieldDef> FieldRegistry()
{
    return kFields;
}

TFieldId FieldIdOf(std::string_view key)
{
    const auto* end = std::end(kFields);
    const auto* it = std::find_if(std::begin(kFields), end, [&](const TFieldDef& f) { return f.key == key; });
    return it == end ? kNoField : TFieldId(it - std::begin(kFields));
}
