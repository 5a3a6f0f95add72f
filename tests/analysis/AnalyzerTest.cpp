// The analyzer's reports beyond the keys: texts, places, call records, the
// summary, and the bound on what it keeps.

#include "AnalysisRun.h"
#include "CallStates.h"
#include "MessageTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The same octets as SETUP_OUT in the sequence tests: an outgoing SETUP that passes every content
// check on its own, as the "setup with bearer capability" case expects.
const std::string kSetupOut = "00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 70 04 81 31 32 33";

TEST(Analyzer, NamesTheMessageAndTheStateItCameIn)
{
    TAnalysisRun run;
    run.Row("12:00:00,000 T " + kSetupOut);
    run.Row("12:00:00,100 R 02 81 00 02 08 01 81 5A 08 02 80 90");
    run.Row("12:00:00,200 R 02 81 02 02 08 01 81 07 18 01 89");
    // Row 2 clears the call and gives its own finding first; the second finding is the CONNECT of
    // row 3, which arrives after clearing.
    ASSERT_EQ(run.findings.size(), 2u);
    const TFinding& f = run.findings[1];
    EXPECT_EQ(f.text, "CONNECT received in state U0 Null");
    EXPECT_EQ(f.row, 3u);
    EXPECT_EQ(f.time, "12:00:00,200");
    EXPECT_EQ(f.Severity(), TSeverity::Warning);
    EXPECT_EQ(f.Group(), TFindingGroup::Sequence);
    EXPECT_EQ(f.place, TFindingPlace::Call(1, 0, 64));
}

TEST(Analyzer, TimerFindingNamesTheRowThatStartedIt)
{
    TAnalysisRun run;
    // This row makes the SETUP row 2. The finding comes once row 3's time is past the 4 s the text
    // names: 06,000 less 01,500 is 4.5 s. It is filed at row 2 with row 2's time.
    run.Row("12:00:00,000 T 00 81 7F");
    run.Row("12:00:01,500 T " + kSetupOut);
    run.Row("12:00:06,000 R 02 81 01 02");
    ASSERT_EQ(run.findings.size(), 1u);
    EXPECT_EQ(run.findings[0].row, 2u);
    EXPECT_EQ(run.findings[0].time, "12:00:01,500");
    EXPECT_EQ(run.findings[0].text, "SETUP not answered within 4 s (T303)");
}

TEST(Analyzer, TextsOfContentAndCause)
{
    TAnalysisRun run;
    // Exactly two findings, in the order reported: the SETUP's missing element, then the undefined
    // cause; both rank as errors.
    run.Row("12:00:00,000 T 00 81 00 00 08 01 01 05 18 01 83");
    run.Row("12:00:00,100 R 02 81 00 02 08 01 81 5A 08 02 80 8C");
    ASSERT_EQ(run.findings.size(), 2u);
    EXPECT_EQ(run.findings[0].text, "SETUP without bearer capability (0x04)");
    EXPECT_EQ(run.findings[0].Severity(), TSeverity::Error);
    EXPECT_EQ(run.findings[1].text, "call cleared with cause 12, which Q.850 does not define");
    EXPECT_EQ(run.findings[1].Severity(), TSeverity::Error);
}

TEST(Analyzer, CallNotClearedIsNotedAtTheEnd)
{
    TAnalysisRun run;
    run.Row("12:00:00,000 T " + kSetupOut);
    // Answered and never cleared: nothing is reported while rows come in, only once Finish ends
    // the trace.
    run.Row("12:00:00,100 R 02 81 00 02 08 01 81 07 18 01 89");
    EXPECT_TRUE(run.findings.empty());
    // Finish reports the held call at row 2, the call's last row, and sends its verdict as
    // answered but not cleared; no call is held afterwards.
    run.analyzer.Finish();
    ASSERT_EQ(run.findings.size(), 1u);
    EXPECT_EQ(run.findings[0].Key(), "q931.call_not_cleared");
    EXPECT_EQ(run.findings[0].Severity(), TSeverity::Note);
    EXPECT_EQ(run.findings[0].text, "call still in state U10 Active at the end of the trace");
    EXPECT_EQ(run.findings[0].row, 2u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_TRUE(run.calls[0].answered);
    EXPECT_FALSE(run.calls[0].cleared);
    EXPECT_EQ(run.analyzer.CallsHeld(), 0u);
}

TEST(Analyzer, CallRecordsAndSummary)
{
    TAnalysisRun run;
    // Answered and cleared normally.
    run.Row("12:00:00,000 T " + kSetupOut);
    run.Row("12:00:00,100 R 02 81 00 02 08 01 81 07 18 01 89");
    run.Row("12:00:05,000 T 00 81 02 02 08 01 01 45 08 02 80 90");
    run.Row("12:00:05,100 R 02 81 02 04 08 01 81 4D");
    run.Row("12:00:05,200 T 00 81 04 04 08 01 01 5A");
    // Busy.
    run.Row("12:01:00,000 T 00 81 06 04 08 01 02 05 04 03 80 90 A3 18 01 83");
    run.Row("12:01:00,100 R 02 81 04 08 08 01 82 5A 08 02 80 91");
    // Both calls are ended by their own last rows, so neither is held even though Finish is never
    // called.
    EXPECT_EQ(run.analyzer.CallsHeld(), 0u);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_TRUE(run.calls[0].answered);
    EXPECT_EQ(run.calls[0].firstRow, 1u);
    EXPECT_EQ(run.calls[0].time, "12:00:00,000");
    EXPECT_EQ(run.calls[0].cause, 16);
    EXPECT_EQ(run.calls[0].worst, TSeverity::Note); // the note on its normal clearing
    EXPECT_FALSE(run.calls[1].answered);
    EXPECT_EQ(run.calls[1].causeClass, TCauseClass::Busy);
    EXPECT_TRUE(run.calls[1].hasFinding);
    EXPECT_EQ(run.calls[1].worstKey, "q931.cause.busy");
    // The summary's counts are arrays indexed by enum value: size_t(TCauseClass) for failures and
    // size_t(TSeverity) for findings.
    const TAnalysisSummary& s = run.analyzer.Summary();
    EXPECT_EQ(s.rows, 7u);
    EXPECT_EQ(s.calls, 2u);
    EXPECT_EQ(s.answered, 1u);
    EXPECT_EQ(s.failed[size_t(TCauseClass::Busy)], 1u);
    EXPECT_EQ(s.findings[size_t(TSeverity::Note)], 1u);
    EXPECT_EQ(s.findings[size_t(TSeverity::Warning)], 1u);
}

// A broadcast SETUP another terminal took counts as answered; one this
// terminal refused, as failed with its cause.
TEST(Analyzer, BroadcastCallsInTheSummary)
{
    TAnalysisRun run;
    run.Row("12:00:00,000 R 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89");
    run.Row("12:00:00,100 T 00 81 00 00 08 01 85 01 18 01 89");
    run.Row("12:00:00,200 R 02 81 00 02 08 01 05 4D 08 02 82 9A");
    run.Row("12:00:00,300 T 00 81 02 02 08 01 85 5A");
    run.Row("12:00:01,000 R 02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 89");
    run.Row("12:00:01,100 T 00 81 04 02 08 01 86 5A 08 02 80 91");
    // No finding at all: a call taken elsewhere or refused here is counted in the summary but not
    // reported as a fault.
    EXPECT_TRUE(run.findings.empty());
    const TAnalysisSummary& s = run.analyzer.Summary();
    EXPECT_EQ(s.calls, 2u);
    EXPECT_EQ(s.answered, 1u);
    EXPECT_EQ(s.failed[size_t(TCauseClass::Busy)], 1u);
    EXPECT_EQ(run.analyzer.CallsHeld(), 0u);
}

// An endless trace keeps constant state: calls are released when cleared,
// and calls never cleared are capped.
TEST(Analyzer, StateStaysBounded)
{
    TAnalysisRun run;
    // Empty sinks drop findings and verdicts, so over the 15000 rows only the analyzer's own call
    // state could grow.
    run.analyzer.SetFindingSink({});
    run.analyzer.SetCallSink({});
    for (int i = 0; i < 5000; ++i) {
        char reference[8];
        // References run from 01 to 78 hex and then repeat. For example, i = 119 gives 1 + 119 %
        // 120 = 120, written 78, and i = 120 starts again at 01.
        std::snprintf(reference, sizeof reference, "%02X", 1 + i % 120);
        // A SETUP that is never answered nor cleared, on ever new references.
        run.Row(std::string("- T 00 81 00 00 08 01 ") + reference + " 05 04 03 80 90 A3");
        run.Row(std::string("- T 00 83 00 00 08 01 ") + reference + " 05 04 03 80 90 A3");
        run.Row(std::string("- T 00 85 00 00 08 01 ") + reference + " 05 04 03 80 90 A3");
    }
    EXPECT_LE(run.analyzer.CallsHeld(), 256u);
}

TEST(Analyzer, UntrustedFramesGiveNoCrash)
{
    TAnalysisRun run;
    // The frames are cut off at successive octets, plus short TEI and STATUS-like rows. Passing
    // means only that feeding and Finish return.
    for (const char* row : {"- R 02", "- R 02 81", "- R 02 81 00", "- R 02 81 00 00 08", "- R 02 81 00 00 08 0F",
                            "- R 02 81 00 00 08 0F 01 02 03", "- R FC FF 03 0F", "- R 02 81 00 00 08 01 81 7D 14"})
        run.Row(row);
    run.analyzer.Finish();
    SUCCEED();
}

TEST(CheckTable, KeysAreUniqueAndEveryCheckHasARule)
{
    std::set<std::string_view> keys;
    for (const TCheckRule& rule : CheckTable()) {
        // A duplicate key fails on its second insert, and the failure message names it.
        EXPECT_TRUE(keys.insert(rule.key).second) << rule.key;
        EXPECT_FALSE(rule.rule.empty()) << rule.key;
    }
    EXPECT_EQ(RuleOf(TCheck::MandatoryElementMissing).key, "q931.mandatory_ie_missing");
    TSeverity severity;
    // Names parse to severities; an unknown name returns false.
    ASSERT_TRUE(SeverityFromName("warning", severity));
    EXPECT_EQ(severity, TSeverity::Warning);
    EXPECT_FALSE(SeverityFromName("fatal", severity));
    EXPECT_LT(TSeverity::Note, TSeverity::Warning);
}

// The message tables as the DSS1 lists give them: each message's mandatory
// elements beyond the header, by direction.
TEST(MessageTable, MandatoryElementsAsTheStandardLists)
{
    using namespace q931;
    // Gathers a message type's entries as (element, when * 10 + from), so one set comparison
    // checks element, condition and direction together. The sum stays unique only while every from
    // value is below 10.
    const auto mandatory = [](uint8_t type) {
        std::set<std::pair<uint8_t, int>> set;
        for (const TMandatoryElement& m : MandatoryElements())
            if (m.messageType == type)
                set.insert({m.element, int(m.when) * 10 + int(m.from)});
        return set;
    };
    // Always and FirstClearing add no from value, so they match only entries whose from is the
    // enum's zero value.
    const int always = int(TMandatoryWhen::Always) * 10;
    const int firstAnswerNetwork = int(TMandatoryWhen::FirstAnswer) * 10 + int(TMandatoryFrom::Network);
    const int firstClearing = int(TMandatoryWhen::FirstClearing) * 10;
    using TSet = std::set<std::pair<uint8_t, int>>;
    EXPECT_EQ(mandatory(kSetup), TSet({{kBearerCapability, always}}));
    // Each first answer needs channel identification only as the first answer and only when the
    // network sends it; a failing type is printed as its number.
    for (const uint8_t answer : {kSetupAcknowledge, kCallProceeding, kAlerting, kConnect})
        EXPECT_EQ(mandatory(answer), TSet({{kChannelIdentification, firstAnswerNetwork}})) << int(answer);
    // These three types need no element beyond the header.
    EXPECT_EQ(mandatory(kConnectAcknowledge), TSet());
    EXPECT_EQ(mandatory(kInformation), TSet());
    EXPECT_EQ(mandatory(kStatusEnquiry), TSet());
    EXPECT_EQ(mandatory(kDisconnect), TSet({{kCause, always}}));
    EXPECT_EQ(mandatory(kRelease), TSet({{kCause, firstClearing}}));
    EXPECT_EQ(mandatory(kReleaseComplete), TSet({{kCause, firstClearing}}));
    EXPECT_EQ(mandatory(kProgress), TSet({{kProgressIndicator, always}}));
    EXPECT_EQ(mandatory(kNotify), TSet({{kNotificationIndicator, always}}));
    EXPECT_EQ(mandatory(kStatus), TSet({{kCause, always}, {kCallState, always}}));
    EXPECT_EQ(MessageName(kConnectAcknowledge), "CONNECT ACKNOWLEDGE");
    EXPECT_TRUE(MessageName(0x77).empty());
}

TEST(CallStates, NamesAndSteps)
{
    EXPECT_EQ(CallStateName(0), "U0 Null");
    EXPECT_EQ(CallStateName(25), "U25 Overlap receiving");
    // A number with no user state, here 5, gives no name.
    EXPECT_TRUE(CallStateName(5).empty());
    EXPECT_TRUE(CallStep(TCallState::Null, q931::kSetup, false).allowed);
    EXPECT_EQ(CallStep(TCallState::CallPresent, q931::kAlerting, false).next, TCallState::CallReceived);
    EXPECT_FALSE(CallStep(TCallState::Null, q931::kConnect, true).allowed);
    EXPECT_TRUE(CallStep(TCallState::CallDelivered, q931::kReleaseComplete, true).allowed);
    EXPECT_FALSE(CallStep(TCallState::DisconnectIndication, q931::kDisconnect, false).allowed);
    EXPECT_TRUE(CallStep(TCallState::DisconnectRequest, q931::kDisconnect, true).allowed); // clear collision
}

} // namespace

namespace {

// Frames made of random octets around plausible headers, with times that
// jump about: the analysis gives findings or none, never a crash, and keeps
// its bound.
TEST(Analyzer, RandomFramesKeepTheBound)
{
    TAnalyzer analyzer;
    uint64_t findings = 0;
    // A counting sink, so the 20000 frames keep no findings in memory.
    analyzer.SetFindingSink([&findings](const TFinding&) { ++findings; });
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run feeds the same frames; each draw is
    // bits 16 to 23 of the state.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    static const uint8_t kHeads[][4] = {{0x00, 0x81, 0x00, 0x00}, {0x02, 0x81, 0x00, 0x00}, {0x02, 0xFF, 0x03, 0x08},
                                        {0xFC, 0xFF, 0x03, 0x0F}, {0x00, 0x81, 0x01, 0x00}, {0x02, 0x83, 0x7F, 0x00}};
    std::vector<uint8_t> frame;
    char time[16];
    for (uint64_t n = 1; n <= 20000; ++n) {
        // Each frame starts with one of the six heads. About half the time it is followed by four
        // more octets, whose third is 0 to 7 and whose fourth is 05 or random. Then come 0 to 23
        // random octets.
        const auto& head = kHeads[next() % 6];
        frame.assign(std::begin(head), std::end(head));
        if (next() % 2)
            frame.insert(frame.end(), {0x08, 0x01, uint8_t(next() % 8), uint8_t(next() % 2 ? 0x05 : next())});
        for (int i = next() % 24; i > 0; --i)
            frame.push_back(next());
        // The clock fields are random, so times jump back and forth, as they do across midnight.
        std::snprintf(time, sizeof time, "%02u:%02u:%02u,%03u", next() % 24u, next() % 60u, next() % 60u, next() % 1000u);
        TAnalysisRow row;
        row.number = n;
        row.time = time;
        row.direction = next() % 2 ? 'T' : 'R';
        row.octets = frame.data();
        // Drops up to two final octets; every head has four octets, so the length never falls
        // below 2.
        row.length = uint32_t(frame.size() - next() % 3);
        analyzer.Feed(row);
        // The bound is checked after every row, not just at the end.
        ASSERT_LE(analyzer.CallsHeld(), 256u);
    }
    analyzer.Finish();
    // Finish leaves no call held, and every row fed counts in the summary, whatever its content.
    EXPECT_EQ(analyzer.CallsHeld(), 0u);
    EXPECT_EQ(analyzer.Summary().rows, 20000u);
    // At least one finding must come out of the 20000 frames.
    EXPECT_GT(findings, 0u);
}

} // namespace
