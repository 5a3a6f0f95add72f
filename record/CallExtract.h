#pragma once
// Writes one call of a recording as a capture of its own: the call's frames
// and the layer-2 frames of its line around it, in the order recorded.

#include "CallRecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TExtractResult {
    bool Ok = false;
    uint64_t Packets = 0;
    QString Error;
};

// Layer-2 frames this long before the call's first frame and after its last are added.
inline constexpr uint64_t kLayer2AroundUs = 5000000;

// The capture in memory (a pcapng file's bytes) when Ok.
struct TCallCapture {
    bool Ok = false;
    uint64_t Packets = 0;
    QByteArray Bytes;
    QString Error;
};

TCallCapture CaptureCall(const QString& folder, const TRecordedCall& call);
TExtractResult ExtractCall(const QString& folder, const TRecordedCall& call, const QString& outFile);
