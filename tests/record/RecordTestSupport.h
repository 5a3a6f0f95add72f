#pragma once
// What the recorder tests share: a clock the test sets, the frames of the
// simulated controller's demo (three calls), and helpers to feed a recorder.

#include "Recorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace rtest {

// A clock that moves only when the test says.
struct TTestClock {
    uint64_t Now = 0;
    TRecordClock Function()
    {
        return [this] { return Now; };
    }
};

// Microseconds since 1970 of a local time "yyyy-MM-ddTHH:mm:ss".
inline uint64_t LocalUs(const char* text)
{
    return uint64_t(QDateTime::fromString(QLatin1String(text), Qt::ISODate).toMSecsSinceEpoch()) * 1000;
}

struct TDemoFrame {
    bool Sent;
    const char* Hex;
    uint32_t WaitMs; // before this frame
};

// The demo of the simulated controller, taken at the user side: an incoming
// call answered here and cleared here (cause 16), an outgoing call cleared by
// the network (cause 16), an incoming call another terminal took (cause 26).
inline const std::vector<TDemoFrame>& DemoFrames()
{
    static const std::vector<TDemoFrame> frames = {
        {true, "FC FF 03 0F 5A 31 01 FF", 0},
        {false, "FE FF 03 0F 5A 31 02 81", 0},
        {true, "00 81 7F", 0},
        {false, "00 81 73", 0},
        {false, "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0C 21 83 30 33 30 31 32 33 34 35 36 37 70 05 C1 34 35 36 37", 300},
        {true, "00 81 00 00 08 01 85 01 18 01 89", 0},
        {false, "00 81 01 02", 0},
        {true, "00 81 02 00 08 01 85 07", 400},
        {false, "02 81 00 04 08 01 05 0F", 0},
        {true, "02 81 01 02", 0},
        {false, "02 81 02 04 08 01 05 62 1C 15 91 A1 12 02 01 01 02 01 22 30 0A A1 05 30 03 02 01 05 82 01 01", 500},
        {true, "02 81 01 04", 0},
        {true, "00 81 04 04 08 01 85 45 08 02 80 90", 500},
        {false, "02 81 04 06 08 01 05 4D", 0},
        {true, "00 81 06 06 08 01 85 5A", 0},
        {false, "00 81 01 08", 0},
        {true, "00 81 08 06 08 01 01 05 04 03 80 90 A3 18 01 83 6C 05 C1 34 35 36 37 70 0C 81 30 33 30 39 38 37 36 35 34 33 32 A1", 600},
        {false, "00 81 01 0A", 0},
        {false, "02 81 06 0A 08 01 81 02 18 01 89", 0},
        {true, "02 81 01 08", 0},
        {false, "02 81 08 0A 08 01 81 01 1E 02 82 88", 300},
        {true, "02 81 01 0A", 0},
        {false, "02 81 0A 0A 08 01 81 07 29 05 1A 0C 09 0E 22", 500},
        {true, "00 81 0A 0C 08 01 01 0F", 0},
        {false, "00 81 01 0C", 0},
        {false, "02 81 0C 0C 08 01 81 45 08 02 82 90", 500},
        {true, "00 81 0C 0E 08 01 01 4D", 0},
        {false, "02 81 0E 0E 08 01 81 5A", 0},
        {true, "02 81 01 10", 0},
        {false, "02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 8A 6C 0C 21 83 30 33 30 31 32 33 34 35 36 37 70 05 C1 34 35 36 37", 400},
        {true, "00 81 0E 10 08 01 86 01 18 01 8A", 0},
        {false, "00 81 01 10", 0},
        {false, "02 81 10 10 08 01 06 4D 08 02 82 9A", 300},
        {true, "00 81 10 12 08 01 86 5A", 0},
        {false, "00 81 01 12", 0},
        {true, "00 81 53", 500},
        {false, "00 81 73", 0},
    };
    return frames;
}

inline QByteArray Octets(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Feeds the demo to a recorder on one line, moving the clock by its waits
// (and 1 ms per frame); returns the number of frames.
inline size_t FeedDemo(TRecorder& recorder, TTestClock& clock, const QString& line)
{
    for (const TDemoFrame& frame : DemoFrames()) {
        clock.Now += uint64_t(frame.WaitMs) * 1000 + 1000;
        const QByteArray octets = Octets(frame.Hex);
        recorder.Frame(line, clock.Now, frame.Sent, reinterpret_cast<const uint8_t*>(octets.constData()),
                       uint32_t(octets.size()));
    }
    return DemoFrames().size();
}

} // namespace rtest
