#pragma once
// The statistics of a trace, or of the rows a filter shows: messages by type
// and direction, clearing causes, calls answered, failed and unanswered,
// call durations in classes, and the health of layer 2 as the expert
// analysis finds it (retransmissions, REJ, FRMR, link resets). Read from the
// rows' fields, never from their text; written as CSV.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

class TLogRows;

struct TTraceStatistics {
    struct TDirections {
        qint64 Sent = 0;     // T
        qint64 Received = 0; // R
    };
    qint64 Rows = 0;
    std::map<QString, TDirections> Messages; // by message name; "layer 2 only" for frames without one
    std::map<QString, qint64> Causes;        // clearing causes of the calls, "16:Normal call clearing"
    qint64 Calls = 0;
    qint64 Answered = 0;
    qint64 Failed = 0;     // cleared unanswered with a cause
    qint64 Unanswered = 0; // neither answered nor cleared with a cause
    std::vector<qint64> Durations; // calls per class of kDurationClasses
    qint64 Retransmissions = 0;
    qint64 Rejects = 0;
    qint64 FrameRejects = 0;
    qint64 LinkResets = 0;

    // The upper ends of the duration classes in seconds; the last class is
    // everything longer.
    static const std::vector<int>& DurationLimits();
    static QString DurationClassName(size_t index);

    // "section;name;sent;received;count" lines, a header first.
    QByteArray Csv() const;
};

// The statistics of the rows given (stored row numbers, in order).
TTraceStatistics ComputeStatistics(const TLogRows& rows, const std::vector<qsizetype>& which);
