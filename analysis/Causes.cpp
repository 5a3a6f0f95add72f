/*
 * Sorts Q.850 clearing cause values into eight classes and gives each class a short name and a
 * longer text, which the analysis uses to group failed calls. A compile-time table of the defined
 * values fills a 128-slot look-up array, so ClassOfCause is a single masked index. The name and
 * text arrays are indexed by the class's enum value.
 */
#include "Causes.h"

#include <array>

namespace {

// Every value Q.850 defines (with its amendments), by its class here.
struct TCauseEntry {
    uint8_t value;
    TCauseClass cause;
};
using enum TCauseClass;
constexpr TCauseEntry kCauses[] = {
    {1, Number},   {2, Other},    {3, Number},   {4, Other},    {5, Other},     {6, Other},     {7, Other},
    {8, Other},    {9, Other},    {14, Other},   {16, Normal},  {17, Busy},     {18, Busy},     {19, Busy},
    {20, Other},   {21, Busy},    {22, Number},  {23, Other},   {24, Other},    {25, Other},    {26, Other},
    {27, Other},   {28, Number},  {29, Other},   {30, Other},   {31, Normal},   {34, Network},  {38, Network},
    {39, Other},   {40, Other},   {41, Network}, {42, Network}, {43, Network},  {44, Network},  {46, Other},
    {47, Network}, {49, Service}, {50, Service}, {53, Service}, {55, Service},  {57, Service},  {58, Service},
    {62, Service}, {63, Service}, {65, Service}, {66, Service}, {69, Service},  {70, Service},  {79, Service},
    {81, Service}, {82, Service}, {83, Service}, {84, Service}, {85, Service},  {86, Service},  {87, Service},
    {88, Service}, {90, Service}, {91, Service}, {95, Service}, {96, Service},  {97, Service},  {98, Service},
    {99, Service}, {100, Service}, {101, Service}, {102, Service}, {103, Service}, {110, Service}, {111, Service},
    {127, Other},
};

// Built at compile time. Every slot starts as Undefined, and each listed value then overwrites its
// own slot, so values that kCauses leaves out, such as 0 or 15, stay Undefined.
constexpr auto kByValue = [] {
    std::array<TCauseClass, 128> table{};
    table.fill(Undefined);
    for (const TCauseEntry& entry : kCauses)
        table[entry.value] = entry.cause;
    return table;
}();

// Both arrays follow the order of TCauseClass, with one entry per class, so size_t(cause) picks
// the matching string.
constexpr std::array<std::string_view, kCauseClasses> kNames = {"normal",  "busy",  "number",    "network",
                                                                "service", "other", "undefined", "none"};
constexpr std::array<std::string_view, kCauseClasses> kTexts = {
    "normal clearing",      "busy or no answer",   "number problem",
    "network or resources", "service or protocol", "other cause",
    "not defined by Q.850", "no cause"};

} // namespace

// The mask keeps the low seven bits, so an octet with the high bit set still maps: 0x91 gives 17,
// which is Busy.
TCauseClass ClassOfCause(uint8_t value)
{
    return kByValue[value & 0x7F];
}

// The cause must be one of the eight TCauseClass values, since the index is not checked.
std::string_view CauseClassName(TCauseClass cause)
{
    return kNames[size_t(cause)];
}

std::string_view CauseClassText(TCauseClass cause)
{
    return kTexts[size_t(cause)];
}
