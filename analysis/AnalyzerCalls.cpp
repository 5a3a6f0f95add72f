// Calls: the user side's state per call reference, the timers that guard
// each step, and the clearing cause of each call.

#include "AnalyzerState.h"
#include "MessageTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace q931;
using S = TCallState;

// TEI 127 addresses every terminal: an incoming SETUP on it becomes an offer that terminals answer
// on their own TEIs as branches.
constexpr uint8_t kBroadcastTei = 127;
// A branch's clearing with this cause from the network marks the offer answered elsewhere, not
// failed.
constexpr uint8_t kCauseNonSelectedUser = 26;
// A broadcast SETUP that no terminal answers where the trace can see it is
// forgotten after the network's two T303 periods and a margin.
constexpr int64_t kOfferQuiet = 2 * kT303 + 1000;
// Without times, a cleared call reference counts as recent for this many rows.
constexpr uint64_t kRecentRows = 200;

// These three messages start or finish clearing. They stop T310 and T313, mark the first clearing
// for mandatory elements, and carry the cause that is judged.
bool Clearing(uint8_t type)
{
    return type == kDisconnect || type == kRelease || type == kReleaseComplete;
}

// Falls back to "message type 0x" with two hex digits when the table has no name.
std::string Name(uint8_t type)
{
    const std::string_view name = MessageName(type);
    if (!name.empty())
        return std::string(name);
    char hex[24];
    std::snprintf(hex, sizeof hex, "message type 0x%02X", type);
    return hex;
}

} // namespace

TFindingPlace TAnalyzer::TState::PlaceOf(const TCall& call) const
{
    return TFindingPlace::Call(call.reference, call.incoming ? 1 : 0, call.tei);
}

// The search is linear, and all four keys must match. The pointer it returns goes stale on any
// removal from the table.
TCall* TAnalyzer::TState::FindCall(uint32_t reference, bool incoming, uint8_t tei, bool offer)
{
    for (TCall& call : calls)
        if (call.reference == reference && call.incoming == incoming && call.tei == tei && call.offer == offer)
            return &call;
    return nullptr;
}

TCall* TAnalyzer::TState::OfferOf(const TCall& branch)
{
    return FindCall(branch.reference, true, kBroadcastTei, true);
}

// At the cap the call whose last row is oldest is erased directly, so it yields no verdict, no
// summary count and no recent-clear entry. The erase also shifts later calls, which makes pointers
// the caller holds stale.
TCall* TAnalyzer::TState::NewCall(uint32_t reference, bool incoming, uint8_t tei)
{
    if (calls.size() >= kMaxCalls) {
        // Bounded: the call quiet longest gives way, without a verdict.
        auto oldest = std::min_element(calls.begin(), calls.end(), [](const TCall& a, const TCall& b) {
            return a.last.row < b.last.row;
        });
        oldest->counted = false;
        oldest->branch = false;
        oldest->offer = false;
        RemoveCall(*oldest);
    }
    TCall& call = calls.emplace_back();
    call.reference = reference;
    call.incoming = incoming;
    call.tei = tei;
    // A new call's first and last marks both take the current row and its time.
    call.first.Set(row, rowTime);
    call.last = call.first;
    return &call;
}

// The index comes from pointer arithmetic, so `call` must be an element of calls; the erase shifts
// every later call down one slot.
void TAnalyzer::TState::RemoveCall(TCall& call)
{
    const size_t index = size_t(&call - calls.data());
    calls.erase(calls.begin() + ptrdiff_t(index));
}

// The first matching entry decides. It uses the clock when both it and this row have a time, and
// otherwise the row distance. Example: cleared at row 1,000 and seen again at row 1,150 gives 150,
// which is within 200, so the reference counts as recent.
bool TAnalyzer::TState::RecentlyCleared(uint32_t reference, bool incoming, uint8_t tei) const
{
    for (const TRecentClear& r : recent) {
        if (!r.used || r.reference != reference || r.incoming != incoming || r.tei != tei)
            continue;
        if (hasClock && rowHasTime && r.hasTime)
            return now - r.time <= kRecentMs;
        return row - r.row <= kRecentRows;
    }
    return false;
}

void TAnalyzer::TState::EndCall(TCall& ended, bool cleared)
{
    // The copy is needed because RemoveCall shifts the table and the data is still read
    // afterwards.
    const TCall call = ended; // a copy: the table shifts below
    RemoveCall(ended);
    if (cleared) {
        TRecentClear& r = recent[nextRecent];
        // The ring overwrites its oldest entry once it is full.
        nextRecent = (nextRecent + 1) % recent.size();
        r = TRecentClear{true, call.reference, call.incoming, call.tei, hasClock && rowHasTime, now, row};
    }
    // Only calls opened by a SETUP are counted, so branches and calls picked up mid-trace add no
    // verdict and no summary counts.
    if (call.counted) {
        if (call.answered)
            ++summary.answered;
        else if (cleared)
            ++summary.failed[size_t(call.hasCause ? ClassOfCause(call.cause) : TCauseClass::None)];
        if (callSink) {
            TCallVerdict record;
            record.place = PlaceOf(call);
            record.firstRow = call.first.row;
            record.time.assign(call.first.Time());
            record.incoming = call.incoming;
            record.answered = call.answered;
            record.cleared = cleared;
            record.hasCause = call.hasCause;
            record.cause = call.cause;
            record.causeClass = call.hasCause ? ClassOfCause(call.cause) : TCauseClass::None;
            record.hasFinding = call.hasFinding;
            record.worst = call.worst;
            if (call.hasFinding)
                record.worstKey.assign(RuleOf(call.worstCheck).key);
            callSink(record);
        }
    }
    if (call.branch) {
        // OfferOf runs after the removal, so the offer pointer is valid. The offer collects the
        // branches' answer and worst finding, and it ends, with the same cleared flag, when its
        // last branch ends.
        if (TCall* offer = OfferOf(call)) {
            offer->answered = offer->answered || call.answered;
            if (call.hasFinding && (!offer->hasFinding || call.worst > offer->worst)) {
                offer->hasFinding = true;
                offer->worst = call.worst;
                offer->worstCheck = call.worstCheck;
            }
            if (--offer->branches <= 0)
                EndCall(*offer, cleared);
        }
    }
}

// Judges the cause once per call: it stores the cause and emits the check that kChecks holds at
// the cause class's numeric value, so kChecks must follow TCauseClass's order.
void TAnalyzer::TState::Classify(TCall& call, uint8_t cause)
{
    call.classified = true;
    call.hasCause = true;
    call.cause = cause;
    const TCauseClass kind = ClassOfCause(cause);
    static constexpr TCheck kChecks[] = {TCheck::CauseNormal,  TCheck::CauseBusy,    TCheck::CauseNumber,
                                         TCheck::CauseNetwork, TCheck::CauseService, TCheck::CauseOther,
                                         TCheck::CauseUndefined};
    std::string text = "call cleared with cause " + std::to_string(cause);
    text += kind == TCauseClass::Undefined ? ", which Q.850 does not define" : ": " + std::string(CauseClassText(kind));
    EmitHere(kChecks[size_t(kind)], PlaceOf(call), std::move(text), &call);
}

// Resets nextDeadline, ends offers whose quiet period has passed, and reports each timer whose
// deadline the clock is strictly past. The report is dated from the row that started the timer. A
// timer whose check has no entry in kTexts stops without a finding.
void TAnalyzer::TState::ExpireTimers()
{
    nextDeadline = INT64_MAX;
    static constexpr struct {
        TCheck check;
        const char* text;
    } kTexts[] = {
        {TCheck::T303Expired, "SETUP not answered within 4 s (T303)"},
        {TCheck::T310Expired, "no ALERTING, CONNECT or PROGRESS within 30 s after CALL PROCEEDING (T310)"},
        {TCheck::T305Expired, "no RELEASE within 30 s after DISCONNECT (T305)"},
        {TCheck::T308Expired, "no RELEASE COMPLETE within 4 s after RELEASE (T308)"},
        {TCheck::T313Expired, "no CONNECT ACKNOWLEDGE within 4 s after CONNECT (T313)"},
    };
    for (size_t i = 0; i < calls.size();) {
        TCall& call = calls[i];
        if (call.offer && call.branches == 0 && call.quietUntil < now) {
            EndCall(call, true);
            continue; // the table moved up
        }
        if (call.timer.running && call.timer.deadline < now) {
            call.timer.running = false;
            const TCheck check = call.timer.expiry;
            for (const auto& entry : kTexts)
                if (entry.check == check)
                    Emit(check, PlaceOf(call), call.timer.started.row, call.timer.started.Time(), entry.text, &call);
            if (check == TCheck::T308Expired) {
                EndCall(call, true); // the side that sent RELEASE gives up after T308
                continue;
            }
        }
        ++i;
    }
    // Ending a branch can end its offer too: the deadlines are gathered afresh.
    for (const TCall& call : calls) {
        if (call.timer.running)
            nextDeadline = std::min(nextDeadline, call.timer.deadline);
        // Offers seen without times have quietUntil at INT64_MAX, so they never lower the
        // deadline.
        if (call.offer && call.branches == 0)
            nextDeadline = std::min(nextDeadline, call.quietUntil);
    }
}

// Takes one Q.931 message on SAPI 0 through its call's state. It finds or makes the call, checks
// the message's content, steps the state, checks STATUS, stops and starts the call's single timer,
// judges the clearing cause and ends the call when it is done. Messages without a usable call
// reference are checked for content only.
void TAnalyzer::TState::Q931()
{
    const TFrameView& v = view;
    if (!v.hasCallReference || v.callReferenceLength == 0 || v.callReference == 0 || !v.hasMessageType
        || v.sapi != 0) {
        CheckContent(nullptr, false, false); // the dummy and the global call reference: no call
        return;
    }
    const bool fromNetwork = v.FromNetwork();
    // The originating side sends flag 0.
    const bool incoming = fromNetwork != v.callReferenceFlag;
    const uint32_t reference = v.callReference;
    const uint8_t type = v.messageType;
    const uint8_t tei = v.tei;
    const bool broadcast = tei == kBroadcastTei;

    TCall* call = FindCall(reference, incoming, tei, broadcast && incoming);
    if (type == kSetup) {
        if (call && call->state != S::Null) {
            // A SETUP the state table allows again on a known call counts as its repeat, so only
            // the call's last mark and its T303 are renewed.
            if (CallStep(call->state, kSetup, fromNetwork).allowed && call->known) {
                // Repeated after T303: the same call, its timer again.
                CheckContent(call, false, false);
                call->last.Set(row, rowTime);
                if (rowHasTime) {
                    // For a broadcast SETUP repeated by the network, the timer is stored but not
                    // running, so an offer never reports T303.
                    call->timer = {!broadcast || !fromNetwork, TCheck::T303Expired, now + kT303, call->last};
                    if (call->timer.running)
                        nextDeadline = std::min(nextDeadline, call->timer.deadline);
                }
                return;
            }
            if (call->known)
                EmitHere(TCheck::CallReferenceInUse, PlaceOf(*call),
                     "SETUP " + std::string(fromNetwork ? "received" : "sent") + " for call reference "
                         + std::to_string(reference) + " while its call is in state "
                         + std::string(CallStateName(uint8_t(call->state))),
                     call);
        }
        // An existing call that a new SETUP replaces ends uncleared: there is no recent entry and
        // no failed count.
        if (call)
            EndCall(*call, false);
        call = NewCall(reference, incoming, tei);
        call->known = true;
        call->counted = true;
        // An offer waits for its branches and gets a quiet period in place of T303.
        call->offer = broadcast && incoming;
        call->state = incoming ? S::CallPresent : S::CallInitiated;
        ++summary.calls;
        if (rowHasTime) {
            if (call->offer)
                call->quietUntil = now + kOfferQuiet;
            else
                call->timer = {true, TCheck::T303Expired, now + kT303, call->first};
            nextDeadline = std::min(nextDeadline, call->offer ? call->quietUntil : call->timer.deadline);
        } else if (call->offer) {
            // Without times an offer never goes quiet. It ends only through its branches or
            // Finish.
            call->quietUntil = INT64_MAX;
        }
        CheckContent(call, false, false);
        return;
    }

    if (!call && incoming && !broadcast) {
        // A terminal's answer to a broadcast SETUP: a branch of its own.
        if (TCall* offer = FindCall(reference, true, kBroadcastTei, true)) {
            const TRowMark first = offer->first;
            ++offer->branches;
            call = NewCall(reference, true, tei); // may move the table: offer is stale now
            call->branch = true;
            call->known = true;
            call->state = S::CallPresent;
            // The branch takes the offer's first mark, so its verdict is dated from the broadcast
            // SETUP.
            call->first = first;
        }
    }
    if (!call) {
        // REGISTER and RESUME take a free call reference for a transaction
        // or call of their own: a reference cleared a moment ago is free.
        if (type != kRegister && type != kResume && RecentlyCleared(reference, incoming, tei)) {
            if (!CallStep(S::Null, type, fromNetwork).allowed)
                EmitHere(TCheck::MessageInWrongState, TFindingPlace::Call(reference, incoming ? 1 : 0, tei),
                         Name(type) + (fromNetwork ? " received" : " sent") + " in state U0 Null");
            CheckContent(nullptr, false, false);
            return;
        }
        // An unknown call is followed from Active with known false, so the state table moves it
        // but no wrong-state finding is made. The user's RESUME starts a known call in the state a
        // new TCall starts with.
        call = NewCall(reference, incoming, tei);
        if (type == kResume && !fromNetwork)
            call->known = true;
        else
            call->state = S::Active; // set up before the trace began: followed, not judged
    }

    const TCallState before = call->state;
    // Both flags are taken before networkAnswered and clearing are set, so each holds for one
    // message per call only.
    const bool firstAnswer = call->known && !call->incoming && fromNetwork && !call->networkAnswered;
    const bool firstClearing = call->known && !call->clearing && Clearing(type);
    CheckContent(call, firstAnswer, firstClearing);
    call->last.Set(row, rowTime);
    if (fromNetwork)
        call->networkAnswered = true;

    const TStep step = CallStep(before, type, fromNetwork);
    if (call->known && !step.allowed)
        EmitHere(TCheck::MessageInWrongState, PlaceOf(*call),
                 Name(type) + (fromNetwork ? " received" : " sent") + " in state "
                     + std::string(CallStateName(uint8_t(before))),
                 call);
    if (step.allowed)
        call->state = step.next;
    // Once set, answered stays true even after the state moves on to clearing.
    if (call->state == S::Active)
        call->answered = true;
    if (call->branch && call->state == S::ConnectRequest)
        call->answered = true; // the terminal took the call; the network picks one

    if (type == kStatus && v.hasCallState && call->known && v.callState != uint8_t(before)) {
        const std::string_view reported = CallStateName(v.callState);
        EmitHere(TCheck::StatusStateMismatch, PlaceOf(*call),
                 "STATUS " + std::string(fromNetwork ? "received" : "sent") + " with call state "
                     + (reported.empty() ? std::to_string(v.callState) : std::string(reported).substr(1))
                     + " while the call is in state " + std::string(CallStateName(uint8_t(before))),
                 call);
    }

    // Timers: what this message stops, then what it starts.
    TRunningTimer& timer = call->timer;
    // T303 stops on any message from the side that did not send the SETUP. T305 and T308 stop on
    // RELEASE or RELEASE COMPLETE, so a RELEASE after DISCONNECT stops T305 before T308 starts
    // below.
    if (timer.running) {
        bool stop = false;
        switch (timer.expiry) {
        case TCheck::T303Expired:
            stop = fromNetwork != call->incoming;
            break;
        case TCheck::T310Expired:
            stop = type == kAlerting || type == kConnect || type == kProgress || Clearing(type);
            break;
        case TCheck::T313Expired:
            stop = type == kConnectAcknowledge || Clearing(type);
            break;
        case TCheck::T305Expired:
            stop = type == kRelease || type == kReleaseComplete;
            break;
        case TCheck::T308Expired:
            stop = type == kReleaseComplete || type == kRelease;
            break;
        default:
            break;
        }
        if (stop)
            timer.running = false;
    }
    if (rowHasTime) {
        // The call has a single timer slot, so starting a timer replaces whatever ran before.
        const auto start = [&](TCheck expiry, int64_t ms) {
            timer = {true, expiry, now + ms, call->last};
            nextDeadline = std::min(nextDeadline, timer.deadline);
        };
        if (type == kCallProceeding)
            start(TCheck::T310Expired, kT310);
        else if (type == kConnect && !fromNetwork)
            start(TCheck::T313Expired, kT313);
        else if (type == kDisconnect && !(timer.running && timer.expiry == TCheck::T305Expired))
            start(TCheck::T305Expired, kT305);
        else if (type == kRelease && !(timer.running && timer.expiry == TCheck::T308Expired))
            start(TCheck::T308Expired, kT308);
    }

    // The clearing cause: judged once per call, at its first clearing message with a cause.
    if (Clearing(type)) {
        if (v.hasCause && call->known && !call->classified) {
            if (!call->branch) {
                Classify(*call, v.cause);
            } else if (TCall* offer = OfferOf(*call)) {
                // A branch's cause goes to the offer: the network's non-selected-user clearing
                // marks the offer answered, while the cause of an answered branch or from the
                // network is judged once for the whole offer.
                if (v.cause == kCauseNonSelectedUser) {
                    // The network gave the call to another terminal: answered, but not here.
                    if (fromNetwork)
                        offer->answered = true;
                } else if (call->answered || fromNetwork) {
                    if (!offer->classified) {
                        Classify(*call, v.cause);
                        offer->classified = true;
                        offer->hasCause = true;
                        offer->cause = v.cause;
                    }
                } else if (!fromNetwork && !offer->hasCause) {
                    // A terminal's refusal: the call may still be taken by another.
                    offer->hasCause = true;
                    offer->cause = v.cause;
                }
                // The branch is marked judged in every case, so its later clearing messages are
                // not judged again.
                call->classified = true;
            }
        }
        call->clearing = true;
    }
    // A RELEASE that leaves a known call in Null keeps the call until RELEASE COMPLETE or T308
    // ends it.
    if (type == kReleaseComplete || (call->known && call->state == S::Null && type != kRelease))
        EndCall(*call, true);
}
