/*
 * Keeps a millisecond clock that runs past midnight, built from the rows' logged times of day, and
 * steers each row through the analysis. Feed records the row, moves the clock and reports timers
 * that ran out before it. It then reads the frame view and runs the layer-2 checks, and only when
 * they let the frame through, TEI management and the call analysis. Tick moves the clock with no
 * row, NextTimeout tells a live trace when to call it, and Finish ends every held call and resets
 * the clock and link state.
 */
#include "AnalyzerState.h"

#include "FrameFields.h"

#include <algorithm>

namespace {

constexpr int64_t kDayMs = 24 * 3600 * 1000;
// A time more than this before the row before it is the next day; a smaller
// step back is the log's own jitter and keeps the clock where it was.
constexpr int64_t kRollOver = kDayMs / 2;

// Reads at most `most` decimal digits from `at` and moves `at` past them. It returns -1 when no
// digit was read, so callers count digits by how far `at` moved.
int Digits(std::string_view text, size_t& at, size_t most)
{
    int value = 0;
    size_t n = 0;
    while (at < text.size() && n < most && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        ++n;
    }
    return n == 0 ? -1 : value;
}

} // namespace

// Gives milliseconds since midnight, or -1 when the text is not h:mm:ss or hh:mm:ss with an
// optional fraction, or has anything after it. Example: "12:34:56,7" gives (12*60+34)*60+56 =
// 45,296 s plus 700 ms, so 45,296,700.
int64_t TimeOfDayMs(std::string_view text)
{
    size_t at = 0;
    const int hours = Digits(text, at, 2);
    if (hours < 0 || hours > 23 || at >= text.size() || text[at++] != ':')
        return -1;
    const size_t minuteStart = at;
    const int minutes = Digits(text, at, 2);
    if (minutes < 0 || minutes > 59 || at - minuteStart != 2 || at >= text.size() || text[at++] != ':')
        return -1;
    const size_t secondStart = at;
    const int seconds = Digits(text, at, 2);
    if (seconds < 0 || seconds > 59 || at - secondStart != 2)
        return -1;
    int64_t ms = ((int64_t(hours) * 60 + minutes) * 60 + seconds) * 1000;
    if (at < text.size() && (text[at] == ',' || text[at] == '.')) {
        ++at;
        // Fraction digits weigh 100, 10 and 1 ms; later digits are read but dropped, so ",1234"
        // adds 123.
        int scale = 100;
        size_t n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (n++ < 3) {
                ms += (text[at] - '0') * scale;
                scale /= 10;
            }
            ++at;
        }
        if (n == 0)
            return -1;
    }
    return at == text.size() ? ms : -1;
}

void TRowMark::Set(uint64_t number, std::string_view text)
{
    row = number;
    // Text longer than the fixed buffer is cut to the buffer's size.
    timeLength = uint8_t(std::min(text.size(), time.size()));
    std::copy_n(text.data(), timeLength, time.data());
}

// Counts the finding by severity even when no sink is set. It raises the call's worst finding only
// on a strictly higher severity, so among equal severities the first check stays.
void TAnalyzer::TState::Emit(TCheck check, TFindingPlace place, uint64_t at, std::string_view time,
                             std::string text, TCall* call)
{
    const TSeverity severity = RuleOf(check).severity;
    ++summary.findings[size_t(severity)];
    if (call && (!call->hasFinding || severity > call->worst)) {
        call->hasFinding = true;
        call->worst = severity;
        call->worstCheck = check;
    }
    if (!findingSink)
        return;
    TFinding finding;
    finding.row = at;
    finding.time.assign(time);
    finding.place = place;
    finding.check = check;
    finding.text = std::move(text);
    findingSink(finding);
}

// A row without a readable time leaves the clock alone. A small step back returns before
// lastTimeOfDay and now change, so the clock holds until the log passes its earlier time.
void TAnalyzer::TState::Advance(std::string_view time)
{
    const int64_t ofDay = TimeOfDayMs(time);
    rowHasTime = ofDay >= 0;
    if (!rowHasTime)
        return;
    if (lastTimeOfDay >= 0 && ofDay < lastTimeOfDay) {
        if (lastTimeOfDay - ofDay > kRollOver)
            dayOffset += kDayMs;
        else
            return; // jitter: the clock stays
    }
    lastTimeOfDay = ofDay;
    now = dayOffset + ofDay;
    hasClock = true;
}

TAnalyzer::TAnalyzer(TAnalysisOptions options) : m_state(std::make_unique<TState>())
{
    m_state->options = options;
    m_state->calls.reserve(TState::kMaxCalls);
}

TAnalyzer::~TAnalyzer() = default;

void TAnalyzer::SetFindingSink(TFindingSink sink)
{
    m_state->findingSink = std::move(sink);
}

void TAnalyzer::SetCallSink(TCallSink sink)
{
    m_state->callSink = std::move(sink);
}

void TAnalyzer::Feed(const TAnalysisRow& row)
{
    CollectFields(row.octets, row.length, *m_state->fields, FrameViewFields());
    Feed(row, *m_state->fields);
}

void TAnalyzer::Feed(const TAnalysisRow& row, const TFrameFields& fields)
{
    TState& s = *m_state;
    ++s.summary.rows;
    s.row = row.number;
    s.rowTime = row.time;
    s.rowDirection = row.direction;
    // Timers are checked before this row's frame is read, so one that ran out earlier reports even
    // if this row's message would have stopped it. Rows without a time never expire timers.
    s.Advance(row.time);
    if (s.rowHasTime && s.now > s.nextDeadline)
        s.ExpireTimers();
    ReadFrameView(fields, s.view);
    if (!s.view.hasAddress)
        return;
    if (!s.Layer2())
        return;
    if (s.view.teiManagement)
        s.TeiManagement();
    if (s.view.q931)
        s.Q931();
}

void TAnalyzer::Tick(std::string_view time)
{
    TState& s = *m_state;
    s.Advance(time);
    if (s.rowHasTime && s.now > s.nextDeadline)
        s.ExpireTimers();
}

// The result is computed from the running timers, not from nextDeadline. Example: deadline 10,000
// with the clock at 9,000 gives 1,001, because expiry needs the clock strictly past the deadline.
std::optional<int64_t> TAnalyzer::NextTimeout() const
{
    const TState& s = *m_state;
    if (!s.hasClock || s.nextDeadline == INT64_MAX)
        return std::nullopt;
    // nextDeadline may still name a timer stopped since (the rows' path
    // gathers the deadlines afresh only when it passes): the running ones.
    int64_t next = INT64_MAX;
    for (const TCall& call : s.calls) {
        if (call.timer.running)
            next = std::min(next, call.timer.deadline);
        if (call.offer && call.branches == 0)
            next = std::min(next, call.quietUntil);
    }
    if (next == INT64_MAX)
        return std::nullopt;
    // A timer has run out once the clock is past its deadline.
    return std::max<int64_t>(0, next + 1 - s.now);
}

void TAnalyzer::Finish()
{
    TState& s = *m_state;
    // EndCall erases the call and may erase its offer too, so the loop keeps taking the front
    // until none remain. Ending with cleared false leaves no recent-clear entry and no failed
    // count.
    while (!s.calls.empty()) {
        TCall& call = s.calls.front();
        if (!call.offer && call.state != TCallState::Null) {
            const std::string_view name = CallStateName(uint8_t(call.state));
            std::string text = call.known ? "call still in state " + std::string(name) + " at the end of the trace"
                                          : std::string("call not cleared at the end of the trace");
            s.Emit(TCheck::CallNotCleared, s.PlaceOf(call), call.last.row, call.last.Time(), std::move(text), &call);
        }
        s.EndCall(call, false);
    }
    s.recent = {};
    s.links = {};
    s.hasClock = false;
    s.lastTimeOfDay = -1;
    s.dayOffset = 0;
    s.nextDeadline = INT64_MAX;
}

const TAnalysisSummary& TAnalyzer::Summary() const
{
    return m_state->summary;
}

size_t TAnalyzer::CallsHeld() const
{
    return m_state->calls.size();
}
