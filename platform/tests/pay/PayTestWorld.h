#pragma once
// What the pay tests run in: the local pay server on loopback (verified TLS) behind both HTTP paths of the
// client, a package with the sample's dialog template, and a listener that writes down what it hears.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Build.h"
#include "engine/core/Time.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/http/HttpPackageHelper.h"
#include "net/log/WLogClient.h"
#include "platform/pay/PayService.h"
#include "platform/sdk/WsdkConfig.h"
#include "platform/tests/LogStoreText.h"
#include "platform/tests/PlatformTestWorld.h"
#include "tools/payserver/PayPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore::test {

class RecordingListener : public IPayListener {
  public:
    void OnInitializeFailed(InitializationFailReason) override { heard.push_back("initfail"); }
    void OnInitialized(std::shared_ptr<IPayController> controller, std::shared_ptr<IPayExtension>) override {
        heard.push_back(controller ? "init" : "init null");
    }
    void OnPurchaseFailed(PayFailReason reason, const std::string& text, const std::string& id) override {
        heard.push_back("fail " + std::to_string(static_cast<int>(reason)) + " " + text + " " + id);
    }
    void ProcessPurchase(const PayEventArgs& args) override {
        heard.push_back("purchase " + args.OrderId + " " + args.ProductId);
    }
    std::vector<std::string> heard;
};

class PayTestWorld : public PlatformTestWorld {
  protected:
    PayTestWorld() {
        engine::HttpSettings::Set({folder_.Write("ca.pem", peer_.Authority().certPem).string()});
        QVFramework::QVUtility::Http::SetHttpHelper(adapter_);
        StandIn().SetCallFuncAnswer("Utils_getWsdkId", std::string("net.qv.sample"));
        wasDeveloper_ = engine::Build::IsDeveloper();
        engine::Build::SetDeveloper(true);
        // The reports' own store, so that no client is made on first use and left running at exit.
        logClient_ = std::make_unique<Log::WLogClient>(
            Log::WLogClient::Options{folder_.Path() / "QVLog.db", std::chrono::milliseconds(100000)});
        logClient_->Initialization();
        engine::RegisterEngineComponents();
        const std::filesystem::path resources = folder_.Path() / "package" / "resources";
        std::filesystem::create_directories(resources);
        std::filesystem::copy_file(std::filesystem::path(QV_SAMPLE_PACKAGE) / "resources" / kCanvas,
                                   resources / kCanvas);
        std::filesystem::create_directories(folder_.Path() / "data");
        EXPECT_TRUE(engine::Application::Configure(folder_.Path() / "package", folder_.Path() / "data", {}));
        PayService::Instance().Reset();
        PayService::Instance().SetPayServerUrl(peer_.BaseUrl() + "/");
    }
    ~PayTestWorld() override {
        PayService::Instance().Reset();
        if (realFake_) PayService::SetStoreMaker(PayPlatform::Fake, std::move(*realFake_));
        QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
        engine::HttpSettings::Clear();
        engine::Time::SetTimeScale(1.0);
        engine::Build::SetDeveloper(wasDeveloper_);
        logClient_->Dispose();
    }

    std::shared_ptr<ConfigurationBuilder> Builder(PayPlatform platform = PayPlatform::Fake) {
        auto builder = std::make_shared<ConfigurationBuilder>();
        builder->AddProduct("gem", ProductType::Consumable, "s.gem", {}, "12.50", "");
        builder->SetPayPlatform(platform);
        return builder;
    }
    // One frame of 0.1 s, with the replies of both HTTP paths handed to the main thread.
    void Frame() {
        engine::WebRequestWorker::Of(player_)->WaitForFinished(std::chrono::milliseconds(20));
        adapter_->WaitForCompleted(adapter_->CompletedCount() + 1, std::chrono::milliseconds(20));
        player_.RunFrame(0.1);
        mainQueue_.Update(0.1f, 0.1f);
    }
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
        }
        return true;
    }
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    size_t RewardQueries() const {
        size_t n = 0;
        for (const auto& seen : peer_.Requests())
            if (seen.target == "/reward_order") ++n;
        return n;
    }
    // Waits until the peer has answered `count` queries and the client has taken the last reply in.
    bool QueriesSettle(size_t count) {
        return RunUntil([&] { return RewardQueries() >= count; }) && (RunFrames(5), true);
    }
    // Frames until the stand-in has answered what was asked.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            StandIn().WaitIdle();
            Frame();
        }
    }
    // The argument of each call of an asynchronous native function, in order.
    std::vector<std::string> Sent(const std::string& function) {
        std::vector<std::string> sent;
        for (const auto& call : StandIn().CallsOf("callFuncWithCallback"))
            if (call.Text(0) == function) sent.push_back(call.Text(1));
        return sent;
    }
    // The receipt checks the pay server got under a path.
    std::vector<payserver::SeenRequest> ChecksAt(const std::string& path) const {
        std::vector<payserver::SeenRequest> checks;
        for (const auto& seen : peer_.Requests())
            if (seen.target == path) checks.push_back(seen);
        return checks;
    }
    // The pay server the checks go to, trusted alone.
    void UsePeer(const payserver::PayPeer& peer, const std::string& caName) {
        PayService::Instance().SetPayServerUrl(peer.BaseUrl());
        engine::HttpSettings::Set({folder_.Write(caName, peer.Authority().certPem).string()});
    }
    std::string Stored() { return StoredLogText(*logClient_, folder_.Path() / "QVLog.db"); }
    void EnterGame() {
        RoleInfo role;
        role.sid = "s1";
        role.accountId = "77";
        role.userId = "88";
        WPay::WPayPlayerInit(role);
    }

    testsupport::TempFolder folder_;
    payserver::PayPeer peer_{true};
    QVFramework::EngineThreadModule mainQueue_;
    std::shared_ptr<QV::Http::HttpPackageHelper> adapter_ =
        std::make_shared<QV::Http::HttpPackageHelper>(mainQueue_);
    std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
    bool wasDeveloper_ = false;
    std::unique_ptr<Log::WLogClient> logClient_;
    // The test store's maker while a test has replaced it.
    std::optional<PayService::StoreMaker> realFake_;
    static constexpr const char* kCanvas = "WPayDummyStoreCanvas.template.json";

    void ReplaceFakeStore(PayService::StoreMaker maker) {
        realFake_ = PayService::SetStoreMaker(PayPlatform::Fake, std::move(maker));
    }
};

}  // namespace QV::NativeCore::test
