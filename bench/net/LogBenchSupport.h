#pragma once
// What the log benches share: the client's pipeline over a store in a scratch folder, and the raw sqlite3
// side of the references (a store of the same schema and mode, the same insert statements, the stored value's
// encoding by a plain loop).

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ScratchFolder.h"
#include "net/log/DatabaseManager.h"
#include "net/log/LogPipeline.h"
#include "net/log/LogRecords.h"
#include "net/log/LogSendStrategy.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"
#include "net/log/TableEntity.h"

namespace bench {

// The core thread's parts, as the log client wires them; the store is not opened yet.
struct LogPipelineRig {
    explicit LogPipelineRig(const std::string& prefix) : folder(prefix) {}

    ScratchFolder folder;
    QV::Log::DatabaseManager store;
    QV::Log::StrategyTable strategies;
    QV::Log::LogRecords records;
    QV::Log::StatisticData statistics;
    QV::Log::LogPipeline pipeline{store, strategies, records, statistics};
};

// Raw sqlite3 on a new store made as the client makes it (tables, write-ahead log), in a scratch folder of
// its own, with synchronous NORMAL as the client's connections have it, and a prepared insert per table.
class RawLogStore {
  public:
    explicit RawLogStore(const std::string& prefix) : folder_(prefix) {
        QV::Log::DatabaseManager schema;
        if (!schema.Initialize(folder_.Store())) return;
        schema.Release();
        if (sqlite3_open_v2(folder_.Store().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        for (int t = 0; t < QV::Log::kStrategyCount; ++t) {
            const std::string table(QV::Log::LogSendStrategyName(static_cast<QV::Log::LogSendStrategy>(t)));
            const std::string sql = "INSERT OR REPLACE INTO " + table +
                                    " (event_code, event_type, event_name, game_cd, create_ts, event_value, "
                                    "client_session_id, ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &inserts_[static_cast<size_t>(t)], nullptr) !=
                SQLITE_OK)
                return;
        }
        ok_ = true;
    }
    ~RawLogStore() {
        for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    RawLogStore(const RawLogStore&) = delete;
    RawLogStore& operator=(const RawLogStore&) = delete;

    bool Ok() const { return ok_; }

    // The rows into their tables in one transaction, each event_value encoded in the loop as the client does,
    // or taken from `encoded` (one per row) when given.
    bool Insert(const std::vector<QV::Log::TableEntity>& rows,
                const std::vector<std::string>* encoded = nullptr);

  private:
    ScratchFolder folder_;
    sqlite3* db_ = nullptr;
    std::array<sqlite3_stmt*, QV::Log::kStrategyCount> inserts_{};
    bool ok_ = false;
};

// The event_value column's encoding: the record's JSON with every byte but A-Z a-z 0-9 - _ . ~ as %XX.
inline std::string RawPercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out.push_back(ch);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

inline bool RawLogStore::Insert(const std::vector<QV::Log::TableEntity>& rows,
                                const std::vector<std::string>* encoded) {
    const auto bind = [](sqlite3_stmt* s, int index, const std::string& text) {
        sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    };
    bool stored = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    std::string value;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QV::Log::TableEntity& row = rows[i];
        if (encoded == nullptr) value = RawPercentEncode(row.ToJson());
        sqlite3_stmt* s = inserts_[static_cast<size_t>(row.Category)];
        bind(s, 1, row.event_code);
        bind(s, 2, row.event_type);
        bind(s, 3, row.event_name);
        bind(s, 4, row.game_cd);
        bind(s, 5, row.create_ts);
        bind(s, 6, encoded == nullptr ? value : (*encoded)[i]);
        bind(s, 7, row.client_session_id);
        sqlite3_bind_int64(s, 8, row.ID);
        stored = sqlite3_step(s) == SQLITE_DONE && stored;
        sqlite3_reset(s);
    }
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && stored;
}

}  // namespace bench
