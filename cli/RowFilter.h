#pragma once
// The -Y EXPR of decode, trace and export: a display filter over a frame's
// fields and its row's own (trace.number, trace.direction, trace.time),
// compiled once and run per frame without touching the heap. One per thread.

#include "DisplayFilter.h"
#include "Fields.h"
#include "FrameFields.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

class TRowFilter {
public:
    // No expression (or only blanks): every frame passes.
    explicit TRowFilter(const QString& expression);

    bool IsValid() const { return m_filter.IsValid(); }
    QString Error() const { return QString::fromStdString(m_filter.Error()); }
    bool PassesAll() const { return m_filter.IsEmpty(); }

    // A frame that came without a row (hex typed or piped in).
    bool Matches(const uint8_t* frame, uint32_t length);
    // A frame of row `number` (from 1); direction and time as the row's
    // columns hold them.
    bool Matches(const uint8_t* frame, uint32_t length, uint64_t number, QByteArrayView direction,
                 QByteArrayView time);

private:
    TDisplayFilter m_filter;
    TFieldSelection m_selection; // the fields it reads: only those are collected
    std::unique_ptr<TFrameFields> m_fields; // large: kept off the stack, reused
};
