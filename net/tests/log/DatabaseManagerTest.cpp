/*
 * Exercises the SQLite log store on a fresh file per test: records go in and out through
 * DatabaseManager, while a separate raw connection prepares files beforehand or inspects what
 * reached the disk, so the store's own reading code is not its only witness. Initialize has to
 * succeed before any row call; on a store that could not be opened, those calls throw. A statement
 * that fails on an open store instead gives a fallback return value and an error line, which the
 * tests catch with a log capture. Opening also decides whether an existing file is kept, replaced
 * or left alone because it is locked.
 */
#include "net/log/DatabaseManager.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "net/log/detail/PercentCoding.h"
#include "net/tests/log/RawStore.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using QV::Log::DatabaseException;
using QV::Log::DatabaseManager;
using QV::Log::LogSendStrategy;
using QV::Log::SqlValue;
using QV::Log::TableEntity;
using qvtest::RawStore;

// Compared as a whole vector with the names read from the file, so an extra table, a missing one
// or another order fails.
const std::vector<std::string> kTables = {"CacheSend", "DeviceInit", "Flexible", "Send"};

// Fills the fields a record needs and leaves the session id, category and retry count at their
// defaults. The game code "2006" is also the one most reads below pass in.
TableEntity Row(int64_t id, std::string eventValue = "{}") {
    TableEntity entity;
    entity.ID = id;
    entity.event_code = "2101110001";
    entity.event_type = "info";
    entity.event_name = "user_define_info";
    entity.game_cd = "2006";
    entity.create_ts = "1700000000000000000";
    entity.event_value = std::move(eventValue);
    return entity;
}

// Keeps the order of the rows, so comparing the result checks which rows came back and their order
// at once.
std::vector<int64_t> Ids(const std::vector<TableEntity>& rows) {
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.ID);
    return ids;
}

class DatabaseManagerTest : public testing::Test {
  protected:
    // Several tests provoke errors on purpose; silencing the console does not stop a log capture
    // from seeing them.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override {
        // Closes the database file before the folder that holds it goes away. It also runs after a
        // test whose Initialize failed, so releasing an unopened store must be harmless.
        db_.Release();
        engine::Log::SetConsoleEnabled(true);
    }

    testsupport::TempFolder folder_;
    const std::filesystem::path path_ = folder_.Path() / "QVLog.db";
    DatabaseManager db_;
};

TEST_F(DatabaseManagerTest, CreatesTheFourTablesWithTheStoreColumns) {
    ASSERT_TRUE(db_.Initialize(path_));
    RawStore raw(path_);
    EXPECT_EQ(kTables, raw.Tables());
    for (const auto& table : kTables) {
        SCOPED_TRACE(table);
        // name|type|notnull|pk of each column, in order
        EXPECT_EQ(
            (std::vector<std::string>{"event_code|VARCHAR|1|0", "event_type|VARCHAR|1|0",
                                      "event_name|VARCHAR|1|0", "game_cd|VARCHAR|1|0",
                                      "create_ts|VARCHAR|1|0", "event_value|VARCHAR|0|0",
                                      "client_session_id|VARCHAR|1|0", "ID|INTEGER|1|1"}),
            raw.Column(
                "SELECT name || '|' || type || '|' || \"notnull\" || '|' || pk FROM pragma_table_info('" +
                table + "')"));
        // The column listing shows that ID is the key but not the name of the constraint, so the
        // stored CREATE statement is read as well.
        const auto sql = raw.Column("SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
        ASSERT_EQ(1u, sql.size());
        EXPECT_NE(std::string::npos, sql[0].find("CONSTRAINT ID_PK PRIMARY KEY (ID)"));
    }
}

// Without a path, Initialize takes the folder from the application's configuration, which must
// therefore be set first. The test never creates "data" itself; the folder has to come into being
// on the way.
TEST_F(DatabaseManagerTest, StoreLivesInThePersistentDataFolder) {
    ASSERT_TRUE(engine::Application::Configure(folder_.Path(), folder_.Path() / "data", {}));
    ASSERT_TRUE(db_.Initialize());
    EXPECT_EQ(folder_.Path() / "data" / "QVLog.db", db_.DBPath());
    EXPECT_EQ(kTables, RawStore(db_.DBPath()).Tables());
}

// Each case puts a different foreign or broken file in place and expects Initialize to succeed
// with the four tables, all empty. Zero rows is the proof of replacement, since several of the
// files carry one.
TEST_F(DatabaseManagerTest, ReplacesAStoreThatIsNotTheLogsOwn) {
    struct Case {
        const char* name;
        const char* sql;       // run on a fresh file; null: the file is plain text
        bool damaged = false;  // the first page's tree header overwritten: SQLite reads it as corrupt
    };
    // The exact column list the store accepts, so every case built from it differs from a valid
    // store in one respect only.
    const std::string good =
        "event_code VARCHAR NOT NULL, event_type VARCHAR NOT NULL, event_name VARCHAR NOT NULL, "
        "game_cd VARCHAR NOT NULL, create_ts VARCHAR NOT NULL, event_value VARCHAR, "
        "client_session_id VARCHAR NOT NULL, ID INTEGER NOT NULL, CONSTRAINT ID_PK PRIMARY KEY (ID)";
    // Two correct tables and a row. Merely adding the two absent tables would keep that row and
    // fail the count.
    const std::string two = "CREATE TABLE Send (" + good + "); CREATE TABLE Flexible (" + good +
                            "); INSERT INTO Send VALUES ('a','b','c','d','e','f','',1);";
    // Holds all four correct tables plus two more, so a check that only looks for the expected
    // ones would wrongly keep it.
    const std::string six = two + "CREATE TABLE DeviceInit (" + good + "); CREATE TABLE CacheSend (" + good +
                            "); CREATE TABLE Extra1 (x); CREATE TABLE Extra2 (y);";
    // The right number of tables under wrong names, which a check that only counts tables would
    // miss.
    const std::string otherNames =
        "CREATE TABLE A (x); CREATE TABLE B (x); CREATE TABLE C (x); CREATE TABLE D (x);";
    // Names and number are right and three tables are correct; only CacheSend lacks columns, so
    // every table's layout has to be examined, not just the first.
    const std::string missingColumn =
        "CREATE TABLE Send (" + good + "); CREATE TABLE Flexible (" + good + "); CREATE TABLE DeviceInit (" +
        good + "); CREATE TABLE CacheSend (event_code VARCHAR NOT NULL, ID INTEGER NOT NULL);";
    // A fully valid store with one row. The overwritten bytes are the only reason to replace it.
    const std::string four = "CREATE TABLE Send (" + good + "); CREATE TABLE Flexible (" + good +
                             "); CREATE TABLE DeviceInit (" + good + "); CREATE TABLE CacheSend (" + good +
                             "); INSERT INTO Send VALUES ('a','b','c','d','e','f','',1);";
    const Case cases[] = {
        {"two tables", two.c_str()},
        {"six tables", six.c_str()},
        {"four tables of other names", otherNames.c_str()},
        {"a table with other columns", missingColumn.c_str()},
        {"a text file", nullptr},
        {"the log's tables, corrupt", four.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path_);
        if (c.sql == nullptr) {
            folder_.Write("QVLog.db",
                          "not a database, just some text that is long enough to look like a header");
        } else {
            RawStore(path_).Exec(c.sql);
        }
        if (c.damaged) {
            // Opening for both reading and writing keeps the contents; output mode alone would
            // truncate the file, and an empty file is a different case from a corrupt one.
            std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
            // The SQLite file header takes the first 100 bytes and the first page's tree header
            // follows it. Writing from there leaves the signature intact, so the file still passes
            // for a database until its schema is read.
            file.seekp(100);
            file.write("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
        }
        ASSERT_TRUE(db_.Initialize(path_));
        RawStore raw(path_);
        EXPECT_EQ(kTables, raw.Tables());
        for (const auto& table : kTables) EXPECT_EQ(0, raw.Count(table)) << table;
    }
}

// The counterpart to the replacement test: a store with the right tables is kept along with its
// rows, whatever journal mode it was left in.
TEST_F(DatabaseManagerTest, KeepsAValidStoreWithItsRows) {
    ASSERT_TRUE(db_.Initialize(path_));
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::CacheSend, Row(5)));
    db_.Release();
    // Leaving write-ahead mode needs sole access to the file, hence the Release just before.
    RawStore(path_).Exec("PRAGMA journal_mode=DELETE");  // as a store of an earlier client

    DatabaseManager again;
    ASSERT_TRUE(again.Initialize(path_));
    EXPECT_EQ(1, again.CountRows(LogSendStrategy::CacheSend));
    EXPECT_EQ(std::vector<int64_t>{5}, Ids(again.ReadFirstRows(LogSendStrategy::CacheSend, 10, "2006")));
    // Write-ahead logging from now on, syncing at checkpoints only.
    EXPECT_EQ(std::vector<std::string>{"wal"}, RawStore(path_).Column("PRAGMA journal_mode"));
    // The value 1 is SQLite's NORMAL. This setting belongs to a connection and is not stored in
    // the file, so it is asked through the manager, while the journal mode can be read from any
    // connection.
    EXPECT_EQ(1, again.ExecuteCount("PRAGMA synchronous"));
    again.Release();
}

// A second client starting on the same data folder while the first holds the store locked: the store is
// another connection's work in progress, not a broken file. Replacing it would leave the first client
// writing into a deleted file ("database disk image is malformed") and lose its rows.
TEST_F(DatabaseManagerTest, KeepsAStoreThatAnotherConnectionHoldsLocked) {
    struct Case {
        const char* what;
        const char* journal;
        const char* lock;
    };
    // In write-ahead mode readers normally pass a writer, so an open transaction alone would not
    // keep the second client out; the exclusive locking mode does.
    const Case cases[] = {
        {"rollback journal, exclusive transaction", "DELETE", "BEGIN EXCLUSIVE"},
        {"write-ahead log, exclusive locking", "WAL", "PRAGMA locking_mode=EXCLUSIVE; BEGIN IMMEDIATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and shared-memory files belong to the database beside them; leftovers from the
        // previous case must not meet a new file of the same name.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
        {
            // The scope closes the first manager, so the holder can change the journal mode and
            // take its lock.
            DatabaseManager first;
            ASSERT_TRUE(first.Initialize(path_));
            ASSERT_EQ(1, first.InsertRow(LogSendStrategy::Send, Row(1)));
        }
        {
            RawStore holder(path_);
            // The order matters: the journal mode cannot be switched once the transaction has
            // begun. The insert that follows stays uncommitted, so the second client meets real
            // work in progress.
            holder.Exec(std::string("PRAGMA journal_mode=") + c.journal);
            holder.Exec(c.lock);
            holder.Exec("INSERT INTO Send VALUES ('a','b','c','d','e','f','',2)");

            engine::LogCapture log;
            DatabaseManager second(std::chrono::milliseconds(20));
            // A check that cannot be made is not a failed check: Initialize gives up and reports
            // it instead of replacing the file.
            EXPECT_FALSE(second.Initialize(path_));
            EXPECT_TRUE(
                log.Contains(engine::LogType::Error, "[DatabaseManager] cannot check the store, kept"));
            EXPECT_TRUE(std::filesystem::exists(path_));

            // The holder goes on as if nothing happened.
            holder.Exec("COMMIT");
            holder.Exec("INSERT INTO Send VALUES ('a','b','c','d','e','f','',3)");
            // Row 1 came from the first manager, row 2 from the transaction and row 3 after its
            // commit, so 3 means that none was lost.
            EXPECT_EQ(3, holder.Count("Send"));
        }
        // Opened after the holder's scope has ended, because exclusive locking mode keeps its lock
        // even after the commit. Finding all three ids through a new connection shows they are in
        // the file at this path.
        DatabaseManager later;
        ASSERT_TRUE(later.Initialize(path_));
        EXPECT_EQ((std::vector<int64_t>{1, 2, 3}),
                  Ids(later.ReadFirstRows(LogSendStrategy::Send, 10, "2006")));
    }
}

// Values with quotes, semicolons and SQL text must arrive as data. Pasted into a statement, the
// first would end the string and drop the table.
TEST_F(DatabaseManagerTest, StoresEveryValueVerbatim) {
    ASSERT_TRUE(db_.Initialize(path_));
    TableEntity entity = Row(7, "'); DROP TABLE Send;--");
    entity.event_code = "x'); DELETE FROM Send;--";
    entity.event_type = "qu\"ote's";
    // The "%41" must come back as it is, not as "A": percent coding applies to the event_value
    // column alone.
    entity.event_name = "ü 名前 \\ %41";
    // An empty string is not NULL, so it satisfies the NOT NULL column and comes back empty.
    entity.create_ts = "";
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Send, entity));

    const auto rows = db_.ReadFirstRows(LogSendStrategy::Send, 10, "2006");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(entity.event_code, rows[0].event_code);
    EXPECT_EQ(entity.event_type, rows[0].event_type);
    EXPECT_EQ(entity.event_name, rows[0].event_name);
    EXPECT_EQ("", rows[0].create_ts);
    // The event_value column holds the whole record; the record's own event_value comes back unchanged.
    EXPECT_EQ(entity.ToJson(), rows[0].event_value);
    EXPECT_EQ("'); DROP TABLE Send;--", TableEntity::FromJson(rows[0].event_value).event_value);
    EXPECT_EQ(kTables, RawStore(path_).Tables());
}

// Letters, digits and "-_.~" stay; every other byte becomes '%' and two upper-case hex digits.
// Coding works on bytes, so the two-byte ü becomes %C3%BC and even a lone 0xFF survives the round
// trip.
TEST_F(DatabaseManagerTest, EventValueColumnIsPercentEncoded) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"{\"k\":\"\xC3\xBC 1\"}", "%7B%22k%22%3A%22%C3%BC%201%22%7D"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a+b/c?d=e&f%", "a%2Bb%2Fc%3Fd%3De%26f%25"},
        {"", ""},
        {std::string("\x00 \x7F\xFF", 4), "%00%20%7F%FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.encoded, QV::Log::detail::PercentEncode(c.text));
        EXPECT_EQ(c.text, QV::Log::detail::PercentDecode(c.encoded));
    }
    // A stray '%' is kept when it starts no escape.
    EXPECT_EQ("100% %4 %zz", QV::Log::detail::PercentDecode("100% %4 %zz"));

    ASSERT_TRUE(db_.Initialize(path_));
    const TableEntity entity = Row(9, "{\"event_info\":{\"k\":\"\xC3\xBC 1\"}}");
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Flexible, entity));
    // Read through the raw connection because ReadFirstRows already decodes the column and would
    // hide its stored form.
    const auto stored = RawStore(path_).Column("SELECT event_value FROM Flexible");
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(QV::Log::detail::PercentEncode(entity.ToJson()), stored[0]);
    EXPECT_NE(std::string::npos, stored[0].find("%C3%BC%201"));
}

// The game code passed to the read is stamped on the rows and does not filter them: a row stored
// under "1111" is found with "2077" and carries that. Category comes from the table read, and the
// retry count of 4 is not stored, so it returns as 0.
TEST_F(DatabaseManagerTest, ReadBackTakesTheCurrentGameCodeAndTheTable) {
    ASSERT_TRUE(db_.Initialize(path_));
    TableEntity entity = Row(3);
    entity.game_cd = "1111";
    entity.CurrentRetryCount = 4;
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::CacheSend, entity));
    const auto rows = db_.ReadFirstRows(LogSendStrategy::CacheSend, 1, "2077");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("2077", rows[0].game_cd);
    EXPECT_EQ(static_cast<int>(LogSendStrategy::CacheSend), rows[0].Category);
    EXPECT_EQ(0, rows[0].CurrentRetryCount);
    EXPECT_EQ("", rows[0].client_session_id);
    EXPECT_EQ(3, rows[0].ID);
}

TEST_F(DatabaseManagerTest, RowsAreKeyedAndOrderedById) {
    ASSERT_TRUE(db_.Initialize(path_));
    // Inserted out of order, so the sorted result below cannot be an effect of insertion order;
    // the limit of 3 then cuts off the highest id, 40.
    for (int64_t id : {30, 10, 20, 40}) ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Send, Row(id)));
    EXPECT_EQ((std::vector<int64_t>{10, 20, 30}), Ids(db_.ReadFirstRows(LogSendStrategy::Send, 3, "2006")));

    // Same ID again: the second row replaces the first.
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Send, Row(20, "{\"second\":1}")));
    auto rows = db_.ReadFirstRows(LogSendStrategy::Send, 10, "2006");
    ASSERT_EQ((std::vector<int64_t>{10, 20, 30, 40}), Ids(rows));
    EXPECT_EQ("{\"second\":1}", TableEntity::FromJson(rows[1].event_value).event_value);

    // Oldest means the lowest id: this removes 10, although 30 was inserted first.
    EXPECT_EQ(1, db_.DeleteOldestRows(LogSendStrategy::Send, 1));
    EXPECT_EQ(1, db_.DeleteRow(LogSendStrategy::Send, 40));
    // The result is the number of rows removed, so deleting an absent id gives 0 and is not an
    // error.
    EXPECT_EQ(0, db_.DeleteRow(LogSendStrategy::Send, 40));
    EXPECT_EQ(0, db_.DeleteOldestRows(LogSendStrategy::Send, -1));  // no limit means nothing, not all
    EXPECT_EQ((std::vector<int64_t>{20, 30}), Ids(db_.ReadFirstRows(LogSendStrategy::Send, 10, "2006")));
    EXPECT_EQ(2, db_.CountRows(LogSendStrategy::Send));
    EXPECT_EQ(0, db_.CountRows(LogSendStrategy::DeviceInit));
}

// Each way of running a statement has its own fallback after an error: -1 for a change, 0 for a
// count, and the values read so far for a reader. A count of 0 therefore does not prove an empty
// table; only the log tells the two apart.
TEST_F(DatabaseManagerTest, StoreErrorsAreLoggedWithTheStatement) {
    ASSERT_TRUE(db_.Initialize(path_));
    // The lowest 64-bit integer has no positive counterpart in range, so SQLite's abs() fails on
    // it while running, after the statement has compiled without error.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    engine::LogCapture log;

    // A NOT NULL column given null fails while running.
    const std::string insert = "INSERT INTO Send (event_code, ID) VALUES (?1, ?2)";
    const std::array<SqlValue, 2> nullCode{nullptr, int64_t{1}};
    EXPECT_EQ(-1, db_.ExecuteNoNQuery(insert, nullCode));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "ExecuteNoNQuery errorLog:" + insert + " ex:NOT NULL constraint failed"));

    const std::string overflow = "SELECT abs(?1)";  // integer overflow while running
    const std::array<SqlValue, 1> min{kMin};
    EXPECT_EQ(0, db_.ExecuteCount(overflow, min));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "ExecuteCount errorLog:" + overflow + " ex:integer overflow"));

    // A read that fails on its second row keeps the first.
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Send, Row(1)));
    ASSERT_EQ(1, db_.InsertRow(LogSendStrategy::Send, Row(kMin)));
    // Descending order puts id 1 before the failing row; ascending, the read would fail at once
    // and keep nothing. Values come back as one flat list, here {1, 1}, which the field count of 2
    // splits into rows.
    const std::string read = "SELECT ID, abs(ID) FROM Send ORDER BY ID DESC";
    int fieldCount = 0;
    const auto values = db_.ExecuteReader(read, fieldCount);
    EXPECT_EQ((std::vector<SqlValue>{int64_t{1}, int64_t{1}}), values);
    EXPECT_EQ(2, fieldCount);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "ExecuteReader errorLog:" + read + " ex:integer overflow"));

    // Statements that cannot be armed: bad text, wrong parameter count, a second statement.
    const std::string bad[] = {"SELEC nothing", "DELETE FROM Send WHERE ID = ?1",
                               "DELETE FROM Send; DROP TABLE Send"};
    for (const auto& sql : bad) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(-1, db_.ExecuteNoNQuery(sql));
        // The message names OpenDB and not ExecuteNoNQuery, which shows that the statement was
        // refused before it ran.
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "OpenDB errorLog:" + sql + " ex:"));
    }
    EXPECT_EQ(kTables, RawStore(path_).Tables());
}

// SQLite does not create missing folders, so the open fails: Initialize returns false and logs one
// error. Later calls throw instead of giving 0 or -1, so a caller can tell an absent store from a
// failed statement.
TEST_F(DatabaseManagerTest, StoreThatCannotBeOpenedIsPassedToTheCaller) {
    engine::LogCapture log;
    const auto unreachable = folder_.Path() / "missing" / "QVLog.db";
    EXPECT_FALSE(db_.Initialize(unreachable));
    EXPECT_EQ(1u, log.Count(engine::LogType::Error));
    EXPECT_THROW(db_.CountRows(LogSendStrategy::Send), DatabaseException);
    EXPECT_THROW(db_.InsertRow(LogSendStrategy::Send, Row(1)), DatabaseException);
}

}  // namespace
