// The window's analysis tools on a million rows: sorting the rows into calls,
// filtering the list (the view included) by text, direction and call, and
// finding a text that only the decode of the last row holds, the worst case
// of a search; display-filter expressions over the rows' fields; sorting the
// list by a column; and what the No. column, a custom column and the row
// colours add to showing a page of rows, beside loading an 800 000-row log.

#include "CallIndex.h"
#include "DisplayFilter.h"
#include "FieldColumn.h"
#include "FrameFields.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "RowColours.h"
#include "RowFrames.h"
#include "RowOrder.h"
#include "TraceFilter.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kRows = 1000000;

// One call of seven messages on a call reference of its own, as a live trace
// of a busy line shows it, the called number in the SETUP.
struct TMessage {
    const char* direction;
    const char* name;
    const char* layer3; // after the call reference
};
constexpr TMessage kCall[] = {
    {"T", "setup", "05 04 03 80 90 A3 18 01 89 6C 06 81 34 35 36 37 38 70 04 81 31 32 33"},
    {"R", "call proceeding", "02 18 01 89"},
    {"R", "connect", "07"},
    {"T", "connect acknowledge", "0F"},
    {"T", "disconnect", "45 08 02 80 90"},
    {"R", "release", "4D"},
    {"T", "release complete", "5A"},
};

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A grid of kRows rows, built once.
TListGrid& Grid()
{
    static std::unique_ptr<TListGrid> grid = [] {
        Application();
        auto g = std::make_unique<TListGrid>();
        for (const char* caption : {"Time", "T/R", "Message", "Data"})
            g->AddColumn(QString::fromLatin1(caption), 80);
        for (int row = 0; row < kRows; ++row) {
            const TMessage& m = kCall[row % std::size(kCall)];
            const int call = row / int(std::size(kCall)) % 127 + 1;
            const bool fromUser = m.direction[0] == 'T';
            const int flag = (fromUser ? 0 : 0x80) | call;
            const int ms = row * 40;
            const QString time = QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000 % 24, ms / 60000 % 60,
                                                   ms / 1000 % 60, ms % 1000);
            const QString data = QString::asprintf("%s 01 00 00 08 01 %02X %s ", fromUser ? "00" : "02", flag,
                                                   m.layer3);
            const QString message = QString::asprintf("%s(%02X)", m.name, call);
            g->AppendRow(QStringList{time, QString::fromLatin1(m.direction), message, data});
        }
        g->FlushRows();
        return g;
    }();
    return *grid;
}

TCallIndex& Calls()
{
    static TCallIndex calls;
    calls.Update(Grid().Rows());
    return calls;
}

void BM_SortIntoCalls(benchmark::State& state)
{
    const TLogRows& rows = Grid().Rows();
    for (auto _ : state) {
        TCallIndex calls;
        calls.Update(rows);
        benchmark::DoNotOptimize(calls.Calls().size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortIntoCalls)->Unit(benchmark::kMillisecond);

// The rows' octets, read once as the window keeps them.
TRowFrames& Frames()
{
    static TRowFrames frames;
    frames.Update(Grid().Rows());
    return frames;
}

void Filter(benchmark::State& state, const TTraceFilter& filter, TRowFrames* frames = nullptr)
{
    TListGrid& grid = Grid();
    TCallIndex& calls = Calls();
    grid.SelectRow(kRows / 2);
    qsizetype shown = 0;
    for (auto _ : state) {
        grid.SetRowFilter(RowFilter(filter, grid.Rows(), calls, frames));
        shown = grid.ShownRowCount();
        state.PauseTiming();
        grid.SetRowFilter({});
        state.ResumeTiming();
    }
    state.counters["shown"] = double(shown);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FilterText(benchmark::State& state)
{
    TTraceFilter filter;
    filter.Text = TTextMatch(QStringLiteral("Connect"));
    Filter(state, filter);
}
BENCHMARK(BM_FilterText)->Unit(benchmark::kMillisecond);

void BM_FilterTextMissing(benchmark::State& state)
{
    TTraceFilter filter;
    filter.Text = TTextMatch(QStringLiteral("no such text"));
    Filter(state, filter);
}
BENCHMARK(BM_FilterTextMissing)->Unit(benchmark::kMillisecond);

void BM_FilterDirectionAndLayer3(benchmark::State& state)
{
    TTraceFilter filter;
    filter.Direction = u'R';
    filter.Layer3Only = true;
    Filter(state, filter);
}
BENCHMARK(BM_FilterDirectionAndLayer3)->Unit(benchmark::kMillisecond);

void BM_FilterOneCall(benchmark::State& state)
{
    TTraceFilter filter;
    filter.Call = Calls().CallOf(kRows / 2);
    Filter(state, filter);
}
BENCHMARK(BM_FilterOneCall)->Unit(benchmark::kMillisecond);

// Reading every row's Data column back to octets: once per log, before the
// first expression that reads a frame.
void BM_ReadRowFrames(benchmark::State& state)
{
    const TLogRows& rows = Grid().Rows();
    for (auto _ : state) {
        TRowFrames frames;
        frames.Update(rows);
        benchmark::DoNotOptimize(frames.Count());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadRowFrames)->Unit(benchmark::kMillisecond);

void FilterExpression(benchmark::State& state, const char* expression)
{
    TTraceFilter filter;
    filter.Expression = std::make_shared<TDisplayFilter>(TDisplayFilter::Compile(expression));
    if (!filter.Expression->IsValid()) {
        state.SkipWithError(filter.Expression->Error().c_str());
        return;
    }
    Filter(state, filter, &Frames());
}

// A field expression: every row's frame decoded into fields, none into text.
void BM_FilterExpression(benchmark::State& state)
{
    FilterExpression(state, "q931.message_type == 0x45 && lapd.sapi == 0");
}
BENCHMARK(BM_FilterExpression)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Only the row's own fields: no frame is decoded.
void BM_FilterExpressionRowFields(benchmark::State& state)
{
    FilterExpression(state, "trace.direction == \"R\" && trace.number > 1000");
}
BENCHMARK(BM_FilterExpressionRowFields)->Unit(benchmark::kMillisecond);

void BM_ClearFilter(benchmark::State& state)
{
    TListGrid& grid = Grid();
    TTraceFilter filter;
    filter.Text = TTextMatch(QStringLiteral("setup"));
    for (auto _ : state) {
        state.PauseTiming();
        grid.SetRowFilter(RowFilter(filter, grid.Rows(), Calls()));
        state.ResumeTiming();
        grid.SetRowFilter({});
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ClearFilter)->Unit(benchmark::kMillisecond);

// Finds a text that no row holds: every row is tried, its decode included,
// which is the longest a search can take.
void BM_FindNowhere(benchmark::State& state)
{
    TListGrid& grid = Grid();
    const TTextMatch text(QStringLiteral("no such text"));
    const auto stored = [&grid](qsizetype shown) { return grid.StoredRowOf(shown); };
    for (auto _ : state)
        benchmark::DoNotOptimize(FindShownRow(grid.Rows(), grid.ShownRowCount(), stored, 0, false, text));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FindNowhere)->Unit(benchmark::kMillisecond)->Iterations(1);

// Finds the called number of a SETUP near the end: a text only decodes hold.
void BM_FindInDecode(benchmark::State& state)
{
    TListGrid& grid = Grid();
    const TTextMatch text(QStringLiteral("45678"));
    const auto stored = [&grid](qsizetype shown) { return grid.StoredRowOf(shown); };
    qsizetype found = -1;
    for (auto _ : state)
        found = FindShownRow(grid.Rows(), grid.ShownRowCount(), stored, kRows - 8, true, text);
    state.counters["row"] = double(found);
}
BENCHMARK(BM_FindInDecode)->Unit(benchmark::kMillisecond);

// Sorting the million rows by a column: keys read once, a stable sort, the
// view told once; the stored order back is not timed.
void SortBy(benchmark::State& state, int column)
{
    TListGrid& grid = Grid();
    grid.SetRowFilter({});
    for (auto _ : state) {
        grid.SortByColumn(column);
        state.PauseTiming();
        grid.SortByColumn(-1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The sort alone, without the view.
void BM_SortRowsByMessageOnly(benchmark::State& state)
{
    const TLogRows& rows = Grid().Rows();
    std::vector<int> order(size_t(rows.Count()));
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        state.ResumeTiming();
        SortRowsByField(rows, 2, false, order);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortRowsByMessageOnly)->Unit(benchmark::kMillisecond);

void BM_SortByMessage(benchmark::State& state)
{
    SortBy(state, 2);
}
BENCHMARK(BM_SortByMessage)->Unit(benchmark::kMillisecond);

void BM_SortByData(benchmark::State& state)
{
    SortBy(state, 3);
}
BENCHMARK(BM_SortByData)->Unit(benchmark::kMillisecond);

// An 800 000-row log as Save writes it, written once.
QString Log800k()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString name = dir.filePath(QStringLiteral("800k.log"));
        TLogRows rows;
        const TLogRows& all = Grid().Rows();
        for (qsizetype row = 0; row < 800000; ++row)
            rows.AppendTexts(all.Texts(row), 4);
        SaveLog(name, u';', false, rows);
        return name;
    }();
    return file;
}

void BM_Load800kRows(benchmark::State& state)
{
    const QString file = Log800k();
    for (auto _ : state) {
        TListGrid grid;
        for (const char* caption : {"Time", "T/R", "Message", "Data"})
            grid.AddColumn(QString::fromLatin1(caption), 80);
        grid.LoadFromFile(file, u';', false);
        grid.FlushRows();
        benchmark::DoNotOptimize(grid.RowCount());
    }
}
BENCHMARK(BM_Load800kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// One page of rows painted (1100 x 640, about 40 rows) from the middle of
// the million: plain, and with No., a custom column of a field and colours.
void PaintPage(benchmark::State& state, bool extras)
{
    Application();
    TListGrid& grid = Grid();
    grid.SetRowFilter({});
    grid.SortByColumn(-1);
    static TFrameFields fields;
    static TRowFrames frames;
    frames.Update(grid.Rows());
    if (extras) {
        std::vector<TExtraColumn> columns(2);
        columns[0].Caption = QStringLiteral("No.");
        columns[0].Text = [](qsizetype row) { return QString::number(row + 1); };
        columns[1].Caption = QStringLiteral("q931.called_party_number.digits");
        const TFieldId id = FieldIdOf("q931.called_party_number.digits");
        columns[1].Text = [id](qsizetype row) {
            const auto octets = frames.Octets(row);
            CollectFields(octets.data(), uint32_t(octets.size()), fields);
            return FieldColumnText(fields, id);
        };
        grid.SetExtraColumns(std::move(columns));
        grid.setItemDelegate(new TTraceRowDelegate(&grid));
    } else {
        grid.SetExtraColumns({});
        grid.setItemDelegate(new QStyledItemDelegate(&grid));
    }
    grid.resize(1100, 640);
    grid.scrollTo(grid.model()->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
    QPixmap page(grid.viewport()->size());
    for (auto _ : state)
        grid.viewport()->render(&page);
    state.counters["height"] = double(grid.viewport()->height());
}

void BM_PaintPagePlain(benchmark::State& state)
{
    PaintPage(state, false);
}
BENCHMARK(BM_PaintPagePlain)->Unit(benchmark::kMillisecond);

void BM_PaintPageWithColumnsAndColours(benchmark::State& state)
{
    PaintPage(state, true);
}
BENCHMARK(BM_PaintPageWithColumnsAndColours)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
