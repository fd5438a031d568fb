#pragma once
// A second, plain SQLite connection on a store file: makes odd stores and looks at rows without going
// through DatabaseManager.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

class RawStore {
  public:
    explicit RawStore(const std::filesystem::path& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "open " << path;
        // The client's core thread may hold the store's lock for a moment (making its tables, a transaction);
        // a look at the rows waits for it as the client's own statements do.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~RawStore() { sqlite3_close(db_); }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        }
        sqlite3_free(error);
    }

    // The first column of every result row, as text ("" for null).
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return values;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values.emplace_back(text ? text : "");
        }
        sqlite3_finalize(statement);
        return values;
    }

    int64_t Count(const std::string& table) {
        const auto values = Column("SELECT COUNT(*) FROM " + table);
        return values.empty() ? -1 : std::stoll(values[0]);
    }

    std::vector<std::string> Tables() {
        return Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace qvtest
