// ReportInfo from 8 threads, 10^5 records each, against the same threads pushing a prebuilt record text onto
// the same pending FIFO (the Flexible strategy's queue). One drainer thread stands in for the core thread in
// both, so the queue rarely sits at its cap. The reporters run while the main thread holds the log records'
// lock, which proves the report path takes no lock the main thread takes: a report that needed it would
// never finish. The first row times both and prints the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "net/log/InitInfo.h"
#include "net/log/LogRecords.h"
#include "net/log/Strategy.h"
#include "net/log/WLogClient.h"

namespace {

using QV::Log::LogSendStrategy;
using QV::Log::WLogClient;

constexpr int kThreads = 8;
constexpr int kReportsPerThread = 100000;

// A client whose core thread has stopped: the bench's drainer is the only consumer of its queues.
struct BenchClient {
    BenchClient() {
        engine::Log::SetConsoleEnabled(false);
        engine::Application::Configure(folder.Path(), folder.Path() / "data", engine::PackageSettings{});
        engine::Prefs::Open(folder.Path() / "data" / "prefs.json");
        client = std::make_unique<WLogClient>(
            WLogClient::Options{folder.Path() / "QVLog.db", std::chrono::milliseconds(100000)});
        client->Initialization();
        client->Release();
    }
    bench::ScratchFolder folder{"qv-logreport"};
    std::unique_ptr<WLogClient> client;
};

BenchClient& Client() {
    static BenchClient* const client = new BenchClient();
    return *client;
}

QV::Log::Strategy& FlexibleQueue() {
    return *Client().client->GetStrategy(static_cast<int>(LogSendStrategy::Flexible));
}

// Runs `report` kReportsPerThread times on each of kThreads threads while a drainer empties the Flexible
// queue and the main thread holds the records' lock. Adds what the drainer took to `drained`.
void RunReporters(const std::function<void()>& report, int64_t& drained) {
    QV::Log::Strategy& queue = FlexibleQueue();
    {
        std::atomic<int> running{kThreads};
        std::thread drainer([&] {
            std::string text;
            while (running.load(std::memory_order_acquire) > 0 || queue.PendingCount() > 0) {
                if (queue.TryDequeue(text)) ++drained;
            }
        });
        Client().client->Records().Update([&](QV::Log::InitInfo&) {
            std::vector<std::thread> reporters;
            for (int t = 0; t < kThreads; ++t) {
                reporters.emplace_back([&] {
                    for (int i = 0; i < kReportsPerThread; ++i) report();
                    running.fetch_sub(1, std::memory_order_acq_rel);
                });
            }
            for (auto& reporter : reporters) reporter.join();
        });
        drainer.join();
    }
}

// Share of one path's reports that reached the drainer.
void ReportShare(benchmark::State& state, int64_t drained) {
    state.counters["stored_share"] = static_cast<double>(drained) /
                                     (static_cast<double>(state.iterations()) * kThreads * kReportsPerThread);
    state.SetItemsProcessed(state.iterations() * kThreads * kReportsPerThread);
}

const std::string kPrebuilt =
    R"({"event_type":"info","event_name":"user_define_info","event_code":"2101110001",)"
    R"("create_ts":"1700000000000000000","game_cd":"2006","event_value":)"
    R"("{\"event_info\":{\"type\":\"Pay\",\"name\":\"buy\",\"extra\":\"x1\"}}"})";

void PushPrebuilt() {
    FlexibleQueue().Enqueue(kPrebuilt);
}

void BM_LogReport_ReportInfo(benchmark::State& state) {
    Client();
    int64_t drained = 0;
    int64_t referenceDrained = 0;
    bench::TimeAgainst(
        state, [&] { RunReporters([] { WLogClient::ReportInfo("Pay", "buy", "x1"); }, drained); },
        [&] { RunReporters(PushPrebuilt, referenceDrained); });
    ReportShare(state, drained);
}

void BM_LogReport_PushPrebuilt(benchmark::State& state) {
    Client();
    int64_t drained = 0;
    for (auto _ : state) RunReporters(PushPrebuilt, drained);
    ReportShare(state, drained);
}

}  // namespace

BENCHMARK(BM_LogReport_ReportInfo)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_LogReport_PushPrebuilt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

BENCHMARK_MAIN();
