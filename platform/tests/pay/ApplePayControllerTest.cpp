// The App Store against the stand-in's App Store queue and the local pay server: the platform check, the
// purchase checked, finished and granted, the server's refusals, the retries of a silent server and of a
// finish the App Store did not confirm.
#include "platform/pay/ApplePayController.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/core/Time.h"
#include "frame/events/EventRegisterManager.h"
#include "platform/pay/PayService.h"
#include "platform/tests/pay/PayTestWorld.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

// The App Store controller is one process-wide object, so the fixture resets it both before and
// after a test. Without that, a purchase or a verification left open by one test would still be
// there in the next.
class ApplePayControllerTest : public test::PayTestWorld {
  protected:
    ApplePayControllerTest() {
        QVFramework::EventRegisterManager::Instance().Initialize();
        Store().Reset();
        StandIn().RunAppStore({{"s.gem", "Gems", "A pile", "¥12.50", 12.5, "CNY"}});
        engine::Application::SetPlatform(engine::Application::kIPhonePlayer);
    }
    // The platform is a global of the engine. Left at iPhone, it would leak into the tests that
    // run after this one.
    ~ApplePayControllerTest() override {
        engine::Application::SetPlatform(engine::Application::kLinuxPlayer);
        Store().Reset();
        QVFramework::EventRegisterManager::Instance().Release();
    }
    static ApplePayController& Store() { return ApplePayController::Instance(); }

    // The product id "gem" and the store id "s.gem" differ, so an expectation shows which of the
    // two a call or message carries.
    std::shared_ptr<ConfigurationBuilder> AppleBuilder() {
        auto builder = std::make_shared<ConfigurationBuilder>();
        builder->AddProduct("gem", ProductType::Consumable, "s.gem", {"Gem", "g"}, "12.50", "");
        builder->SetPayPlatform(PayPlatform::AppleStore);
        return builder;
    }
    // Initializes the store, lets it settle and enters the game, then drops what the listener
    // heard so far. Expectations on heard therefore count just what the test itself causes. A test
    // that needs another platform or server reply during initialization has to set it before this
    // call.
    void Open() {
        WPay::InitializeStore(listener_, AppleBuilder());
        Settle();
        EnterGame();
        listener_->heard.clear();
    }
    std::vector<payserver::SeenRequest> Checks() const { return ChecksAt("/client_check_payment/ios"); }
    // The native functions called, in order, of those named.
    std::vector<std::string> Called(const std::vector<std::string>& names) {
        // The outer loop walks the calls and the inner one the names, so the result keeps the
        // order of the calls and their repeats, however the names are listed.
        std::vector<std::string> called;
        for (const auto& call : StandIn().CallsOf("callFuncWithCallback"))
            for (const std::string& name : names)
                if (call.Text(0) == name) called.push_back(name);
        return called;
    }
};

TEST_F(ApplePayControllerTest, OffIPhoneTheStoreNeverStartsAndRefusesPurchases) {
    // Has to come before Open, where the store is initialized, because the fixture's constructor
    // has set iPhone.
    engine::Application::SetPlatform(engine::Application::kLinuxPlayer);
    Open();
    EXPECT_FALSE(Store().IsInitialize());
    EXPECT_TRUE(Sent("Pay_queryProductDetails").empty());
    Store().StartPay("o-1", "gem");
    // The listener's line is "fail", the reason number, the message and the product id. No native
    // payment goes out for a refused purchase.
    EXPECT_EQ((std::vector<std::string>{"fail 3 Invalid initialize status gem"}), listener_->heard);
    EXPECT_TRUE(Sent("Pay_pay").empty());
    EXPECT_NE(std::string::npos, Stored().find("Application.platform%20is%20not%20IPhonePlayer"));
}

TEST_F(ApplePayControllerTest, APurchaseIsCheckedWithTheReceiptFinishedAndGranted) {
    // Server codes 0 and 9 both end in a granted purchase here. The test store differs: there a 9
    // fails the purchase with reason 5.
    const int codes[] = {0, 9};
    Open();
    EXPECT_TRUE(Store().IsInitialize());
    // Both prices come from the App Store's catalogue and replace the builder's: the amount reads
    // 12.5, not 12.50.
    EXPECT_EQ("¥12.50", Store().GetLocalizedPriceString("gem"));
    EXPECT_EQ("12.5", Store().GetLocalizedPrice("gem").ToString());
    for (int code : codes) {
        SCOPED_TRACE(code);
        listener_->heard.clear();
        // Each round looks at the first call or at the exact list of calls, so those of the round
        // before must go first.
        StandIn().ClearCalls();
        const std::string order = "o-" + std::to_string(code);
        payserver::Scripted scripted;
        scripted.code = code;
        // Answers are scripted per order id. Each round uses its own order and scripts it before
        // StartPay, which sets off the check.
        peer_.SetCheck(order, scripted);
        Store().StartPay(order, "gem");
        EXPECT_EQ((std::vector<std::string>{"Pay_showHud", "Pay_pay"}), Called({"Pay_showHud", "Pay_pay"}));
        rapidjson::Document info;
        info.Parse(Sent("Pay_pay").at(0).c_str());
        // The native side gets the price in fen as text: 12.5 times 100 gives "1250".
        EXPECT_STREQ("1250", info["price"].GetString());
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        EXPECT_EQ((std::vector<std::string>{"purchase " + order + " gem"}), listener_->heard);
        const auto checks = Checks();
        rapidjson::Document body;
        body.Parse(checks.back().body.c_str());
        EXPECT_STREQ("ios-receipt", body["receipt_data"].GetString());
        EXPECT_EQ(88, body["uid"].GetInt());
        rapidjson::Document finish;
        finish.Parse(Sent("Pay_consumeProduct").at(0).c_str());
        // The token handed to the finish equals the third_receipt the server checked, which ties
        // the finish to that very purchase.
        EXPECT_STREQ(body["third_receipt"].GetString(), finish["purchaseToken"].GetString());
        // A granted purchase asks for the queue's answer to its finish. The test of the four
        // attempts shows what follows when that answer is negative.
        EXPECT_FALSE(finish["noCallback"].GetBool());
        EXPECT_EQ((std::vector<std::string>{"Pay_hideHud"}), Called({"Pay_hideHud"}));
        EXPECT_EQ("", Store().CurPayProductId());
    }
    // No report names the transaction or the receipt.
    const std::string stored = Stored();
    // Shows that the check was logged at all. Without it the two absences below would also hold
    // for an empty log.
    EXPECT_NE(std::string::npos, stored.find("Apple%20check%20payment%20json"));
    EXPECT_EQ(std::string::npos, stored.find("ios-tx-"));
    EXPECT_EQ(std::string::npos, stored.find("ios-receipt"));
}

TEST_F(ApplePayControllerTest, TheServersRefusalsEndThePurchaseAndTellTheQueue) {
    struct Case {
        int code;
        std::string heard;
        bool finishedQuietly;  // finished with noCallback, removed without a retry
        bool cached;           // removed for a retry
    };
    // Code 3 ends the order for good: reason 6, one quiet finish and a removal that caches
    // nothing. Code 2 leaves it open for later: reason 5, no finish and a removal that puts the
    // transaction in the queue's cache. The order of the rows matters, since code 3 expects an
    // empty cache and the resume after the loop needs the entry left by code 2.
    const Case cases[] = {
        {3, "fail 6 3, scripted gem", true, false},
        {2, "fail 5 2, scripted gem", false, true},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        listener_->heard.clear();
        StandIn().ClearCalls();
        const std::string order = "o-" + std::to_string(c.code);
        payserver::Scripted scripted;
        scripted.code = c.code;
        peer_.SetCheck(order, scripted);
        Store().StartPay(order, "gem");
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        // The wait above ends as soon as the listener hears something. Settling lets outstanding
        // native calls arrive before they are counted.
        Settle();
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        EXPECT_EQ(c.finishedQuietly, Sent("Pay_consumeProduct").size() == 1);
        const auto removed = Sent("Pay_removePendingTransactionItem");
        ASSERT_EQ(1u, removed.size());
        EXPECT_NE(std::string::npos, removed[0].find(c.cached ? "true" : "false"));
        EXPECT_EQ(c.cached, !StandIn().AppStore().cached.empty());
        EXPECT_FALSE(Store().CurrentVerification().has_value());
    }
    EXPECT_NE(std::string::npos, Stored().find("206"));

    // The resume's retry call hands the cached transaction back to the queue.
    player_.Pause(true);
    player_.Pause(false);
    Settle();
    // The calls were last cleared at the start of the round for code 2, so a count of one also
    // shows that the refusal itself asked for no retry.
    EXPECT_EQ(1u, Sent("Pay_retryVerifyCacheRemovePendingTransactions").size());
}

TEST_F(ApplePayControllerTest, ASilentServerGetsFourAttemptsAndAnUnconfirmedFinishIsOneOfThem) {
    // From here on the engine's time can be moved by hand, so a whole verify timeout passes
    // without waiting for it.
    engine::FakeClock clock;
    // A server apart from peer_, because it is destroyed halfway through to end the request it
    // never answered, while peer_ must still be there to answer the retry.
    auto quiet = std::make_unique<payserver::PayPeer>(false);
    payserver::Scripted silent;
    silent.silent = true;
    quiet->SetCheck("o-1", silent);
    Open();
    UsePeer(*quiet, "quiet.pem");
    Store().StartPay("o-1", "gem");
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        // TryCount starts at 0, so the four attempts are 0 to 3. The clock may move only once this
        // attempt is in the Verify state, or the timeout would hit another step than the one
        // meant.
        ASSERT_TRUE(RunUntil([&] {
            const auto& current = Store().CurrentVerification();
            return current && current->TryCount == attempt &&
                   current->ItemState == ApplePayController::VerifyTransactionItemState::Verify;
        }));
        EXPECT_TRUE(listener_->heard.empty());
        // One second past the timeout, then a frame in which the store notices it. The listener
        // hears nothing until the fourth attempt has run out.
        clock.Advance(ApplePayController::VerifyPayOrderTimeout + 1.0);
        Frame();
    }
    EXPECT_EQ((std::vector<std::string>{"fail 5 Verify order failed. gem"}), listener_->heard);
    EXPECT_FALSE(Store().CurrentVerification().has_value());
    EXPECT_EQ(1u, StandIn().AppStore().cached.size());
    quiet.reset();
    // The last post to the silent server has to end before checks go to another server.
    ASSERT_TRUE(RunUntil([&] { return !PayService::Instance().PostRunning(); }));

    // Back from the retry cache to a server that answers; the first finish is not confirmed.
    UsePeer(peer_, "ca.pem");
    listener_->heard.clear();
    // Scripted before the resume, since the retry runs on its own from there through the check to
    // the finish.
    StandIn().SetReply("Pay_consumeProduct", standin::Reply(-1, std::string(), std::string("busy")));
    player_.Pause(true);
    player_.Pause(false);
    ASSERT_TRUE(RunUntil([&] { return Sent("Pay_consumeProduct").size() == 1; }));
    // The finish was asked for and answered with -1, so the store counts down to another attempt
    // instead of reporting a failure.
    ASSERT_TRUE(RunUntil([&] {
        const auto& current = Store().CurrentVerification();
        return current && current->ItemState == ApplePayController::VerifyTransactionItemState::Countdown;
    }));
    EXPECT_TRUE(listener_->heard.empty());
    StandIn().ClearReply("Pay_consumeProduct");
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-1 gem"}), listener_->heard);
    // One finish was answered "busy" and one was confirmed, yet the listener heard a single
    // purchase: the retry does not grant twice.
    EXPECT_EQ(2u, Sent("Pay_consumeProduct").size());
}

TEST_F(ApplePayControllerTest, ScriptsBuyOnTheAppStore) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    EnterGame();
    try {
        // The callbacks of Create go by position, with nil for those not used. The script's
        // globals store, listener and keep hold their objects after this chunk ends, and the
        // second chunk buys through store.
        env.DoString(R"(
            local N = QV.NativeCore
            heard = {}
            local builder = N.ConfigurationBuilder()
            builder:AddProduct("gem", N.ProductType.Consumable, "s.gem", N.ConfigurationBuilder.Metadata(), "6", "")
            builder.PayPlatform = N.PayPlatform.AppleStore
            listener = N.WPayListener.Create(nil, function(controller, extension)
                store = controller
                heard[#heard + 1] = extension:GetPriceCurrencyCode("gem")
            end, nil, function(args) heard[#heard + 1] = args.OrderId .. " " .. args.ProductId end, nil, nil)
            N.WPay.InitializeStore(listener, builder)
            keep = builder
        )",
                     "apple");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    // The success callback sets the global store, so it must have run before the next chunk uses
    // it.
    Settle();
    EnterGame();
    try {
        env.DoString(R"(store:StartPay("o-lua", "gem"))", "pay");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    ASSERT_TRUE(RunUntil([&] { return StandIn().AppStore().finished.size() == 1; }));
    Settle();
    std::vector<std::string> texts;
    const binding::LuaTable heard = env.Global().Get<binding::LuaTable>("heard");
    // A missing entry reads as "<nil>" and shows up in the comparison. "CNY" is the currency given
    // by the App Store's catalogue.
    for (int64_t i = 1; i <= 2; ++i)
        texts.push_back(heard.Get<std::optional<std::string>>(i).value_or("<nil>"));
    EXPECT_EQ((std::vector<std::string>{"CNY", "o-lua gem"}), texts);
}

}  // namespace
}  // namespace QV::NativeCore
