// The expert analysis over the benchmark mix of frames (the decoder
// benchmark's: call set-up and clearing, overlap digits, advice of charge,
// layer-2 supervision, TEI management) fed as rows with times 1 ms apart:
// frames per second on one core, and the memory an endless trace holds.

#include "Analyzer.h"
#include "FrameFields.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Octets(const char* hex)
{
    std::vector<uint8_t> octets;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair)
        octets.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
    return octets;
}

const std::vector<std::vector<uint8_t>>& Mix()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> f;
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
             })
            f.push_back(Octets(hex));
        return f;
    }();
    return frames;
}

constexpr size_t kRows = 1000000;

// Times of day 1 ms apart from 08:00, one text per row.
const std::vector<std::string>& Times()
{
    static const std::vector<std::string> times = [] {
        std::vector<std::string> t(kRows);
        for (size_t i = 0; i < kRows; ++i) {
            const uint64_t ms = 8 * 3600 * 1000 + i;
            char text[16];
            std::snprintf(text, sizeof text, "%02u:%02u:%02u,%03u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                          unsigned(ms / 1000 % 60), unsigned(ms % 1000));
            t[i] = text;
        }
        return t;
    }();
    return times;
}

// Rows as check feeds them; the direction from the frame's C/R bit.
void FeedMix(TAnalyzer& analyzer, uint64_t& number, size_t rows)
{
    const auto& frames = Mix();
    const auto& times = Times();
    for (size_t i = 0; i < rows; ++i) {
        const std::vector<uint8_t>& frame = frames[i % frames.size()];
        TAnalysisRow row;
        row.number = ++number;
        row.time = times[i % kRows];
        row.direction = (frame[0] & 2) ? 'R' : 'T';
        row.octets = frame.data();
        row.length = uint32_t(frame.size());
        analyzer.Feed(row);
    }
}

void BM_CheckMix(benchmark::State& state)
{
    Times();
    uint64_t findings = 0;
    for (auto _ : state) {
        TAnalyzer analyzer;
        analyzer.SetFindingSink([&findings](const TFinding&) { ++findings; });
        uint64_t number = 0;
        FeedMix(analyzer, number, kRows);
        analyzer.Finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kRows));
    state.counters["findings_per_row"] = double(findings) / double(state.iterations() * kRows);
}
BENCHMARK(BM_CheckMix)->Unit(benchmark::kMillisecond);

// The fields-only decode alone, which check does per row before its checks.
void BM_CollectFieldsMix(benchmark::State& state)
{
    static TFrameFields fields;
    const auto& frames = Mix();
    for (auto _ : state) {
        for (size_t i = 0; i < kRows; ++i) {
            const std::vector<uint8_t>& frame = frames[i % frames.size()];
            CollectFields(frame.data(), uint32_t(frame.size()), fields);
            benchmark::DoNotOptimize(fields.count);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kRows));
}
BENCHMARK(BM_CollectFieldsMix)->Unit(benchmark::kMillisecond);

long MaxRssKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An endless trace: after a first million rows the peak resident size must
// not grow over the next nine million, and the calls held stay few.
void BM_CheckEndlessMemory(benchmark::State& state)
{
    Times();
    for (auto _ : state) {
        TAnalyzer analyzer;
        analyzer.SetFindingSink([](const TFinding&) {});
        uint64_t number = 0;
        FeedMix(analyzer, number, kRows);
        const long afterFirst = MaxRssKb();
        for (int million = 1; million < 10; ++million)
            FeedMix(analyzer, number, kRows);
        state.counters["rss_growth_kb"] = double(MaxRssKb() - afterFirst);
        state.counters["calls_held"] = double(analyzer.CallsHeld());
        state.counters["rows"] = double(number);
    }
}
BENCHMARK(BM_CheckEndlessMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
