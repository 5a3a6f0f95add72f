/*
 * Derives facts from a recorded call and turns it into JSON. Failed judges an ended call by its
 * cause or, without one, by whether it was answered. BearerName maps a transfer capability to a
 * name, and LocalTimeText writes microseconds as local ISO time with its offset. CallToJson writes
 * every field, with JSON null standing for times of 0, empty texts and absent optional values.
 */
#include "CallRecord.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>

namespace {

struct TBearer {
    uint32_t Capability;
    const char* Name;
};
// Looked up by BearerName; a capability not listed gets a hex fallback name.
constexpr TBearer kBearers[] = {
    {0x00, "speech"},
    {0x08, "unrestricted digital"},
    {0x09, "restricted digital"},
    {0x10, "3.1 kHz audio"},
    {0x11, "7 kHz audio"},
    {0x18, "video"},
};

// Causes that end a call as it should end: normal clearing, normal
// unspecified, and non-selected user clearing (another terminal took it).
constexpr uint32_t kNormalCauses[] = {16, 26, 31};

// The null helpers let a reader tell an unset value from a real 0 or empty text.
QJsonValue TimeOrNull(uint64_t timeUs)
{
    return timeUs == 0 ? QJsonValue() : QJsonValue(LocalTimeText(timeUs));
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

template <typename T>
QJsonValue NumberOrNull(const std::optional<T>& value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue();
}

} // namespace

// Example: an ended call with cause 16 has not failed, one with cause 17 has; with no cause, it
// has failed only if AnswerUs is 0.
bool TRecordedCall::Failed() const
{
    if (EndUs == 0)
        return false; // still going when the recording ended: not judged
    if (Cause)
        return std::find(std::begin(kNormalCauses), std::end(kNormalCauses), *Cause) == std::end(kNormalCauses);
    return AnswerUs == 0; // cleared without a cause, or never cleared, before an answer
}

QString BearerName(uint32_t capability)
{
    for (const TBearer& bearer : kBearers)
        if (bearer.Capability == capability)
            return QLatin1String(bearer.Name);
    // Example: capability 2 gives "capability 0x02", in two hex digits padded with 0.
    return QStringLiteral("capability 0x%1").arg(capability, 2, 16, QLatin1Char('0'));
}

QString LocalTimeText(uint64_t timeUs)
{
    // Microseconds are cut to milliseconds here, so 1,500,999 µs reads as 1.500 s.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(timeUs / 1000));
    // Re-expressing the time at its own fixed UTC offset makes ISODateWithMs append that offset to
    // the text.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonArray FramesToJson(const TRecordedCall& call)
{
    QJsonArray frames;
    for (const TCallFrames& part : call.Frames) {
        QJsonArray packets;
        for (const uint64_t packet : part.Packets)
            packets.append(qint64(packet));
        frames.append(QJsonObject{{QStringLiteral("file"), part.File}, {QStringLiteral("packets"), packets}});
    }
    return frames;
}

QJsonObject CallToJson(const TRecordedCall& call)
{
    const QJsonArray frames = FramesToJson(call);
    return QJsonObject{
        {QStringLiteral("id"), qint64(call.Id)},
        {QStringLiteral("line"), call.Line},
        {QStringLiteral("call_ref"), qint64(call.CallReference)},
        {QStringLiteral("direction"), call.Direction},
        {QStringLiteral("start"), TimeOrNull(call.StartUs)},
        {QStringLiteral("answer"), TimeOrNull(call.AnswerUs)},
        {QStringLiteral("end"), TimeOrNull(call.EndUs)},
        {QStringLiteral("duration"), call.EndUs == 0 ? QJsonValue() : QJsonValue(double(call.DurationUs()) / 1e6)},
        {QStringLiteral("calling"), TextOrNull(call.Calling)},
        {QStringLiteral("called"), TextOrNull(call.Called)},
        {QStringLiteral("connected"), TextOrNull(call.Connected)},
        {QStringLiteral("bearer"), TextOrNull(call.Bearer)},
        {QStringLiteral("cause"), NumberOrNull(call.Cause)},
        {QStringLiteral("cause_location"), NumberOrNull(call.CauseLocation)},
        {QStringLiteral("cleared_by"), TextOrNull(call.ClearedBy)},
        {QStringLiteral("failed"), call.Failed()},
        {QStringLiteral("verdict"), TextOrNull(call.Verdict)},
        {QStringLiteral("findings"), NumberOrNull(call.Findings)},
        {QStringLiteral("frames"), frames},
    };
}
