// Call records from the named fields: the demo's three calls field by field,
// calls that end without RELEASE COMPLETE, and the bounds on memory.

#include "CallTracker.h"
#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace rtest;

// Ended calls in the order they ended, and the time of each demo frame, where times[i] belongs to
// packet i + 1.
struct TFed {
    std::vector<TRecordedCall> calls;
    std::vector<uint64_t> times; // of each demo frame
};

// Each demo frame goes to the tracker on one line as the user side, numbered as packets from 1 in
// "f.pcapng".
TFed FeedDemoTo(TCallTracker& tracker, const QString& line = "local/1")
{
    TFed fed;
    tracker.OnCallEnded = [&fed](TRecordedCall&& call) { fed.calls.push_back(std::move(call)); };
    uint64_t now = LocalUs("2026-12-09T03:12:00");
    uint64_t packet = 0;
    for (const TDemoFrame& frame : DemoFrames()) {
        // Each frame comes WaitMs milliseconds plus 1 ms after the previous one, so the times
        // strictly increase even when WaitMs is 0.
        now += uint64_t(frame.WaitMs) * 1000 + 1000;
        fed.times.push_back(now);
        const QByteArray octets = Octets(frame.Hex);
        tracker.Frame(line, now, frame.Sent, TLapdSide::User, reinterpret_cast<const uint8_t*>(octets.constData()),
                      uint32_t(octets.size()), {"f.pcapng", ++packet});
    }
    return fed;
}

TEST(CallTracker, RecordsTheDemoCallsFieldByField)
{
    TCallTracker tracker;
    const TFed fed = FeedDemoTo(tracker);
    // The three demo calls are reported in the order they ended, and none is left open.
    ASSERT_EQ(fed.calls.size(), 3u);
    EXPECT_EQ(tracker.InProgress(), 0u);

    const TRecordedCall& in = fed.calls[0];
    EXPECT_EQ(in.Line, "local/1");
    EXPECT_EQ(in.CallReference, 5u);
    EXPECT_EQ(in.Direction, "in");
    // times[4], times[7] and times[14] are the times of packets 5, 8 and 15, the first, third and
    // last packets listed in Frames.
    EXPECT_EQ(in.StartUs, fed.times[4]);
    EXPECT_EQ(in.AnswerUs, fed.times[7]);
    EXPECT_EQ(in.EndUs, fed.times[14]);
    EXPECT_EQ(in.Calling, "0301234567");
    EXPECT_EQ(in.Called, "4567");
    EXPECT_EQ(in.Connected, "");
    EXPECT_EQ(in.Bearer, "speech");
    EXPECT_EQ(in.Cause, 16u);
    EXPECT_EQ(in.CauseLocation, 0u);
    EXPECT_EQ(in.ClearedBy, "user");
    EXPECT_FALSE(in.Failed());
    // All packets came from one file, so Frames has a single entry listing that file's packet
    // numbers.
    ASSERT_EQ(in.Frames.size(), 1u);
    EXPECT_EQ(in.Frames[0].File, "f.pcapng");
    EXPECT_EQ(in.Frames[0].Packets, std::vector<uint64_t>({5, 6, 8, 9, 11, 13, 14, 15}));

    const TRecordedCall& out = fed.calls[1];
    EXPECT_EQ(out.CallReference, 1u);
    EXPECT_EQ(out.Direction, "out");
    EXPECT_EQ(out.StartUs, fed.times[16]);
    EXPECT_EQ(out.AnswerUs, fed.times[22]);
    EXPECT_EQ(out.EndUs, fed.times[27]);
    EXPECT_EQ(out.Calling, "4567");
    EXPECT_EQ(out.Called, "03098765432");
    EXPECT_EQ(out.Cause, 16u);
    EXPECT_EQ(out.CauseLocation, 2u);
    EXPECT_EQ(out.ClearedBy, "network");
    EXPECT_FALSE(out.Failed());

    const TRecordedCall& taken = fed.calls[2];
    EXPECT_EQ(taken.CallReference, 6u);
    EXPECT_EQ(taken.Direction, "in");
    // AnswerUs stays 0 for a call that was never answered.
    EXPECT_EQ(taken.AnswerUs, 0u);
    EXPECT_EQ(taken.Cause, 26u);
    EXPECT_EQ(taken.ClearedBy, "network");
    EXPECT_FALSE(taken.Failed()); // another terminal took it
    EXPECT_EQ(taken.Frames[0].Packets, std::vector<uint64_t>({30, 31, 33, 34}));
}

TEST(CallTracker, KeepsLinesApart)
{
    TCallTracker tracker;
    std::vector<TRecordedCall> calls;
    tracker.OnCallEnded = [&calls](TRecordedCall&& call) { calls.push_back(std::move(call)); };
    // The same SETUP on two lines must open two calls, not one.
    const QByteArray setup = Octets("02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89");
    const QByteArray complete = Octets("00 81 06 06 08 01 85 5A");
    for (const char* line : {"local/1", "local/2"})
        tracker.Frame(line, 1000, false, TLapdSide::User, reinterpret_cast<const uint8_t*>(setup.constData()),
                      uint32_t(setup.size()), {});
    EXPECT_EQ(tracker.InProgress(), 2u);
    // Times are in microseconds; this frame goes only to local/2, so only that call ends and the
    // one on local/1 stays open.
    tracker.Frame("local/2", 2000, true, TLapdSide::User, reinterpret_cast<const uint8_t*>(complete.constData()),
                  uint32_t(complete.size()), {});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Line, "local/2");
    EXPECT_TRUE(calls[0].Failed()); // cleared before an answer without a cause
    EXPECT_EQ(tracker.InProgress(), 1u);
}

TEST(CallTracker, CallsThatEndWithoutReleaseCompleteEndByTime)
{
    TCallTracker tracker;
    std::vector<TRecordedCall> calls;
    tracker.OnCallEnded = [&calls](TRecordedCall&& call) { calls.push_back(std::move(call)); };
    const QByteArray setup = Octets("02 FF 03 08 01 05 05 04 03 90 90 A3 18 01 89");
    const QByteArray release = Octets("02 81 04 06 08 01 05 4D 08 02 82 91");
    const auto feed = [&](uint64_t at, const QByteArray& frame) {
        tracker.Frame("l", at, false, TLapdSide::User, reinterpret_cast<const uint8_t*>(frame.constData()),
                      uint32_t(frame.size()), {});
    };
    // A SETUP at 1 s, then the release frame at 2 s, with no RELEASE COMPLETE after it.
    feed(1000000, setup);
    feed(2000000, release);
    // One microsecond short of kReleaseWaitUs ends nothing. At exactly kReleaseWaitUs the call
    // ends, with EndUs taken from the release frame's time rather than the sweep time.
    tracker.Sweep(2000000 + TCallTracker::kReleaseWaitUs - 1);
    EXPECT_TRUE(calls.empty());
    tracker.Sweep(2000000 + TCallTracker::kReleaseWaitUs);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].EndUs, 2000000u);
    EXPECT_EQ(calls[0].Bearer, "3.1 kHz audio");
    EXPECT_EQ(calls[0].Cause, 17u);
    EXPECT_TRUE(calls[0].Failed());

    // A call that falls silent ends after a day, unfinished.
    feed(5000000, setup);
    // A sweep exactly kSilentUs after the last frame ends the silent call; FinishAll then ends
    // whatever is left.
    tracker.Sweep(5000000 + TCallTracker::kSilentUs);
    ASSERT_EQ(calls.size(), 2u);
    tracker.FinishAll();
    EXPECT_EQ(tracker.InProgress(), 0u);
}

TEST(CallTracker, ASetupOnAReferenceInUseIsANewCallUnlessItRepeatsTheUnansweredOne)
{
    TCallTracker tracker;
    std::vector<TRecordedCall> calls;
    tracker.OnCallEnded = [&calls](TRecordedCall&& call) { calls.push_back(std::move(call)); };
    // An outgoing SETUP to 4567 that the network never answers, on the same
    // call reference each time.
    const QByteArray setup = Octets("00 81 00 00 08 01 04 05 04 03 80 90 A3 70 05 81 34 35 36 37");
    const auto feed = [&](uint64_t at) {
        // The packet number is the time in seconds, so the SETUPs are packets 1, 5, 11, 21 and so
        // on, up to 101.
        tracker.Frame("l", at, true, TLapdSide::User, reinterpret_cast<const uint8_t*>(setup.constData()),
                      uint32_t(setup.size()), {"f.pcapng", at / 1000000});
    };
    feed(1000000);
    feed(5000000); // repeated when T303 ran out: the same call, the number said once
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tracker.InProgress(), 1u);
    // Set up again ten seconds later: the first attempt is over and failed,
    // and every later attempt is a call of its own, however many there are.
    for (uint64_t at = 11000000; at <= 101000000; at += 10000000)
        feed(at);
    tracker.FinishAll();
    // Ten more SETUPs came 10 s apart, from 11 s to 101 s. The first ended the call begun at 1 s,
    // each later one ended the attempt before it, and FinishAll ended the last, 11 calls in all.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].StartUs, 1000000u);
    // The first call ends at the time of its repeated SETUP, and both of its packets are listed.
    EXPECT_EQ(calls[0].EndUs, 5000000u);
    ASSERT_EQ(calls[0].Frames.size(), 1u);
    EXPECT_EQ(calls[0].Frames[0].Packets, (std::vector<uint64_t>{1, 5}));
    for (const TRecordedCall& call : calls) {
        EXPECT_EQ(call.Called, "4567");
        EXPECT_EQ(call.Direction, "out");
    }
    EXPECT_TRUE(calls[0].Failed());
    EXPECT_EQ(calls[1].StartUs, 11000000u);
}

TEST(CallTracker, HoldsABoundedNumberOfCalls)
{
    TCallTracker tracker;
    size_t ended = 0;
    tracker.OnCallEnded = [&ended](TRecordedCall&&) { ++ended; };
    QByteArray setup = Octets("02 FF 03 08 02 00 00 05 04 03 80 90 A3");
    for (uint32_t i = 1; i <= TCallTracker::kMaxCalls + 10; ++i) {
        // Octets 5 and 6 are overwritten with i, its high part limited to 7 bits, so each SETUP
        // differs there until the value wraps after 32767.
        setup[5] = char((i >> 8) & 0x7F);
        setup[6] = char(i & 0xFF);
        // A new line name every 30000 calls keeps those values from repeating on one line before
        // they wrap; the time is i microseconds.
        tracker.Frame(QString::number(i / 30000), i, false, TLapdSide::User,
                      reinterpret_cast<const uint8_t*>(setup.constData()), uint32_t(setup.size()), {});
    }
    // Past kMaxCalls, each new call makes one held call end, so the ten extra calls end ten.
    EXPECT_EQ(tracker.InProgress(), TCallTracker::kMaxCalls);
    EXPECT_EQ(ended, 10u);
}

TEST(CallTracker, IgnoresFramesWithoutACall)
{
    TCallTracker tracker;
    size_t ended = 0;
    tracker.OnCallEnded = [&ended](TRecordedCall&&) { ++ended; };
    // Short, truncated, empty and unrelated frames; none may open or end a call.
    for (const char* hex : {"00 81 7F", "FC FF 03 0F 5A 31 01 FF", "02 81 01 02", "00 81 00 00 08 00 7B", "00 81 00 00 08 01 00 4D",
                            "00 81 00 00 08", "", "00 81 00 00 08 01 85 5A"}) {
        const QByteArray frame = Octets(hex);
        tracker.Frame("l", 1, true, TLapdSide::User, reinterpret_cast<const uint8_t*>(frame.constData()),
                      uint32_t(frame.size()), {});
    }
    EXPECT_EQ(tracker.InProgress(), 0u);
    EXPECT_EQ(ended, 0u);
}

} // namespace
