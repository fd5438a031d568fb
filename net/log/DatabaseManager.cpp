/*
 * Keeps log rows in an SQLite file with one table per send strategy, and checks, recreates and
 * queries that file. Initialize must set the path first; OpenDB then connects on demand, so the
 * next statement after Release reconnects. The row methods take their table's SQL from
 * StatementsOf and run it through an Execute method, which has Arm fetch a cached statement and
 * bind the values. Statement failures are logged and kept in lastErrorCode_, which CheckStore uses
 * to decide whether the file may be replaced, while a failed open throws DatabaseException.
 * Nothing here locks, so calls must not overlap.
 */
#include "net/log/DatabaseManager.h"

#include <array>
#include <cassert>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "net/log/detail/PercentCoding.h"

namespace QV::Log {

namespace {

using QVFramework::QVUtility;

// More distinct statement texts than the pipeline ever uses: past it the cache starts over, so callers with
// texts of their own cannot make it grow without end.
constexpr size_t kMaxCachedStatements = 64;

// SQLite's internal tables count too. Adding AUTOINCREMENT, for example, would create
// sqlite_sequence, and CheckStore would then find one table too many.
constexpr const char* kTableCountSql = "SELECT COUNT(*) AS cnt FROM sqlite_master WHERE type = 'table'";
constexpr const char* kTableSchemaSql = "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1";
// The order matters in three places: InsertRow's array follows it for ?1 to ?8, and ReadFirstRows
// picks values by position, from event_code at 0 to ID at 7.
constexpr const char* kColumns =
    "event_code, event_type, event_name, game_cd, create_ts, event_value, client_session_id, ID";

// The statement texts of one table: only the fixed table and column names, every value a parameter.
struct TableStatements {
    std::string create;
    std::string count;
    std::string insert;
    std::string deleteOldest;
    std::string deleteOne;
    std::string readFirst;
};

// The table name is joined into the text because SQLite cannot bind a name as a parameter.
TableStatements MakeStatements(std::string_view table) {
    const std::string name(table);
    TableStatements s;
    // CheckStore compares this text exactly with what SQLite stored at creation. Changing even a
    // space makes existing stores count as foreign, and Initialize then deletes and recreates
    // them.
    s.create = "CREATE TABLE " + name +
               " (event_code VARCHAR NOT NULL, event_type VARCHAR NOT NULL, event_name VARCHAR NOT NULL, "
               "game_cd VARCHAR NOT NULL, create_ts VARCHAR NOT NULL, event_value VARCHAR, "
               "client_session_id VARCHAR NOT NULL, ID INTEGER NOT NULL, CONSTRAINT ID_PK PRIMARY KEY (ID))";
    s.count = "SELECT COUNT(*) FROM " + name;
    // A row whose ID already exists is replaced rather than refused.
    s.insert =
        "INSERT OR REPLACE INTO " + name + " (" + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    // The inner SELECT finds the lowest IDs because a plain DELETE accepts LIMIT only in specially
    // built SQLite libraries.
    s.deleteOldest =
        "DELETE FROM " + name + " WHERE ID IN (SELECT ID FROM " + name + " ORDER BY ID ASC LIMIT ?1)";
    s.deleteOne = "DELETE FROM " + name + " WHERE ID = ?1";
    s.readFirst = "SELECT " + std::string(kColumns) + " FROM " + name + " ORDER BY ID ASC LIMIT ?1";
    return s;
}

// Builds the texts for all strategies on first use and returns references that stay valid until
// static destruction. The strategy's number is the index, so the values must run from 0 to
// kStrategyCount - 1.
const TableStatements& StatementsOf(LogSendStrategy strategy) {
    static const std::array<TableStatements, kStrategyCount> all = [] {
        std::array<TableStatements, kStrategyCount> made;
        for (int i = 0; i < kStrategyCount; ++i) {
            made[static_cast<size_t>(i)] =
                MakeStatements(LogSendStrategyName(static_cast<LogSendStrategy>(i)));
        }
        return made;
    }();
    const int index = static_cast<int>(strategy);
    assert(IsStrategyCategory(index));
    // Where asserts are compiled out, a value out of range selects the first table instead of
    // reading past the array.
    return all[static_cast<size_t>(IsStrategyCategory(index) ? index : 0)];
}

// Integers become decimal text, 12 giving "12", and null becomes an empty string.
std::string TextOf(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    return {};
}

// Text is not parsed: a stored "12" gives 0, as does null.
int64_t IntegerOf(const SqlValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    return 0;
}

}  // namespace

// Resets the statement and drops its bindings when the run is over, so the next run starts clean.
class DatabaseManager::ArmedStatement {
  public:
    // Accepts the null that Arm returns on failure. It does not own the statement, which belongs
    // to the cache.
    explicit ArmedStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~ArmedStatement() {
        if (statement_ != nullptr) {
            // The reset ends a run that stopped early, as ExecuteCount's does after one row, and
            // so releases its read lock. The bindings must go because bound text points into the
            // caller's parameters, which may not outlive the call.
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    ArmedStatement(const ArmedStatement&) = delete;
    ArmedStatement& operator=(const ArmedStatement&) = delete;
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_;
};

void DatabaseManager::ConnectionCloser::operator()(sqlite3* connection) const {
    sqlite3_close_v2(connection);
}

void DatabaseManager::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

DatabaseManager& DatabaseManager::Instance() {
    // Not deleted, so the destructor does not run at exit and late callers still find a live
    // object.
    static DatabaseManager* const instance = new DatabaseManager();
    return *instance;
}

DatabaseManager::DatabaseManager(std::chrono::milliseconds busyTimeout) : busyTimeout_(busyTimeout) {}

DatabaseManager::~DatabaseManager() {
    Release();
}

bool DatabaseManager::Initialize() {
    const std::string folder = engine::Application::PersistentDataPath();
    if (folder.empty()) {
        // Not the working folder: the store belongs in the data folder only.
        engine::Log::Error("[DatabaseManager] Initialize: no persistent data folder");
        return false;
    }
    return Initialize(std::filesystem::path(folder) / kFileName);
}

bool DatabaseManager::Initialize(const std::filesystem::path& dbPath) {
    Release();
    dbPath_ = dbPath;
    try {
        std::error_code ec;
        // symlink_status describes a link itself, so a dangling link counts as existing, and the
        // removal below takes the link and not its target.
        const auto status = std::filesystem::symlink_status(dbPath_, ec);
        if (std::filesystem::exists(status)) {
            const StoreCheck check = CheckStore();
            if (check == StoreCheck::Valid) {
                EnableWriteAheadLog();
                return true;
            }
            // The connection must be closed before the file is deleted: Windows refuses to delete
            // an open file, and the cached statements belong to the old store.
            Release();
            if (check == StoreCheck::Unreadable) {
                // Busy or locked is another connection at work, not a broken store: deleting it would pull
                // the file from under that connection and lose its rows.
                engine::Log::Error("[DatabaseManager] cannot check the store, kept as it is: " +
                                   dbPath_.string());
                return false;
            }
            // Only a regular file or a link may be deleted; anything else at this path is left
            // alone.
            if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) {
                engine::Log::Error("[DatabaseManager] the store path is not a file: " + dbPath_.string());
                return false;
            }
            // A journal left beside the old file would be rolled back into the new one: it goes too.
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                // A file that is not there sets no error, so missing journal files do not stop the
                // loop.
                std::filesystem::remove(dbPath_.string() + suffix, ec);
                if (ec) {
                    engine::Log::Error("[DatabaseManager] cannot delete the invalid store " +
                                       dbPath_.string() + suffix + ": " + ec.message());
                    return false;
                }
            }
        }
        // The first CREATE opens the connection, and that open also creates the file.
        const bool created = CreateTables();
        if (created) EnableWriteAheadLog();
        Release();
        return created;
    } catch (const DatabaseException& e) {
        // OpenDB's exception ends here. If it came from the check, nothing has been deleted yet
        // and the existing file stays.
        Release();
        engine::Log::Error(std::string("[DatabaseManager] Initialize ") + e.what());
        return false;
    }
}

DatabaseManager::StoreCheck DatabaseManager::CheckStore() {
    // Only SQLite's own verdict condemns a file it cannot read; any other failure leaves it alone.
    const auto failed = [this] {
        return lastErrorCode_ == SQLITE_CORRUPT || lastErrorCode_ == SQLITE_NOTADB ? StoreCheck::Corrupt
                                                                                   : StoreCheck::Unreadable;
    };
    // Exactly one table per strategy, each as this client creates it.
    const int64_t tables = ExecuteCount(kTableCountSql);
    // The error must be tested before the count, because ExecuteCount returns 0 both for a failure
    // and for a store without tables. Only the second may lead to the file being replaced.
    if (lastErrorCode_ != SQLITE_OK) return failed();
    if (tables != kStrategyCount) return StoreCheck::NotTheLogs;
    for (int i = 0; i < kStrategyCount; ++i) {
        const auto strategy = static_cast<LogSendStrategy>(i);
        const std::array<SqlValue, 1> name{std::string(LogSendStrategyName(strategy))};
        int fieldCount = 0;
        const auto schema = ExecuteReader(kTableSchemaSql, fieldCount, name);
        if (lastErrorCode_ != SQLITE_OK) return failed();
        // One row of one column gives exactly one value; a table missing under this name gives
        // none.
        if (schema.size() != 1 || TextOf(schema[0]) != StatementsOf(strategy).create)
            return StoreCheck::NotTheLogs;
    }
    return StoreCheck::Valid;
}

// Goes on after a failure and reports it at the end. A partial set of tables does not pass
// CheckStore, so the next Initialize replaces the file.
bool DatabaseManager::CreateTables() {
    bool created = true;
    for (int i = 0; i < kStrategyCount; ++i) {
        if (ExecuteNoNQuery(StatementsOf(static_cast<LogSendStrategy>(i)).create) < 0) created = false;
    }
    return created;
}

void DatabaseManager::EnableWriteAheadLog() {
    // A commit is then one append to the log file, which the system holds once write() returns: a killed
    // process loses no committed row. The mode stays with the file; a store that cannot switch (busy, or a
    // file system without shared memory) keeps its rollback journal and works as before.
    int fieldCount = 0;
    const auto mode = ExecuteReader("PRAGMA journal_mode=WAL", fieldCount);
    if (mode.size() != 1 || TextOf(mode[0]) != "wal")
        engine::Log::Warning("[DatabaseManager] the store keeps its rollback journal: " + dbPath_.string());
    // OpenDB picks the sync level from the journal mode it finds when connecting. Closing here
    // lets the next connection see the new mode; this one would keep full syncs.
    Release();
}

// Statements are finalized before their connection closes. A transaction still open is rolled
// back. The path is kept, so the next statement can reconnect.
void DatabaseManager::Release() {
    statements_.clear();
    connection_.reset();
}

// Returns a borrowed pointer that is valid until Release.
sqlite3* DatabaseManager::OpenDB() {
    if (connection_) return connection_.get();
    if (dbPath_.empty()) throw DatabaseException("OpenDB: the store has not been initialized");
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(dbPath_.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a handle even when opening fails, and that handle must be closed
    // too, so it is wrapped before the result is checked.
    std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    if (rc != SQLITE_OK) {
        const std::string reason = opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
        throw DatabaseException("OpenDB " + dbPath_.string() + ": " + reason);
    }
    // A statement that meets another connection's lock retries for up to this time before it fails
    // as busy.
    sqlite3_busy_timeout(opened, static_cast<int>(busyTimeout_.count()));
    // In write-ahead logging, NORMAL syncs at checkpoints only: a power cut may lose the last commits, a
    // killed process none. A rollback journal keeps the default, full syncs.
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(opened, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
        if (text != nullptr && std::string_view(text) == "wal")
            sqlite3_exec(opened, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    // Finalizing null does nothing, so this also covers a failed prepare.
    sqlite3_finalize(mode);
    connection_ = std::move(connection);
    return connection_.get();
}

// Returns a statement ready to step, or null after logging why it could not be prepared or bound.
// Clearing lastErrorCode_ first makes the code describe this run alone.
sqlite3_stmt* DatabaseManager::Arm(std::string_view sql, std::span<const SqlValue> parameters) {
    lastErrorCode_ = SQLITE_OK;
    sqlite3* connection = OpenDB();
    // A copy, because a string_view need not end in a zero byte. It is also the cache key, so
    // texts that differ only in spacing are prepared separately.
    const std::string key(sql);
    auto found = statements_.find(key);
    if (found == statements_.end()) {
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(connection, key.c_str(), static_cast<int>(key.size() + 1), &prepared, &tail);
        std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
        // Blank text prepares without error but gives no statement, so it is reported as misuse.
        if (rc != SQLITE_OK || statement == nullptr) {
            LogStoreError("OpenDB", sql, rc != SQLITE_OK ? sqlite3_errmsg(connection) : "empty statement",
                          rc != SQLITE_OK ? rc : SQLITE_MISUSE);
            return nullptr;
        }
        // A second statement in the text would be skipped without a word: refuse it.
        for (; tail != nullptr && *tail != '\0'; ++tail) {
            // Spaces and semicolons may follow: "SELECT 1; " passes, while "SELECT 1; SELECT 2" is
            // refused at the second S. A trailing comment is refused as well.
            if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') {
                LogStoreError("OpenDB", sql, "more than one statement", SQLITE_MISUSE);
                return nullptr;
            }
        }
        // This finalizes every cached statement, so Arm must not be called while an ArmedStatement
        // from an earlier call is still alive.
        if (statements_.size() >= kMaxCachedStatements) statements_.clear();
        found = statements_.emplace(key, std::move(statement)).first;
    }
    sqlite3_stmt* statement = found->second.get();
    const int expected = sqlite3_bind_parameter_count(statement);
    // SQLite treats an unbound parameter as NULL, so a missing value would otherwise go unnoticed.
    if (expected != static_cast<int>(parameters.size())) {
        LogStoreError(
            "OpenDB", sql,
            "expected " + std::to_string(expected) + " parameters, got " + std::to_string(parameters.size()),
            SQLITE_MISUSE);
        return nullptr;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (const auto* text = std::get_if<std::string>(&parameters[i])) {
            // The value outlives the run: the caller's parameters stay alive for the whole call.
            rc =
                sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
        } else if (const auto* number = std::get_if<int64_t>(&parameters[i])) {
            rc = sqlite3_bind_int64(statement, index, *number);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK) {
            LogStoreError("OpenDB", sql, sqlite3_errmsg(connection), rc);
            // The caller gets null and so has nothing to clean up; text bound before the failure
            // would leave dangling pointers in the cached statement.
            sqlite3_clear_bindings(statement);
            return nullptr;
        }
    }
    return statement;
}

// Returns the number of rows changed, or -1 on failure. A success may be 0, as for BEGIN, so
// callers test for a negative value.
int DatabaseManager::ExecuteNoNQuery(std::string_view sql, std::span<const SqlValue> parameters) {
    ArmedStatement statement(Arm(sql, parameters));
    if (statement.get() == nullptr) return -1;
    // Counted around the run: sqlite3_changes keeps the last insert's count through BEGIN, CREATE and the
    // like.
    const sqlite3_int64 before = sqlite3_total_changes64(connection_.get());
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE) {
        LogStoreError("ExecuteNoNQuery", sql, sqlite3_errmsg(connection_.get()), rc);
        return -1;
    }
    // A total of 40 before the run and 43 after it gives 3.
    return static_cast<int>(sqlite3_total_changes64(connection_.get()) - before);
}

// Reads the first column of the first row. No row and a failure both give 0; only lastErrorCode_
// tells them apart.
int64_t DatabaseManager::ExecuteCount(std::string_view sql, std::span<const SqlValue> parameters) {
    ArmedStatement statement(Arm(sql, parameters));
    if (statement.get() == nullptr) return 0;
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) return sqlite3_column_int64(statement.get(), 0);
    if (rc != SQLITE_DONE) LogStoreError("ExecuteCount", sql, sqlite3_errmsg(connection_.get()), rc);
    return 0;
}

// Returns the rows as one flat list: with 8 columns, two rows give 16 values, and column 2 of the
// second row is at 8 + 2 = 10. fieldCount stays 0 when there is no row. If a step fails, the rows
// read before it are still returned.
std::vector<SqlValue> DatabaseManager::ExecuteReader(std::string_view sql, int& fieldCount,
                                                     std::span<const SqlValue> parameters) {
    std::vector<SqlValue> values;
    fieldCount = 0;
    ArmedStatement statement(Arm(sql, parameters));
    if (statement.get() == nullptr) return values;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        fieldCount = sqlite3_column_count(statement.get());
        for (int column = 0; column < fieldCount; ++column) {
            switch (sqlite3_column_type(statement.get(), column)) {
                case SQLITE_NULL:
                    values.emplace_back(nullptr);
                    break;
                case SQLITE_INTEGER:
                    values.emplace_back(sqlite3_column_int64(statement.get(), column));
                    break;
                default: {
                    // Text (numbers in text columns too) as its bytes; read the pointer before the length.
                    const auto* bytes =
                        static_cast<const char*>(sqlite3_column_blob(statement.get(), column));
                    const int length = sqlite3_column_bytes(statement.get(), column);
                    // SQLite gives a null pointer for an empty value, which becomes an empty
                    // string here and so stays distinct from NULL.
                    values.emplace_back(bytes != nullptr ? std::string(bytes, static_cast<size_t>(length))
                                                         : std::string());
                }
            }
        }
    }
    if (rc != SQLITE_DONE) LogStoreError("ExecuteReader", sql, sqlite3_errmsg(connection_.get()), rc);
    return values;
}

int64_t DatabaseManager::GetGameTime(QVUtility::TicksType type) {
    return QVUtility::GetGameTime(type);
}

bool DatabaseManager::BeginTransaction() {
    // IMMEDIATE: the write lock is taken here, so no insert inside fails as busy halfway.
    return ExecuteNoNQuery("BEGIN IMMEDIATE") >= 0;
}

bool DatabaseManager::CommitTransaction() {
    if (ExecuteNoNQuery("COMMIT") >= 0) return true;
    RollbackTransaction();  // a commit that failed as busy leaves the transaction open
    return false;
}

void DatabaseManager::RollbackTransaction() {
    // ROLLBACK outside a transaction is an error, and SQLite may already have rolled back by
    // itself after some failures.
    if (InTransaction()) ExecuteNoNQuery("ROLLBACK");
}

bool DatabaseManager::InTransaction() const {
    // Autocommit is off exactly while an explicit transaction is open.
    return connection_ && sqlite3_get_autocommit(connection_.get()) == 0;
}

// A failed count also gives 0, so the result alone does not prove the table empty.
int64_t DatabaseManager::CountRows(LogSendStrategy strategy) {
    return ExecuteCount(StatementsOf(strategy).count);
}

int DatabaseManager::InsertRow(LogSendStrategy strategy, const TableEntity& entity) {
    // The event_value column receives the whole entity as percent-encoded JSON, not just the field
    // of that name.
    const std::array<SqlValue, 8> row{entity.event_code,        entity.event_type,
                                      entity.event_name,        entity.game_cd,
                                      entity.create_ts,         detail::PercentEncode(entity.ToJson()),
                                      entity.client_session_id, entity.ID};
    return ExecuteNoNQuery(StatementsOf(strategy).insert, row);
}

// Returns how many rows went, which may be fewer than asked: 5 from a table of 3 gives 3.
int DatabaseManager::DeleteOldestRows(LogSendStrategy strategy, int count) {
    if (count <= 0) return 0;  // SQLite reads a negative limit as none
    const std::array<SqlValue, 1> limit{static_cast<int64_t>(count)};
    return ExecuteNoNQuery(StatementsOf(strategy).deleteOldest, limit);
}

// An id that is not in the table gives 0, and a failure gives -1.
int DatabaseManager::DeleteRow(LogSendStrategy strategy, int64_t id) {
    const std::array<SqlValue, 1> key{id};
    return ExecuteNoNQuery(StatementsOf(strategy).deleteOne, key);
}

std::vector<TableEntity> DatabaseManager::ReadFirstRows(LogSendStrategy strategy, int count,
                                                        std::string_view gameCd) {
    if (count <= 0) return {};
    const std::array<SqlValue, 1> limit{static_cast<int64_t>(count)};
    int fieldCount = 0;
    const auto values = ExecuteReader(StatementsOf(strategy).readFirst, fieldCount, limit);
    std::vector<TableEntity> rows;
    // Also the way out for an empty table or a failed statement, where fieldCount is 0.
    if (fieldCount != 8) return rows;
    rows.reserve(values.size() / 8);
    // Steps one row at a time: 16 values give rows at 0 and 8. The bound keeps each read within a
    // complete row.
    for (size_t at = 0; at + 8 <= values.size(); at += 8) {
        TableEntity entity;
        entity.Category = static_cast<int>(strategy);
        entity.event_code = TextOf(values[at + 0]);
        entity.event_type = TextOf(values[at + 1]);
        entity.event_name = TextOf(values[at + 2]);
        entity.game_cd = std::string(gameCd);  // column 3 is not read: rows carry the current game code
        entity.create_ts = TextOf(values[at + 4]);
        // Undoes InsertRow's encoding, so event_value now holds the JSON of the whole stored
        // entity.
        entity.event_value = detail::PercentDecode(TextOf(values[at + 5]));
        entity.client_session_id = TextOf(values[at + 6]);
        entity.ID = IntegerOf(values[at + 7]);
        rows.push_back(std::move(entity));
    }
    return rows;
}

void DatabaseManager::LogStoreError(std::string_view operation, std::string_view sql, std::string_view error,
                                    int code) {
    // Keeps the primary code, which is the low byte: SQLITE_CORRUPT_INDEX, 779, becomes 11,
    // SQLITE_CORRUPT, the form CheckStore compares with.
    lastErrorCode_ = code & 0xFF;
    engine::Log::Error(QVUtility::Format(std::string(operation) + " errorLog:{0} ex:{1}", sql, error));
}

}  // namespace QV::Log
