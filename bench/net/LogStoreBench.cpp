// The core thread's insert path: one pass's rows (info, warning and error records as the report entry points
// make them, wrapped by the pipeline with realistic device and user records) stored by LogPipeline::StoreRows
// in one transaction, against raw sqlite3 with the same insert statements, the same value encoding (the
// record's JSON, percent-encoded, per row) and one transaction, at 10, 100 and 800 rows a pass. Each store
// is write-ahead logged with synchronous NORMAL, as the client opens it. Both run in every iteration, so the
// ratio counter compares them under the same load; "ratio_bare" compares against raw sqlite3 binding values
// encoded beforehand; the "_cpu" ratios compare thread CPU time, which the disk's waits do not swing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "bench/net/LogBenchSupport.h"
#include "engine/core/Log.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/InitInfo.h"
#include "net/log/LogRecords.h"
#include "net/log/Strategy.h"

namespace {

using namespace QV::Log;
using Clock = std::chrono::steady_clock;

// Wall and thread CPU seconds of one timed part. The CPU time leaves out the waits for the disk (WAL
// checkpoints sync it), which on a shared machine swing the wall time of whichever path meets one.
struct Timing {
    double wall = 0;
    double cpu = 0;
    Timing& operator+=(const Timing& other) {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
Timing Time(Work&& work) {
    const double cpuStart = ThreadCpuSeconds();
    const auto start = Clock::now();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), ThreadCpuSeconds() - cpuStart};
}

// Half errors, a quarter each warnings and infos: 800 rows fill the Send, CacheSend and Flexible queues to
// their caps (400, 200, 200), the most one pass can take.
int Kind(int n) {
    static constexpr int kKinds[] = {2, 2, 1, 0};
    return kKinds[n % 4];
}

// A pending text as ReportInfo, ReportWarning and ReportError make it, with an extra of 20 to 500 bytes.
std::string PendingText(int n) {
    static const char* const kKinds[][3] = {{"info", "2101110001", "user_define_info"},
                                            {"warning", "2101010001", "user_define_warning"},
                                            {"error", "2100410009", "user_define_error"}};
    const auto& kind = kKinds[Kind(n)];
    QVFramework::JsonDictionary info;
    info.Set("type", "WDownload");
    info.Set("name", "OnBundleLoaded" + std::to_string(n));
    info.Set("extra", std::string(20 + (n * 37) % 480, static_cast<char>('a' + n % 26)) + " \"q\" ü");
    QVFramework::JsonDictionary value;
    value.Set("event_info", info);
    QVFramework::JsonDictionary record;
    record.Set("event_type", kind[0]);
    record.Set("event_name", kind[2]);
    record.Set("event_code", kind[1]);
    record.Set("create_ts", "1700000000000000000");
    record.Set("game_cd", "1001");
    record.Set("event_value", QVFramework::QVUtility::Json::ToJson(value));
    return QVFramework::QVUtility::Json::ToJson(record);
}

int CategoryOf(int n) {
    static constexpr LogSendStrategy kStrategies[] = {LogSendStrategy::Flexible, LogSendStrategy::CacheSend,
                                                      LogSendStrategy::Send};
    return static_cast<int>(kStrategies[Kind(n)]);
}

void FillRecords(LogRecords& records) {
    DeviceInfo device;
    device.sm_id = "20240101abcdef0123456789abcdef0123456789";
    device.imei = "860000000000001";
    device.android_id = "9774d56d682e549c";
    device.device_model = "QV-Phone 12 Pro";
    device.device_name = "qv";
    device.os_version = "Android 14";
    device.language = "en";
    device.network_type = "2";
    device.app_version = "1.2.3";
    device.oaid = "00000000-0000-0000-0000-000000000000";
    records.SetDeviceInfo(device);
    records.SetClientSessionId("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    records.SetHotUpdateVersion("1.2.3.45");
    records.SetNetType(2);
    records.Update([](InitInfo& info) {
        info.UserInfo.bundle_id = "net.qv.game";
        info.UserInfo.user_id = "100234";
        info.UserInfo.server_id = "7";
        info.UserInfo.lv = "31";
        info.UserInfo.vip = "2";
        info.UserInfo.platform = "Android";
    });
}

// The client's side: its store, strategies and pipeline, and the pass's rows made by the pipeline.
struct Client : bench::LogPipelineRig {
    explicit Client(int rowCount) : LogPipelineRig("qv-logbench") {
        engine::Log::SetConsoleEnabled(false);
        if (!store.Initialize(folder.Store())) return;
        FillRecords(records);
        for (int n = 0; n < rowCount; ++n) {
            if (auto entity = pipeline.CreateEntity(PendingText(n), CategoryOf(n))) rows.push_back(*entity);
        }
        // A pass stores strategy by strategy.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TableEntity& a, const TableEntity& b) { return a.Category < b.Category; });
        ok = static_cast<int>(rows.size()) == rowCount;
    }
    ~Client() { store.Release(); }

    // One pass's store; no table reaches its cap, so no oldest row is deleted.
    Timing Run() {
        for (TableEntity& row : rows) row.ID = ++nextId;
        for (Strategy& strategy : strategies) strategy.SetDBDataCount(0);
        return Time([&] { pipeline.StoreRows(rows); });
    }

    std::vector<TableEntity> rows;
    int64_t nextId = 0;
    bool ok = false;
};

// Raw sqlite3: the same rows with their own IDs, timed.
struct Raw : bench::RawLogStore {
    explicit Raw(const std::string& prefix) : RawLogStore(prefix) {}
    // Wall time -1 when a row was not stored.
    Timing Run(std::vector<TableEntity>& rows, const std::vector<std::string>* encoded) {
        for (TableEntity& row : rows) row.ID = ++nextId;
        bool stored = false;
        Timing timing = Time([&] { stored = Insert(rows, encoded); });
        if (!stored) timing.wall = -1;
        return timing;
    }
    int64_t nextId = 0;
};

void BM_LogStoreInsert(benchmark::State& state) {
    const int rowCount = static_cast<int>(state.range(0));
    Client client(rowCount);
    Raw raw("qv-logbench-raw");
    Raw bare("qv-logbench-bare");
    if (!client.ok || !raw.Ok() || !bare.Ok()) {
        state.SkipWithError("store");
        return;
    }
    std::vector<TableEntity> rawRows = client.rows;
    // The reference must bind the very bytes the client stores: one untimed pass, compared column by column.
    client.Run();
    std::vector<std::string> encoded;
    std::vector<std::string> storedColumns;
    for (const TableEntity& row : client.rows) encoded.push_back(bench::RawPercentEncode(row.ToJson()));
    for (int t = 0; t < kStrategyCount; ++t) {
        int fields = 0;
        const std::string table(LogSendStrategyName(static_cast<LogSendStrategy>(t)));
        for (const auto& value :
             client.store.ExecuteReader("SELECT event_value FROM " + table + " ORDER BY ID", fields))
            storedColumns.push_back(std::get<std::string>(value));
    }
    if (storedColumns != encoded) {
        state.SkipWithError("the reference encodes differently");
        return;
    }
    Timing ours, reference, bareReference;
    for (auto _ : state) {
        const Timing oursRun = client.Run();
        const Timing rawRun = raw.Run(rawRows, nullptr);
        const Timing bareRun = bare.Run(rawRows, &encoded);
        if (rawRun.wall < 0 || bareRun.wall < 0 || client.statistics.Dirty()) {
            state.SkipWithError("insert");
            return;
        }
        state.SetIterationTime(oursRun.wall);
        ours += oursRun;
        reference += rawRun;
        bareReference += bareRun;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["raw_us"] = reference.wall / iterations * 1e6;
    state.counters["raw_bare_us"] = bareReference.wall / iterations * 1e6;
    state.counters["ratio"] = ours.wall / reference.wall;
    state.counters["ratio_bare"] = ours.wall / bareReference.wall;
    state.counters["ratio_cpu"] = ours.cpu / reference.cpu;
    state.counters["ratio_bare_cpu"] = ours.cpu / bareReference.cpu;
    state.SetItemsProcessed(state.iterations() * rowCount);
}

BENCHMARK(BM_LogStoreInsert)->Arg(10)->Arg(100)->Arg(800)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
