// A burst of ReportInfo from one thread into a running log client (its own core thread and a store on disk,
// as the client opens it): the time from the first report until every record the queue took is stored, at
// 100, 200 and 1000 reports. The Flexible queue holds 200 texts, so a burst larger than a pass can drain
// drops the rest at the cap, counted in the statistics ("dropped"); the table holds 200 rows too, so texts
// taken past that push out the oldest rows ("db_full"), and "stored" is what the table holds at the end. The
// reference is raw sqlite3 storing the same number of rows, with the same statement and encoding, in one
// transaction on a store of the same mode ("raw_ms"); "ratio" is ours against it. The target is absolute:
// every burst stored within 1000 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/net/LogBenchSupport.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "net/log/DatabaseManager.h"
#include "net/log/StatisticData.h"
#include "net/log/WLogClient.h"

namespace {

using QV::Log::DatabaseManager;
using QV::Log::LogSendStrategy;
using QV::Log::WLogClient;
using Clock = std::chrono::steady_clock;

constexpr int kFlexible = static_cast<int>(LogSendStrategy::Flexible);

std::string Extra(int n) {
    return "bundle " + std::to_string(n) + " loaded in " + std::to_string(n * 7 % 900) + " ms from cache";
}

// Raw sqlite3 storing the rows the client stored for this burst: same statement, same value encoding, one
// transaction, on a store of the same mode.
double RawStore(const std::vector<QV::Log::TableEntity>& rows) {
    bench::RawLogStore raw("qv-logburst-raw");
    if (!raw.Ok()) return -1;
    const auto start = Clock::now();
    const bool stored = raw.Insert(rows);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return stored ? seconds : -1;
}

void BM_LogBurst_ReportInfo(benchmark::State& state) {
    const int reports = static_cast<int>(state.range(0));
    engine::Log::SetConsoleEnabled(false);
    double ours = 0, reference = 0, reporting = 0;
    int64_t stored = 0, dropped = 0, dbFull = 0;
    for (auto _ : state) {
        bench::ScratchFolder folder{"qv-logburst"};
        engine::Application::Configure(folder.Path(), folder.Path() / "data", engine::PackageSettings{});
        engine::Prefs::Open(folder.Path() / "data" / "prefs.json");
        auto client =
            std::make_unique<WLogClient>(WLogClient::Options{folder.Store(), std::chrono::hours(1)});
        client->Initialization();

        const auto start = Clock::now();
        for (int n = 0; n < reports; ++n) WLogClient::ReportInfo("WDownload", "OnBundleLoaded", Extra(n));
        const auto reported = Clock::now();
        if (!client->WaitForStored(std::chrono::seconds(60))) state.SkipWithError("not stored");
        const auto done = Clock::now();
        const double seconds = std::chrono::duration<double>(done - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        reporting += std::chrono::duration<double>(reported - start).count();

        client->Release();
        DatabaseManager store;
        store.Initialize(folder.Store());
        std::vector<QV::Log::TableEntity> rows;
        for (const auto& row : store.ReadFirstRows(LogSendStrategy::Flexible, reports, "2006")) {
            rows.push_back(QV::Log::TableEntity::FromJson(row.event_value));  // the record as it was stored
            rows.back().Category = kFlexible;
        }
        store.Release();
        stored += static_cast<int64_t>(rows.size());
        dropped += client->Statistics().Item(kFlexible).dropData;
        dbFull += client->Statistics().Item(kFlexible).dbFull;
        const double raw = RawStore(rows);
        if (raw < 0) state.SkipWithError("raw");
        reference += raw;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["stored"] = static_cast<double>(stored) / iterations;
    state.counters["dropped"] = static_cast<double>(dropped) / iterations;
    state.counters["db_full"] = static_cast<double>(dbFull) / iterations;
    state.counters["report_ms"] = reporting / iterations * 1e3;
    state.counters["raw_ms"] = reference / iterations * 1e3;
    state.counters["ratio"] = ours / reference;
    state.counters["rows_per_s"] = static_cast<double>(stored) / ours;
}

BENCHMARK(BM_LogBurst_ReportInfo)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
