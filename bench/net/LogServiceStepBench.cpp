// One service-step pass with all four strategies busy (a pending text each, one finished upload to apply,
// a refill of ten rows every tenth pass) against the same SQL statements run bare on cached statements.
// Both run on the store as the client opens it (write-ahead log, synchronous NORMAL): the pass's four inserts
// in one transaction, the delete and the read each on their own. The first row times both and prints the
// ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "bench/Ratio.h"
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

// The client's passes on a fresh store: the main thread's hand-over, then UpdateService.
class PipelinePasses {
  public:
    bool Open() { return rig_.Open(); }
    ~PipelinePasses() { rig_.store.Release(); }
    void Run() {
        for (int n = 0; n < kPasses; ++n) {
            rig_.Feed(n);
            rig_.pipeline.UpdateService();
        }
    }

  private:
    Rig rig_;
};

// The statements of a pass, bare on a fresh store made the same way: four inserts in a transaction, one
// delete by ID, and every tenth pass a read of ten rows.
class RawPasses {
  public:
    bool Open() {
        static const char* kTables[] = {"DeviceInit", "Send", "CacheSend", "Flexible"};
        if (!rig_.Open()) return false;
        // The encoded column value, ready-made from a stored row: only SQLite's work is timed.
        int fields = 0;
        const auto values = rig_.store.ExecuteReader("SELECT event_value FROM Send LIMIT 1", fields);
        eventValue_ = values.empty() ? std::string() : std::get<std::string>(values[0]);
        rig_.store.Release();
        sqlite3_open_v2(rig_.folder.Store().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        for (int t = 0; t < 4; ++t) {
            const std::string table = kTables[t];
            sqlite3_prepare_v2(db_,
                               ("INSERT OR REPLACE INTO " + table +
                                " (event_code, event_type, event_name, game_cd, create_ts, event_value, "
                                "client_session_id, ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                                   .c_str(),
                               -1, &inserts_[t], nullptr);
            sqlite3_prepare_v2(db_, ("DELETE FROM " + table + " WHERE ID = ?1").c_str(), -1, &deletes_[t],
                               nullptr);
            sqlite3_prepare_v2(db_,
                               ("SELECT event_code, event_type, event_name, game_cd, create_ts, event_value, "
                                "client_session_id, ID FROM " +
                                table + " ORDER BY ID ASC LIMIT ?1")
                                   .c_str(),
                               -1, &reads_[t], nullptr);
        }
        // The pipeline's finished uploads are always DeviceInit heads, oldest first: the seeded rows, then
        // the rows of the passes.
        sqlite3_stmt* ids = nullptr;
        sqlite3_prepare_v2(db_, "SELECT ID FROM DeviceInit ORDER BY ID ASC", -1, &ids, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) deviceInitIds_.push_back(sqlite3_column_int64(ids, 0));
        sqlite3_finalize(ids);
        return true;
    }
    ~RawPasses() {
        for (int t = 0; t < 4; ++t) {
            sqlite3_finalize(inserts_[t]);
            sqlite3_finalize(deletes_[t]);
            sqlite3_finalize(reads_[t]);
        }
        sqlite3_close(db_);
    }
    // False when a statement failed.
    bool Run() {
        bool ok = true;
        for (int n = 0; n < kPasses; ++n) {
            if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
            for (int t = 0; t < 4; ++t) {
                sqlite3_stmt* s = inserts_[t];
                sqlite3_reset(s);
                sqlite3_bind_text(s, 1, "2101110001", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 2, "info", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 3, "user_define_info", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 4, "2006", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 5, "1700000000000000000", -1, SQLITE_STATIC);
                sqlite3_bind_text(s, 6, eventValue_.c_str(), static_cast<int>(eventValue_.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(s, 7, "", 0, SQLITE_STATIC);
                sqlite3_bind_int64(s, 8, ++nextId_);
                if (sqlite3_step(s) != SQLITE_DONE) ok = false;
                if (t == 0) deviceInitIds_.push_back(nextId_);
            }
            if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
            sqlite3_reset(deletes_[0]);
            sqlite3_bind_int64(deletes_[0], 1, deviceInitIds_.front());
            deviceInitIds_.pop_front();
            if (sqlite3_step(deletes_[0]) != SQLITE_DONE || sqlite3_changes(db_) != 1) ok = false;
            if (n % 10 == 9) {
                sqlite3_reset(reads_[0]);
                sqlite3_bind_int64(reads_[0], 1, 10);
                while (sqlite3_step(reads_[0]) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_text(reads_[0], 5));
            }
        }
        return ok;
    }

  private:
    Rig rig_;
    std::string eventValue_;
    sqlite3* db_ = nullptr;
    std::array<sqlite3_stmt*, 4> inserts_{}, deletes_{}, reads_{};
    std::deque<int64_t> deviceInitIds_;
    int64_t nextId_ = 4'000'000'000'000'000'000;
};

void BM_ServiceStep_Pipeline(benchmark::State& state) {
    std::unique_ptr<PipelinePasses> ours;
    std::unique_ptr<RawPasses> raw;
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { ours->Run(); }, [&] { ok = raw->Run() && ok; },
        [&] {
            ours.reset();
            raw.reset();
            ours = std::make_unique<PipelinePasses>();
            raw = std::make_unique<RawPasses>();
            if (!ours->Open() || !raw->Open()) ok = false;
        });
    if (!ok) state.SkipWithError("store");
    state.SetItemsProcessed(state.iterations() * kPasses);
}

void BM_ServiceStep_RawSqlite(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<RawPasses>();
        if (!raw->Open()) ok = false;
        state.ResumeTiming();
        ok = raw->Run() && ok;
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("store");
    state.SetItemsProcessed(state.iterations() * kPasses);
}

BENCHMARK(BM_ServiceStep_Pipeline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ServiceStep_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
