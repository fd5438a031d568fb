#include "net/log/WLogClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/NativeBridge.h"
#include "engine/Player.h"
#include "engine/WebRequestWorker.h"
#include "engine/Prefs.h"
#include "net/log/detail/PercentCoding.h"
#include "net/tests/log/RawStore.h"
#include "net/log/Strategy.h"
#include "net/log/WLogClientAndroidImpl.h"
#include "net/log/WLogClientLua.h"

namespace {

using QV::Log::LogSendStrategy;
using QV::Log::WLogClient;

class WLogClientFixture : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv-wlog-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        dir_ = pattern;
        engine::PackageSettings package;
        package.identifier = "net.qv.test";
        package.version = "1.2.3";
        ASSERT_TRUE(engine::Application::Configure(dir_, dir_ / "data", package));
        engine::Prefs::Open(dir_ / "data" / "prefs.json");
        QV::Log::WLogClientSettings settings;
        settings.uploadUrlTest = "https://test.invalid:8181";
        settings.uploadUrlProduction = "https://prd.invalid:8180";
        settings.configHost = "file://" + (dir_ / "config").string();
        settings.crashTag = "client_crash";
        QV::Log::WLogClientSettings::Set(settings);
        engine::Log::SetConsoleEnabled(std::getenv("QV_TEST_LOG") != nullptr);
    }
    void TearDown() override {
        client_.reset();
        engine::NativeBridge::Clear();
        std::filesystem::remove_all(dir_);
    }

    WLogClient& MakeClient() {
        client_ = std::make_unique<WLogClient>(WLogClient::Options{dir_ / "QVLog.db", std::chrono::milliseconds(50)});
        client_->Initialization();
        return *client_;
    }

    // The core thread stores on its own: wait until the table has `count` rows (or give up after 5 s).
    int64_t WaitRows(LogSendStrategy table, int64_t count) {
        int64_t rows = 0;
        for (int i = 0; i < 500; ++i) {
            rows = static_cast<int64_t>(Rows(table).size());
            if (rows >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return rows;
    }
    // The decoded event_value of every row, by ascending ID.
    std::vector<std::string> Rows(LogSendStrategy table) {
        qvtest::RawStore raw(dir_ / "QVLog.db");
        raw.Exec("PRAGMA busy_timeout = 2000");  // the core thread may be writing
        std::vector<std::string> values;
        const std::string name(QV::Log::LogSendStrategyName(table));
        for (const auto& value : raw.Column("SELECT event_value FROM " + name + " ORDER BY ID"))
            values.push_back(QV::Log::detail::PercentDecode(value));
        return values;
    }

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
        client.Init("1001", "net.qv.test", "1.2.3", "ch", sandbox, &device, std::move(call), [&] { done = true; });
        for (int i = 0; i < 100 && !done; ++i) {
            player_.WebRequests()->WaitForFinished(std::chrono::milliseconds(200));
            player_.RunFrame(0.1);
        }
        ASSERT_TRUE(done);
    }

    std::filesystem::path dir_;
    engine::Player player_;
    std::unique_ptr<WLogClient> client_;
};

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
    const std::regex expected(
        R"(\{"event_type":"info","event_name":"user_define_info","event_code":"2101110001","create_ts":"\d{19}",)"
        R"("game_cd":"2006","event_value":"\{\\"event_info\\":\{\\"type\\":\\"Pay\\",\\"name\\":\\"buy\\",)"
        R"(\\"extra\\":\\"x1\\"\}\}"\})");
    EXPECT_TRUE(std::regex_match(json, expected)) << json;
}

TEST_F(WLogClientFixture, EachKindTakesItsCodeAndStrategy) {
    struct Case {
        void (*report)(std::string_view, std::string_view, std::string_view);
        const char* code;
        LogSendStrategy strategy;
    };
    const Case cases[] = {
        {&WLogClient::ReportInfo, "2101110001", LogSendStrategy::Flexible},
        {&WLogClient::ReportWarning, "2101010001", LogSendStrategy::CacheSend},
        {&WLogClient::ReportError, "2100410009", LogSendStrategy::Send},
        {&WLogClient::ReportFatal, "2100310004", LogSendStrategy::Send},
    };
    WLogClient& client = MakeClient();
    client.Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        c.report("T", "N", "quote\" \n");
        const std::string json = TakePending(client, c.strategy);
        EXPECT_NE(std::string::npos, json.find(std::string("\"event_code\":\"") + c.code + "\"")) << json;
        EXPECT_NE(std::string::npos, json.find(R"(\"extra\":\"quote\\\" \\n\")")) << json;
    }
    WLogClient::ReportErrorWithCode("T", "N", "C7", "msg");
    EXPECT_NE(std::string::npos, TakePending(client, LogSendStrategy::Send)
                                     .find(R"(\"extra\":\"{\\\"errorCode\\\":\\\"C7\\\",\\\"message\\\":\\\"msg\\\"}\")"));
}

TEST_F(WLogClientFixture, ReportEventRefusesTextsThatAreNoObject) {
    WLogClient& client = MakeClient();
    client.Release();
    for (const char* bad : {"[1]", "\"x\"", "{broken"}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(WLogClient::ReportEvent("event", "e", "123", bad));
        EXPECT_EQ(0, client.GetStrategy(1)->PendingCount());
    }
    WLogClient::ReportEvent("event", "e", "123", R"({"k":1})");
    EXPECT_NE(std::string::npos,
              TakePending(client, LogSendStrategy::Send).find(R"("event_value":"{\"event_info\":{\"k\":1}}")"));
}

TEST_F(WLogClientFixture, FullPendingQueuesDropNewTextsSilently) {
    WLogClient& client = MakeClient();
    client.Release();
    for (int i = 0; i < 401; ++i) WLogClient::SendEvent("{}");
    for (int i = 0; i < 201; ++i) WLogClient::SendFlexibleEvent("{}");
    EXPECT_EQ(400, client.GetStrategy(1)->PendingCount());
    EXPECT_EQ(200, client.GetStrategy(3)->PendingCount());
}

TEST_F(WLogClientFixture, SessionIdHashesSeedTimeAndRandom) {
    EXPECT_EQ("EEC2111845EEB220CE600921BB52C1CA", WLogClient::MakeSessionId("abc", 1000, 7));
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(WLogClient::NewGuid(), guid));
    EXPECT_NE(WLogClient::NewGuid(), WLogClient::NewGuid());
    engine::Prefs::SetString("ShuMeiID", "2abc");
    WLogClient first(WLogClient::Options{dir_ / "a.db", std::chrono::milliseconds(50)});
    WLogClient second(WLogClient::Options{dir_ / "b.db", std::chrono::milliseconds(50)});
    EXPECT_EQ(32u, first.ClientSessionID().size());
    EXPECT_NE(first.ClientSessionID(), second.ClientSessionID());
}

TEST_F(WLogClientFixture, InitStoresTheDeviceRecordAndAppliesTheFilter) {
    WriteFilter("switch_prd.json", R"({"1001": {"2101010001": ["x.other", "net.qv.test"], "2100410009": ["x.other"],
                                       "bad": 5}})");
    WLogClient& client = MakeClient();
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

    ASSERT_EQ(1, WaitRows(LogSendStrategy::DeviceInit, 1));
    const std::string device = Rows(LogSendStrategy::DeviceInit).at(0);
    EXPECT_NE(std::string::npos, device.find("\"event_code\":\"2100210045\"")) << device;
    EXPECT_NE(std::string::npos, device.find(R"(\"ip\":\"\")")) << device;
    EXPECT_EQ(1, WaitRows(LogSendStrategy::Flexible, 1));  // the sdk_info statistics record

    WLogClient::ReportWarning("T", "filtered", "");
    WLogClient::ReportError("T", "kept", "");
    ASSERT_EQ(1, WaitRows(LogSendStrategy::Send, 1));
    const std::string error = Rows(LogSendStrategy::Send).at(0);
    EXPECT_NE(std::string::npos, error.find(R"(\"sub_package\":\"sub7\")")) << error;
    EXPECT_NE(std::string::npos, error.find(R"(\"is_pc_emulator\":1)")) << error;
    EXPECT_EQ(0, WaitRows(LogSendStrategy::CacheSend, 0));

    bool again = false;
    QV::Log::DeviceInfo device2;
    client.Init("1001", "b", "v", "c", false, &device2, {}, [&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_THROW(client.Init("1001", "b", "v", "c", false, nullptr, {}), std::invalid_argument);
}

TEST_F(WLogClientFixture, UnreadableFilterLeavesItEmptyAndInitCompletes) {
    const char* cases[] = {"{not json", R"({"1001": ["2101010001"]})", nullptr /* no file: failed request */};
    for (const char* text : cases) {
        SCOPED_TRACE(text ? text : "missing");
        std::filesystem::remove_all(dir_ / "config");
        if (text) WriteFilter("switch_dev.json", text);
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
    std::thread worker([] {
        engine::Log::Exception("boom");
        engine::Log::Write(engine::LogType::Assert, "assert");
        engine::Log::Error("plain error");
        engine::Log::Warning("plain warning");
    });
    worker.join();
    ASSERT_EQ(2, WaitRows(LogSendStrategy::Send, 2));
    EXPECT_EQ(2u, Rows(LogSendStrategy::Send).size());
    const std::string rows = Rows(LogSendStrategy::Send).at(0) + Rows(LogSendStrategy::Send).at(1);
    EXPECT_NE(std::string::npos, rows.find(R"(\"type\":\"client_crash\")")) << rows;
    EXPECT_NE(std::string::npos, rows.find(R"(\\\"Condition\\\":\\\"boom\\\",\\\"StackTrace\\\":\\\"\\\",\\\"Type\\\":4)")) << rows;
    EXPECT_NE(std::string::npos, rows.find(R"(\\\"Type\\\":1)")) << rows;
}

TEST_F(WLogClientFixture, BridgeSetsItsClientOnceAndReportsFromANativeThread) {
    std::shared_ptr<engine::NativeProxy> proxy;
    int calls = 0;
    WriteFilter("switch_prd.json", "{}");
    {
        // No SDK class yet: logged as an exception, hence a fatal record, and retried by the next Init.
        WLogClient& client = MakeClient();
        InitClient(client);
        EXPECT_EQ(1, WaitRows(LogSendStrategy::Send, 1));
    }
    client_.reset();
    engine::NativeClass sdk(QV::Log::WLogClientAndroidImpl::kClientClassName);
    sdk.AddStaticMethod("setClient", [&](const engine::NativeArgs& args) {
        ++calls;
        proxy = engine::NativeProxyArg(args, 0);
        return engine::NativeValue{};
    });
    engine::NativeBridge::RegisterClass(std::move(sdk));
    std::filesystem::remove(dir_ / "QVLog.db");
    WLogClient& client = MakeClient();
    InitClient(client);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(QV::Log::WLogClientAndroidImpl::kInterfaceName, proxy->InterfaceName());
    client_.reset();
    WLogClient& next = MakeClient();
    InitClient(next);
    EXPECT_EQ(1, calls);

    std::thread native([&] {
        EXPECT_TRUE(proxy->Invoke("sendWarningEvent", {std::string("T"), std::string("F"), std::string("C"),
                                                       std::string("J")}).ok);
        EXPECT_TRUE(proxy->Invoke("sendCacheEvent", {std::string("T"), std::string("F"), std::string("J")}).ok);
    });
    native.join();
    ASSERT_EQ(1, WaitRows(LogSendStrategy::Send, 1));
    const std::string error = Rows(LogSendStrategy::Send).at(0);
    EXPECT_NE(std::string::npos, error.find(R"(\"type\":\"sdk_error\",\"name\":\"T:F\")")) << error;
    EXPECT_NE(std::string::npos, error.find(R"(\"extra\":\"{\\\"errorCode\\\":\\\"C\\\",\\\"message\\\":\\\"J\\\"}\")"))
        << error;
    EXPECT_EQ(2, WaitRows(LogSendStrategy::Flexible, 2));  // the sdk_info record and the sdk_log one
}

TEST(WLogClientLuaTest, CurrentTimeHas19Digits) {
    EXPECT_TRUE(std::regex_match(QV::Log::WLogClientLua::CurrentTime(), std::regex("\\d{19}")));
}

}  // namespace
