// The log client's upload step in its frames: nothing goes out before Init and its filter request, then the
// records stored meanwhile do, signed, through the installed adapter.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/native/Internet.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/http/HttpPackageHelper.h"
#include "net/log/LogPipeline.h"
#include "net/log/LogUploader.h"
#include "net/log/Strategy.h"
#include "net/log/WLogClient.h"
#include "net/log/WLogClientAndroidImpl.h"
#include "net/tests/log/LogTestSupport.h"
#include "tools/logservice/LogServicePeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Log {
namespace {

using namespace std::chrono_literals;

// Polls `ready` (another thread makes it true) until it holds or `bound` of real time has passed.
template <typename Ready>
bool WaitUntil(const Ready& ready, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(LogClientUploadTest, RecordsReportedBeforeInitGoOutOnlyAfterInitAndItsFilter) {
    engine::Log::SetConsoleEnabled(false);
    testsupport::TempFolder folder;
    ASSERT_TRUE(engine::Prefs::Open(folder.Path() / "prefs.json"));
    const testsupport::Authority authority = testsupport::MakeAuthority();
    engine::HttpSettings::Set({folder.Write("ca.pem", authority.certPem).string()});
    ASSERT_TRUE(QVFramework::QVUtility::SetSigningText("Zq8-log-signing-text-for-tests-012"));
    logservice::Options options;
    options.signingText = "Zq8-log-signing-text-for-tests-012";
    options.authority = authority;
    options.maxDateSkewSeconds = 300;
    options.filterDev = R"({"1001": {}})";
    logservice::LogServicePeer peer(options);
    WLogClientSettings settings;
    settings.uploadUrlTest = peer.BaseUrl();
    settings.configHost = peer.BaseUrl();
    WLogClientSettings::Set(settings);
    WLogClientAndroidImpl::ForgetClient();

    engine::Player player;
    QVFramework::EngineThreadModule mainQueue;
    auto adapter = std::make_shared<QV::Http::HttpPackageHelper>(mainQueue);
    QVFramework::QVUtility::Http::SetHttpHelper(adapter);
    {
        WLogClient client(WLogClient::Options{folder.Path() / "QVLog.db", std::chrono::hours(1)});
        client.Initialization();
        WLogClient::SendEvent(R"({"event_type":"event","event_name":"early","event_code":"2100219001",)"
                              R"("create_ts":"1","game_cd":"1001","event_value":"{\"event_info\":{}}"})");
        ASSERT_TRUE(client.WaitForStored(60s));
        // One frame: the upload step of a client that has not started.
        auto frame = [&] {
            const uint64_t before = adapter->CompletedCount();
            player.RunFrame(0.1);
            client.Update(0.1f, 0.1f);
            if (client.Uploader().InFlight()) {
                ASSERT_TRUE(adapter->WaitForCompleted(before + 1, 60s));
            }
            mainQueue.Update(0.0f, 0.0f);
        };
        for (int i = 0; i < 20; ++i) frame();
        EXPECT_TRUE(peer.Requests().empty());

        ASSERT_TRUE(qvtest::StartInSandbox(client, player, frame));
        // The records of Init (statistics, device info) join the early one. The core thread stores them and,
        // after each finished upload, hands the next record to the upload step at its own pace: wait for
        // that before each frame instead of running a number of frames. One frame then sends one record.
        auto uploadCanStart = [&] {
            if (!client.Pipeline().UploadQueues().SendingQueue.Front()) return false;
            for (int category = 0; category < kStrategyCount; ++category) {
                if (client.GetStrategy(category)->CurrentEntity()) return false;
            }
            return true;
        };
        while (peer.Uploads().size() < 3) {
            ASSERT_TRUE(WaitUntil(uploadCanStart, 60s)) << peer.Uploads().size() << " of 3 uploads arrived";
            frame();
        }
        const auto requests = peer.Requests();
        ASSERT_GE(requests.size(), 4u);
        EXPECT_EQ("/log_config/switch_dev.json", requests[0].target) << "the filter comes first";
        const auto uploads = peer.Uploads();
        ASSERT_EQ(3u, uploads.size());
        bool earlySent = false, deviceSent = false;
        for (const auto& upload : uploads) {
            EXPECT_TRUE(upload.dateOk && upload.signatureOk && upload.formOk) << upload.eventName;
            EXPECT_EQ("1001", upload.gameCd);
            earlySent = earlySent || upload.eventName == "early";
            deviceSent = deviceSent || upload.eventCode == "2100210045";
        }
        EXPECT_TRUE(earlySent);
        EXPECT_TRUE(deviceSent);
    }
    QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
    QVFramework::QVUtility::SetSigningText("");
    engine::HttpSettings::Clear();
    WLogClientAndroidImpl::ForgetClient();
    engine::Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace QV::Log
