/*
 * Builds the demo trace text with fault scenarios spliced in. Each named fault adds its fixed
 * block of scenario lines, the blocks are joined in the order they were named, and the joined text
 * is inserted before the demo's first "# Idle" line. LiveDemo does this once, from the
 * environment, and keeps the result for the life of the process.
 */
#include "DemoFaults.h"

#include "TraceScenario.h"

#include <cstdio>
#include <cstdlib>

namespace vsim {

namespace {

struct TFault {
    std::string_view name;
    std::string_view steps; // scenario lines, on the data link of TEI 64 while it is up
};

// Each block is a raw string that ends in a newline, so blocks joined one after another stay on
// separate lines.
constexpr TFault kFaults[] = {
    {"no-bearer", R"(# Fault no-bearer: a SETUP without bearer capability; the network refuses it.
T 00 81 12 12 08 01 03 05 18 01 83 70 05 81 34 35 36 37
R 02 81 12 14 08 01 83 5A 08 02 80 E0
wait 300
)"},
    {"unanswered-setup", R"(# Fault unanswered-setup: no answer to a SETUP for longer than T303.
T 00 81 14 14 08 01 04 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
R 00 81 01 16
wait 4500
)"},
    {"no-release", R"(# Fault no-release: the network leaves a DISCONNECT without RELEASE past T305.
T 00 81 16 16 08 01 07 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
R 02 81 16 18 08 01 87 07 18 01 89
T 00 81 18 18 08 01 07 0F
wait 300
T 00 81 1A 18 08 01 07 45 08 02 80 90
R 00 81 01 1C
wait 30500
T 00 81 1C 18 08 01 07 4D 08 02 80 E6
R 02 81 18 1E 08 01 87 5A
wait 300
)"},
    {"retransmit", R"(# Fault retransmit: an I frame sent again twice before its acknowledgement.
T 00 81 1E 1E 08 01 09 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
T 00 81 1E 1E 08 01 09 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
T 00 81 1E 1E 08 01 09 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
R 02 81 1E 20 08 01 89 5A 08 02 80 90
wait 300
)"},
    {"bad-cause", R"(# Fault bad-cause: a call refused with cause 12, which Q.850 does not define.
T 00 81 20 20 08 01 08 05 04 03 80 90 A3 18 01 83 70 05 81 34 35 36 37
R 02 81 20 22 08 01 88 5A 08 02 80 8C
wait 300
)"},
};

// The faults go before the demo's data link is released.
constexpr std::string_view kInsertBefore = "# Idle";

} // namespace

std::string DemoWithFaults(std::string_view demo, std::string_view faults)
{
    std::string steps;
    while (!faults.empty()) {
        // For the last item, find returns npos, so substr takes the rest and faults becomes empty,
        // which ends the loop; "no-bearer, retransmit" yields "no-bearer", then " retransmit",
        // which is trimmed to "retransmit".
        const size_t comma = faults.find(',');
        std::string_view name = faults.substr(0, comma);
        faults = comma == std::string_view::npos ? std::string_view() : faults.substr(comma + 1);
        // Only spaces are trimmed, not tabs.
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        // Empty items, as from ",," or a trailing comma, are skipped without a warning.
        if (name.empty())
            continue;
        bool known = false;
        // The loop does not stop at the first match, and each occurrence of a name in the list
        // adds its block again, so a fault named twice plays twice.
        for (const TFault& fault : kFaults)
            if (fault.name == name) {
                steps += fault.steps;
                known = true;
            }
        if (!known)
            std::fprintf(stderr, "vessik-sim: unknown fault \"%.*s\" in VESSIK_SIM_FAULTS\n", int(name.size()),
                         name.data());
    }
    std::string text(demo);
    const size_t at = text.find(kInsertBefore);
    // Without an "# Idle" line, the faults are appended at the end of the demo.
    text.insert(at == std::string::npos ? text.size() : at, steps);
    return text;
}

std::string_view LiveDemo()
{
    // A function-local static is initialised once, even with several threads, so VESSIK_SIM_FAULTS
    // is read only on the first call. The returned view refers to this static string, which stays
    // valid for the whole process.
    static const std::string demo = [] {
        const char* faults = std::getenv("VESSIK_SIM_FAULTS");
        return DemoWithFaults(DemoScenario(), faults != nullptr ? faults : "");
    }();
    return demo;
}

} // namespace vsim
