/*
 * Drives the logging client from its report calls to the rows of its SQLite store and checks the
 * JSON at both ends. The fixture gives a test a fresh temporary folder, one client at a time and a
 * simulated player whose frames deliver web request results. Tests follow one of two paths: they
 * call Release so that nothing drains the queues and take the pending texts straight out, or they
 * leave the core thread running, wait until it has stored what was queued and read the tables
 * through a second connection. Init is a separate, later step that loads a filter from a file and
 * stores a device record. The remaining tests cover the native bridge, the Lua forwarders, the
 * test panel and the HTTP service.
 */
#include "net/log/WLogClient.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding/LuaEnv.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"
#include "engine/native/Internet.h"
#include "engine/native/NativeBridge.h"
#include "engine/ui/Button.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"
#include "net/log/EngQVCoreService.h"
#include "net/log/LogRecords.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"
#include "net/log/WLogClientAndroidImpl.h"
#include "net/log/WLogClientLua.h"
#include "net/log/WLogClientTest.h"
#include "net/log/detail/PercentCoding.h"
#include "net/tests/log/LogTestSupport.h"
#include "net/tests/log/RawStore.h"
#include "net/wrap_Net.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using QV::Log::LogSendStrategy;
using QV::Log::WLogClient;
using QVFramework::JsonValue;
using qvtest::At;
using qvtest::Parse;
using qvtest::TextAt;

// Generous for sanitizer builds; a pass normally follows a report within a few ms.
constexpr auto kDeadline = 60s;
// For a drain racing many reporters: a loaded machine makes every pass slower, not only the first.
constexpr auto kDrainDeadline = 60s;

// One stored row: the whole record (decoded event_value column) and its own event_value parsed.
struct Row {
    // Two parses are needed because event_value is not a nested object but a string that itself
    // holds JSON text. Code reads the outer object, Info the event_info object inside the inner
    // one.
    JsonValue record;
    JsonValue value;
    std::string Code() const { return TextAt(record, {"event_code"}); }
    std::string Info(std::string_view key) const { return TextAt(value, {"event_info", key}); }
};

class WLogClientFixture : public testing::Test {
  protected:
    // The settings must be in place before a client is made. The upload hosts end in .invalid, a
    // reserved name that never resolves, and configHost is a file URL into the temporary folder,
    // so a test picks its filter by writing a file.
    void SetUp() override {
        dir_ = folder_.Path();
        ASSERT_TRUE(qvtest::ConfigureTestApplication(dir_));
        QV::Log::WLogClientSettings settings;
        settings.uploadUrlTest = "https://test.invalid:8181";
        settings.uploadUrlProduction = "https://prd.invalid:8180";
        settings.configHost = "file://" + (dir_ / "config").string();
        settings.crashTag = "client_crash";
        QV::Log::WLogClientSettings::Set(settings);
        // Whether the bridge already has its client is remembered per process, not per client.
        // Without this reset a test that expects setClient to be called would depend on which
        // tests ran before it.
        QV::Log::WLogClientAndroidImpl::ForgetClient();
        // Log output stays off the console unless the QV_TEST_LOG environment variable is set,
        // whatever its value.
        engine::Log::SetConsoleEnabled(std::getenv("QV_TEST_LOG") != nullptr);
    }
    // The client goes first, so its thread has stopped before the bridge classes are cleared.
    // Reachability and console output are process-wide and are put back for the next test.
    void TearDown() override {
        client_.reset();
        engine::NativeBridge::Clear();
        QV::Log::WLogClientAndroidImpl::ForgetClient();
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        engine::Log::SetConsoleEnabled(true);
    }

    // One client at a time on the store: the previous one is gone (thread stopped, store closed) first.
    WLogClient& MakeClient() {
        // The explicit reset matters: make_unique runs before the assignment releases the old
        // pointer, so without it two clients would have QVLog.db open for a moment.
        client_.reset();
        // No idle passes: every row must be stored through the wake-up of its report.
        client_ = std::make_unique<WLogClient>(WLogClient::Options{dir_ / "QVLog.db", std::chrono::hours(1)});
        // From here on reports are accepted and stored. Init, with the game and bundle ids, is not
        // needed for that; records made before it simply carry default values.
        client_->Initialization();
        return *client_;
    }

    // The rows of a table by ascending ID, once the core thread has stored every text queued so far. Only
    // read then: the core thread is not writing, so the second connection never holds up its inserts.
    std::vector<Row> Stored(LogSendStrategy table, std::chrono::seconds bound = kDeadline) {
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After
        // a timeout the rows are still read, so the caller's own checks show what was missing.
        EXPECT_TRUE(client_->WaitForStored(bound));
        return ReadRows(table);
    }
    // Does not wait, so it is meant for tables read after a call to Stored with no report in
    // between. The connection lives for this one call and is closed on return.
    std::vector<Row> ReadRows(LogSendStrategy table) {
        qvtest::RawStore raw(dir_ / "QVLog.db");
        std::vector<Row> rows;
        const std::string name(QV::Log::LogSendStrategyName(table));
        // Ascending ID is insertion order, which lets tests address rows by index. The column
        // holds percent-encoded text and must be decoded before it is parsed.
        for (const auto& column : raw.Column("SELECT event_value FROM " + name + " ORDER BY ID")) {
            Row row;
            row.record = Parse(QV::Log::detail::PercentDecode(column));
            row.value = Parse(TextAt(row.record, {"event_value"}));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Init reads switch_prd.json for production and switch_dev.json for the sandbox, so the name
    // must match the sandbox flag. The temporary stream is closed at the end of its statement,
    // which means the file is complete on return.
    void WriteFilter(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(dir_ / "config" / "log_config");
        std::ofstream(dir_ / "config" / "log_config" / name) << text;
    }

    // Init against the file:// filter, driving frames until it completes.
    void InitClient(WLogClient& client, bool sandbox = false, WLogClient::CallFunction call = {}) {
        QV::Log::DeviceInfo device;
        device.imei = "imei-1";
        device.ip = "10.0.0.1";
        device.device_model = "QV-1";
        bool done = false;
        client.Init("1001", "net.qv.test", "1.2.3", "ch", sandbox, &device, std::move(call),
                    [&] { done = true; });
        // A bound only a fault reaches, in real time: the number of frames depends on the worker's pace.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // Waiting lets the worker finish the file request, and the frame after it delivers the
        // result on this thread. Waiting alone would never set done.
        while (!done && std::chrono::steady_clock::now() < deadline) {
            engine::WebRequestWorker::Of(player_)->WaitForFinished(200ms);
            player_.RunFrame(0.1);
        }
        // A failed ASSERT leaves this helper only; the calling test carries on with a client whose
        // Init has not completed.
        ASSERT_TRUE(done);
    }

    // In memory: the store syncs every row it writes, hundreds in one test.
    testsupport::TempFolder folder_{testsupport::TempFolder::Storage::Memory};
    std::filesystem::path dir_;
    engine::Player player_;
    // Members are destroyed in reverse order of declaration, so a client still held here would go
    // before folder_, which contains its store.
    std::unique_ptr<WLogClient> client_;
};

// The enum value doubles as the queue index: Send is 1, CacheSend 2, Flexible 3. An empty queue
// yields an empty string. Call Release first, or the core thread may take the text before this
// does.
std::string TakePending(WLogClient& client, LogSendStrategy strategy) {
    std::string json;
    client.GetStrategy(static_cast<int>(strategy))->TryDequeue(json);
    return json;
}

TEST_F(WLogClientFixture, ReportInfoQueuesTheExactRecordOnFlexible) {
    WLogClient& client = MakeClient();
    client.Release();  // nothing consumes the queues now
    WLogClient::ReportInfo("Pay", "buy", "x1");
    const std::string json = TakePending(client, LogSendStrategy::Flexible);
    // regex_match has to cover the whole text, so the key order and the absence of extra fields
    // are checked too. The inner quotes are escaped because event_value is a string, and create_ts
    // is a string of 19 digits.
    const std::regex expected(
        R"(\{"event_type":"info","event_name":"user_define_info","event_code":"2101110001","create_ts":"\d{19}",)"
        R"("game_cd":"2006","event_value":"\{\\"event_info\\":\{\\"type\\":\\"Pay\\",\\"name\\":\\"buy\\",)"
        R"(\\"extra\\":\\"x1\\"\}\}"\})");
    EXPECT_TRUE(std::regex_match(json, expected)) << json;
}

// Texts of every kind of byte a JSON string escapes come out of the queued record as they went in, with
// the escapes written as before (two characters, or \u and four lower-case digits).
TEST_F(WLogClientFixture, QueuedRecordsKeepEveryByteOfTheirTexts) {
    WLogClient& client = MakeClient();
    client.Release();
    // The text with the NUL byte needs its explicit length of 24; built from the bare literal it
    // would end after the four characters before the NUL.
    const std::string texts[] = {
        "",
        "plain text, no escape",
        "quote \" backslash \\ slash /",
        "\n\r\t\b\f",
        std::string("nul \0 one \x01 unit \x1f del \x7f", 24),
        "nested {\"a\":\"b\\\"c\"} " + std::string(300, 'x'),
        "\xe6\x97\xa0\xe6\x95\x88 utf-8",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WLogClient::ReportInfo("Pay", "buy", text);
        const std::string json = TakePending(client, LogSendStrategy::Flexible);
        rapidjson::Document outer;
        // rapidjson reads the record back instead of the program's own JsonValue, so a mistake
        // shared by writer and reader cannot cancel itself out.
        outer.Parse(json.data(), json.size());
        ASSERT_FALSE(outer.HasParseError()) << json;
        const rapidjson::Value& value = outer["event_value"];
        rapidjson::Document inner;
        // Lengths are passed along at each level because a text may contain a NUL byte, at which a
        // plain C string would be cut off.
        inner.Parse(value.GetString(), value.GetStringLength());
        ASSERT_FALSE(inner.HasParseError()) << value.GetString();
        const rapidjson::Value& extra = inner["event_info"]["extra"];
        EXPECT_EQ(text, std::string(extra.GetString(), extra.GetStringLength()));
    }
    WLogClient::ReportInfo("Pay", "buy", "a\x1f\"");
    const std::string json = TakePending(client, LogSendStrategy::Flexible);
    EXPECT_NE(std::string::npos, json.find(R"(\"extra\":\"a\\u001f\\\"\"}}")")) << json;
}

// Pins the table from report kind to event type, code, name and queue. A report sent to the wrong
// queue leaves the expected one empty, so TakePending returns nothing that matches.
TEST_F(WLogClientFixture, EachKindTakesItsCodeAndStrategy) {
    struct Case {
        void (*report)(std::string_view, std::string_view, std::string_view);
        const char* type;
        const char* code;
        const char* name;
        LogSendStrategy strategy;
    };
    const Case cases[] = {
        {&WLogClient::ReportInfo, "info", "2101110001", "user_define_info", LogSendStrategy::Flexible},
        {&WLogClient::ReportWarning, "warning", "2101010001", "user_define_warning",
         LogSendStrategy::CacheSend},
        {&WLogClient::ReportError, "error", "2100410009", "user_define_error", LogSendStrategy::Send},
        {&WLogClient::ReportFatal, "fatal", "2100310004", "user_define_fatal", LogSendStrategy::Send},
    };
    WLogClient& client = MakeClient();
    client.Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Quote, newline and control byte pass through two levels of JSON here, so every kind is
        // checked for escaping as well as for its code.
        c.report("T", "N", "quote\" \n\x01");
        const JsonValue record = Parse(TakePending(client, c.strategy));
        EXPECT_EQ(c.type, TextAt(record, {"event_type"}));
        EXPECT_EQ(c.code, TextAt(record, {"event_code"}));
        EXPECT_EQ(c.name, TextAt(record, {"event_name"}));
        EXPECT_EQ("quote\" \n\x01", TextAt(Parse(TextAt(record, {"event_value"})), {"event_info", "extra"}));
    }
    // Shares the code and queue of ReportError. The error code and message travel as a further
    // JSON object written into extra, which is why three nested texts have to be parsed to reach
    // them.
    WLogClient::ReportErrorWithCode("T", "N", "C7", "m\"sg");
    const JsonValue record = Parse(TakePending(client, LogSendStrategy::Send));
    EXPECT_EQ("2100410009", TextAt(record, {"event_code"}));
    const JsonValue extra = Parse(TextAt(Parse(TextAt(record, {"event_value"})), {"event_info", "extra"}));
    EXPECT_EQ("C7", TextAt(extra, {"errorCode"}));
    EXPECT_EQ("m\"sg", TextAt(extra, {"message"}));
}

// The text must be a JSON object because it is embedded as event_info. The cases are an array, a
// string, broken JSON and an empty text.
TEST_F(WLogClientFixture, ReportEventRefusesTextsThatAreNoObject) {
    WLogClient& client = MakeClient();
    client.Release();
    for (const char* bad : {"[1]", "\"x\"", "{broken", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(WLogClient::ReportEvent("event", "e", "123", bad));
        // The refusal comes before queueing, so a failed call leaves no partial record behind.
        EXPECT_EQ(0, client.GetStrategy(1)->PendingCount());
    }
    // The event_info object is the caller's own text, here {"k":1}, with no type, name or extra
    // fields added around it.
    WLogClient::ReportEvent("event", "e", "123", R"({"k":1})");
    EXPECT_NE(
        std::string::npos,
        TakePending(client, LogSendStrategy::Send).find(R"("event_value":"{\"event_info\":{\"k\":1}}")"));
}

TEST_F(WLogClientFixture, FullPendingQueuesDropNewTextsAndCountThem) {
    WLogClient& client = MakeClient();
    client.Release();
    // Starts before the overflow so that the last check can show that dropping a record writes no
    // log line. Logging there would add output exactly when the client is overloaded.
    engine::LogCapture log;
    // The caps are 400, 200 and 200. Sending 403 drops 3 from Send and 201 drops 1 from CacheSend.
    // Flexible gets 201 raw texts and one ReportInfo, 202 in all, so it drops 2.
    for (int i = 0; i < 403; ++i) WLogClient::SendEvent("{}");
    for (int i = 0; i < 201; ++i) WLogClient::SendCacheEvent("{}");
    for (int i = 0; i < 201; ++i) WLogClient::SendFlexibleEvent("{}");
    WLogClient::ReportInfo("T", "N", "");
    // A full queue keeps what it has and refuses the newcomer, so the counts stop exactly at the
    // caps.
    EXPECT_EQ(400, client.GetStrategy(1)->PendingCount());
    EXPECT_EQ(200, client.GetStrategy(2)->PendingCount());
    EXPECT_EQ(200, client.GetStrategy(3)->PendingCount());
    // Each strategy's own item, so the saved statistics tell which records were lost.
    EXPECT_EQ(0, client.Statistics().Item(0).dropData);
    EXPECT_EQ(3, client.Statistics().Item(1).dropData);
    EXPECT_EQ(1, client.Statistics().Item(2).dropData);
    EXPECT_EQ(2, client.Statistics().Item(3).dropData);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WLogClientFixture, SessionIdHashesSeedTimeAndRandom) {
    // With seed, time and random number given, the result is fixed: 32 upper-case hex digits.
    // Changing how the three are combined changes this value.
    EXPECT_EQ("EEC2111845EEB220CE600921BB52C1CA", WLogClient::MakeSessionId("abc", 1000, 7));
    // The form of a random version 4 GUID: the third group starts with 4 and the fourth with 8, 9,
    // a or b.
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(WLogClient::NewGuid(), guid));
    EXPECT_NE(WLogClient::NewGuid(), WLogClient::NewGuid());
    engine::Prefs::SetString("ShuMeiID", "2abc");
    // Neither client gets a call to Initialization, so the session id must exist from
    // construction. Two clients in one process have to differ even though their saved settings are
    // the same.
    WLogClient first(WLogClient::Options{dir_ / "a.db", 50ms});
    WLogClient second(WLogClient::Options{dir_ / "b.db", 50ms});
    EXPECT_TRUE(std::regex_match(first.ClientSessionID(), std::regex("[0-9A-F]{32}")));
    EXPECT_NE(first.ClientSessionID(), second.ClientSessionID());
}

TEST_F(WLogClientFixture, RecordsReportedBeforeInitAreStoredAtOnce) {
    MakeClient();
    WLogClient::ReportError("T", "early", "");
    const auto rows = Stored(LogSendStrategy::Send);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("early", rows[0].Info("name"));
    // Until Init supplies a game id the record carries the default 2006, and the sub package stays
    // empty.
    EXPECT_EQ("2006", TextAt(rows[0].record, {"game_cd"}));
    EXPECT_EQ("", TextAt(rows[0].value, {"user_info", "sub_package"}));
}

// Reports racing the core thread's passes from several threads: each one is stored through the wake-ups
// alone (the fixture's client never passes idle), none twice. Below the caps, so nothing may be dropped.
TEST_F(WLogClientFixture, ConcurrentReportsAreAllStoredByTheirWakeUps) {
    MakeClient();
    constexpr int kThreads = 4;
    // Each table should end up with 4 times 40, so 160 rows. That is under the smallest cap of 200
    // even if the core thread stores nothing until all reporters are done.
    constexpr int kEach = 40;
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Names such as 2-17 are unique within a table, so a row stored twice shows up as
                // fewer distinct names than rows.
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                WLogClient::ReportInfo("T", name, "");
                WLogClient::ReportWarning("T", name, "");
                WLogClient::ReportError("T", name, "");
            }
        });
    }
    // The join must come before Stored, which waits only for the texts queued up to that moment.
    for (auto& reporter : reporters) reporter.join();
    for (LogSendStrategy table :
         {LogSendStrategy::Send, LogSendStrategy::CacheSend, LogSendStrategy::Flexible}) {
        SCOPED_TRACE(QV::Log::LogSendStrategyName(table));
        const auto rows = Stored(table, kDrainDeadline);
        std::set<std::string> names;
        for (const Row& row : rows) names.insert(row.Info("name"));
        EXPECT_EQ(static_cast<size_t>(kThreads * kEach), rows.size());
        EXPECT_EQ(rows.size(), names.size());
    }
}

TEST_F(WLogClientFixture, InitStoresTheDeviceRecordAndAppliesTheFilter) {
    // The filter is keyed by game id, then by event code, with a list of bundle ids. Init passes
    // 1001 and net.qv.test, so 2101010001 is ignored, while 2100410009 lists another bundle and is
    // kept. The entry with the number 5 is no list and must not spoil the others.
    WriteFilter("switch_prd.json",
                R"({"1001": {"2101010001": ["x.other", "net.qv.test"], "2100410009": ["x.other"],
                                       "bad": 5}})");
    engine::NativeClass sdk(QV::Log::WLogClientAndroidImpl::kClientClassName);
    sdk.AddStaticMethod("setClient", [](const engine::NativeArgs&) { return engine::NativeValue{}; });
    // The class has to be registered before Init. Without it Init logs an exception, which the
    // client records as a fatal row in Send, and the count of one error row below would fail.
    engine::NativeBridge::RegisterClass(std::move(sdk));
    WLogClient& client = MakeClient();
    // Puts a known value into the statistics of strategy 1 so that the record written by Init can
    // be recognised by it.
    client.Statistics().Increase(1, QV::Log::StatisticCounter::DropData, 2);
    InitClient(client, false, [](std::string_view action, std::string_view) -> std::optional<std::string> {
        if (action == "Event_getChannelId") return "sub7";
        if (action == "Utils_isEmulator") return "true";
        return std::nullopt;
    });
    EXPECT_TRUE(client.Initialized());
    EXPECT_EQ("https://prd.invalid:8180/external/push_log_add_ip", client.GetStrategy(1)->Url());
    EXPECT_TRUE(client.IsIgnored("2101010001"));
    EXPECT_FALSE(client.IsIgnored("2100410009"));
    EXPECT_EQ(client.ClientSessionID(), WLogClient::GetClientSessionID());
    // Init hands the gathered counters over to a record and starts again from zero, so the same
    // drops are not reported twice.
    EXPECT_EQ(0, client.Statistics().Item(1).dropData);

    WLogClient::ReportWarning("T", "filtered", "");
    WLogClient::ReportError("T", "kept", "");

    // This wait covers the other tables as well: both reports are queued by now, so plain ReadRows
    // calls are enough further down.
    const auto device = Stored(LogSendStrategy::DeviceInit);
    ASSERT_EQ(1u, device.size());
    EXPECT_EQ("2100210045", device[0].Code());
    EXPECT_EQ("event", TextAt(device[0].record, {"event_type"}));
    EXPECT_EQ("sdk_init", TextAt(device[0].record, {"event_name"}));
    EXPECT_TRUE(std::regex_match(TextAt(device[0].record, {"create_ts"}), std::regex("\\d{19}")));
    EXPECT_EQ("1001", TextAt(device[0].record, {"game_cd"}));
    EXPECT_EQ("", TextAt(device[0].value, {"device_info", "ip"}));
    EXPECT_EQ("imei-1", TextAt(device[0].value, {"device_info", "imei"}));
    EXPECT_EQ("Android", TextAt(device[0].value, {"device_info", "platform"}));
    EXPECT_EQ("net.qv.test", TextAt(device[0].value, {"user_info", "bundle_id"}));
    EXPECT_EQ(client.ClientSessionID(), TextAt(device[0].value, {"user_info", "session_id"}));
    EXPECT_EQ(nullptr, At(device[0].value, {"user_info", "user_id"}));  // the simple user record

    // The statistics gathered before Init, reported as they were.
    const auto flexible = ReadRows(LogSendStrategy::Flexible);
    ASSERT_EQ(1u, flexible.size());
    EXPECT_EQ("sdk_info", flexible[0].Info("type"));
    const JsonValue statistics = Parse(flexible[0].Info("extra"));
    // sendInfo is the entry of strategy 1, whose dropData was raised by 2 before Init.
    const JsonValue* dropped = At(statistics, {"sendInfo", "dropData"});
    ASSERT_NE(nullptr, dropped);
    EXPECT_EQ(2, dropped->Get<int64_t>() ? *dropped->Get<int64_t>() : -1);

    const auto errors = ReadRows(LogSendStrategy::Send);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("kept", errors[0].Info("name"));
    EXPECT_EQ("sub7", TextAt(errors[0].value, {"user_info", "sub_package"}));
    const JsonValue* emulator = At(errors[0].value, {"device_info", "is_pc_emulator"});
    ASSERT_NE(nullptr, emulator);
    EXPECT_EQ(1, *emulator->Get<int64_t>());
    // The ignored warning would have gone to this table, so an empty table shows that filtered
    // records are not stored at all.
    EXPECT_TRUE(ReadRows(LogSendStrategy::CacheSend).empty());

    bool again = false;
    QV::Log::DeviceInfo device2;
    // A repeated Init does not start over. It calls the callback before it returns, so no frame
    // has to be run here.
    client.Init("1001", "b", "v", "c", false, &device2, {}, [&] { again = true; });
    EXPECT_TRUE(again);
    try {
        // The device argument is checked even when the client is already initialized, and the
        // message names the parameter.
        client.Init("1001", "b", "v", "c", false, nullptr, {});
        ADD_FAILURE() << "no argument error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("deviceInfo"));
    }
}

TEST_F(WLogClientFixture, InitReadsTheSdkAnswers) {
    struct Case {
        std::optional<std::string> emulator;
        std::optional<std::string> channel;
        int flag;
        const char* subPackage;
    };
    // Only the exact text true sets the emulator flag; True, 1 and a missing answer all give 0.
    // The channel is taken as it is, and a missing one becomes an empty sub package.
    const Case cases[] = {
        {"true", "ch9", 1, "ch9"},
        {"True", std::nullopt, 0, ""},
        {"1", "", 0, ""},
        {std::nullopt, "x", 0, "x"},
    };
    WriteFilter("switch_dev.json", "{}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emulator.value_or("(none)"));
        // A new client per case is necessary, since a second Init on the same one would return
        // early and never ask the SDK again.
        WLogClient& client = MakeClient();
        InitClient(client, true,
                   [&](std::string_view action, std::string_view args) -> std::optional<std::string> {
                       EXPECT_EQ("", args);
                       if (action == "Utils_isEmulator") return c.emulator;
                       if (action == "Event_getChannelId") return c.channel;
                       return std::nullopt;
                   });
        const QV::Log::InitInfo info = client.Records().Snapshot();
        // The answer must reach both copies of the device data, the one for the session and the
        // one for extra records.
        EXPECT_EQ(c.flag, info.SessionDeviceInfo.is_pc_emulator);
        EXPECT_EQ(c.flag, info.ExtraDeviceInfo.is_pc_emulator);
        EXPECT_EQ(c.subPackage, info.UserInfo.sub_package);
    }
}

TEST_F(WLogClientFixture, UnreadableFilterLeavesItEmptyAndInitCompletes) {
    // Four ways to fail: text that does not parse, a game entry that is a list instead of an
    // object, a root that is an array, and no file at all. None of them may block Init or leave
    // part of a filter behind.
    const char* cases[] = {"{not json", R"({"1001": ["2101010001"]})", "[]",
                           nullptr /* no file: failed request */};
    for (const char* text : cases) {
        SCOPED_TRACE(text ? text : "missing");
        // Clears the previous case's file; otherwise the last case would find one and its request
        // would succeed.
        std::filesystem::remove_all(dir_ / "config");
        if (text) WriteFilter("switch_dev.json", text);
        // A capture per case, so an error logged for an earlier text cannot satisfy the check for
        // this one.
        engine::LogCapture log;
        WLogClient& client = MakeClient();
        InitClient(client, true);
        EXPECT_TRUE(client.Initialized());
        EXPECT_FALSE(client.IsIgnored("2101010001"));
        EXPECT_EQ("https://test.invalid:8181/external/push_log_add_ip", client.GetStrategy(1)->Url());
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "RequestFilterConfig"));
    }
}

TEST_F(WLogClientFixture, CrashHookRecordsExceptionsAndAssertionsOnly) {
    MakeClient();
    // The messages come from another thread because the hook has to catch them there too. Init has
    // not run, so the hook is already active after Initialization.
    std::thread worker([] {
        engine::Log::Exception("boom");
        engine::Log::Write(engine::LogType::Assert, "assert");
        engine::Log::Error("plain error");
        engine::Log::Warning("plain warning");
    });
    worker.join();
    const auto rows = Stored(LogSendStrategy::Send);
    // Four messages give two rows: the plain error and the plain warning are not recorded.
    ASSERT_EQ(2u, rows.size());
    struct Expected {
        const char* condition;
        int64_t type;
    };
    // The numbers are the log types as written into the record: 4 for an exception, 1 for an
    // assertion. Both get the same event code as ReportFatal.
    const Expected expected[] = {{"boom", 4}, {"assert", 1}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].condition);
        EXPECT_EQ("2100310004", rows[i].Code());
        EXPECT_EQ("client_crash", rows[i].Info("type"));
        EXPECT_EQ("", rows[i].Info("name"));
        const JsonValue extra = Parse(rows[i].Info("extra"));
        EXPECT_EQ(expected[i].condition, TextAt(extra, {"Condition"}));
        EXPECT_EQ("", TextAt(extra, {"StackTrace"}));
        const JsonValue* type = At(extra, {"Type"});
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(expected[i].type, *type->Get<int64_t>());
    }
    EXPECT_TRUE(ReadRows(LogSendStrategy::CacheSend).empty());
}

TEST_F(WLogClientFixture, BridgeSetsItsClientOnceAndReportsFromANativeThread) {
    WriteFilter("switch_prd.json", "{}");
    {
        // No SDK class yet: logged as an exception, hence a fatal record, and retried by the next Init.
        WLogClient& client = MakeClient();
        InitClient(client);
        const auto rows = Stored(LogSendStrategy::Send);
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ("2100310004", rows[0].Code());
    }
    // The store must be closed before its file is removed. Starting from an empty file keeps the
    // fatal row of the first part out of the counts below.
    client_.reset();
    std::filesystem::remove(dir_ / "QVLog.db");

    std::shared_ptr<engine::NativeProxy> proxy;
    int calls = 0;
    engine::NativeClass sdk(QV::Log::WLogClientAndroidImpl::kClientClassName);
    sdk.AddStaticMethod("setClient", [&](const engine::NativeArgs& args) {
        ++calls;
        // The proxy is kept beyond the call, as an SDK would do, and used later from another
        // thread.
        proxy = engine::NativeProxyArg(args, 0);
        return engine::NativeValue{};
    });
    engine::NativeBridge::RegisterClass(std::move(sdk));
    // The failed attempt above must not count as done, or setClient would not be called here and
    // proxy would stay null.
    InitClient(MakeClient());
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(QV::Log::WLogClientAndroidImpl::kInterfaceName, proxy->InterfaceName());
    // setClient is not called again, so the proxy handed over during the first client's Init has
    // to reach whichever client is current when it is used.
    InitClient(MakeClient());  // a second client of the same process
    EXPECT_EQ(1, calls);

    std::thread native([&] {
        EXPECT_TRUE(proxy
                        ->Invoke("sendWarningEvent",
                                 {std::string("T"), std::string("F"), std::string("C"), std::string("J")})
                        .ok);
        // Despite their names, all three methods produce info records on Flexible; the name does
        // not select the queue.
        for (const char* method : {"sendEvent", "sendCacheEvent", "sendFlexibleEvent"}) {
            EXPECT_TRUE(proxy->Invoke(method, {std::string("T"), std::string(method), std::string("J")}).ok);
        }
        EXPECT_TRUE(proxy
                        ->Invoke("sendReportEvent", {std::string("event"), std::string("rep"),
                                                     std::string("77"), std::string(R"({"a":"b"})")})
                        .ok);
        // Text that is no object comes back as a failed call and does not let an exception escape
        // into the native thread. It adds no row, which is why Send holds two.
        EXPECT_FALSE(proxy
                         ->Invoke("sendReportEvent", {std::string("event"), std::string("rep"),
                                                      std::string("77"), std::string("[]")})
                         .ok);
    });
    native.join();
    const auto errors = Stored(LogSendStrategy::Send);
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ("2100410009", errors[0].Code());
    EXPECT_EQ("sdk_error", errors[0].Info("type"));
    // The first two arguments are joined with a colon to form the name; code and message go into
    // extra as for ReportErrorWithCode.
    EXPECT_EQ("T:F", errors[0].Info("name"));
    const JsonValue extra = Parse(errors[0].Info("extra"));
    EXPECT_EQ("C", TextAt(extra, {"errorCode"}));
    EXPECT_EQ("J", TextAt(extra, {"message"}));
    EXPECT_EQ("77", errors[1].Code());
    EXPECT_EQ("b", TextAt(errors[1].value, {"event_info", "a"}));

    // Both clients' start statistics, then the three plain methods, all info records on Flexible.
    const auto flexible = ReadRows(LogSendStrategy::Flexible);
    // The second client reopened the same file, so the first client's statistics row is still
    // there. Rows 0 and 1 are the statistics, and the three method calls start at index 2.
    ASSERT_EQ(5u, flexible.size());
    const char* methods[] = {"sendEvent", "sendCacheEvent", "sendFlexibleEvent"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(methods[i]);
        EXPECT_EQ("2101110001", flexible[i + 2].Code());
        EXPECT_EQ("sdk_log", flexible[i + 2].Info("type"));
        EXPECT_EQ(std::string("T:") + methods[i], flexible[i + 2].Info("name"));
        EXPECT_EQ("J", flexible[i + 2].Info("extra"));
    }
}

TEST_F(WLogClientFixture, PerFrameStepFollowsNetworkSignalAndSavesStatistics) {
    WriteFilter("switch_prd.json", "{}");
    WLogClient& client = MakeClient();
    int signalPolls = 0;
    // The second argument is the real time that counts. If these 6 s were added to the timers, the
    // statistics would already be saved at 6.0 + 0.1 + 5.0 = 11.1 s, where the test still expects
    // nothing.
    client.Update(0.1f, 6.0f);  // before Init: nothing
    InitClient(client, false, [&](std::string_view action, std::string_view) -> std::optional<std::string> {
        if (action != "Utils_netSignal") return std::nullopt;
        ++signalPolls;
        // The first poll gets a readable answer and later ones do not, so the test can tell a poll
        // that changes values from one that must leave them alone.
        return signalPolls == 1 ? R"({"signalStrength":3,"downBandWith":40,"upBandWith":50})" : "not json";
    });
    engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
    client.Statistics().Increase(2, QV::Log::StatisticCounter::DbFull);

    client.Update(0.1f, 0.1f);  // the first frame after Init polls at once
    QV::Log::InitInfo info = client.Records().Snapshot();
    EXPECT_EQ(1, signalPolls);
    EXPECT_EQ(1, info.SessionDeviceInfo.net_type);
    EXPECT_EQ(1, info.ExtraDeviceInfo.net_type);
    EXPECT_EQ(3, info.SessionDeviceInfo.net_strength);
    // The directions cross over in naming: upBandWith fills tx_bandwidth with 50 and downBandWith
    // fills rx_bandwidth with 40.
    EXPECT_EQ(50, info.SessionDeviceInfo.tx_bandwidth);
    EXPECT_EQ(40, info.SessionDeviceInfo.rx_bandwidth);
    EXPECT_EQ(50, info.ExtraDeviceInfo.tx_bandwidth);

    engine::Internet::SetReachability(engine::InternetReachability::NotReachable);
    client.Update(0.1f, 5.0f);  // exactly 5 s: not yet
    EXPECT_EQ(1, signalPolls);
    // The network type is refreshed on this frame although no poll took place, so it does not wait
    // for the 5 s timer.
    EXPECT_EQ(0, client.Records().Snapshot().SessionDeviceInfo.net_type);
    EXPECT_EQ("", engine::Prefs::GetString("WLogClient", ""));
    client.Update(0.1f, 0.5f);  // past 5 s: polled, the unreadable answer changes nothing
    EXPECT_EQ(2, signalPolls);
    EXPECT_EQ(3, client.Records().Snapshot().ExtraDeviceInfo.net_strength);

    // Since Init the frames add up to 0.1 + 5.0 + 0.5 + 5.0 = 10.6 s. The frame before stood at
    // 5.6 s, too early to save.
    client.Update(0.1f, 5.0f);  // past 10 s of real time: the dirty statistics are saved
    const JsonValue saved = Parse(engine::Prefs::GetString("WLogClient", ""));
    const JsonValue* full = At(saved, {"cacheSendInfo", "dbFull"});
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(1, *full->Get<int64_t>());
    // Saving clears the dirty mark; while it stays clear there is nothing new to write.
    EXPECT_FALSE(client.Statistics().Dirty());
}

TEST_F(WLogClientFixture, ScriptsQueueThroughTheForwarders) {
    WLogClient& client = MakeClient();
    client.Release();
    binding::LuaEnv env;
    // Registration has to come before the script runs, as it makes QV.Log.WLogClientLua known to
    // this Lua environment.
    QV::RegisterNetScriptClasses(env);
    env.DoString(R"(
        local log = QV.Log.WLogClientLua
        log.SendEvent('{"n":1}')
        log.SendCacheEvent('{"n":2}')
        log.SendFlexible('{"n":3}')
        assert(string.match(log.CurrentTime(), "^%d+$") and #log.CurrentTime() == 19, log.CurrentTime())
    )");
    // The forwarders queue the script's text unchanged, without wrapping it in a record.
    // CurrentTime returns a string, which keeps all 19 digits where a double could not.
    EXPECT_EQ(R"({"n":1})", TakePending(client, LogSendStrategy::Send));
    EXPECT_EQ(R"({"n":2})", TakePending(client, LogSendStrategy::CacheSend));
    EXPECT_EQ(R"({"n":3})", TakePending(client, LogSendStrategy::Flexible));
    EXPECT_TRUE(std::regex_match(QV::Log::WLogClientLua::CurrentTime(), std::regex("\\d{19}")));
}

TEST_F(WLogClientFixture, TestPanelTogglesClosesAndSendsManyOnlyWhenOn) {
    WLogClient& client = MakeClient();
    client.Release();
    // The buttons are created before the component is added, because its button fields are checked
    // as soon as AddComponent returns. The child names must match what the component looks for.
    engine::Node* panel = engine::Node::Create("Panel");
    for (const char* name :
         {"InitLog", "Send", "CacheSend", "Flexible", "SendMany", "Close", "CloseGUILabel"})
        engine::Node::Create(name, panel)->AddComponent<engine::Button>();
    auto* test = panel->AddComponent<QV::Log::WLogClientTest>();
    ASSERT_NE(nullptr, test->SendManyDataBtn);
    ASSERT_NE(nullptr, test->CloseBtn);
    EXPECT_EQ(0u, test->InitBtn->onClick.ListenerCount());

    // The switch starts off, so this call has to return 0 and leave all three queues empty.
    EXPECT_EQ(0, test->SendManyLogData());
    EXPECT_EQ(0, client.GetStrategy(1)->PendingCount() + client.GetStrategy(2)->PendingCount() +
                     client.GetStrategy(3)->PendingCount());

    EXPECT_TRUE(test->SendManyDataBtn->Click());
    EXPECT_TRUE(test->sendManyActive);
    // GuiLabelActive is static and may hold either value from earlier use, so the test checks that
    // it flips and not what it becomes.
    const bool label = QV::Log::WLogClientTest::GuiLabelActive;
    EXPECT_TRUE(test->CloseGUILabelBtn->Click());
    EXPECT_NE(label, QV::Log::WLogClientTest::GuiLabelActive);

    const int sent = test->SendManyLogData();
    // The number sent is random within 100 to 999, so the checks that follow have to hold for
    // every value in that range.
    EXPECT_GE(sent, 100);
    EXPECT_LE(sent, 999);
    const int send = client.GetStrategy(1)->PendingCount();
    const int cache = client.GetStrategy(2)->PendingCount();
    const int flexible = client.GetStrategy(3)->PendingCount();
    // When all three queues stay below their caps nothing was dropped and the sum must match
    // exactly. Once a queue sits at its cap, the number lost is unknown here and only the upper
    // bound holds.
    if (send < 400 && cache < 200 && flexible < 200)
        EXPECT_EQ(sent, send + cache + flexible);
    else
        EXPECT_LE(send + cache + flexible, sent);  // a queue at its cap dropped the rest
    struct Kind {
        LogSendStrategy strategy;
        const char* key;
        const char* value;
    };
    const Kind kinds[] = {{LogSendStrategy::Send, "store_id", "2002365"},
                          {LogSendStrategy::CacheSend, "cost_time", "1635452369854213"},
                          {LogSendStrategy::Flexible, "error", "testfunc3"}};
    for (const Kind& kind : kinds) {
        // The split between the queues is not fixed, so an empty queue is skipped and not treated
        // as a failure.
        if (client.GetStrategy(static_cast<int>(kind.strategy))->PendingCount() == 0) continue;
        const JsonValue record = Parse(TakePending(client, kind.strategy));
        EXPECT_EQ("2100210012", TextAt(record, {"event_code"}));
        EXPECT_EQ("buy_package", TextAt(record, {"event_name"}));
        EXPECT_EQ("1004", TextAt(record, {"game_cd"}));
        EXPECT_EQ(kind.value, TextAt(Parse(TextAt(record, {"event_value"})), {kind.key}));
    }

    EXPECT_TRUE(test->CloseBtn->Click());
    EXPECT_FALSE(panel->ActiveSelf());
}

// StartHttpRequest against a local server: the JSON goes out as a chunked POST with its content type, and
// the outcome picks the callback.
TEST_F(WLogClientFixture, CoreServicePostsJsonAndReportsTheOutcome) {
    // Atomic because the server's handler may read it on the server's thread while the test sets
    // it for the next case.
    std::atomic<int> status{200};
    testsupport::LocalHttpServer server([&](const testsupport::HttpExchange&) {
        testsupport::HttpReply reply;
        reply.status = status.load();
        reply.body = "ok";
        return reply;
    });
    auto* service = QV::Log::EngQVCoreService::Instance();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(service, QV::Log::EngQVCoreService::Instance());
    EXPECT_EQ(QV::Log::EngQVCoreService::kObjectName, service->GetNode()->Name());

    struct Case {
        int status;
        std::string json;
        const char* outcome;
    };
    // Status 200 leads to the complete callback and 500 to the error callback. An empty text sends
    // nothing and calls neither. The ü checks that the body keeps its UTF-8 bytes.
    const Case cases[] = {{200, R"({"k":"ü"})", "complete"}, {500, R"({"k":2})", "error"}, {200, "", "none"}};
    size_t exchanges = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        status = c.status;
        std::string outcome = "none";
        service->StartHttpRequest(
            server.Url("/post"), c.json, [&](const engine::WebRequest&) { outcome = "complete"; },
            [&](const engine::WebRequest&) { outcome = "error"; });
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // The empty text is left out of the wait: no callback is due, so the loop would run for
        // the full 60 s.
        while (outcome == "none" && !c.json.empty() && std::chrono::steady_clock::now() < deadline) {
            engine::WebRequestWorker::Of(player_)->WaitForFinished(200ms);
            player_.RunFrame(0.1);
        }
        // One more frame gives an unexpected callback the chance to show itself, which matters
        // most for the case that should stay at none.
        player_.RunFrame(0.1);
        EXPECT_EQ(c.outcome, outcome);
        if (c.json.empty()) continue;
        ++exchanges;
        // An ASSERT, because back() on an empty list would be undefined behaviour. The exact count
        // also rules out a request that was sent twice.
        ASSERT_EQ(exchanges, server.Exchanges().size());
        const auto exchange = server.Exchanges().back();
        EXPECT_EQ("POST", exchange.method);
        EXPECT_TRUE(exchange.chunked);
        EXPECT_EQ(c.json, exchange.body);
        ASSERT_NE(nullptr, exchange.Header("Content-Type"));
        EXPECT_EQ("application/json;charset=utf-8", *exchange.Header("Content-Type"));
    }
    // Two requests were expected over the three cases, so an empty text has not reached the
    // server.
    EXPECT_EQ(exchanges, server.Exchanges().size());
}

}  // namespace
