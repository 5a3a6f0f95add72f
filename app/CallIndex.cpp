/*
 * Sorts the rows of a trace log into Q.931 calls as the log grows. Update hands each new row to
 * Sort, which decodes the data column and keys the frame by call reference and by the side that
 * chose it. Sort then appends the row to the open call with that key, or starts a new call.
 * m_rowCall keeps one entry per sorted row, m_open maps the keys of unreleased calls to their
 * index in m_calls, and m_generation counts changes so viewers know when to repaint. Clear drops
 * all three together, so no stored index outlives its call.
 */
#include "CallIndex.h"

#include "FieldTable.h"
#include "FieldText.h"
#include "FrameFields.h"
#include "LogRows.h"
#include "TraceLine.h"

#include <algorithm>

namespace {

constexpr uint8_t kSetup = 0x05;
constexpr uint8_t kInformation = 0x7B;
constexpr uint8_t kDisconnect = 0x45;
constexpr uint8_t kRelease = 0x4D;
constexpr uint8_t kReleaseComplete = 0x5A;
constexpr int kDayMs = 24 * 3600 * 1000;

// Messages whose numbers or cause a call shows; the others need no element.
bool CarriesValues(uint8_t messageType)
{
    return messageType == kSetup || messageType == kInformation || messageType == kDisconnect
        || messageType == kRelease || messageType == kReleaseComplete;
}

// The reference fills the upper bits and the chooser the lowest bit, so the same value taken by
// each side gives two calls: reference 0x12 becomes 0x24 when the network chose it and 0x25 when
// the user side did.
uint64_t CallKey(uint32_t callReference, bool chosenByUser)
{
    return (uint64_t(callReference) << 1) | (chosenByUser ? 1 : 0);
}

// One frame's fields at a time: kept, so sorting allocates nothing for them.
TFrameFields& Scratch()
{
    // thread_local: each thread that sorts rows gets its own copy.
    static thread_local TFrameFields fields;
    return fields;
}

uint64_t NumberOf(const TFrameFields& fields, TFieldId id)
{
    const TField* f = FindField(fields, id);
    // An absent field reads as 0, so a frame without call_ref_len is treated as the dummy call
    // reference in Sort.
    return f ? f->number : 0;
}

// What a call shows of one frame: its numbers and its cause.
struct TFrameValues {
    QString Calling; // the first calling party number
    QString Called;  // called party digits and keypad digits, in frame order
    QString Cause;   // the first cause with a text
};

TFrameValues ValuesOf(const TFrameFields& fields)
{
    TFrameValues values;
    // Fields arrive in frame order, so Calling and Cause take the first occurrence, while called
    // digits and keypad digits add up in turn.
    for (const TField& f : fields.All()) {
        if (f.id == FieldKey("q931.calling_party_number.digits") && values.Calling.isEmpty())
            values.Calling = PartyNumberText(fields, f);
        else if (f.id == FieldKey("q931.called_party_number.digits"))
            values.Called += FieldText(f);
        else if (f.id == FieldKey("q931.keypad_facility")) // IA5 digits
            values.Called += QString::fromLatin1(reinterpret_cast<const char*>(f.data), f.size);
        else if (f.id == FieldKey("q931.cause_value") && values.Cause.isEmpty())
            values.Cause = CauseValueText(fields, f);
    }
    return values;
}

} // namespace

// Example: start 23:59:59.000 (86 399 000 ms) and last 00:00:01.000 (1 000 ms) give 1 000 + 86 400
// 000 − 86 399 000 = 2 000 ms. Either time unknown gives -1.
int TCall::DurationMs() const
{
    if (StartMs < 0 || LastMs < 0)
        return -1;
    // A call over midnight: the clock went round once.
    return LastMs >= StartMs ? LastMs - StartMs : LastMs + kDayMs - StartMs;
}

// The generation moves even when there is nothing to drop, so Update reports a change after a
// restart.
void TCallIndex::Clear()
{
    m_rowCall.clear();
    m_calls.clear();
    m_open.clear();
    ++m_generation;
}

bool TCallIndex::Update(const TLogRows& rows)
{
    // Fewer rows than were already sorted means the log was replaced, so everything is sorted
    // again from row 0.
    if (rows.Count() < SortedRows())
        Clear();
    const uint64_t before = m_generation;
    m_rowCall.reserve(size_t(rows.Count()));
    for (qsizetype row = SortedRows(); row < rows.Count(); ++row)
        Sort(rows, row);
    // True when a row joined a call or the index was cleared. Rows without Q.931, or with the
    // dummy reference, change nothing.
    return m_generation != before;
}

void TCallIndex::Sort(const TLogRows& rows, qsizetype row)
{
    // Each row gets its one entry before any early return, so m_rowCall keeps matching the row
    // numbers.
    m_rowCall.push_back(kNoQ931);
    const QByteArrayView direction = rows.Field(row, kDirectionColumn);
    const QByteArrayView data = rows.Field(row, kDataColumn);
    if (direction.size() != 1 || (direction[0] != 'T' && direction[0] != 'R') || !IsHexData(data))
        return;
    const QByteArray octets = ParseDataColumn(data);
    const auto* frame = reinterpret_cast<const uint8_t*>(octets.constData());
    TFrameFields& fields = Scratch();
    CollectFields(frame, uint32_t(octets.size()), fields);
    if (!FindField(fields, FieldKey("q931")))
        return;
    // From here on the row is Q.931; it stays kNoCall unless it joins a call below.
    m_rowCall.back() = kNoCall;
    if (NumberOf(fields, FieldKey("q931.call_ref_len")) == 0)
        return; // the dummy call reference belongs to no call
    // The top bit of the octet is masked off before the type is compared with the message
    // constants.
    const auto messageType = uint8_t(NumberOf(fields, FieldKey("q931.message_type")) & 0x7F);
    const auto callReference = uint32_t(NumberOf(fields, FieldKey("q931.call_ref")));
    const TFrameValues values = CarriesValues(messageType) ? ValuesOf(fields) : TFrameValues();

    const bool sent = direction[0] == 'T';
    // The side that chose the value sends it with the flag clear.
    const bool chosenByUser = sent != (NumberOf(fields, FieldKey("q931.call_ref_flag")) != 0);
    const uint64_t key = CallKey(callReference, chosenByUser);
    auto open = m_open.find(key);
    if (open != m_open.end() && messageType == kSetup) {
        m_open.erase(open); // a SETUP begins a call: the value was taken again
        open = m_open.end();
    }
    if (open == m_open.end()) {
        TCall call;
        call.CallReference = callReference;
        call.ChosenByUser = chosenByUser;
        call.Start = rows.Text(row, kTimeColumn);
        call.StartMs = TimeOfDayMs(call.Start);
        m_calls.push_back(std::move(call));
        open = m_open.emplace(key, int(m_calls.size() - 1)).first;
    }
    const int index = open->second;
    TCall& call = m_calls[size_t(index)];
    m_rowCall.back() = index;
    call.Rows.push_back(row);
    // The time column is parsed anew for each row; a time that fails to parse (negative) leaves
    // the last good one in LastMs.
    const int ms = TimeOfDayMs(QString::fromUtf8(rows.Field(row, kTimeColumn)));
    if (ms >= 0)
        call.LastMs = ms;
    if (messageType == kSetup && call.SetupDirection.isNull())
        call.SetupDirection = QChar(sent ? u'T' : u'R');
    if (call.Calling.isEmpty())
        call.Calling = values.Calling;
    // Called digits come only from SETUP and INFORMATION, so digits sent after the SETUP extend
    // the number. Calling and Cause keep the first value that any message offered.
    if (messageType == kSetup || messageType == kInformation)
        call.Called += values.Called;
    if (call.Cause.isEmpty())
        call.Cause = values.Cause;
    // RELEASE COMPLETE closes the key, so a later frame with the same reference starts a new call;
    // the released call stays in m_calls with its rows.
    if (messageType == kReleaseComplete) {
        call.Released = true;
        m_open.erase(open);
    }
    ++m_generation;
}

int TCallIndex::CallOf(qsizetype row) const
{
    if (row < 0 || row >= SortedRows())
        return -1;
    // Out of range gives -1. std::max lifts any stored value below kNoCall up to kNoCall.
    return std::max(m_rowCall[size_t(row)], kNoCall);
}

bool TCallIndex::IsQ931(qsizetype row) const
{
    return row >= 0 && row < SortedRows() && m_rowCall[size_t(row)] != kNoQ931;
}
