/*
 * Supplies rows of frame, registry key and expected value text. A row holds when any field of that
 * key shows that text, once the fields are collected from the frame and the row and finding
 * constants below are appended. One frame serves many rows, and a key repeats with another frame
 * where a second value needs checking. The trace.* and expert.* rows repeat the constants below
 * rather than anything in the frames, so both must change together. Frames are named in the
 * fieldcases namespace so rows share them instead of repeating octets.
 */
#pragma once
// Frames that between them set every key of the field registry, each with
// the value a key is expected to have. Values are written as the analysers'
// field output shows them: numbers in decimal, booleans 0/1, strings as
// they are, byte strings as hex octets joined by ':', protocols empty.

#include <cstdint>
#include <string_view>

// One row of the table. A row whose key has no registry id fails, and every registry key must
// appear in at least one row.
struct TFieldCase {
    // Points at a string literal, so the table can keep it for the whole run; QByteArray::fromHex
    // skips the spaces between octets when the test parses it.
    const char* frame; // hex octets
    // Looked up with FieldIdOf, so it must match a registry key exactly, dots and case included.
    std::string_view key;
    // Compared as text with each field's formatted value: a one-octet byte string is 05, two
    // octets are 00:01, an unsigned message type is decimal 98, and a protocol is empty.
    std::string_view value;
};

// The row fields every case's frame gets with AddRowFields.
inline constexpr unsigned kCaseRowNumber = 7;
// The trace.direction row expects this character as the one-letter string R.
inline constexpr char kCaseDirection = 'R';
// A view of a literal: AddRowFields makes the time field point at this text, and static storage
// keeps it valid after each call.
inline constexpr std::string_view kCaseTime = "10:11:12.013";
// The finding every case's frame gets with AddExpertFields.
inline constexpr uint8_t kCaseSeverity = 2;
// The group, key and text below reappear word for word in the expert.* rows, so an edit here needs
// the same edit there.
inline constexpr std::string_view kCaseGroup = "timer";
inline constexpr std::string_view kCaseKey = "q931.t303_expired";
// The expert.text row compares the whole sentence, spaces and parentheses included.
inline constexpr std::string_view kCaseText = "SETUP not answered within 4 s (T303)";

namespace fieldcases {

// Most rows use this frame, as it carries the LAPD header, the Q.931 header and several elements
// at once; the compiler joins the two literals into one string.
inline constexpr const char* kSetup = "02 FF 03 08 01 05 05 A1 04 03 80 90 A3 18 01 83 6C 0B 21 83 33 30 31 32 33 34 "
                                      "35 36 37 70 08 A1 30 33 30 39 38 37 36 7D 02 91 81";
// Supplies the q932.pp, q932.ros and q932.aoc values, and the lapd.control.n_s value that kSetup
// does not set.
inline constexpr const char* kAocD = "02 81 06 0A 08 01 85 62 1C 16 91 A1 13 02 01 05 02 01 22 30 0B A1 06 30 04 02 "
                                     "02 00 05 82 01 01";
// Rows with this frame and with kRrResponse check lapd.control.* only; neither frame has any q931
// row.
inline constexpr const char* kRr = "00 81 01 0A";
inline constexpr const char* kAlerting = "02 81 02 05 08 01 85 01 1E 02 82 88";
inline constexpr const char* kConnect = "02 81 04 08 08 01 85 07 29 06 18 03 0E 0A 1F 2D 4C 05 01 80 31 32 33";
inline constexpr const char* kDisconnect = "00 81 0A 0A 08 01 05 45 08 02 80 90";
// The only frame in the tei.* rows, so it covers that whole group by itself.
inline constexpr const char* kTei = "FE FF 03 0F 7C 5A 01 FF";
// Its rows check coding standard 3 against kSetup's 0, and the cause, call state and redirection
// keys that kSetup does not set.
inline constexpr const char* kRelease = "02 81 0C 0A 08 01 85 5A 08 04 61 83 A2 01 14 01 0A 27 01 F1 74 05 01 00 81 "
                                        "34 35 76 03 21 82 33";
inline constexpr const char* kSubaddresses = "02 81 0E 0A 08 01 85 05 7C 03 88 90 A2 71 04 A0 50 31 32 4D 02 80 50 "
                                             "2C 02 35 36 1E 02 81 81";
// Its value keeps a trailing space, because the comparison takes a string field's octets exactly
// as they are.
inline constexpr const char* kDisplay = "02 FF 03 08 01 06 05 04 03 80 90 A3 28 05 41 6E 6E 61 20";
// The only frame whose call reference has two octets, written 00:01, and the only one that sets
// q931.channel.number.
inline constexpr const char* kPrimaryChannel = "02 81 10 0A 08 02 00 01 05 18 03 A9 83 8F";
inline constexpr const char* kReturnError = "02 81 12 0A 08 01 85 62 1C 09 91 A3 06 02 01 07 02 01 0C";
inline constexpr const char* kGlobalInvoke = "02 81 14 0A 08 01 85 62 1C 0F 91 A1 0C 02 01 01 80 01 02 06 04 04 00 "
                                             "82 67";
// The only frame for q932.aoc.free_of_charge.
inline constexpr const char* kFreeOfCharge = "02 81 16 0A 08 01 85 62 1C 0B 91 A1 08 02 01 05 02 01 22 81 00";
// Like kUa and kRrResponse, a frame without layer 3 whose rows give control values other than
// kSetup's: u_modifier 27, p 1 and cr 0 here, and f 1 in the other two.
inline constexpr const char* kSabme = "00 81 7F";
inline constexpr const char* kUa = "00 81 73";
inline constexpr const char* kRrResponse = "02 81 01 0B";

} // namespace fieldcases

// Row order does not affect the result, since each row's frame is collected afresh. Several rows
// may check one key on different frames, as q931.number_type does with 2 on kSetup and 0 on
// kConnect; the test accepts the value if any field of the key shows it.
inline constexpr TFieldCase kFieldCases[] = {
    {fieldcases::kSetup, "trace.number", "7"},
    {fieldcases::kSetup, "trace.direction", "R"},
    {fieldcases::kSetup, "trace.time", "10:11:12.013"},
    {fieldcases::kSetup, "expert", ""},
    {fieldcases::kSetup, "expert.severity", "2"},
    {fieldcases::kSetup, "expert.group", "timer"},
    {fieldcases::kSetup, "expert.key", "q931.t303_expired"},
    {fieldcases::kSetup, "expert.text", "SETUP not answered within 4 s (T303)"},

    {fieldcases::kSetup, "lapd", ""},
    {fieldcases::kSetup, "lapd.address", "767"},
    {fieldcases::kSetup, "lapd.sapi", "0"},
    {fieldcases::kSetup, "lapd.cr", "1"},
    {fieldcases::kSetup, "lapd.ea1", "0"},
    {fieldcases::kSetup, "lapd.tei", "127"},
    {fieldcases::kSetup, "lapd.ea2", "1"},
    {fieldcases::kSetup, "lapd.control", "3"},
    {fieldcases::kSetup, "lapd.control.ftype", "3"},
    {fieldcases::kSetup, "lapd.control.u_modifier", "0"},
    {fieldcases::kSetup, "lapd.control.p", "0"},
    {fieldcases::kSetup, "lapd.control.p_f", "0"},
    {fieldcases::kSabme, "lapd.control.u_modifier", "27"},
    {fieldcases::kSabme, "lapd.control.p", "1"},
    {fieldcases::kSabme, "lapd.cr", "0"},
    {fieldcases::kAocD, "lapd.control", "2566"},
    {fieldcases::kAocD, "lapd.control.ftype", "0"},
    {fieldcases::kAocD, "lapd.control.n_s", "3"},
    {fieldcases::kAocD, "lapd.control.n_r", "5"},
    {fieldcases::kAocD, "lapd.tei", "64"},
    {fieldcases::kAlerting, "lapd.control.p", "1"},
    {fieldcases::kUa, "lapd.control.f", "1"},
    {fieldcases::kAlerting, "lapd.control.n_r", "2"},
    {fieldcases::kRr, "lapd.control.ftype", "1"},
    {fieldcases::kRr, "lapd.control.s_ftype", "0"},
    {fieldcases::kRr, "lapd.control.n_r", "5"},
    {fieldcases::kRr, "lapd.control.p", "0"},
    {fieldcases::kRrResponse, "lapd.control.f", "1"},

    {fieldcases::kTei, "tei", ""},
    {fieldcases::kTei, "tei.entity", "15"},
    {fieldcases::kTei, "tei.reference", "31834"},
    {fieldcases::kTei, "tei.msg", "1"},
    {fieldcases::kTei, "tei.action", "127"},
    {fieldcases::kTei, "tei.extend", "1"},

    {fieldcases::kSetup, "q931", ""},
    {fieldcases::kSetup, "q931.disc", "8"},
    {fieldcases::kSetup, "q931.call_ref_len", "1"},
    {fieldcases::kSetup, "q931.call_ref_flag", "0"},
    {fieldcases::kSetup, "q931.call_ref", "05"},
    {fieldcases::kSetup, "q931.message_type", "5"},
    {fieldcases::kAocD, "q931.call_ref_flag", "1"},
    {fieldcases::kAocD, "q931.call_ref", "05"},
    {fieldcases::kAocD, "q931.message_type", "98"},
    {fieldcases::kPrimaryChannel, "q931.call_ref_len", "2"},
    {fieldcases::kPrimaryChannel, "q931.call_ref", "00:01"},
    {fieldcases::kSetup, "q931.information_element", "161"},
    {fieldcases::kSetup, "q931.information_element_len", "11"},

    {fieldcases::kSetup, "q931.coding_standard", "0"},
    {fieldcases::kSetup, "q931.information_transfer_capability", "0"},
    {fieldcases::kSetup, "q931.transfer_mode", "0"},
    {fieldcases::kSetup, "q931.information_transfer_rate", "16"},
    {fieldcases::kSetup, "q931.uil1", "3"},
    {fieldcases::kSetup, "q931.channel.interface_id_present", "0"},
    {fieldcases::kSetup, "q931.channel.interface_type", "0"},
    {fieldcases::kSetup, "q931.channel.exclusive", "0"},
    {fieldcases::kSetup, "q931.channel.dchan", "0"},
    {fieldcases::kSetup, "q931.channel.selection", "3"},
    {fieldcases::kPrimaryChannel, "q931.channel.interface_type", "1"},
    {fieldcases::kPrimaryChannel, "q931.channel.exclusive", "1"},
    {fieldcases::kPrimaryChannel, "q931.channel.selection", "1"},
    {fieldcases::kPrimaryChannel, "q931.channel.number", "15"},
    {fieldcases::kSetup, "q931.number_type", "2"},
    {fieldcases::kSetup, "q931.numbering_plan", "1"},
    {fieldcases::kSetup, "q931.presentation_ind", "0"},
    {fieldcases::kSetup, "q931.screening_ind", "3"},
    {fieldcases::kSetup, "q931.calling_party_number.digits", "301234567"},
    {fieldcases::kSetup, "q931.called_party_number.digits", "0309876"},
    {fieldcases::kSetup, "q931.interpretation", "4"},
    {fieldcases::kSetup, "q931.presentation_method_protocol_profile", "1"},
    {fieldcases::kSetup, "q931.high_layer_characteristics", "1"},

    {fieldcases::kAlerting, "q931.progress_indicator.location", "2"},
    {fieldcases::kAlerting, "q931.progress_indicator.description", "8"},
    {fieldcases::kConnect, "q931.date_time", "18:03:0e:0a:1f:2d"},
    {fieldcases::kConnect, "q931.date_time.year", "24"},
    {fieldcases::kConnect, "q931.date_time.month", "3"},
    {fieldcases::kConnect, "q931.date_time.day", "14"},
    {fieldcases::kConnect, "q931.date_time.hour", "10"},
    {fieldcases::kConnect, "q931.date_time.minute", "31"},
    {fieldcases::kConnect, "q931.date_time.second", "45"},
    {fieldcases::kConnect, "q931.connected_number.digits", "123"},
    {fieldcases::kConnect, "q931.number_type", "0"},
    {fieldcases::kDisconnect, "q931.cause_location", "0"},
    {fieldcases::kDisconnect, "q931.cause_value", "16"},
    {fieldcases::kRelease, "q931.coding_standard", "3"},
    {fieldcases::kRelease, "q931.cause_location", "1"},
    {fieldcases::kRelease, "q931.cause.recommendation", "3"},
    {fieldcases::kRelease, "q931.cause_value", "34"},
    {fieldcases::kRelease, "q931.cause_call.diagnostic", "01"},
    {fieldcases::kRelease, "q931.call_state", "10"},
    {fieldcases::kRelease, "q932.nd", "113"},
    {fieldcases::kRelease, "q931.extension.reason", "1"},
    {fieldcases::kRelease, "q931.redirecting_number.digits", "45"},
    {fieldcases::kRelease, "q931.redirection_number.digits", "3"},
    {fieldcases::kSubaddresses, "q931.information_transfer_capability", "8"},
    {fieldcases::kSubaddresses, "q931.uil1", "2"},
    {fieldcases::kSubaddresses, "q931.party_subaddr.type", "2"},
    {fieldcases::kSubaddresses, "q931.party_subaddr.odd_even", "0"},
    {fieldcases::kSubaddresses, "q931.party_subaddr", "50:31:32"},
    {fieldcases::kSubaddresses, "q931.keypad_facility", "56"},
    {fieldcases::kSubaddresses, "q931.progress_indicator.description", "1"},
    {fieldcases::kDisplay, "q931.display_information", "Anna "},

    {fieldcases::kAocD, "q932.pp", "17"},
    {fieldcases::kAocD, "q932.ros.ROS", "1"},
    {fieldcases::kAocD, "q932.ros.invoke_id", "5"},
    {fieldcases::kAocD, "q932.ros.present", "5"},
    {fieldcases::kAocD, "q932.ros.operation", "34"},
    {fieldcases::kAocD, "q932.ros.local", "34"},
    {fieldcases::kAocD, "q932.aoc.recorded_units", "5"},
    {fieldcases::kAocD, "q932.aoc.type_of_units", "1"},
    {fieldcases::kReturnError, "q932.ros.ROS", "3"},
    {fieldcases::kReturnError, "q932.ros.invoke_id", "7"},
    {fieldcases::kReturnError, "q932.ros.error", "12"},
    {fieldcases::kReturnError, "q932.ros.local", "12"},
    {fieldcases::kGlobalInvoke, "q932.ros.linked_id", "2"},
    {fieldcases::kGlobalInvoke, "q932.ros.present", "2"},
    {fieldcases::kGlobalInvoke, "q932.ros.global_oid", "04:00:82:67"},
    {fieldcases::kFreeOfCharge, "q932.aoc.free_of_charge", "1"},
};
