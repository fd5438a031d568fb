// 10 000 log rows with a 2 KiB event_value into the store: DatabaseManager's insert (row encoding and a
// cached statement) against plain sqlite3_prepare, bind, step and finalize per row. Both use SQLite's
// default journal mode and no explicit transaction, so every row is its own commit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <variant>

#include "bench/ScratchFolder.h"
#include "net/log/DatabaseManager.h"

namespace {

using QV::Log::DatabaseManager;
using QV::Log::LogSendStrategy;
using QV::Log::TableEntity;

constexpr int kRows = 10000;

TableEntity Record() {
    TableEntity entity;
    entity.event_code = "2101110001";
    entity.event_type = "info";
    entity.event_name = "user_define_info";
    entity.game_cd = "2006";
    entity.create_ts = "1700000000000000000";
    entity.event_value = "{\"event_info\":{\"extra\":\"" + std::string(2048 - 27, 'x') + "\"}}";
    return entity;
}

void BM_LogStoreInsert_DatabaseManager(benchmark::State& state) {
    TableEntity entity = Record();
    for (auto _ : state) {
        state.PauseTiming();
        bench::ScratchFolder folder{"qv-logbench"};
        DatabaseManager store;
        if (!store.Initialize(folder.Store())) state.SkipWithError("store");
        state.ResumeTiming();
        for (int id = 1; id <= kRows; ++id) {
            entity.ID = id;
            if (store.InsertRow(LogSendStrategy::Send, entity) != 1) state.SkipWithError("insert");
        }
        state.PauseTiming();
        store.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LogStoreInsert_RawSqlite(benchmark::State& state) {
    TableEntity entity = Record();
    const std::string insert =
        "INSERT OR REPLACE INTO Send (event_code, event_type, event_name, game_cd, create_ts, event_value, "
        "client_session_id, ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    for (auto _ : state) {
        state.PauseTiming();
        bench::ScratchFolder folder{"qv-logbench"};
        // The same tables, and the reference gets the encoded column value ready-made from a first row, so
        // only SQLite's own work is timed for it.
        std::string eventValue;
        {
            DatabaseManager schema;
            if (!schema.Initialize(folder.Store())) state.SkipWithError("store");
            entity.ID = 1;
            schema.InsertRow(LogSendStrategy::Send, entity);
            int fieldCount = 0;
            const auto values = schema.ExecuteReader("SELECT event_value FROM Send", fieldCount);
            if (values.size() == 1) eventValue = std::get<std::string>(values[0]);
            schema.ExecuteNoNQuery("DELETE FROM Send");
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(folder.Store().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        state.ResumeTiming();
        for (int id = 1; id <= kRows; ++id) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, entity.event_code.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, entity.event_type.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, entity.event_name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 4, entity.game_cd.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 5, entity.create_ts.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 6, eventValue.c_str(), static_cast<int>(eventValue.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(statement, 7, "", 0, SQLITE_STATIC);
            sqlite3_bind_int64(statement, 8, id);
            if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError("insert");
            sqlite3_finalize(statement);
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_LogStoreInsert_DatabaseManager)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LogStoreInsert_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
