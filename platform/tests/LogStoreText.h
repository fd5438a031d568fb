#pragma once
// What the log client stored: every text column of every table of its store, read once the reports so far
// are stored. The tests search it for secrets that must not be there.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "net/log/WLogClient.h"

namespace QV::NativeCore::test {

inline std::string StoredLogText(Log::WLogClient& client, const std::filesystem::path& store) {
    EXPECT_TRUE(client.WaitForStored(std::chrono::seconds(60)));
    std::string all;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open the log store";
        sqlite3_close(db);
        return all;
    }
    std::vector<std::string> tables;
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'table'",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
            return 0;
        },
        &tables, nullptr);
    for (const std::string& table : tables)
        sqlite3_exec(
            db, ("SELECT * FROM \"" + table + "\"").c_str(),
            [](void* out, int n, char** values, char**) {
                for (int i = 0; i < n; ++i)
                    if (values[i]) *static_cast<std::string*>(out) += std::string(values[i]) + "\n";
                return 0;
            },
            &all, nullptr);
    sqlite3_close(db);
    return all;
}

}  // namespace QV::NativeCore::test
