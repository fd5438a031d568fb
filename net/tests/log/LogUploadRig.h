#pragma once
// The two halves of the log upload over a real store, the real HTTP adapter and the local log service,
// stepped frame by frame on a hand-driven UTC clock. The test thread plays both the core and the main thread.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/native/Internet.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityHttp.h"
#include "frame/util/QVUtilityJson.h"
#include "net/http/HttpPackageHelper.h"
#include "net/http/HttpPackageSettings.h"
#include "net/log/DatabaseManager.h"
#include "net/log/LogPipeline.h"
#include "net/log/LogRecords.h"
#include "net/log/LogUploader.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"
#include "tools/logservice/LogServicePeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Log::test {

inline constexpr const char* kSigningText = "Zq8-log-signing-text-for-tests-012";
inline constexpr int64_t kStartSeconds = 1650000000;

// A pending text as the report entry points build it; `name` tells records apart at the service.
inline std::string PendingText(const std::string& name, const std::string& code = "2101110001") {
    QVFramework::JsonDictionary record;
    record.Set("event_type", "info");
    record.Set("event_name", name);
    record.Set("event_code", code);
    record.Set("create_ts", "1700000000000000000");
    record.Set("game_cd", "2006");
    record.Set("event_value", R"({"event_info":{"type":"Pay","name":"buy","extra":"x1"}})");
    return QVFramework::QVUtility::Json::ToJson(record);
}

class LogUploadRig {
  public:
    LogUploadRig() {
        engine::Log::SetConsoleEnabled(false);
        EXPECT_TRUE(engine::Prefs::Open(folder.Path() / "prefs.json"));
        EXPECT_TRUE(store.Initialize(folder.Path() / "QVLog.db"));
        EXPECT_TRUE(QVFramework::QVUtility::SetSigningText(kSigningText));
        caFile = folder.Write("ca.pem", authority.certPem).string();
        engine::HttpSettings::Set({caFile});
        QV::Http::HttpPackageSettings::Set({});
        LogUploadSettings::Set({});
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        QVFramework::QVUtility::Http::SetHttpHelper(adapter);
        StartPeer();
        uploader.SetClock([this] { return now; });
    }
    ~LogUploadRig() {
        QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
        QVFramework::QVUtility::SetSigningText("");
        engine::HttpSettings::Clear();
        LogUploadSettings::Set({});
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        store.Release();
        engine::Log::SetConsoleEnabled(true);
    }

    // A service on the same port and authority as the last one, so a restart keeps the client's settings.
    void StartPeer() {
        peer.reset();
        logservice::Options options;
        options.signingText = kSigningText;
        options.authority = authority;
        options.port = port;
        peer = std::make_unique<logservice::LogServicePeer>(options);
        port = peer->Port();
        strategies.SetUrl(peer->BaseUrl() + "/external/push_log_add_ip");
    }

    // Stored at once, as the service step stores a pending text, without a refill.
    void Store(LogSendStrategy strategy, const std::string& name) {
        auto entity = pipeline.CreateEntity(PendingText(name), static_cast<int>(strategy));
        ASSERT_TRUE(entity);
        pipeline.UpdateLogToDb(*entity);
    }
    void Report(LogSendStrategy strategy, const std::string& name) {
        ASSERT_TRUE(strategies[strategy].Enqueue(PendingText(name)));
    }

    // One frame: the clock moves, the service step runs one pass, the upload step runs, and a request sent
    // in it is waited for and delivered through the main-thread queue, as the next frames would.
    void Frame(double seconds = 0.02) {
        now += std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds));
        pipeline.UpdateService();
        const uint64_t before = adapter->CompletedCount();
        uploader.SendMessageToBi();
        if (uploader.InFlight()) {
            ASSERT_TRUE(adapter->WaitForCompleted(before + 1, std::chrono::seconds(60)));
            module.Update(0.0f, 0.0f);
            ASSERT_FALSE(uploader.InFlight());
        }
        ++frames;
    }
    // Frames until the store and the queues are empty, at most `limit`.
    bool Drain(int limit) {
        for (int i = 0; i < limit; ++i) {
            if (RowCount() == 0 && Pending() == 0 && pipeline.UploadQueues().SendingQueue.Empty() &&
                pipeline.UploadQueues().CompletedTask.Empty())
                return true;
            Frame();
        }
        return false;
    }

    int64_t RowCount() {
        int64_t rows = 0;
        for (Strategy& s : strategies) rows += store.CountRows(s.Category());
        return rows;
    }
    int64_t Rows(LogSendStrategy strategy) { return store.CountRows(strategy); }
    int Pending() {
        int n = 0;
        for (Strategy& s : strategies) n += s.PendingCount();
        return n;
    }
    double SecondsSinceStart() const {
        return std::chrono::duration<double>(
                   now - std::chrono::system_clock::time_point(std::chrono::seconds(kStartSeconds)))
            .count();
    }

    // In memory: the store syncs every row it writes and deletes, hundreds in one test.
    testsupport::TempFolder folder{testsupport::TempFolder::Storage::Memory};
    testsupport::Authority authority = testsupport::MakeAuthority();
    std::string caFile;
    uint16_t port = 0;
    std::unique_ptr<logservice::LogServicePeer> peer;

    DatabaseManager store;
    StrategyTable strategies;
    LogRecords records;
    StatisticData statistics;
    LogPipeline pipeline{store, strategies, records, statistics};
    std::string gameCd = "2099";
    LogUploader uploader{strategies, pipeline.UploadQueues(), [this] { return gameCd; }, [] {}};

    QVFramework::EngineThreadModule module;
    std::shared_ptr<QV::Http::HttpPackageHelper> adapter =
        std::make_shared<QV::Http::HttpPackageHelper>(module);
    std::chrono::system_clock::time_point now{std::chrono::seconds(kStartSeconds)};
    int frames = 0;
};

}  // namespace QV::Log::test
