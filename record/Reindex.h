#pragma once
// Builds a recording's index anew from its captures, for an index that is
// missing or damaged: every frame goes through the call tracking and the
// analysis again, as the recorder saw it, and the calls name the frames
// where they are. Captures and calls.jsonl are left as they are. The new
// index is built beside the old one and takes its place only when whole.
// Gaps noted in the captures are not read back.

#include <QString>

#include <cstdint>

struct TReindexResult {
    bool Ok = false;
    uint64_t Files = 0;
    uint64_t Frames = 0;
    uint64_t Calls = 0;
    QString Error;
};

TReindexResult RebuildIndex(const QString& folder);
