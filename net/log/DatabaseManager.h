#pragma once
// The log client's SQLite store "<persistent data>/QVLog.db": one table per send strategy, every statement
// of the log pipeline, prepared once and kept for the connection's life.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "frame/util/QVUtility.h"
#include "net/log/LogSendStrategy.h"
#include "net/log/TableEntity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace QV::Log {

// A value bound to a statement or read from a row.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

// The store's file could not be opened at all; passed to the caller of the statement.
class DatabaseException : public std::runtime_error {
  public:
    explicit DatabaseException(const std::string& message) : std::runtime_error(message) {}
};

// No lock: the store check runs on the main thread before the core thread starts using the store, every
// later statement runs on the core thread "EngQVCoreThread", and Release runs after that thread has stopped.
class DatabaseManager {
  public:
    static constexpr const char* kFileName = "QVLog.db";
    // How long a statement waits for a lock another connection holds before it fails as busy.
    static constexpr std::chrono::milliseconds kBusyTimeout{2000};

    // The process-wide store, made on first use.
    static DatabaseManager& Instance();

    explicit DatabaseManager(std::chrono::milliseconds busyTimeout = kBusyTimeout);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Checks the store at the persistent data folder + "/QVLog.db" (or at `dbPath`). A store that SQLite
    // reads as corrupt or as no database, or that does not hold exactly the four tables of the log, is
    // deleted; a missing or deleted store is created with four empty tables. A store that cannot be read
    // for another reason (locked by another connection, an I/O error) is kept as it is. The store is then
    // switched to write-ahead logging. Leaves no connection open. False, logged, when the store could not be
    // made usable.
    bool Initialize();
    bool Initialize(const std::filesystem::path& dbPath);
    const std::filesystem::path& DBPath() const { return dbPath_; }

    // Each statement text holds exactly one statement and only fixed names; every value is a parameter
    // (?1, ?2, ...). Store errors are logged: "ExecuteNoNQuery errorLog:{0} ex:{1}" and friends for a failed
    // run, "OpenDB errorLog:{0} ex:{1}" for a statement that cannot be prepared or bound. A store whose file
    // cannot be opened throws DatabaseException.
    //
    // Rows changed, or -1 on a store error.
    int ExecuteNoNQuery(std::string_view sql, std::span<const SqlValue> parameters = {});
    // The integer in the first column of the first result row; 0 without one or on a store error.
    int64_t ExecuteCount(std::string_view sql, std::span<const SqlValue> parameters = {});
    // Every column of every result row, row after row; fieldCount is the number of columns. On a store
    // error, what was read before it.
    std::vector<SqlValue> ExecuteReader(std::string_view sql, int& fieldCount,
                                        std::span<const SqlValue> parameters = {});

    static int64_t GetGameTime(QVFramework::QVUtility::TicksType type);

    // One transaction around many statements: one commit instead of one per statement. Begin takes the
    // write lock at once; false (logged) when it cannot. A statement failure that makes SQLite roll the
    // whole transaction back (a full disk, an I/O error) ends it: InTransaction then turns false and the
    // statements run in it are undone. Commit false: nothing of the transaction was kept.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();
    bool InTransaction() const;

    // Drops the prepared statements and closes the connection; the next statement opens a new one.
    void Release();

    // The pipeline's statements on the table of `strategy` (DeviceInit to Flexible).
    int64_t CountRows(LogSendStrategy strategy);
    // Insert or replace by ID. The event_value column holds the percent-encoded JSON of the whole record.
    int InsertRow(LogSendStrategy strategy, const TableEntity& entity);
    // The `count` rows with the smallest ID.
    int DeleteOldestRows(LogSendStrategy strategy, int count);
    int DeleteRow(LogSendStrategy strategy, int64_t id);
    // The first `count` rows by ascending ID. A row's game_cd is not read: it takes `gameCd`; its
    // event_value is the decoded JSON of the whole record; Category is the strategy, no retries.
    std::vector<TableEntity> ReadFirstRows(LogSendStrategy strategy, int count, std::string_view gameCd);

  private:
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    class ArmedStatement;

    enum class StoreCheck { Valid, NotTheLogs, Corrupt, Unreadable };

    sqlite3* OpenDB();
    // The prepared statement, bound; null (logged "OpenDB errorLog") when it cannot be prepared or bound.
    sqlite3_stmt* Arm(std::string_view sql, std::span<const SqlValue> parameters);
    StoreCheck CheckStore();
    bool CreateTables();
    void EnableWriteAheadLog();
    // Logs the failure and keeps SQLite's result code for CheckStore.
    void LogStoreError(std::string_view operation, std::string_view sql, std::string_view error, int code);

    const std::chrono::milliseconds busyTimeout_;
    std::filesystem::path dbPath_;
    int lastErrorCode_ = 0;  // SQLite's primary result code of the last failed statement, 0 after success
    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    // By statement text. Declared after the connection so that statements are finalized first.
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, StatementFinalizer>> statements_;
};

}  // namespace QV::Log
