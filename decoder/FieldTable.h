#pragma once
// The registry's table itself, for the decoders: they name a field by its key
// at compile time (FieldKey("q931.cause_value")), so a misspelt key does not
// build, and the id is a constant, not a search per frame.
//
// Keys follow the common packet analyser's display-filter names wherever it
// has one, with the same meaning and value encoding (a value under a bit mask
// is shifted down, as the analyser shows it); the others take the same style
// under the same protocol prefix.

#include "Fields.h"

#include <iterator>

namespace fieldtable {

using enum TFieldType;
using enum TFieldBase;

inline constexpr TFieldDef kFields[] = {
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

    // Layer 2: the rest of address and control.
    {"lapd.address", "Address Field", Unsigned, Hex},
    {"lapd.ea1", "EA1", Unsigned, Dec},
    {"lapd.ea2", "EA2", Unsigned, Dec},
    {"lapd.control", "Control Field", Unsigned, Hex},
    {"lapd.control.s_ftype", "Supervisory frame type", Unsigned, Hex},
    {"lapd.control.u_modifier", "Unnumbered frame modifier", Unsigned, Hex},
    {"lapd.control.p_f", "Poll/Final bit", Boolean, None},

    // TEI management (SAPI 63).
    {"tei", "TEI Management Procedure, Channel D (LAPD)", Protocol, None},
    {"tei.entity", "Entity", Unsigned, Hex},
    {"tei.reference", "Reference", Unsigned, Dec},
    {"tei.msg", "Msg", Unsigned, Dec},
    {"tei.action", "Action", Unsigned, Dec},
    {"tei.extend", "Extend", Unsigned, Dec},

    // Layer-3 header.
    {"q931.disc", "Protocol discriminator", Unsigned, Hex},
    {"q931.call_ref_len", "Call reference value length", Unsigned, Dec},
    {"q931.information_element", "Information element", Unsigned, Dec},
    {"q931.information_element_len", "Length", Unsigned, Dec},

    // Shared by several elements.
    {"q931.coding_standard", "Coding standard", Unsigned, Hex},

    // Numbers.
    {"q931.number_type", "Number type", Unsigned, Hex},
    {"q931.numbering_plan", "Numbering plan", Unsigned, Hex},
    {"q931.presentation_ind", "Presentation indicator", Unsigned, Hex},
    {"q931.screening_ind", "Screening indicator", Unsigned, Hex},
    {"q931.extension.reason", "Reason for redirection", Unsigned, Hex},
    {"q931.connected_number.digits", "Connected party number digits", String, None},
    {"q931.redirecting_number.digits", "Redirecting party number digits", String, None},
    {"q931.redirection_number.digits", "Redirection number digits", String, None},

    // Subaddresses.
    {"q931.party_subaddr.type", "Type of subaddress", Unsigned, Hex},
    {"q931.party_subaddr.odd_even", "Odd/even indicator", Unsigned, Hex},
    {"q931.party_subaddr", "Subaddress", Bytes, None},

    // Bearer capability and low layer compatibility.
    {"q931.information_transfer_capability", "Information transfer capability", Unsigned, Hex},
    {"q931.transfer_mode", "Transfer mode", Unsigned, Hex},
    {"q931.information_transfer_rate", "Information transfer rate", Unsigned, Hex},
    {"q931.uil1", "User information layer 1 protocol", Unsigned, Hex},

    // High layer compatibility.
    {"q931.interpretation", "Interpretation", Unsigned, Hex},
    {"q931.presentation_method_protocol_profile", "Presentation method of protocol profile", Unsigned, Hex},
    {"q931.high_layer_characteristics", "High layer characteristics identification", Unsigned, Hex},

    // Channel identification.
    {"q931.channel.interface_id_present", "Interface identifier present", Boolean, None},
    {"q931.channel.interface_type", "Interface type", Boolean, None},
    {"q931.channel.exclusive", "Indicated channel", Boolean, None},
    {"q931.channel.dchan", "D-channel indicator", Boolean, None},
    {"q931.channel.selection", "Information channel selection", Unsigned, Hex},
    {"q931.channel.number", "Channel number", Unsigned, Dec},

    // Progress, call state, notification.
    {"q931.progress_indicator.location", "Location", Unsigned, Hex},
    {"q931.progress_indicator.description", "Progress description", Unsigned, Hex},
    {"q931.call_state", "Call state", Unsigned, Hex},
    {"q932.nd", "Notification description", Unsigned, Hex},

    // Cause.
    {"q931.cause.recommendation", "Recommendation", Unsigned, Hex},
    {"q931.cause_call.diagnostic", "Diagnostic", Bytes, None},

    // Texts and date/time.
    {"q931.display_information", "Display information", String, None},
    {"q931.keypad_facility", "Keypad facility", String, None},
    {"q931.date_time", "Date/time", Bytes, None},
    {"q931.date_time.year", "Year", Unsigned, Dec},
    {"q931.date_time.month", "Month", Unsigned, Dec},
    {"q931.date_time.day", "Day", Unsigned, Dec},
    {"q931.date_time.hour", "Hour", Unsigned, Dec},
    {"q931.date_time.minute", "Minute", Unsigned, Dec},
    {"q931.date_time.second", "Second", Unsigned, Dec},

    // Facility: protocol profile and the first ROSE component.
    {"q932.pp", "Protocol profile", Unsigned, Hex},
    {"q932.ros.ROS", "ROS component (1 invoke, 2 returnResult, 3 returnError, 4 reject)", Unsigned, Dec},
    {"q932.ros.present", "present (invoke or linked id value)", Signed, Dec},
    {"q932.ros.invoke_id", "Invoke id", Unsigned, Dec},
    {"q932.ros.linked_id", "Linked id", Unsigned, Dec},
    {"q932.ros.local", "local (operation or error value)", Signed, Dec},
    {"q932.ros.global_oid", "global (object identifier contents)", Bytes, None},
    {"q932.ros.operation", "Operation value (local)", Unsigned, Dec},
    {"q932.ros.error", "Error value (local)", Unsigned, Dec},
    {"q932.aoc.recorded_units", "Recorded number of charging units", Unsigned, Dec},
    {"q932.aoc.type_of_units", "Recorded type of units (0 subtotal, 1 total)", Unsigned, Dec},
    {"q932.aoc.free_of_charge", "Free of charge", Boolean, None},

    // Findings of the expert analysis, added to a row's fields by it.
    {"expert", "Expert information", Protocol, None},
    {"expert.severity", "Severity (chat, note, warning, error)", Unsigned, Dec},
    {"expert.group", "Group (malformed, protocol, sequence, timer, layer2, cause)", String, None},
    {"expert.key", "Finding key", String, None},
    {"expert.text", "Finding text", String, None},
};

// Unsigned fields whose values have names, which filters take for the
// numbers (expert.severity >= warning): the value is the name's index.
inline constexpr std::string_view kExpertSeverities[] = {"chat", "note", "warning", "error"};
struct TValueNames {
    std::string_view key;
    std::span<const std::string_view> names;
};
inline constexpr TValueNames kValueNames[] = {{"expert.severity", kExpertSeverities}};

consteval TFieldId Id(std::string_view key)
{
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (kFields[i].key == key)
            return TFieldId(i);
    throw "unknown field key"; // not a constant expression: the build stops here
}

} // namespace fieldtable

// The id of a registry key, found while compiling.
consteval TFieldId FieldKey(std::string_view key)
{
    return fieldtable::Id(key);
}
