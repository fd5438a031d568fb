// One service-step pass with all four strategies busy (a pending text each, one finished upload to apply,
// a refill of ten rows every tenth pass) against the same SQL statements run bare on cached statements.
// Both run on the store as the client opens it (write-ahead log, synchronous NORMAL): the pass's four inserts
// in one transaction, the delete and the read each on their own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <deque>
#include <filesystem>
#include <string>
#include <variant>

#include "bench/net/LogBenchSupport.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/DatabaseManager.h"
#include "net/log/LogPipeline.h"
#include "net/log/LogRecords.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"

namespace {

using namespace QV::Log;

constexpr int kPasses = 150;   // no table reaches its cap of 200: no extra deletes
constexpr int kSeedRows = 40;  // per table, so the refills always find rows

std::string PendingText(int n) {
    QVFramework::JsonDictionary record;
    record.Set("event_type", "info");
    record.Set("event_name", "user_define_info");
    record.Set("event_code", "2101110001");
    record.Set("create_ts", "1700000000000000000");
    record.Set("game_cd", "2006");
    record.Set("event_value", "{\"event_info\":{\"type\":\"Pay\",\"name\":\"buy\",\"extra\":\"" +
                                  std::string(200, static_cast<char>('a' + n % 26)) + "\"}}");
    return QVFramework::QVUtility::Json::ToJson(record);
}

struct Rig : bench::LogPipelineRig {
    Rig() : LogPipelineRig("qv-stepbench") {}

    bool Open() {
        if (!store.Initialize(folder.Store())) return false;
        for (Strategy& s : strategies) {
            for (int i = 0; i < kSeedRows; ++i) {
                auto entity = pipeline.CreateEntity(PendingText(i), static_cast<int>(s.Category()));
                if (!entity) return false;
                pipeline.UpdateLogToDb(*entity);
            }
        }
        pipeline.UpdateService();  // counts the rows and fills the sending queue
        return true;
    }
    // What the main thread hands over between two passes: a text per strategy and the head's outcome.
    void Feed(int n) {
        for (Strategy& s : strategies) s.Enqueue(PendingText(n));
        if (auto head = pipeline.UploadQueues().SendingQueue.Front())
            pipeline.UploadQueues().CompletedTask.Push(RequestIdentifier{head->Category, head->ID, 0, false});
    }
};

void BM_ServiceStep_Pipeline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        if (!rig.Open()) state.SkipWithError("store");
        state.ResumeTiming();
        for (int n = 0; n < kPasses; ++n) {
            rig.Feed(n);
            rig.pipeline.UpdateService();
        }
        state.PauseTiming();
        rig.store.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}

// The statements of a pass: four inserts in a transaction, one delete by ID, and every tenth pass a read of
// ten rows.
void BM_ServiceStep_RawSqlite(benchmark::State& state) {
    static const char* kTables[] = {"DeviceInit", "Send", "CacheSend", "Flexible"};
    for (auto _ : state) {
        state.PauseTiming();
        Rig rig;
        if (!rig.Open()) state.SkipWithError("store");
        // The encoded column value, ready-made from a stored row: only SQLite's work is timed.
        int fields = 0;
        const auto values = rig.store.ExecuteReader("SELECT event_value FROM Send LIMIT 1", fields);
        const std::string eventValue = values.empty() ? std::string() : std::get<std::string>(values[0]);
        rig.store.Release();
        sqlite3* db = nullptr;
        sqlite3_open_v2(rig.folder.Store().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        std::array<sqlite3_stmt*, 4> inserts{}, deletes{}, reads{};
        for (int t = 0; t < 4; ++t) {
            const std::string table = kTables[t];
            sqlite3_prepare_v2(db,
                               ("INSERT OR REPLACE INTO " + table +
                                " (event_code, event_type, event_name, game_cd, create_ts, event_value, "
                                "client_session_id, ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                                   .c_str(),
                               -1, &inserts[t], nullptr);
            sqlite3_prepare_v2(db, ("DELETE FROM " + table + " WHERE ID = ?1").c_str(), -1, &deletes[t],
                               nullptr);
            sqlite3_prepare_v2(db,
                               ("SELECT event_code, event_type, event_name, game_cd, create_ts, event_value, "
                                "client_session_id, ID FROM " +
                                table + " ORDER BY ID ASC LIMIT ?1")
                                   .c_str(),
                               -1, &reads[t], nullptr);
        }
        // The pipeline's finished uploads are always DeviceInit heads, oldest first: the seeded rows, then
        // the rows of the passes.
        std::deque<int64_t> deviceInitIds;
        {
            sqlite3_stmt* ids = nullptr;
            sqlite3_prepare_v2(db, "SELECT ID FROM DeviceInit ORDER BY ID ASC", -1, &ids, nullptr);
            while (sqlite3_step(ids) == SQLITE_ROW) deviceInitIds.push_back(sqlite3_column_int64(ids, 0));
            sqlite3_finalize(ids);
        }
        int64_t nextId = 4'000'000'000'000'000'000;
        state.ResumeTiming();
        for (int n = 0; n < kPasses; ++n) {
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("begin");
            for (int t = 0; t < 4; ++t) {
                sqlite3_stmt* s = inserts[t];
                sqlite3_reset(s);
                sqlite3_bind_text(s, 1, "2101110001", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 2, "info", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 3, "user_define_info", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 4, "2006", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 5, "1700000000000000000", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 6, eventValue.c_str(), static_cast<int>(eventValue.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(s, 7, "", 0, SQLITE_STATIC);
                sqlite3_bind_int64(s, 8, ++nextId);
                if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert");
                if (t == 0) deviceInitIds.push_back(nextId);
            }
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("commit");
            sqlite3_reset(deletes[0]);
            sqlite3_bind_int64(deletes[0], 1, deviceInitIds.front());
            deviceInitIds.pop_front();
            if (sqlite3_step(deletes[0]) != SQLITE_DONE || sqlite3_changes(db) != 1)
                state.SkipWithError("delete");
            if (n % 10 == 9) {
                sqlite3_reset(reads[0]);
                sqlite3_bind_int64(reads[0], 1, 10);
                while (sqlite3_step(reads[0]) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_text(reads[0], 5));
            }
        }
        state.PauseTiming();
        for (int t = 0; t < 4; ++t) {
            sqlite3_finalize(inserts[t]);
            sqlite3_finalize(deletes[t]);
            sqlite3_finalize(reads[t]);
        }
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}

BENCHMARK(BM_ServiceStep_Pipeline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServiceStep_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
