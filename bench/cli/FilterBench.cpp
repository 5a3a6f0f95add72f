// The per-frame work of `vessik-cli decode --summary -Y EXPR` (its worker,
// without reading the hex): the filter over the frame's fields, then the
// summary line of each frame that passes, over 1 000 000 frames of a
// basic-rate mix. Goal: at least 3 000 000 frames/s on one core.

#include "FrameWriter.h"
#include "HexLine.h"
#include "RowFilter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int64_t kFrames = 1000000;

std::vector<std::vector<uint8_t>> Mix()
{
    std::vector<std::vector<uint8_t>> frames;
    for (const char* hex : {
             "02 FF 03 08 01 05 05 A1 04 03 80 90 A3 18 01 83 6C 0B 21 83 33 30 31 32 33 34 35 36 37 "
             "70 08 A1 30 33 30 39 38 37 36 7D 02 91 81",
             "02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 89 6C 06 01 80 35 35 35 31 70 04 C1 31 32 33 "
             "28 05 41 6E 6E 61 20 29 05 18 03 0E 0A 1E",
             "00 81 01 0A",
             "02 81 00 02 08 01 85 02 18 01 89",
             "02 81 02 04 08 01 85 01 1E 02 82 88",
             "00 81 04 04 08 01 05 7B 70 02 80 31",
             "00 81 06 06 08 01 05 7B 70 03 80 32 33",
             "02 81 04 08 08 01 85 07 29 05 18 03 0E 0A 1F 4C 05 01 80 31 32 33",
             "00 81 08 06 08 01 05 0F",
             "02 81 01 0A",
             "02 81 05 0A",
             "02 81 06 0A 08 01 85 62 1C 16 91 A1 13 02 01 05 02 01 22 30 0B A1 06 30 04 02 02 00 05 82 01 01",
             "00 81 0A 0A 08 01 05 45 08 02 80 90",
             "02 81 0C 0C 08 01 85 4D 08 02 82 90",
             "00 81 0E 0E 08 01 05 5A",
             "FE FF 03 0F 7C 5A 01 FF",
             "FC FF 03 0F 7C 5A 02 81",
         }) {
        const QByteArray octets = OctetsFromHexLine(QString::fromLatin1(hex), 4096);
        frames.emplace_back(octets.begin(), octets.end());
    }
    return frames;
}

// state.range(0) picks the expression: a rare match, a common one.
const char* const kExpressions[] = {
    "q931.cause_value == 16",
    "lapd.sapi == 0 && q931",
};

void BM_SummaryWithFilter(benchmark::State& state)
{
    const auto frames = Mix();
    TRowFilter filter(QString::fromLatin1(kExpressions[state.range(0)]));
    TFrameWriter writer(TDecodeForm::Summary, false);
    TByteBuffer out;
    int64_t passed = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kFrames; ++i) {
            const auto& frame = frames[size_t(i) % frames.size()];
            if (filter.Matches(frame.data(), uint32_t(frame.size()))) {
                writer.Frame(out, frame.data(), uint32_t(frame.size()));
                ++passed;
            }
            if (out.Size() > 64 * 1024)
                out.Clear(); // as a batch handed to the output
        }
        benchmark::DoNotOptimize(out.Size());
    }
    state.counters["passed_share"] = double(passed) / double(int64_t(state.iterations()) * kFrames);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.SetLabel(kExpressions[state.range(0)]);
}
BENCHMARK(BM_SummaryWithFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
