#pragma once
// Keeps a recording folder within its limits: capture files older than the
// days to keep, and the oldest beyond the octets to keep, are removed, never
// the file being written. Day folders left empty go too.

#include <QString>
#include <QStringList>

#include <cstdint>

struct TRetentionLimits {
    uint64_t KeepUs = 0;    // 0: no age limit
    uint64_t KeepBytes = 0; // 0: no size limit
};

// The capture files of a recording, relative to its folder, oldest first
// (names sort by their start time).
QStringList CaptureFiles(const QString& folder);

// Returns the files removed (relative names).
QStringList ApplyRetention(const QString& folder, const TRetentionLimits& limits, uint64_t nowUs,
                           const QString& currentFile);
