/*
 * Tests the path of a log record from a strategy's queue to its SQLite table. A test queues texts
 * on a StrategyTable and calls LogPipeline::UpdateService(), which parses them, wraps them in the
 * envelope for their event code and inserts them as rows. The results are read back from the
 * database, from the strategies' row counts and from StatisticData, and these must agree even when
 * an insert fails. Most tests run the pass on their own thread, so nothing moves between steps;
 * the last one runs it on a real EngQVCoreThread.
 */
#include "net/log/LogPipeline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/DatabaseManager.h"
#include "net/log/EngQVCoreThread.h"
#include "net/log/LogRecords.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using QV::Log::DatabaseManager;
using QV::Log::EngQVCoreThread;
using QV::Log::InitInfo;
using QV::Log::IThreadService;
using QV::Log::LogPipeline;
using QV::Log::LogRecords;
using QV::Log::LogSendStrategy;
using QV::Log::StatisticData;
using QV::Log::StrategyTable;
using QV::Log::TableEntity;
using QVFramework::JsonDictionary;
using QVFramework::QVUtility;

// Plain ints because StatisticData::Item() takes one; elsewhere a LogSendStrategy is cast to int
// for the same purpose.
constexpr int kDeviceInit = 0, kSend = 1, kCacheSend = 2, kFlexible = 3;
// The envelope test repeats this event_info object literally in its expected text, so the two have
// to change together.
const char* const kPayInfo = "{\"event_info\":{\"type\":\"Pay\",\"name\":\"buy\",\"extra\":\"x1\"}}";

// A pending text as the report entry points build it.
std::string Pending(const std::string& code, const std::string& eventValue,
                    const std::string& type = "info") {
    JsonDictionary record;
    record.Set("event_type", type);
    record.Set("event_name", "user_define_" + type);
    record.Set("event_code", code);
    record.Set("create_ts", "1700000000000000000");
    record.Set("game_cd", "2006");
    // Set as a string, not as an object: the result is JSON inside JSON. An eventValue of {"a":1}
    // appears in the text as "{\"a\":1}", and the pipeline has to parse it separately from the
    // record around it.
    record.Set("event_value", eventValue);
    return QVUtility::Json::ToJson(record);
}

class LogPipelineTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(engine::Prefs::Open(folder_.Path() / "prefs.json"));
        ASSERT_TRUE(db_.Initialize(path_));
    }
    // Runs before the fixture's members are destroyed, so the database is released while its
    // folder still exists.
    void TearDown() override {
        db_.Release();
        engine::Log::SetConsoleEnabled(true);
    }

    // "2006" is the game_cd that Pending() writes, and 1000 is above the number of rows any test
    // here puts in a table.
    std::vector<TableEntity> Rows(LogSendStrategy strategy) {
        return db_.ReadFirstRows(strategy, 1000, "2006");
    }
    // The stored record's own event_value (the row's column holds the whole record).
    std::string StoredEventValue(LogSendStrategy strategy) {
        const auto rows = Rows(strategy);
        // Returning the row count as text makes a failed comparison show how many rows there were,
        // instead of reading a row that may not exist.
        if (rows.size() != 1) return "rows: " + std::to_string(rows.size());
        return TableEntity::FromJson(rows[0].event_value).event_value;
    }
    // Writes rows with IDs 1 to `rows` straight into the table, past the pipeline, so a strategy's
    // DBDataCount() knows of them only if the pipeline's first pass comes later. The small IDs
    // make them older than any row the pipeline stores, since that gets a nanosecond time as its
    // ID. One transaction spares SQLite a commit for each insert. A failed ASSERT here leaves this
    // helper but not the calling test.
    void Fill(LogSendStrategy strategy, int rows) {
        ASSERT_EQ(0, db_.ExecuteNoNQuery("BEGIN"));
        TableEntity entity = TableEntity::FromJson(Pending("2101110001", "{}"));
        for (int id = 1; id <= rows; ++id) {
            entity.ID = id;
            ASSERT_EQ(1, db_.InsertRow(strategy, entity));
        }
        ASSERT_EQ(0, db_.ExecuteNoNQuery("COMMIT"));
    }

    // Declaration order matters from here on: path_ is built from folder_, and pipeline_ is handed
    // the four objects before it, so it is constructed last and destroyed first.
    testsupport::TempFolder folder_;
    const std::filesystem::path path_ = folder_.Path() / "QVLog.db";
    DatabaseManager db_;
    StrategyTable strategies_;
    LogRecords records_;
    StatisticData statistics_;
    LogPipeline pipeline_{db_, strategies_, records_, statistics_};
};

TEST_F(LogPipelineTest, FirstPassCountsTheRowsOfEachTable) {
    Fill(LogSendStrategy::Send, 3);
    Fill(LogSendStrategy::Flexible, 1);
    // The counting belongs to the first pass, not to construction, so the flag is still false
    // here.
    EXPECT_FALSE(pipeline_.DbDataCountInit());
    EXPECT_FALSE(pipeline_.UpdateService());
    EXPECT_TRUE(pipeline_.DbDataCountInit());
    EXPECT_EQ(3, strategies_[LogSendStrategy::Send].DBDataCount());
    EXPECT_EQ(1, strategies_[LogSendStrategy::Flexible].DBDataCount());
    EXPECT_EQ(0, strategies_[LogSendStrategy::DeviceInit].DBDataCount());

    Fill(LogSendStrategy::CacheSend, 2);  // later rows are not counted again
    pipeline_.UpdateService();
    // The table holds two rows by now, yet the count stays 0: after the first pass it follows what
    // the pipeline itself stores.
    EXPECT_EQ(0, strategies_[LogSendStrategy::CacheSend].DBDataCount());
}

TEST_F(LogPipelineTest, StoresEveryWaitingTextInOnePass) {
    // 400 is also the row cap of the Send table (see the full-table test), so this is the largest
    // batch that fits without pushing out an older row.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(strategies_[LogSendStrategy::Send].Enqueue(Pending("2100410009", kPayInfo, "error")));
    }
    for (int i = 0; i < 3; ++i)
        strategies_[LogSendStrategy::CacheSend].Enqueue(Pending("2101010001", kPayInfo, "warning"));
    strategies_[LogSendStrategy::Flexible].Enqueue(Pending("2101110001", kPayInfo));
    strategies_[LogSendStrategy::DeviceInit].EnqueueUncapped(Pending("2100210045", "{}"));

    EXPECT_FALSE(pipeline_.UpdateService());  // nothing left for a second pass
    EXPECT_EQ(400u, Rows(LogSendStrategy::Send).size());
    EXPECT_EQ(3u, Rows(LogSendStrategy::CacheSend).size());
    EXPECT_EQ(1u, Rows(LogSendStrategy::Flexible).size());
    EXPECT_EQ(400, strategies_[LogSendStrategy::Send].DBDataCount());
    EXPECT_EQ(3, strategies_[LogSendStrategy::CacheSend].DBDataCount());
    for (auto& strategy : strategies_) EXPECT_EQ(0, strategy.PendingCount());
    // Strategy by strategy, each in the order its texts were queued.
    EXPECT_LT(Rows(LogSendStrategy::DeviceInit).back().ID, Rows(LogSendStrategy::Send).front().ID);
    EXPECT_LT(Rows(LogSendStrategy::Send).back().ID, Rows(LogSendStrategy::CacheSend).front().ID);
    EXPECT_LT(Rows(LogSendStrategy::CacheSend).back().ID, Rows(LogSendStrategy::Flexible).front().ID);
    // No text was dropped, pushed out or failed to store, so no statistic has changed.
    EXPECT_FALSE(statistics_.Dirty());
}

// A store that fills up in the middle of a pass: SQLite undoes the pass's transaction, so the rows inserted
// before the failure are gone too. Each text must end up either stored or counted as not saved, and each
// table's count must be what the table holds, or the next full-table check goes wrong.
TEST_F(LogPipelineTest, TransactionUndoneMidPassLeavesCountsTrue) {
    // These five rows bring Send's count to 5 before the failing pass, so a rollback has to return
    // it to the rows already there and not to 0.
    Fill(LogSendStrategy::Send, 5);
    pipeline_.UpdateService();  // counts the rows
    // 60 such texts come to more than 180,000 bytes, while 40 extra pages of SQLite's default
    // 4,096 bytes hold 163,840. Send is stored before Flexible, so the big texts meet the limit
    // first.
    const std::string big(3000, 'b');
    for (int i = 0; i < 60; ++i) {
        strategies_[LogSendStrategy::Send].Enqueue(
            Pending("2100410009", "{\"event_info\":{\"extra\":\"" + big + "\"}}", "error"));
        strategies_[LogSendStrategy::Flexible].Enqueue(Pending("2101110001", kPayInfo));
    }
    // The limit is set relative to the current size, so it does not depend on how many pages the
    // schema and the first rows take.
    const int64_t pages = db_.ExecuteCount("PRAGMA page_count");
    ASSERT_GE(db_.ExecuteNoNQuery("PRAGMA max_page_count = " + std::to_string(pages + 40)), 0);
    engine::LogCapture log;
    pipeline_.UpdateService();

    EXPECT_TRUE(log.Contains(engine::LogType::Error, "database or disk is full"));
    struct Table {
        LogSendStrategy strategy;
        int before;
    };
    for (const Table t : {Table{LogSendStrategy::Send, 5}, Table{LogSendStrategy::Flexible, 0}}) {
        SCOPED_TRACE(QV::Log::LogSendStrategyName(t.strategy));
        // Asked of the database itself, as the reference for the strategy's running count.
        const int held = static_cast<int>(db_.CountRows(t.strategy));
        EXPECT_EQ(held, strategies_[t.strategy].DBDataCount());
        // Rows gained plus failures must make up the 60 queued texts. If 10 of Send's texts
        // survived, the table would hold 15: 15 - 5 + 50 failures = 60. A text lost in the
        // rollback without being counted would make the sum too small, one counted twice too
        // large.
        EXPECT_EQ(60, held - t.before + statistics_.Item(static_cast<int>(t.strategy)).saveDbFailed);
    }
    EXPECT_GT(statistics_.Item(kSend).saveDbFailed, 1);  // not only the row that hit the limit
    // SQLite does not nest transactions, so one left open would make the BEGIN of a later pass
    // fail.
    EXPECT_FALSE(db_.InTransaction());
}

// Compares whole stored texts, so key order counts, and so does the difference between an empty
// string and null.
TEST_F(LogPipelineTest, WrapsEventValueInTheEnvelopeOfItsCode) {
    records_.SetClientSessionId("S1");
    records_.Update([](InitInfo& info) {
        info.UserInfo.bundle_id = "com.qv.game";
        info.UserInfo.platform = "Android";
    });
    records_.SetHotUpdateVersion("1.0.3");
    records_.SetNetType(2);

    // User fields that were never set are written as "" here, unlike the device texts further
    // down, which are null.
    const std::string user =
        "\"user_info\":{\"bundle_id\":\"com.qv.game\",\"server_id\":\"\",\"user_id\":\"\",\"session_id\":"
        "\"S1\","
        "\"user_name\":\"\",\"account\":\"\",\"lv\":\"\",\"vip\":\"\",\"platform\":\"Android\",\"sub_"
        "package\":\"\"}";
    // An opening fragment: the outer brace stays open until the event_info part is appended. This
    // short device_info goes with info and warning codes and with events sent by the caller.
    const std::string session =
        "{\"device_info\":{\"hotupdate_version\":\"1.0.3\",\"net_type\":2,\"net_strength\":0,\"tx_"
        "bandwidth\":0,"
        "\"rx_bandwidth\":0,\"is_pc_emulator\":0}," +
        user;
    // Before Init the extra device record's texts were never set.
    const std::string extra =
        "{\"device_info\":{\"hotupdate_version\":\"1.0.3\",\"sm_id\":null,\"appsflyer_id\":null,\"app_"
        "version\":null,"
        "\"device_model\":null,\"device_name\":null,\"os_version\":null,\"net_type\":2,\"net_strength\":0,"
        "\"tx_bandwidth\":0,\"rx_bandwidth\":0,\"is_pc_emulator\":0}," +
        user;
    // Starts with the comma that joins it to either fragment and ends with the brace that closes
    // the envelope.
    const std::string payInfo = ",\"event_info\":{\"type\":\"Pay\",\"name\":\"buy\",\"extra\":\"x1\"}}";

    struct Case {
        const char* what;
        std::string code;
        LogSendStrategy strategy;
        std::string eventValue;
        std::string stored;
    };
    // The event code picks the envelope, not the table: 2100410009 and 1100410015 both go to Send,
    // yet the first gets the long device_info and the second the short one. The last three codes
    // get no envelope, and their event_value is stored unchanged even when it is no JSON at all,
    // as "kept as it is" shows.
    const Case cases[] = {
        {"info", "2101110001", LogSendStrategy::Flexible, kPayInfo, session + payInfo},
        {"warning", "2101010001", LogSendStrategy::CacheSend, kPayInfo, session + payInfo},
        {"error", "2100410009", LogSendStrategy::Send, kPayInfo, extra + payInfo},
        {"fatal", "2100310004", LogSendStrategy::Send, kPayInfo, extra + payInfo},
        {"caller's event", "1100410015", LogSendStrategy::Send, "{\"event_info\":{\"a\":[1,2.5,true,null]}}",
         session + ",\"event_info\":{\"a\":[1,2.5,true,null]}}"},
        {"no event_info", "2101110001", LogSendStrategy::Flexible, "{}", session + ",\"event_info\":null}"},
        {"device info", "2100210045", LogSendStrategy::DeviceInit, "{\"device_info\":{\"imei\":\"1\"}}",
         "{\"device_info\":{\"imei\":\"1\"}}"},
        {"sdk internal", "3300110002", LogSendStrategy::Send, "kept as it is", "kept as it is"},
        {"statistics", "3300110003", LogSendStrategy::Flexible, "{\"sendInfo\":{}}", "{\"sendInfo\":{}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share a table and StoredEventValue() expects exactly one row, so the table
        // is emptied first. Deleting nothing is fine too, hence the test for a result of at least
        // 0.
        ASSERT_GE(db_.ExecuteNoNQuery("DELETE FROM " + std::string(QV::Log::LogSendStrategyName(c.strategy))),
                  0);
        // The event_type is left at "info" for every case, error and fatal codes included, so it
        // cannot be what selects the envelope.
        strategies_[c.strategy].Enqueue(Pending(c.code, c.eventValue));
        pipeline_.UpdateService();
        EXPECT_EQ(c.stored, StoredEventValue(c.strategy));
    }
}

// The envelope is built when a text is stored, not when it is queued, so an early record still
// carries device data that arrives after it.
TEST_F(LogPipelineTest, EnvelopeTakesTheRecordsOfStoringTime) {
    QV::Log::DeviceInfo device;
    device.sm_id = "sm-1";
    device.os_version = "14";
    strategies_[LogSendStrategy::Send].Enqueue(Pending("2100410009", kPayInfo, "error"));
    records_.SetDeviceInfo(device);  // after queueing, before storing
    records_.SetEmulatorFlag(1);
    pipeline_.UpdateService();

    const auto value = QVUtility::Json::ToObject<JsonDictionary>(StoredEventValue(LogSendStrategy::Send));
    const auto& deviceInfo = value.Find("device_info")->As<JsonDictionary>();
    EXPECT_EQ("sm-1", deviceInfo.Find("sm_id")->As<std::string>());
    EXPECT_EQ("14", deviceInfo.Find("os_version")->As<std::string>());
    EXPECT_EQ(1, deviceInfo.Find("is_pc_emulator")->As<int64_t>());
}

TEST_F(LogPipelineTest, RowsGetRisingNanosecondIdsAndNoSessionId) {
    // This time and the one taken after the pass bracket the IDs the rows may get.
    const int64_t before = DatabaseManager::GetGameTime(QVUtility::TicksType::NS);
    for (auto& strategy : strategies_) {
        JsonDictionary record = QVUtility::Json::ToObject<JsonDictionary>(Pending("2101110001", kPayInfo));
        // Neither this session id nor the ID of 5 may survive: the pipeline gives the row its own
        // ID and leaves the session id empty.
        record.Set("client_session_id", "from the caller");
        record.Set("ID", 5);
        strategy.Enqueue(QVUtility::Json::ToJson(record));
    }
    pipeline_.UpdateService();
    const int64_t after = DatabaseManager::GetGameTime(QVUtility::TicksType::NS);

    // One below the start time, so that the first ID may equal `before` and still pass the strict
    // comparison.
    int64_t previous = before - 1;
    for (auto& strategy : strategies_) {
        SCOPED_TRACE(strategy.TableName());
        const auto rows = Rows(strategy.Category());
        ASSERT_EQ(1u, rows.size());
        EXPECT_GT(rows[0].ID, previous);  // one pass stores in strategy order, each ID above the last
        // The four rows need different IDs even if the clock does not advance between them, so the
        // last may lie slightly past the time read afterwards.
        EXPECT_LE(rows[0].ID, after + 4);
        EXPECT_EQ("", rows[0].client_session_id);
        // The ID is also written into the JSON kept in the event_value column, and both places
        // must agree.
        EXPECT_EQ(rows[0].ID, TableEntity::FromJson(rows[0].event_value).ID);
        previous = rows[0].ID;
    }
}

TEST_F(LogPipelineTest, TextsThatAreNoJsonObjectAreDroppedAndCounted) {
    struct Case {
        const char* what;
        std::string text;
        const char* code;  // the event code the error log names
    };
    // In the first four cases the record itself cannot be read, so the log names no code, even
    // where the text contains one, as in "member a record lacks". In the last three the record is
    // readable and its event_value is at fault, so the code is known. The digits 860001234 stand
    // for private data and are searched for in the log.
    const Case cases[] = {
        {"malformed text", "{\"imei\":\"860001234\"", ""},
        {"array", "[\"860001234\"]", ""},
        {"null", "null", ""},
        {"member a record lacks", "{\"event_code\":\"2101110001\",\"imei\":\"860001234\"}", ""},
        {"event_value not JSON", Pending("2101110001", "imei 860001234"), "2101110001"},
        {"event_value an array", Pending("2100410009", "[\"860001234\"]"), "2100410009"},
        {"event_info not an object", Pending("2101110001", "{\"event_info\":\"860001234\"}"), "2101110001"},
    };
    // statistics_ lives through all the cases, so the expected total grows by one with each.
    int dropped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that exactly one line can be expected.
        engine::LogCapture log;
        strategies_[LogSendStrategy::Flexible].Enqueue(c.text);
        pipeline_.UpdateService();
        EXPECT_TRUE(Rows(LogSendStrategy::Flexible).empty());
        // Counted on sendInfo whatever the strategy.
        EXPECT_EQ(++dropped, statistics_.Item(kSend).dropData);
        EXPECT_EQ(0, statistics_.Item(kFlexible).dropData);
        ASSERT_EQ(1u, log.Lines().size());
        EXPECT_EQ(engine::LogType::Error, log.Lines()[0].type);
        // With an empty code this looks for "event_code: ex:", which also shows that no code was
        // logged.
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find(std::string("event_code:") + c.code + " ex:"));
        EXPECT_EQ(std::string::npos, log.Lines()[0].text.find("860001234"));  // never the record itself
    }
}

TEST_F(LogPipelineTest, FullTableLosesItsOldestRowAndStaysAtItsCap) {
    struct Case {
        LogSendStrategy strategy;
        int cap;
    };
    for (const Case c : {Case{LogSendStrategy::Flexible, 200}, Case{LogSendStrategy::Send, 400}}) {
        SCOPED_TRACE(QV::Log::LogSendStrategyName(c.strategy));
        Fill(c.strategy, c.cap);
        // A pipeline counts the existing rows once, on its first pass. New objects for each case
        // make that count see the rows just filled in and start the statistics at zero.
        StrategyTable strategies;
        StatisticData statistics;
        LogPipeline pipeline(db_, strategies, records_, statistics);
        // For Flexible, rows 1 to 200 fill the table; the first new text pushes out row 1 and the
        // second row 2. That leaves 200 rows beginning at ID 3 and a dbFull of 2.
        for (int i = 0; i < 2; ++i) strategies[c.strategy].Enqueue(Pending("2101110001", kPayInfo));
        pipeline.UpdateService();
        // Nothing is queued any more, so this pass must neither push out another row nor change a
        // count.
        pipeline.UpdateService();

        const auto rows = Rows(c.strategy);
        ASSERT_EQ(static_cast<size_t>(c.cap), rows.size());
        EXPECT_EQ(3, rows.front().ID);  // rows 1 and 2 gave way
        EXPECT_EQ(c.cap, strategies[c.strategy].DBDataCount());
        EXPECT_EQ(2, statistics.Item(static_cast<int>(c.strategy)).dbFull);
        EXPECT_EQ(0, statistics.Item(static_cast<int>(c.strategy)).saveDbFailed);
    }
}

TEST_F(LogPipelineTest, FailedInsertCountsSaveDbFailed) {
    // Removing the table makes the insert fail while the database itself stays open.
    ASSERT_EQ(0, db_.ExecuteNoNQuery("DROP TABLE CacheSend"));
    engine::LogCapture log;
    strategies_[LogSendStrategy::CacheSend].Enqueue(Pending("2101010001", kPayInfo, "warning"));
    pipeline_.UpdateService();
    EXPECT_EQ(1, statistics_.Item(kCacheSend).saveDbFailed);
    // A failed insert must not raise the row count, or the table would be taken for full too
    // early.
    EXPECT_EQ(0, strategies_[LogSendStrategy::CacheSend].DBDataCount());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "OpenDB errorLog:INSERT OR REPLACE INTO CacheSend"));
}

TEST_F(LogPipelineTest, FilteredCodesAreNeverStored) {
    pipeline_.SetIgnoreEventCodes({"2101010001"});
    strategies_[LogSendStrategy::CacheSend].Enqueue(Pending("2101010001", kPayInfo, "warning"));
    strategies_[LogSendStrategy::Flexible].Enqueue(Pending("2101110001", kPayInfo));
    pipeline_.UpdateService();
    EXPECT_TRUE(Rows(LogSendStrategy::CacheSend).empty());
    EXPECT_EQ(1u, Rows(LogSendStrategy::Flexible).size());
    // A filtered text leaves the queue without counting as dropped or as not saved.
    EXPECT_FALSE(statistics_.Dirty());
}

TEST_F(LogPipelineTest, RowOfNoStrategyIsLoggedAndNotStored) {
    engine::LogCapture log;
    TableEntity entity = TableEntity::FromJson(Pending("2101110001", kPayInfo));
    // The strategies are numbered 0 to 3, so 4 is the first value that has no table. The row is
    // passed in directly because a text taken from a queue belongs to one of the strategies.
    entity.Category = 4;
    pipeline_.UpdateLogToDb(entity);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Unhandled entity category 4"));
    EXPECT_FALSE(statistics_.Dirty());
}

TEST_F(LogPipelineTest, StoreThatCannotBeOpenedIsLoggedAndCountedAgainLater) {
    DatabaseManager unreachable;
    // SQLite creates a missing database file but not a missing folder, so opening fails.
    EXPECT_FALSE(unreachable.Initialize(folder_.Path() / "missing" / "QVLog.db"));
    LogPipeline pipeline(unreachable, strategies_, records_, statistics_);
    // Starts after the failed Initialize(), so anything that logged is not among the errors
    // counted below.
    engine::LogCapture log;
    strategies_[LogSendStrategy::DeviceInit].Enqueue(Pending("2100210045", "{}"));
    EXPECT_NO_THROW(pipeline.UpdateService());
    // The flag stays false after a failed count, so a later pass tries again.
    EXPECT_FALSE(pipeline.DbDataCountInit());
    EXPECT_EQ(1, statistics_.Item(kDeviceInit).saveDbFailed);
    EXPECT_EQ(2u, log.Count(engine::LogType::Error));  // the count and the insert
}

// Runs the pipeline as the core thread's service and tells the test after each pass.
class NotifyingService : public IThreadService {
  public:
    explicit NotifyingService(LogPipeline& pipeline) : pipeline_(pipeline) {}
    bool UpdateService() override {
        // Runs without the lock, so the test can ask for Passes() during a pass; the lock covers
        // just the two results.
        const bool more = pipeline_.UpdateService();
        {
            std::lock_guard lock(mutex_);
            ++passes_;
            lastMore_ = more;
        }
        passed_.notify_all();
        return more;
    }
    // Waits for a pass after `pass` that left no work.
    bool WaitIdleAfter(int pass) {
        std::unique_lock lock(mutex_);
        // Both conditions are needed: a new pass that reports more work has not emptied the queues
        // yet.
        return passed_.wait_for(lock, 60s, [&] { return passes_ > pass && !lastMore_; });
    }
    int Passes() {
        std::lock_guard lock(mutex_);
        return passes_;
    }

  private:
    LogPipeline& pipeline_;
    std::mutex mutex_;
    std::condition_variable passed_;
    int passes_ = 0;
    bool lastMore_ = true;
};

TEST_F(LogPipelineTest, CoreThreadStoresQueuedTextsWithoutWaitingForTheIdleWait) {
    NotifyingService service(pipeline_);
    // Declared after the service, so it is destroyed first and cannot call a service that is gone.
    EngQVCoreThread thread(std::chrono::hours(1));
    thread.RegisterService("WLogClient", &service);
    // Lets the pass caused by the registration finish, so that the thread is back in its hour-long
    // wait before anything is queued.
    ASSERT_TRUE(service.WaitIdleAfter(0));

    // Read before queueing, so that a pass which ended before the texts were in cannot satisfy the
    // wait below.
    const int pass = service.Passes();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(strategies_[LogSendStrategy::Send].Enqueue(Pending("2100410009", kPayInfo, "error")));
    }
    ASSERT_TRUE(strategies_[LogSendStrategy::Flexible].Enqueue(Pending("2101110001", kPayInfo)));
    thread.Wake();
    // Changed from this thread while the core thread reads the records.
    for (int i = 0; i < 50; ++i) records_.SetNetType(i % 3);
    ASSERT_TRUE(service.WaitIdleAfter(pass));
    // Stops the core thread before this thread reads the tables through the same db_.
    thread.Shutdown();

    EXPECT_EQ(3u, Rows(LogSendStrategy::Send).size());
    EXPECT_EQ(1u, Rows(LogSendStrategy::Flexible).size());
}

}  // namespace
