#include "engine/native/NativeBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/native/NativeProxy.h"
#include "engine/native/NativeThread.h"

namespace engine {
namespace {

constexpr const char* kSdkClass = "com.qv.wlibrary.model.wlog.WLogClient";
constexpr const char* kClientInterface = "com.qv.wlibrary.model.wlog.IWLogClient";

// The client's side: records every call with the thread it arrived on.
class RecordingClient : public NativeProxy {
  public:
    struct Call {
        std::string method;
        std::vector<std::string> texts;
        std::thread::id thread;
    };

    RecordingClient() : NativeProxy(kClientInterface) {
        Handle("sendEvent", [this](const NativeArgs& args) { return Record("sendEvent", args); });
        Handle("sendWarningEvent",
               [this](const NativeArgs& args) { return Record("sendWarningEvent", args); });
        Handle("fail", [](const NativeArgs&) -> NativeValue { throw std::runtime_error("handler broke"); });
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    NativeValue Record(const char* method, const NativeArgs& args) {
        Call call{method, {}, std::this_thread::get_id()};
        for (size_t i = 0; i < args.size(); ++i)
            call.texts.push_back(NativeTextArg(args, i) ? *NativeTextArg(args, i) : "<not a text>");
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return NativeValue{};
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;  // guarded by mutex_
};

// The fake SDK: keeps the client it is given and calls it from a thread of its own.
struct FakeSdk {
    std::mutex mutex;
    std::shared_ptr<NativeProxy> client;  // guarded by mutex
    NativeThread thread{"FakeSdk"};

    std::shared_ptr<NativeProxy> Client() {
        std::lock_guard lock(mutex);
        return client;
    }
};

class NativeBridgeTest : public testing::Test {
  protected:
    void TearDown() override { NativeBridge::Clear(); }

    std::shared_ptr<FakeSdk> RegisterFakeSdk() {
        auto sdk = std::make_shared<FakeSdk>();
        NativeClass sdkClass(kSdkClass);
        // The registered class owns the fake, as the platform owns its SDK.
        sdkClass.AddStaticMethod("setClient", [sdk](const NativeArgs& args) {
            auto proxy = NativeProxyArg(args, 0);
            if (!proxy || proxy->InterfaceName() != kClientInterface)
                throw std::invalid_argument("not a client");
            std::lock_guard lock(sdk->mutex);
            sdk->client = std::move(proxy);
            return NativeValue{};
        });
        NativeBridge::RegisterClass(std::move(sdkClass));
        return sdk;
    }
};

TEST_F(NativeBridgeTest, CallStaticReachesTheRegisteredFakeAndReturnsATextOrNothing) {
    NativeClass device("com.qv.Device");
    device.AddStaticMethod("model", [](const NativeArgs&) { return NativeValue{std::string("QV-1")}; })
        .AddStaticMethod("join",
                         [](const NativeArgs& args) {
                             return NativeValue{*NativeTextArg(args, 0) + ":" + *NativeTextArg(args, 1)};
                         })
        .AddStaticMethod("touch", [](const NativeArgs&) { return NativeValue{}; })
        .AddStaticMethod("networkType", [](const NativeArgs&) { return NativeValue{int32_t{13}}; });
    NativeBridge::RegisterClass(std::move(device));

    EXPECT_EQ("QV-1", *NativeBridge::CallStatic("com.qv.Device", "model").Text());
    EXPECT_EQ(
        "a:b",
        *NativeBridge::CallStatic("com.qv.Device", "join", {std::string("a"), std::string("b")}).Text());
    const NativeCallResult nothing = NativeBridge::CallStatic("com.qv.Device", "touch");
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nullptr, nothing.Text());
    EXPECT_EQ(13, std::get<int32_t>(NativeBridge::CallStatic("com.qv.Device", "networkType").value));
}

TEST_F(NativeBridgeTest, FailuresComeBackInTheResultNamingWhatFailed) {
    NativeClass broken("com.qv.Broken");
    broken.AddStaticMethod("explode",
                           [](const NativeArgs&) -> NativeValue { throw std::runtime_error("no SDK"); });
    NativeBridge::RegisterClass(std::move(broken));
    struct Case {
        const char* className;
        const char* method;
        const char* error;
    };
    const Case cases[] = {
        {"com.qv.Missing", "any", "native class not found: com.qv.Missing"},
        {"com.qv.Broken", "absent", "native method not found: com.qv.Broken.absent"},
        {"com.qv.Broken", "explode", "com.qv.Broken.explode: no SDK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const NativeCallResult result = NativeBridge::CallStatic(c.className, c.method);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(c.error, result.error);
        EXPECT_EQ(nullptr, result.Text());
    }
}

TEST_F(NativeBridgeTest, RegisteringAgainReplacesTheClassAndUnregisteringRemovesIt) {
    NativeClass first("com.qv.Versioned");
    first.AddStaticMethod("version", [](const NativeArgs&) { return NativeValue{std::string("1")}; });
    NativeBridge::RegisterClass(std::move(first));
    NativeClass second("com.qv.Versioned");
    second.AddStaticMethod("version", [](const NativeArgs&) { return NativeValue{std::string("2")}; });
    NativeBridge::RegisterClass(std::move(second));
    EXPECT_EQ("2", *NativeBridge::CallStatic("com.qv.Versioned", "version").Text());
    NativeBridge::UnregisterClass("com.qv.Versioned");
    EXPECT_FALSE(NativeBridge::HasClass("com.qv.Versioned"));
    EXPECT_FALSE(NativeBridge::CallStatic("com.qv.Versioned", "version").ok);
}

TEST_F(NativeBridgeTest, TheNativeSideCallsTheInstalledProxyByNameOnItsOwnThread) {
    std::shared_ptr<FakeSdk> sdk = RegisterFakeSdk();
    auto client = std::make_shared<RecordingClient>();
    ASSERT_TRUE(NativeBridge::CallStatic(kSdkClass, "setClient", {client}).ok);
    ASSERT_EQ(client, sdk->Client());

    const NativeCallResult sent =
        sdk->thread
            .Call(sdk->Client(), "sendWarningEvent",
                  {std::string("T"), std::string("F"), std::string("C"), std::string("{\"k\":1}")})
            .get();
    EXPECT_TRUE(sent.ok) << sent.error;
    const auto calls = client->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("sendWarningEvent", calls[0].method);
    EXPECT_EQ((std::vector<std::string>{"T", "F", "C", "{\"k\":1}"}), calls[0].texts);
    EXPECT_NE(std::this_thread::get_id(), calls[0].thread);

    const NativeCallResult unknown = sdk->thread.Call(client, "sendPixel", {}).get();
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(std::string(kClientInterface) + " has no method sendPixel", unknown.error);
    const NativeCallResult failed = sdk->thread.Call(client, "fail", {}).get();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(std::string(kClientInterface) + ".fail: handler broke", failed.error);

    // A fake refusing its argument is a failure the caller can log.
    EXPECT_FALSE(NativeBridge::CallStatic(kSdkClass, "setClient", {std::string("not a proxy")}).ok);
}

TEST_F(NativeBridgeTest, ManyThreadsCallWhileTheClassIsReplaced) {
    std::shared_ptr<FakeSdk> sdk = RegisterFakeSdk();
    auto client = std::make_shared<RecordingClient>();
    ASSERT_TRUE(NativeBridge::CallStatic(kSdkClass, "setClient", {client}).ok);
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (!NativeBridge::CallStatic(kSdkClass, "setClient", {NativeValue{client}}).ok) ++failures;
                if (!client->Invoke("sendEvent", {std::to_string(t), std::to_string(i), std::string("{}")})
                         .ok)
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 50; ++i) RegisterFakeSdk();  // each replaces the class under the callers
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(800u, client->Calls().size());
}

TEST(NativeThreadTest, RunsTasksInOrderLogsFailuresAndDrainsBeforeJoining) {
    LogCapture log;
    std::vector<int> order;  // written by the thread only; read after WaitIdle or the join
    {
        NativeThread thread("Ordered");
        for (int i = 0; i < 50; ++i) thread.Post([&order, i] { order.push_back(i); });
        thread.Post([] { throw std::runtime_error("task broke"); });
        thread.Post([&order] { order.push_back(50); });
        thread.WaitIdle();
        EXPECT_EQ(51u, order.size());
        for (int i = 51; i < 100; ++i) thread.Post([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(100u, order.size());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(i, order[i]);
    EXPECT_TRUE(log.Contains(LogType::Error, "Native thread task failed: task broke"));
}

}  // namespace
}  // namespace engine
