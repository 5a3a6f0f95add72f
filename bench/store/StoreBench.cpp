// Call records per second into the store, one writer and several at once
// (each a site of its own, as recorders are), in the recorder's batches.
// The store is the one VESSIK_BENCH_STORE names, emptied first: start a
// private server for it, for example
//   initdb -D /tmp/pg -U vessik --auth=trust && pg_ctl -D /tmp/pg -o "-k /tmp -p 5499" start
//   VESSIK_BENCH_STORE='postgresql://vessik@/postgres?host=/tmp&port=5499' store_bench

#include "StoreForwarder.h"
#include "StoreSchema.h"
#include "StoreWriter.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <atomic>
#include <mutex>

namespace {

QString Url()
{
    return qEnvironmentVariable("VESSIK_BENCH_STORE");
}

std::vector<TRecordedCall> Batch(int64_t firstId, size_t count)
{
    const uint64_t now = uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000;
    std::vector<TRecordedCall> calls(count);
    for (size_t i = 0; i < count; ++i) {
        TRecordedCall& call = calls[i];
        call.Id = firstId + int64_t(i);
        call.Line = QStringLiteral("local/%1").arg(i % 4 + 1);
        call.CallReference = uint32_t(i % 127 + 1);
        call.Direction = i % 2 ? QStringLiteral("in") : QStringLiteral("out");
        call.StartUs = now - 3600000000ull + i * 1000;
        call.AnswerUs = call.StartUs + 4000000;
        call.EndUs = call.StartUs + 64000000;
        call.Calling = QStringLiteral("030%1").arg(1000000 + i % 900000);
        call.Called = QStringLiteral("4%1").arg(i % 1000);
        call.Bearer = QStringLiteral("speech");
        call.Cause = i % 10 ? 16u : 34u;
        call.CauseLocation = 0;
        call.ClearedBy = QStringLiteral("user");
        call.Verdict = QStringLiteral("ok");
        call.Findings = 0;
        call.Frames = {{QStringLiteral("2026-12-13/20261213-180000.pcapng"), {i * 8 + 1, i * 8 + 2, i * 8 + 3}}};
    }
    return calls;
}

std::atomic<int> g_site{0};

void BM_CallsPerSecond(benchmark::State& state)
{
    if (Url().isEmpty()) {
        state.SkipWithError("VESSIK_BENCH_STORE names no store");
        return;
    }
    // The schema afresh, once for all runs and threads (each writes a site of its own).
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        TPgSession session;
        QString error;
        ready = session.Connect(Url())
            && session.Run("DROP TABLE IF EXISTS calls, frames, findings, gaps, lines, sites, vessik_schema CASCADE")
            && session.Run("DROP FUNCTION IF EXISTS vessik_add_month") && store::Migrate(session, error);
    });
    if (!ready) {
        state.SkipWithError("cannot make the schema");
        return;
    }
    TPgSession session;
    if (!session.Connect(Url())) {
        state.SkipWithError("cannot reach the store");
        return;
    }
    TStoreWriter writer(session, QStringLiteral("site-%1").arg(g_site++));
    const size_t batch = TStoreForwarder::kBatch;
    int64_t next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TRecordedCall> calls = Batch(next, batch);
        next += int64_t(batch);
        state.ResumeTiming();
        if (!writer.Write(calls, {})) {
            state.SkipWithError(writer.ErrorString().toUtf8().constData());
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(batch));
}
BENCHMARK(BM_CallsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Threads(1);
BENCHMARK(BM_CallsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3)->Threads(4);

} // namespace

BENCHMARK_MAIN();
