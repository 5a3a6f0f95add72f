#pragma once
// One call as the recorder saw it on a line, from its first message to its
// last clearing message, and where its frames are. Times are microseconds
// since 1970 (UTC); 0 where the call had no such moment.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct TCallFrames {
    QString File;                  // relative to the recording folder
    std::vector<uint64_t> Packets; // numbers in that file, from 1
};

struct TRecordedCall {
    int64_t Id = 0;
    QString Line;
    uint32_t CallReference = 0;
    QString Direction; // "in" (set up by the network side) or "out"
    uint64_t StartUs = 0;
    uint64_t AnswerUs = 0;
    uint64_t EndUs = 0;
    QString Calling;
    QString Called;
    QString Connected;
    QString Bearer; // "speech", "3.1 kHz audio", "unrestricted digital", ...
    std::optional<uint32_t> Cause;
    std::optional<uint32_t> CauseLocation;
    QString ClearedBy; // "user" or "network"; empty when not cleared
    QString Verdict;   // empty until judged
    std::optional<uint32_t> Findings;
    std::vector<TCallFrames> Frames;
    uint64_t FramesLeftOut = 0; // beyond what one call keeps

    uint64_t DurationUs() const { return EndUs > StartUs ? EndUs - StartUs : 0; }
    bool Failed() const;
};

// The bearer's name for an information transfer capability.
QString BearerName(uint32_t capability);

// "2026-12-09T03:12:05.123+01:00": local time with its offset.
QString LocalTimeText(uint64_t timeUs);

QJsonObject CallToJson(const TRecordedCall& call);
// Its "frames": each capture file with the packets of the call in it.
QJsonArray FramesToJson(const TRecordedCall& call);
