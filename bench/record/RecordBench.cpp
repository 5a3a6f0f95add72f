// The recorder's goals:
//   frames recorded across four lines with the index kept current (a commit,
//   one index transaction, every 2000 frames): at least 50 000 frames/s;
//   a query by number and a day's time range over an index of 1 000 000
//   calls: at most 50 ms;
//   extraction of one call from the captures (64 MB files): at most 1 s.

#include "CallExtract.h"
#include "RecordIndex.h"
#include "Recorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The simulated controller's demo: three calls with their layer 2.
const char* const kDemo[] = {
    "FC FF 03 0F 5A 31 01 FF", "FE FF 03 0F 5A 31 02 81", "00 81 7F", "00 81 73",
    "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0C 21 83 30 33 30 31 32 33 34 35 36 37 70 05 C1 34 35 36 37",
    "00 81 00 00 08 01 85 01 18 01 89", "00 81 01 02", "00 81 02 00 08 01 85 07", "02 81 00 04 08 01 05 0F",
    "02 81 01 02",
    "02 81 02 04 08 01 05 62 1C 15 91 A1 12 02 01 01 02 01 22 30 0A A1 05 30 03 02 01 05 82 01 01",
    "02 81 01 04", "00 81 04 04 08 01 85 45 08 02 80 90", "02 81 04 06 08 01 05 4D", "00 81 06 06 08 01 85 5A",
    "00 81 01 08",
    "00 81 08 06 08 01 01 05 04 03 80 90 A3 18 01 83 6C 05 C1 34 35 36 37 70 0C 81 30 33 30 39 38 37 36 35 34 33 32 A1",
    "00 81 01 0A", "02 81 06 0A 08 01 81 02 18 01 89", "02 81 01 08", "02 81 08 0A 08 01 81 01 1E 02 82 88",
    "02 81 01 0A", "02 81 0A 0A 08 01 81 07 29 05 1A 0C 09 0E 22", "00 81 0A 0C 08 01 01 0F", "00 81 01 0C",
    "02 81 0C 0C 08 01 81 45 08 02 82 90", "00 81 0C 0E 08 01 01 4D", "02 81 0E 0E 08 01 81 5A", "02 81 01 10",
    "02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 8A 6C 0C 21 83 30 33 30 31 32 33 34 35 36 37 70 05 C1 34 35 36 37",
    "00 81 0E 10 08 01 86 01 18 01 8A", "00 81 01 10", "02 81 10 10 08 01 06 4D 08 02 82 9A",
    "00 81 10 12 08 01 86 5A", "00 81 01 12", "00 81 53", "00 81 73",
};
// Sent by the user side: the frames whose address starts 00 or FC.
bool Sent(const QByteArray& frame)
{
    // The first octet alone decides the direction passed to the recorder.
    return uint8_t(frame[0]) == 0x00 || uint8_t(frame[0]) == 0xFC;
}

constexpr uint64_t kStartUs = 1796000000ull * 1000000; // 2026-11
constexpr uint64_t kDayUs = 86400ull * 1000000;

// One temporary folder for the whole process, removed when it exits, so BM_ExtractCall finds the
// captures that BM_RecordFrames wrote earlier in the same run.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

void BM_RecordFrames(benchmark::State& state)
{
    // The hex texts lose their spaces before QByteArray::fromHex reads them.
    std::vector<QByteArray> frames;
    for (const char* hex : kDemo)
        frames.push_back(QByteArray::fromHex(QByteArray(hex).replace(' ', "")));
    const QStringList lines = {"local/1", "local/2", "local/3", "local/4"};
    // The recorder's clock is this lambda's capture, so time advances only as frames are fed: 250
    // µs per frame, or half a second between commits of 2000 frames.
    uint64_t now = kStartUs;
    TRecorderSettings settings;
    settings.Folder = Folder().filePath("captures");
    // Captures rotate at 64 000 000 bytes, the file size the extraction goal is stated for.
    settings.Ring.RotateBytes = 64ull * 1000000;
    TRecorder recorder(settings, [&now] { return now; });
    if (!recorder.Open()) {
        state.SkipWithError("cannot open the recorder");
        return;
    }
    // fed is never reset and counts every frame over all 8000 iterations, four times the demo
    // each, so the commit cadence carries across iterations.
    uint64_t fed = 0;
    for (auto _ : state) {
        for (const QString& line : lines) {
            for (const QByteArray& frame : frames) {
                now += 250;
                recorder.Frame(line, now, Sent(frame), reinterpret_cast<const uint8_t*>(frame.constData()),
                               uint32_t(frame.size()));
                if (++fed % 2000 == 0)
                    recorder.Commit();
            }
        }
    }
    // Close runs before the counters are read, so the calls count includes what the last commit
    // left.
    recorder.Close();
    state.SetItemsProcessed(int64_t(fed));
    state.counters["calls"] = double(recorder.Calls());
}
BENCHMARK(BM_RecordFrames)->Unit(benchmark::kMillisecond)->Iterations(8000);

// An index of a million calls over a week, ten-digit numbers at random.
TRecordIndex& MillionCalls(std::string& number, uint64_t& dayStart)
{
    // Statics keep the index and the wanted call across calls, so the million rows are built and
    // written only once per process.
    static TRecordIndex index;
    static std::string wanted;
    static uint64_t wantedDay = 0;
    static bool built = false;
    if (!built) {
        built = true;
        const QString folder = Folder().filePath("million");
        QDir().mkpath(folder);
        index.Open(folder);
        // A fixed seed makes the numbers, and so the wanted one, the same each run.
        std::mt19937_64 random(7);
        std::vector<TRecordedCall> batch;
        const auto numberText = [&random] {
            // Always ten digits: 1 000 000 000 plus at most 8 999 999 999.
            return QString::number(1000000000ull + random() % 9000000000ull);
        };
        for (int64_t id = 1; id <= 1000000; ++id) {
            TRecordedCall call;
            call.Id = id;
            call.Line = QStringLiteral("local/%1").arg(1 + id % 4);
            call.CallReference = uint32_t(id % 127 + 1);
            call.Direction = id % 2 ? QStringLiteral("in") : QStringLiteral("out");
            // Calls are 604 800 µs apart (7 × 86 400 s spread over a million), so the million span
            // one week from kStartUs.
            call.StartUs = kStartUs + uint64_t(id) * (7 * kDayUs / 1000000);
            call.AnswerUs = call.StartUs + 3000000;
            call.EndUs = call.StartUs + 60000000;
            call.Calling = numberText();
            call.Called = numberText();
            call.Bearer = QStringLiteral("speech");
            // Every tenth call gets cause 17, the rest 16.
            call.Cause = id % 10 ? 16 : 17;
            call.Frames = {{QStringLiteral("2026-11-30/a.pcapng"), {uint64_t(id), uint64_t(id) + 1}}};
            // Call 654321 supplies the query: seven digits of its calling number starting at the
            // third, and the start of its day, found by rounding its start down to a multiple of
            // kDayUs.
            if (id == 654321) {
                wanted = call.Calling.mid(2, 7).toStdString();
                wantedDay = call.StartUs - call.StartUs % kDayUs;
            }
            batch.push_back(std::move(call));
            // A million is a multiple of 10 000, so every call is added and no partial batch stays
            // behind.
            if (batch.size() == 10000) {
                index.AddBatch(batch, {});
                batch.clear();
            }
        }
    }
    // Filled on every call, also when the index was built earlier.
    number = wanted;
    dayStart = wantedDay;
    return index;
}

void BM_QueryNumberAndTime(benchmark::State& state)
{
    std::string number;
    uint64_t day = 0;
    TRecordIndex& index = MillionCalls(number, day);
    TCallQuery query;
    query.Number = QString::fromStdString(number);
    query.FromUs = day;
    query.ToUs = day + kDayUs;
    size_t found = 0;
    for (auto _ : state)
        found = index.Calls(query).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_QueryNumberAndTime)->Unit(benchmark::kMillisecond);

// The last call of the recording above, from the end of its file.
void BM_ExtractCall(benchmark::State& state)
{
    const QString folder = Folder().filePath("captures");
    TRecordIndex index;
    // Opens the index that the recorder kept in its captures folder; without it the benchmark
    // skips rather than timing nothing.
    if (!index.Open(folder, true)) {
        state.SkipWithError("no recording: run BM_RecordFrames first");
        return;
    }
    TCallQuery query;
    // A query with no field set, whose last result is the call extracted.
    const std::vector<TRecordedCall> calls = index.Calls(query);
    if (calls.empty()) {
        state.SkipWithError("no calls recorded");
        return;
    }
    const TRecordedCall& call = calls.back();
    uint64_t packets = 0;
    for (auto _ : state)
        packets = ExtractCall(folder, call, Folder().filePath("call.pcapng")).Packets;
    state.counters["packets"] = double(packets);
    // The first packet number of the call's first file entry shows how far into its capture the
    // extraction has to read.
    state.counters["file_packet"] = double(call.Frames.front().Packets.front());
}
BENCHMARK(BM_ExtractCall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
