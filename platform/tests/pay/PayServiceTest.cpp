// The payment core against the local pay server on loopback (verified TLS): the store choice, the product
// query gate, the unrewarded-order query, the one-at-a-time POST, timers and pause. The store here is a
// recording one registered for Fake, so each test sees exactly what the core asked of it.
#include "platform/pay/PayService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/core/Build.h"
#include "engine/core/Time.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/http/HttpPackageHelper.h"
#include "platform/pay/WPayListener.h"
#include "platform/sdk/Wsdk.h"
#include "platform/sdk/WsdkConfig.h"
#include "platform/tests/pay/PayTestWorld.h"
#include "platform/wrap_Platform.h"
#include "tools/payserver/PayPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

using namespace std::chrono_literals;

// Fills all three roles the core needs from a store and notes the calls it gets. Pause, resume and
// product queries go into calls in order; updates are merely counted, because they come with the
// ticks.
class RecordingStore : public IPayStore, public IPayController, public IQueryProductDetails {
  public:
    bool IsInitialize() const override { return initialized; }
    bool IsInitializePlayer() const override { return playerInitialized; }
    // Reports success to the listener from inside the call, so "init" is heard before
    // InitializeStore returns. The extension passed along is null, as this store has none.
    void Initialize(PayService& service) override {
        for (const auto& product : service.Builder()->Products()) products_.AddProduct(product);
        initialized = true;
        service.Listener()->OnInitialized(service.Controller(), nullptr);
    }
    void InitializePlayer() override { playerInitialized = true; }
    void StartPayNative(const std::string&, ProductType, int32_t, const std::string&,
                        const std::string&) override {}
    void QueryPendingTransaction() override {}
    void ConsumeTransaction(const std::string&) override {}
    void UpdateStore() override { ++updates; }
    void PauseStore() override { calls.push_back("pause"); }
    void ResumeStore() override { calls.push_back("resume"); }
    const ProductCollection& Products() const override { return products_; }
    void StartPay(const std::string&, const std::string&) override {}
    void OpenStore() override { throw std::logic_error("The method or operation is not implemented."); }
    void QueryProductDetails() override { calls.push_back("query"); }

    bool initialized = false;
    bool playerInitialized = false;
    int updates = 0;
    std::vector<std::string> calls;

  private:
    ProductCollection products_;
};

class PayServiceTest : public test::PayTestWorld {
  protected:
    // The factory makes a new store each time it runs, so calls and updates start empty after a
    // new configuration and store_ points at the latest one. The lambda holds the fixture, whose
    // member it fills.
    PayServiceTest() {
        ReplaceFakeStore([this](PayService&) {
            store_ = std::make_shared<RecordingStore>();
            // One object serves as both parts, sharing ownership with store_.
            return PayService::StoreParts{store_, store_};
        });
    }
    std::shared_ptr<RecordingStore> store_;
};

// A refused configuration must leave no store behind and tell the listener nothing. The error
// reaches the caller as an exception.
TEST_F(PayServiceTest, InitializeStoreRefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    // An empty error text means that some exception is expected but its wording is not checked, as
    // for the mini game platform. The value 9 is cast in to stand outside the known platforms.
    const std::vector<Case> cases = {
        {"no products", [&] { WPay::InitializeStore(listener_, std::make_shared<ConfigurationBuilder>()); },
         "Products can't is empty."},
        {"no listener", [&] { WPay::InitializeStore(nullptr, Builder()); }, "payListener can't is null."},
        {"windows", [&] { WPay::InitializeStore(listener_, Builder(PayPlatform::WindowsStore)); },
         "Only support windows standlone"},
        {"out of range", [&] { WPay::InitializeStore(listener_, Builder(static_cast<PayPlatform>(9))); },
         "Invalid PayPlatform 9"},
        {"mini game", [&] { WPay::InitializeStore(listener_, Builder(PayPlatform::WeChatMini)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a store, so the null store checked afterwards is the result of
        // that case and not of an earlier one.
        PayService::Instance().Reset();
        EXPECT_EQ("", WPay::GetPayPlatformName());
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            if (!c.error.empty()) {
                EXPECT_EQ(c.error, e.what());
            }
        }
        EXPECT_EQ(nullptr, PayService::Instance().PayStore());
    }
    EXPECT_TRUE(listener_->heard.empty());
    PayService::Instance().Reset();
    // With no store configured there is no player to report, and asking for the account throws
    // instead of returning a zero.
    EXPECT_THROW(WPay::AccountId(), std::logic_error);
}

// The query needs two things, a configured store and a started SDK. The first half has the store
// first and the query released by QueryProductDetails; the second half has the SDK already
// started, so InitializeStore sends it.
TEST_F(PayServiceTest, AProductQueryWaitsForTheNativeStartOrRunsAtOnce) {
    WPay::InitializeStore(listener_, Builder());
    EXPECT_EQ("fake", WPay::GetPayPlatformName());
    EXPECT_EQ((std::vector<std::string>{"init"}), listener_->heard);
    EXPECT_TRUE(store_->calls.empty());
    PayService::Instance().QueryProductDetails();
    EXPECT_EQ((std::vector<std::string>{"query"}), store_->calls);
    PayService::Instance().QueryProductDetails();  // no second query for one configuration
    EXPECT_EQ((std::vector<std::string>{"query"}), store_->calls);

    WPay::InitializeStore(listener_, Builder());  // the SDK has started: at once
    // The second InitializeStore made a new recording store, so this single "query" is a new one
    // and not the one seen above.
    EXPECT_EQ((std::vector<std::string>{"query"}), store_->calls);
}

// The query for unrewarded orders runs from the ticks once the store and the player are both
// ready, and one success ends it until the next InitializeStore.
TEST_F(PayServiceTest, UnrewardedOrdersAreAskedOnceTheStoreAndThePlayerAreReady) {
    peer_.SetOrders({{"o-1", "s.gem"}, {"o-2", "s.other"}});
    RunFrames(10);
    WPay::InitializeStore(listener_, Builder());
    RunFrames(20);  // two seconds of ticks: the player is not known yet
    EXPECT_EQ(0u, RewardQueries());
    // Twenty frames of 0.1 s hold four ticks of 0.5 s, so the store must have been updated at
    // least four times. The ticks ran, and the missing player is what held the query back.
    EXPECT_GT(store_->updates, 3);

    EnterGame();
    EXPECT_EQ("s1", PayService::Instance().Builder()->ServerId);
    EXPECT_EQ(77, WPay::AccountId());
    EXPECT_EQ(88, WPay::RoleId());
    ASSERT_TRUE(QueriesSettle(1));
    RunFrames(20);  // a success ends the query for this configuration
    EXPECT_EQ(1u, RewardQueries());
    EXPECT_EQ(R"({"package":"net.qv.sample","account":"77","uid":"88"})", peer_.Requests()[0].body);
    // Each order the server returns becomes one purchase call, in the server's order, after the
    // "init" from the setup.
    EXPECT_EQ((std::vector<std::string>{"init", "purchase o-1 s.gem", "purchase o-2 s.other"}),
              listener_->heard);

    // A new configuration starts the query afresh, which brings the total to two.
    WPay::InitializeStore(listener_, Builder());
    EnterGame();
    ASSERT_TRUE(QueriesSettle(2));
}

// A status of 500 counts as a failed try. The third failure ends the querying for this
// configuration, and none of them is passed to the listener.
TEST_F(PayServiceTest, FailedQueriesStopAfterThreeAndDisabledOnesNeverStart) {
    payserver::Scripted broken;
    broken.status = 500;
    peer_.SetRewardOrderReply(broken);
    peer_.SetOrders({{"o-1", "s.gem"}});
    WPay::InitializeStore(listener_, Builder());
    EnterGame();
    ASSERT_TRUE(QueriesSettle(3));
    RunFrames(30);
    EXPECT_EQ(3u, RewardQueries());
    EXPECT_EQ((std::vector<std::string>{"init"}), listener_->heard);

    auto disabled = Builder();
    disabled->DisableQueryUnrewardedOrders();
    WPay::InitializeStore(listener_, disabled);
    EnterGame();
    // Three seconds of ticks with the store and the player ready: the count staying at three shows
    // that the disabled builder added no query.
    RunFrames(30);
    EXPECT_EQ(3u, RewardQueries());
}

// Of three calls one reaches the server. The empty body is refused before a request starts, and
// the third is dropped while the second is running; neither is queued for later or has its
// callback run.
TEST_F(PayServiceTest, HttpPostSendsOneBodyAtATime) {
    PayService& service = PayService::Instance();
    const std::string url = peer_.BaseUrl() + "/client_check_payment/fake";
    std::vector<long> codes;
    auto complete = [&](const engine::WebResponse& response) { codes.push_back(response.code); };
    service.HttpPost(url, "", complete);
    EXPECT_FALSE(service.PostRunning());
    service.HttpPost(url, R"({"order_id":"x"})", complete);
    EXPECT_TRUE(service.PostRunning());
    service.HttpPost(url, R"({"order_id":"y"})", complete);  // dropped
    ASSERT_TRUE(RunUntil([&] { return !service.PostRunning(); }));
    // A few more frames give a wrongly queued request the chance to appear before the counts are
    // compared.
    RunFrames(5);
    EXPECT_EQ((std::vector<long>{200}), codes);
    ASSERT_EQ(1u, peer_.Requests().size());
    EXPECT_EQ(R"({"order_id":"x"})", peer_.Requests()[0].body);
}

// With the time scale at zero, scaled time stands still, so a timer that fires here must be
// counting real time, which the fake clock supplies.
TEST_F(PayServiceTest, TimersRunOnRealTimeAndStopWhenAsked) {
    PayService& service = PayService::Instance();
    engine::FakeClock clock;
    engine::Time::SetTimeScale(0.0);
    int fired = 0;
    service.StartTimeoutTask(PayService::CreateTimeoutTask(1.0f, [&] { ++fired; }));
    // Adds 10 rather than 1, so the final value tells the two timers apart: 1 means the first
    // fired once and the stopped one did not.
    const engine::RoutineHandle stopped =
        service.StartTimeoutTask(PayService::CreateTimeoutTask(1.0f, [&] { fired += 10; }));
    service.StopTimeoutTask(stopped);
    // An empty handle is accepted and stops nothing; the first timer still fires below.
    service.StopTimeoutTask({});
    // Nine steps of 0.1 s reach 0.9 s, short of the 1 s limit. The three below take it to 1.2 s,
    // past the limit even if the sums of 0.1 round slightly low.
    for (int i = 0; i < 9; ++i) {
        clock.Advance(0.1);
        player_.RunFrame(0.1);
    }
    EXPECT_EQ(0, fired);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.1);
        player_.RunFrame(0.1);
    }
    EXPECT_EQ(1, fired);
}

TEST_F(PayServiceTest, PauseAndResumeReachTheStoreAndNativeMessagesTheirHandler) {
    RunFrame();
    player_.Pause(true);  // no store yet: nothing
    player_.Pause(false);
    WPay::InitializeStore(listener_, Builder());
    player_.Pause(true);
    player_.Pause(false);
    EXPECT_EQ((std::vector<std::string>{"pause", "resume"}), store_->calls);

    PayService& service = PayService::Instance();
    std::vector<std::string> got;
    service.AddNativeMessageHandle("m", [&](const std::string& args) { got.push_back(args); });
    // A second handler for the same method does not replace the first and is not called as well,
    // as the single entry in got shows.
    service.AddNativeMessageHandle("m", [&](const std::string&) { got.push_back("second"); });
    // The arguments travel as a string inside the message, so the escaped text is decoded once and
    // the handler gets {"a":1} as plain JSON text.
    service.NativeNotifyCallback(R"({"method":"m","argsJson":"{\"a\":1}"})");
    service.RemoveNativeMessageHandle("m");
    // With the handler removed, the message is logged as an invalid method and does not throw.
    service.NativeNotifyCallback(R"({"method":"m","argsJson":"{}"})");
    EXPECT_EQ((std::vector<std::string>{R"({"a":1})"}), got);
    EXPECT_TRUE(log_.Contains("Invalid method : m, args : {}"));
}

// A build that is not a developer build must name a real store. An unset platform and the Fake
// store are refused with different texts, and only std::invalid_argument is caught, so another
// exception type fails the test.
TEST_F(PayServiceTest, ReleaseBuildsRefuseAnUnsetOrFakeStoreOutsideSandbox) {
    engine::Build::SetDeveloper(false);
    auto unset = std::make_shared<ConfigurationBuilder>();
    unset->AddProduct("gem", ProductType::Consumable, "s.gem", {}, "1", "");
    try {
        WPay::InitializeStore(listener_, unset);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("PayPlatform is not set", e.what());
    }
    // No start record, so no Sandbox.
    try {
        WPay::InitializeStore(listener_, Builder());
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Fake store is only for sandbox", e.what());
    }
    EXPECT_EQ(nullptr, PayService::Instance().PayStore());
}

// The entries of heard are numbered by the order of events. The platform name is empty before a
// store exists, the product count comes from the callback run inside InitializeStore, and the
// names that follow are "fake" for the current store and "ios" for the one asked about.
TEST_F(PayServiceTest, ScriptsInitialiseTheStoreAndReadThePlayer) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    try {
        // The pcall at the end keeps the error of a builder without products inside Lua. Its
        // results go to the globals ok and err for the second script to read, while the store set
        // up before it stays in use.
        env.DoString(R"(
            local N = QV.NativeCore
            heard = {}
            local builder = N.ConfigurationBuilder()
            local md = N.ConfigurationBuilder.Metadata()
            builder:AddProduct("gem", N.ProductType.Consumable, "s.gem", md, "6", "")
            builder.PayPlatform = N.PayPlatform.Fake
            local listener = N.WPayListener.Create(nil, function(controller, extension)
                heard[#heard + 1] = tostring(controller.Products.Count)
            end, nil, nil, nil, nil)
            heard[#heard + 1] = N.WPay.GetPayPlatformName()
            N.WPay.InitializeStore(listener, builder)
            N.WPay.InitializePayCheck(listener)
            heard[#heard + 1] = N.WPay.GetPayPlatformName()
            heard[#heard + 1] = N.WPay.GetPayPlatformName(N.PayPlatform.AppleStore)
            keep = builder
            ok, err = pcall(N.WPay.InitializeStore, listener, N.ConfigurationBuilder())
        )",
                     "pay");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    // Entering the game fills the builder held in keep, which is how the second script reads the
    // server and account from an object made before the player was known.
    EnterGame();
    std::vector<std::string> texts;
    try {
        // The error text may have a position or other wording around it, so match picks out the
        // expected sentence; %. stands for a literal dot in a Lua pattern.
        env.DoString(R"(
            local N = QV.NativeCore
            heard[#heard + 1] = keep.ServerId .. " " .. keep.AccountId .. " " .. N.WPay.RoleId()
            heard[#heard + 1] = tostring(ok) .. " " .. tostring(err):match("Products can't is empty%.")
        )",
                     "read");
        const binding::LuaTable heard = env.Global().Get<binding::LuaTable>("heard");
        for (int64_t i = 1; i <= 6; ++i)
            texts.push_back(heard.Get<std::optional<std::string>>(i).value_or("<nil>"));
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(
        (std::vector<std::string>{"", "1", "fake", "ios", "s1 77 88", "false Products can't is empty."}),
        texts);
}

}  // namespace
}  // namespace QV::NativeCore
