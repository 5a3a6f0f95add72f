#pragma once
// A recording folder as a reader sees it (the window): its calls from the
// index a page at a time, without their frame lists, and the frames of one
// call as a capture in memory, the same frames `calls --extract` writes. The
// captures are read only for the call asked for, or to build an index anew.

#include "CallExtract.h"
#include "CallRecord.h"
#include "RecordIndex.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class TRecording {
public:
    // Opens the folder's index for reading; one missing or damaged is first
    // built anew from the captures (Rebuilt()). False with ErrorString().
    bool Open(const QString& folder);
    bool Rebuilt() const { return m_rebuilt; }
    QString Folder() const { return m_folder; }
    QString ErrorString() const { return m_error; }

    // Calls oldest first, from the offset on, at most count of them.
    std::vector<TRecordedCall> Calls(size_t offset, size_t count);
    // The frames of call id and the layer-2 frames around it.
    TCallCapture Capture(int64_t id);

private:
    TRecordIndex m_index;
    QString m_folder;
    QString m_error;
    bool m_rebuilt = false;
};
