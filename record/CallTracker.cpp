#include "CallTracker.h"

#include "FieldTable.h"
#include "FrameFields.h"

#include <algorithm>

namespace {

constexpr uint64_t kSetup = 0x05;
constexpr uint64_t kConnect = 0x07;
constexpr uint64_t kInformation = 0x7B;
constexpr uint64_t kDisconnect = 0x45;
constexpr uint64_t kRelease = 0x4D;
constexpr uint64_t kReleaseComplete = 0x5A;

constexpr TFieldId kQ931 = FieldKey("q931");
constexpr TFieldId kCallRef = FieldKey("q931.call_ref");
constexpr TFieldId kCallRefFlag = FieldKey("q931.call_ref_flag");
constexpr TFieldId kMessageType = FieldKey("q931.message_type");
constexpr TFieldId kCalling = FieldKey("q931.calling_party_number.digits");
constexpr TFieldId kCalled = FieldKey("q931.called_party_number.digits");
constexpr TFieldId kConnected = FieldKey("q931.connected_number.digits");
constexpr TFieldId kCapability = FieldKey("q931.information_transfer_capability");
constexpr TFieldId kCauseValue = FieldKey("q931.cause_value");
constexpr TFieldId kCauseLocation = FieldKey("q931.cause_location");

QString Digits(const TField* field)
{
    if (field == nullptr || field->data == nullptr)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(field->data), field->size);
}

bool IsClearing(uint64_t type)
{
    return type == kDisconnect || type == kRelease || type == kReleaseComplete;
}

// Chat and notes are remarks on a call that went as it should.
QString VerdictOf(int worst)
{
    static constexpr const char* kVerdicts[] = {"ok", "ok", "warning", "error"};
    return QLatin1String(kVerdicts[std::clamp(worst, 0, 3)]);
}

} // namespace

TCallTracker::TCallTracker() : m_fields(std::make_unique<TFrameFields>()) {}

TCallTracker::~TCallTracker() = default;

void TCallTracker::AddPlace(TRecordedCall& record, const TPacketPlace& place)
{
    if (place.File.isEmpty())
        return;
    size_t kept = 0;
    for (const TCallFrames& part : record.Frames)
        kept += part.Packets.size();
    if (kept >= kMaxFramesPerCall) {
        ++record.FramesLeftOut;
        return;
    }
    if (record.Frames.empty() || record.Frames.back().File != place.File)
        record.Frames.push_back({place.File, {}});
    record.Frames.back().Packets.push_back(place.Packet);
}

// A SETUP on a call reference in use belongs to that call only when it
// repeats the call's own unanswered SETUP, as the side setting it up does
// once when T303 (4 s) runs out. Anything later, or on a call that was
// answered or is clearing, sets up a new call: the old one is over.
bool TCallTracker::RepeatsItsSetup(const TState& state, uint64_t timeUs)
{
    return !state.Clearing && state.Record.AnswerUs == 0 && timeUs >= state.Record.StartUs
           && timeUs - state.Record.StartUs <= kSetupRepeatUs;
}

void TCallTracker::Frame(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide, const uint8_t* frame,
                         uint32_t length, const TPacketPlace& place)
{
    CollectFields(frame, length, *m_fields);
    Frame(line, timeUs, sent, thisSide, *m_fields, place);
}

void TCallTracker::Finding(const QString& line, uint32_t callReference, bool flagOfThisSide, int severity,
                           uint64_t timeUs)
{
    // This side's messages carry flag 0 on the calls it set up.
    const TKey key{line, callReference, !flagOfThisSide};
    if (const auto it = m_calls.find(key); it != m_calls.end()) {
        TRecordedCall& record = it->second.Record;
        record.Findings = record.Findings.value_or(0) + 1;
        it->second.Worst = std::max(it->second.Worst, severity);
        return;
    }
    // After its record went: a message on the cleared reference, a timer
    // that ran out with the line's next frame.
    const auto ended = m_ended.find(key);
    if (ended == m_ended.end() || timeUs > ended->second.EndUs + kLateFindingsUs)
        return;
    ++ended->second.Findings;
    ended->second.Worst = std::max(ended->second.Worst, severity);
    if (OnLateFinding && m_judged)
        OnLateFinding(ended->second.Id, ended->second.Findings, VerdictOf(ended->second.Worst));
}

void TCallTracker::Frame(const QString& line, uint64_t timeUs, bool sent, TLapdSide thisSide,
                         const TFrameFields& fields, const TPacketPlace& place)
{
    const TField* ref = FindField(fields, kCallRef);
    const TField* type = FindField(fields, kMessageType);
    if (FindField(fields, kQ931) == nullptr || ref == nullptr || type == nullptr || ref->size == 0)
        return; // no call: layer 2, TEI management, the dummy call reference
    uint32_t reference = 0;
    for (uint16_t i = 0; i < std::min<uint16_t>(ref->size, 4); ++i)
        reference = reference << 8 | ref->data[i];
    if (reference == 0)
        return; // the global call reference belongs to no call
    const TField* flag = FindField(fields, kCallRefFlag);
    // The flag is 0 from the side that set the call up: with the direction
    // it tells which side that was, so both halves of the call meet.
    const bool byThisSide = ((flag != nullptr && flag->number != 0) != sent);
    const TKey key{line, reference, byThisSide};
    const uint64_t messageType = type->number;

    auto it = m_calls.find(key);
    if (it != m_calls.end() && messageType == kSetup && !RepeatsItsSetup(it->second, timeUs)) {
        End(it, it->second.LastUs); // the reference is used again: the old call is over
        it = m_calls.end();
    }
    if (it == m_calls.end()) {
        if (messageType == kReleaseComplete)
            return; // the answer to a call that was over before it was seen
        if (const auto ended = m_ended.find(key);
            messageType != kSetup && ended != m_ended.end() && timeUs <= ended->second.EndUs + kLateFindingsUs)
            return; // a message on a reference just cleared: the old call's, not a new one
        if (m_calls.size() >= kMaxCalls) {
            // The call quiet for longest makes room.
            auto oldest = std::min_element(m_calls.begin(), m_calls.end(),
                                           [](const auto& a, const auto& b) { return a.second.LastUs < b.second.LastUs; });
            End(oldest, oldest->second.LastUs);
        }
        TState state;
        state.Record.Line = line;
        state.Record.CallReference = reference;
        const TLapdSide setUpBy = byThisSide ? thisSide : OtherSide(thisSide);
        state.Record.Direction = setUpBy == TLapdSide::Network ? QStringLiteral("in") : QStringLiteral("out");
        state.Record.StartUs = timeUs;
        it = m_calls.emplace(key, std::move(state)).first;
    }
    TState& state = it->second;
    TRecordedCall& record = state.Record;
    state.LastUs = timeUs;
    AddPlace(record, place);

    if (messageType == kSetup || messageType == kInformation) {
        if (messageType == kSetup) {
            // A repeated SETUP says it all again.
            record.Called.clear();
            if (const TField* calling = FindField(fields, kCalling))
                record.Calling = Digits(calling);
            if (const TField* capability = FindField(fields, kCapability))
                record.Bearer = BearerName(uint32_t(capability->number));
        }
        // Overlap sending: the called number arrives in parts.
        if (const TField* called = FindField(fields, kCalled))
            record.Called += Digits(called);
    } else if (messageType == kConnect) {
        if (record.AnswerUs == 0)
            record.AnswerUs = timeUs;
        if (const TField* connected = FindField(fields, kConnected))
            record.Connected = Digits(connected);
    } else if (IsClearing(messageType)) {
        if (record.ClearedBy.isEmpty()) {
            const TLapdSide sender = sent ? thisSide : OtherSide(thisSide);
            record.ClearedBy = sender == TLapdSide::Network ? QStringLiteral("network") : QStringLiteral("user");
        }
        if (!record.Cause) {
            if (const TField* cause = FindField(fields, kCauseValue)) {
                record.Cause = uint32_t(cause->number);
                if (const TField* location = FindField(fields, kCauseLocation))
                    record.CauseLocation = uint32_t(location->number);
            }
        }
        state.Clearing = true;
        if (messageType == kRelease && state.ReleaseUs == 0)
            state.ReleaseUs = timeUs;
        if (messageType == kReleaseComplete)
            End(it, timeUs);
    }
}

void TCallTracker::End(std::map<TKey, TState>::iterator it, uint64_t endUs)
{
    TRecordedCall record = std::move(it->second.Record);
    record.EndUs = endUs;
    record.Id = NextId ? NextId() : 0;
    if (m_judged) {
        record.Verdict = VerdictOf(it->second.Worst);
        record.Findings = record.Findings.value_or(0);
    }
    if (m_ended.size() >= kMaxCalls && m_ended.count(it->first) == 0) {
        // The call that ended first makes room.
        m_ended.erase(std::min_element(m_ended.begin(), m_ended.end(), [](const auto& a, const auto& b) {
            return a.second.EndUs < b.second.EndUs;
        }));
    }
    m_ended[it->first] = {record.Id, std::max(endUs, it->second.LastUs), record.Findings.value_or(0),
                          it->second.Worst};
    m_calls.erase(it);
    if (OnCallEnded)
        OnCallEnded(std::move(record));
}

void TCallTracker::Sweep(uint64_t nowUs)
{
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        const TState& state = it->second;
        const auto next = std::next(it);
        if (state.ReleaseUs != 0 && nowUs >= state.ReleaseUs + kReleaseWaitUs)
            End(it, state.LastUs);
        else if (nowUs >= state.LastUs + kSilentUs)
            End(it, state.LastUs);
        it = next;
    }
    std::erase_if(m_ended, [nowUs](const auto& ended) { return nowUs >= ended.second.EndUs + kLateFindingsUs; });
}

void TCallTracker::FinishAll()
{
    while (!m_calls.empty())
        End(m_calls.begin(), m_calls.begin()->second.Clearing ? m_calls.begin()->second.LastUs : 0);
}

void TCallTracker::FinishLine(const QString& line)
{
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        const auto next = std::next(it);
        if (std::get<0>(it->first) == line)
            End(it, it->second.Clearing ? it->second.LastUs : 0);
        it = next;
    }
}
