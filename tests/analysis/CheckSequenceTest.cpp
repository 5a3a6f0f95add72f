// Every check: a minimal sequence of rows that triggers it, and near misses
// that must stay silent (a false alarm costs the user more than a miss).

#include "AnalysisRun.h"
#include "TestNames.h"

#include <gtest/gtest.h>

namespace {

// An outgoing call on TEI 64, call reference 1 (the user side sends flag 0).
#define SETUP_OUT "00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33"
// Ends in three octets, 18 01 89, that the otherwise equal row of "first answer without channel"
// lacks. With them, as in "second answer without channel", a first answer draws no finding.
#define PROCEEDING_IN "02 81 00 02 08 01 81 02 18 01 89"
// Lacks those three octets. It draws nothing when it follows PROCEEDING_IN, but as the first
// answer in "status disagreeing" it gives the mandatory_ie_missing of row 2.
#define ALERTING_IN "02 81 02 02 08 01 81 01"
// Ends in the same three octets as PROCEEDING_IN, so it can be a call's first answer without a
// finding, as in "alerting in the active state".
#define CONNECT_IN "02 81 04 02 08 01 81 07 18 01 89"
// Every case here sends it straight after CONNECT_IN. "Alerting in the active state" then expects
// the ALERTING that follows to be out of state.
#define CONNECT_ACK_OUT "00 81 02 06 08 01 01 0F"
// Wherever it is sent, the expected keys include q931.cause.normal on its row, as rows 3 and 4 of
// the cases that use it show.
#define DISCONNECT_OUT_16 "00 81 04 06 08 01 01 45 08 02 80 90"
// Differs from the row of "release without cause as first clearing" only in its third and fourth
// octets. After a DISCONNECT that carries a cause it draws no mandatory_ie_missing, while that
// row, clearing first, does.
#define RELEASE_IN "02 81 06 06 08 01 81 4D"
// Likewise draws no finding once a cause has been given. This is unlike the received RELEASE
// COMPLETE that clears first in "release complete without cause as first clearing", which is
// reported.
#define RELEASE_COMPLETE_OUT "00 81 06 08 08 01 01 5A"

// One case: its rows are fed in order to a fresh run, and the keys reported must equal expected
// exactly. An empty expected list marks a near miss that must report nothing.
struct TSequence {
    // Free text, shown in test output and passed to CaseName for the test's name.
    const char* name;
    // Rows in AnalysisRun's form. A macro placed next to a literal such as "12:00:00,000 T " joins
    // it into one string at compile time.
    std::vector<std::string> rows;
    // Row numbers count from 1 within the case, and one row may carry two findings, as row 4 of
    // the T305 case and row 5 of the progress, notify and status case do.
    std::vector<std::string> expected; // "row:key", in the order reported
};

// gtest prints a parameter through this, so a failing case is shown by its name rather than by its
// bytes.
std::ostream& operator<<(std::ostream& out, const TSequence& s)
{
    return out << s.name;
}

// A timer case needs a later row whose time is past the limit; the finding is then filed at the
// row that started the timer. For T303, 4.1 s (00,000 to 04,100) gives a finding and 3.9 s gives
// none. 23:59:59,000 to 00:00:03,100 also counts as 4.1 s, so the day wraps. T310 fires 30.1 s
// after row 2 but not 28.9 s after it. T305 fires 30.1 s after its DISCONNECT, and T308 and T313
// each 4.1 s after their starting rows.
const TSequence kSequences[] = {
    // Message content.
    {"setup without bearer capability",
     {"12:00:00,000 T 00 81 00 00 08 01 01 05 18 01 83 70 04 81 31 32 33"},
     {"1:q931.mandatory_ie_missing"}},
    {"setup with bearer capability", {"12:00:00,000 T " SETUP_OUT}, {}},
    {"first answer without channel",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 02"},
     {"2:q931.mandatory_ie_missing"}},
    {"second answer without channel",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:01,000 R " ALERTING_IN}, {}},
    {"terminal's first answer without channel",
     {"12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89", "12:00:00,100 T 00 81 00 00 08 01 85 01"},
     {}},
    {"disconnect without cause",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:01,000 T 00 81 02 02 08 01 01 45"},
     {"3:q931.mandatory_ie_missing"}},
    {"release without cause as first clearing",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:01,000 R 02 81 02 02 08 01 81 4D",
      "12:00:01,100 T " RELEASE_COMPLETE_OUT},
     {"3:q931.mandatory_ie_missing"}},
    {"release complete without cause as first clearing",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 5A"},
     {"2:q931.mandatory_ie_missing"}},
    {"release and release complete without cause after disconnect",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:01,000 T " DISCONNECT_OUT_16,
      "12:00:01,100 R " RELEASE_IN, "12:00:01,200 T " RELEASE_COMPLETE_OUT},
     {"3:q931.cause.normal"}},
    {"progress notify and status without their elements",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:00,200 R 02 81 02 02 08 01 81 03",
      "12:00:00,300 R 02 81 04 02 08 01 81 6E", "12:00:00,400 R 02 81 06 02 08 01 81 7D"},
     {"3:q931.mandatory_ie_missing", "4:q931.mandatory_ie_missing", "5:q931.mandatory_ie_missing",
      "5:q931.mandatory_ie_missing"}},
    {"elements out of order",
     {"12:00:00,000 T 00 81 00 00 08 01 01 05 04 03 80 90 A3 70 04 81 31 32 33 18 01 83"},
     {"1:q931.ie_out_of_order"}},
    {"single-octet and other codesets out of numeric order",
     {"12:00:00,000 T 00 81 00 00 08 01 01 05 A1 04 03 80 90 A3 70 04 81 31 32 33 96 08 01 80"}, {}},
    {"channel identification repeated",
     {"12:00:00,000 T 00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 18 01 83"}, {"1:q931.ie_repeated"}},
    {"progress indicator and bearer capability repeated",
     {"12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 04 03 88 90 A2 18 01 89 1E 02 81 83 1E 02 81 88"},
     {}},
    {"unknown message type", {"12:00:00,000 R 02 81 00 00 08 01 81 77"}, {"1:q931.unknown_message_type"}},
    {"element cut short", {"12:00:00,000 T 00 81 00 00 08 01 01 05 04 03 80 90 A3 70 08 81 31"},
     {"1:q931.ie_cut_short"}},
    {"element without its length octet", {"12:00:00,000 T 00 81 00 00 08 01 01 05 04 03 80 90 A3 70"},
     {"1:q931.ie_cut_short"}},
    {"two-octet call reference on basic rate", {"12:00:00,000 R 02 81 00 00 08 02 80 01 01"},
     {"1:q931.call_ref_length"}},
    {"dummy call reference", {"12:00:00,000 R 02 81 00 00 08 00 62 1C 03 91 A1 00"}, {}},

    // Call state.
    {"connect after the call was cleared",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 5A 08 02 80 91",
      "12:00:00,200 R " CONNECT_IN},
     {"2:q931.cause.busy", "3:q931.message_in_wrong_state"}},
    {"alerting in the active state",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " CONNECT_IN, "12:00:00,200 T " CONNECT_ACK_OUT,
      "12:00:01,000 R " ALERTING_IN},
     {"4:q931.message_in_wrong_state"}},
    {"release complete clearing directly",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN,
      "12:00:00,200 R 02 81 02 02 08 01 81 5A 08 02 80 90"},
     {"3:q931.cause.normal"}},
    {"status disagreeing",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " ALERTING_IN,
      "12:00:00,200 R 02 81 02 02 08 01 81 7D 08 02 80 9E 14 01 0A"},
     {"2:q931.mandatory_ie_missing", "3:q931.status_state_mismatch"}},
    {"status agreeing",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN,
      "12:00:00,200 R 02 81 02 02 08 01 81 7D 08 02 80 9E 14 01 03"},
     {}},
    {"call reference taken while in use",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " CONNECT_IN, "12:00:00,200 T " CONNECT_ACK_OUT,
      "12:00:01,000 T 00 81 04 00 08 01 01 05 04 03 80 90 A3"},
     {"4:q931.call_ref_in_use"}},
    {"setup repeated after T303",
     {"12:00:00,000 T " SETUP_OUT, "12:00:04,100 T 00 81 02 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33",
      "12:00:04,200 R " PROCEEDING_IN},
     {"1:q931.t303_expired"}},
    {"setup and its repetition unanswered",
     {"12:00:00,000 T " SETUP_OUT, "12:00:04,100 T 00 81 02 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33",
      "12:00:08,200 T 00 81 01 02"},
     {"1:q931.t303_expired", "2:q931.t303_expired"}},
    {"register on a reference just cleared",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 5A 08 02 80 90",
      "12:00:01,000 T 00 81 02 02 08 01 01 64 1C 03 91 A1 00", "12:00:01,100 R 02 81 02 04 08 01 81 62 1C 03 91 A2 00",
      "12:00:01,200 T 00 81 04 04 08 01 01 5A"},
     {"2:q931.cause.normal"}},
    {"calls set up before the trace began",
     {"12:00:00,000 R 02 81 00 02 08 01 81 07", "12:00:00,100 R 02 81 02 02 08 01 09 62 1C 03 91 A1 00",
      "12:00:01,000 T 00 81 00 04 08 01 89 4D", "12:00:01,100 R 02 81 04 02 08 01 09 5A"},
     {}},
    {"broadcast setup answered by two terminals",
     {"12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89",
      "12:00:00,100 T 00 81 00 00 08 01 85 01", "12:00:00,150 R 00 83 00 00 08 01 85 01",
      "12:00:01,000 T 00 81 02 00 08 01 85 07", "12:00:01,050 R 00 83 02 00 08 01 85 07",
      "12:00:01,100 R 02 81 00 04 08 01 05 0F", "12:00:01,150 R 02 83 00 04 08 01 05 4D 08 02 80 9A",
      "12:00:01,200 R 00 83 04 02 08 01 85 5A", "12:00:05,000 T 00 81 04 02 08 01 85 45 08 02 80 90",
      "12:00:05,100 R 02 81 02 06 08 01 05 4D", "12:00:05,200 T 00 81 06 04 08 01 85 5A"},
     {"9:q931.cause.normal"}},
    {"broadcast setup that this terminal refuses",
     {"12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89",
      "12:00:00,100 T 00 81 00 00 08 01 85 5A 08 02 80 91"},
     {}},
    {"broadcast setup nobody here answers",
     {"12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89", "12:00:30,000 R 02 81 01 02"}, {}},
    {"another terminal's call",
     {"12:00:00,000 R 00 83 00 00 08 01 01 05 04 03 80 90 A3", "12:00:00,100 R 02 83 00 02 08 01 81 02 18 01 89",
      "12:00:01,000 R 02 83 02 02 08 01 81 07", "12:00:02,000 R 00 83 02 04 08 01 01 45 08 02 80 90",
      "12:00:02,100 R 02 83 04 04 08 01 81 4D", "12:00:02,200 R 00 83 04 06 08 01 01 5A"},
     {"4:q931.cause.normal"}},

    // Timers.
    {"setup unanswered for T303", {"12:00:00,000 T " SETUP_OUT, "12:00:04,100 R 02 81 01 02"},
     {"1:q931.t303_expired"}},
    {"setup answered after 3.9 s", {"12:00:00,000 T " SETUP_OUT, "12:00:03,900 R " PROCEEDING_IN,
                                    "12:00:10,000 R " ALERTING_IN}, {}},
    {"setup answered after midnight",
     {"23:59:59,000 T " SETUP_OUT, "00:00:01,000 R " PROCEEDING_IN, "00:00:05,000 R " ALERTING_IN}, {}},
    {"setup unanswered over midnight", {"23:59:59,000 T " SETUP_OUT, "00:00:03,100 R 02 81 01 02"},
     {"1:q931.t303_expired"}},
    {"no alerting for T310",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:30,200 R 02 81 01 02"},
     {"2:q931.t310_expired"}},
    {"alerting within T310",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " PROCEEDING_IN, "12:00:29,000 R " ALERTING_IN,
      "12:01:00,000 R 02 81 01 02"},
     {}},
    {"disconnect without release for T305",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " CONNECT_IN, "12:00:00,200 T " CONNECT_ACK_OUT,
      "12:00:10,000 T " DISCONNECT_OUT_16, "12:00:40,100 R 02 81 01 02"},
     {"4:q931.cause.normal", "4:q931.t305_expired"}},
    {"release without release complete for T308",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " CONNECT_IN, "12:00:00,200 T " CONNECT_ACK_OUT,
      "12:00:10,000 T " DISCONNECT_OUT_16, "12:00:10,100 R " RELEASE_IN, "12:00:14,200 R 02 81 01 02"},
     {"4:q931.cause.normal", "5:q931.t308_expired"}},
    {"connect without acknowledge for T313",
     {"12:00:00,000 R 02 81 00 00 08 01 05 05 04 03 80 90 A3 18 01 89", "12:00:00,100 T 00 81 00 02 08 01 85 07",
      "12:00:04,200 R 02 81 01 02"},
     {"2:q931.t313_expired"}},
    {"connect acknowledged",
     {"12:00:00,000 R 02 81 00 00 08 01 05 05 04 03 80 90 A3 18 01 89", "12:00:00,100 T 00 81 00 02 08 01 85 07",
      "12:00:00,200 R 02 81 02 02 08 01 05 0F", "12:00:10,000 R 02 81 01 02"},
     {}},
    {"rows without time start no timers", {"- T " SETUP_OUT, "- R 02 81 01 02"}, {}},

    // Causes.
    {"disconnect with cause 16",
     {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R " CONNECT_IN, "12:00:00,200 T " CONNECT_ACK_OUT,
      "12:00:10,000 R 02 81 06 04 08 01 81 45 08 02 80 90"},
     {"4:q931.cause.normal"}},
    {"cause 17", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 91"},
     {"2:q931.cause.busy"}},
    {"cause 1", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 81"},
     {"2:q931.cause.number"}},
    {"cause 34", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 A2"},
     {"2:q931.cause.network"}},
    {"cause 88", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 D8"},
     {"2:q931.cause.service"}},
    {"cause 27", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 9B"},
     {"2:q931.cause.other"}},
    {"cause 12", {"12:00:00,000 T " SETUP_OUT, "12:00:00,100 R 02 81 00 02 08 01 81 45 08 02 80 8C"},
     {"2:q931.cause.undefined"}},

    // Layer 2.
    {"I frame sent again", {"12:00:00,000 T 00 81 0A 02 08 01 01 7B", "12:00:01,000 T 00 81 0A 02 08 01 01 7B"},
     {"2:lapd.retransmission"}},
    {"retransmitted SETUP is one message",
     {"12:00:00,000 T " SETUP_OUT, "12:00:01,000 T " SETUP_OUT, "12:00:01,100 R " PROCEEDING_IN},
     {"2:lapd.retransmission"}},
    {"same N(S) and contents after an acknowledgement",
     {"12:00:00,000 T 00 81 0A 02 08 01 01 7B", "12:00:00,500 R 00 81 01 0C", "12:00:01,000 T 00 81 0A 02 08 01 01 7B",
      "12:00:01,100 R 02 81 02 0C 08 01 81 7B", "12:00:02,000 T 00 81 0A 04 08 01 01 7B"},
     {}},
    {"same N(S) with other contents",
     {"12:00:00,000 T 00 81 0A 02 08 01 01 7B", "12:00:01,000 T 00 81 0A 02 08 01 02 7B"}, {}},
    {"RR repeating N(R)", {"12:00:00,000 R 02 81 01 02", "12:00:01,000 R 02 81 01 02", "12:00:02,000 T 00 81 01 02"},
     {}},
    {"REJ", {"12:00:00,000 R 02 81 09 04"}, {"1:lapd.rej"}},
    {"FRMR", {"12:00:00,000 R 00 81 87 01 02 03"}, {"1:lapd.frmr"}},
    {"DM in multiple-frame operation",
     {"12:00:00,000 T 00 81 7F", "12:00:00,100 R 00 81 73", "12:00:05,000 R 00 81 0F"},
     {"2:lapd.link_up", "3:lapd.dm_in_multiple_frame"}},
    {"DM refusing a SABME", {"12:00:00,000 T 00 81 7F", "12:00:00,100 R 00 81 1F"}, {}},
    {"SABME re-establishing a link with a call",
     {"12:00:00,000 T 00 81 7F", "12:00:00,100 R 00 81 73", "12:00:01,000 T " SETUP_OUT,
      "12:00:01,100 R " CONNECT_IN, "12:00:01,200 T " CONNECT_ACK_OUT, "12:00:05,000 R 02 81 7F",
      "12:00:05,100 T 02 81 73"},
     {"2:lapd.link_up", "6:lapd.sabme_with_calls"}},
    {"SABME on a link without calls", {"12:00:00,000 T 00 81 7F", "12:00:00,100 R 00 81 73",
                                       "12:00:05,000 R 02 81 7F", "12:00:05,100 T 02 81 73"},
     {"2:lapd.link_up"}},
    {"link down", {"12:00:00,000 R 02 81 53", "12:00:00,100 T 02 81 73", "12:00:00,200 R 02 81 53"},
     {"1:lapd.link_down"}},
    {"TEI identity denied", {"12:00:00,000 R FC FF 03 0F 12 34 03 81"}, {"1:tei.denied"}},
    {"TEI check request", {"12:00:00,000 R FC FF 03 0F 00 00 04 FF"}, {"1:tei.check"}},
    {"TEI removed", {"12:00:00,000 R FC FF 03 0F 00 00 06 81"}, {"1:tei.removed"}},
    {"TEI assigned", {"12:00:00,000 T FE FF 03 0F 12 34 01 FF", "12:00:00,100 R FC FF 03 0F 12 34 02 81"}, {}},
};

// Runs every entry of kSequences as its own test through FindsWhatItShould.
class CheckSequence : public testing::TestWithParam<TSequence> {};

TEST_P(CheckSequence, FindsWhatItShould)
{
    // A fresh run for each case, so row numbers start at 1 and no call or link state carries over
    // from another case.
    TAnalysisRun run;
    for (const std::string& row : GetParam().rows)
        run.Row(row);
    // Comparing whole vectors also checks order and count: a finding reported once too often, or
    // in another order, fails.
    EXPECT_EQ(run.Keys(), GetParam().expected);
}

// gtest needs each generated name to be unique and made only of letters, digits and underscores;
// each case's free-text name is handed to CaseName with its index.
INSTANTIATE_TEST_SUITE_P(Checks, CheckSequence, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<TSequence>& sequence) {
                             return CaseName(sequence.param.name, sequence.index);
                         });

} // namespace
