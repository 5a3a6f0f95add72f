#pragma once
// The live demo trace with faults on demand, so that the demo can show every
// kind of finding the analysis makes. VESSIK_SIM_FAULTS, read once, is a
// comma list of:
//   no-bearer         an outgoing SETUP without bearer capability, refused
//   unanswered-setup  an outgoing SETUP the network never answers
//   no-release        a DISCONNECT left without RELEASE for more than 30 s
//   retransmit        an I frame sent three times (a retransmission burst)
//   bad-cause         a call cleared with cause 12, which Q.850 does not define
// Each fault is a short call of its own, played after the demo's calls in
// every round. Without the variable the demo is as it always was.

#include <string>
#include <string_view>

namespace vsim {

// The demo with the faults of `faults` (a comma list); unknown names are
// reported on standard error and left out.
std::string DemoWithFaults(std::string_view demo, std::string_view faults);

// The demo with the faults of VESSIK_SIM_FAULTS.
std::string_view LiveDemo();

} // namespace vsim
