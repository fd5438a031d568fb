// The Google Play store against the stand-in's Google billing and the local pay server: initialisation from
// the product details, purchases verified once, consumed and granted, and the failed attempts, retries and
// give-ups of the verification queue.
#include "platform/pay/GooglePayController.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/core/Time.h"
#include "frame/events/EventRegisterManager.h"
#include "platform/pay/PayService.h"
#include "platform/tests/pay/PayTestWorld.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

constexpr int kFramesPerTick = 5;  // frames of 0.1 s in the pay service's 0.5 s tick

// The store is a process-wide singleton, so the fixture resets it before and after each test.
// Open() brings it to the state where StartPay is accepted; tests that need an earlier state do
// the steps themselves.
class GooglePayControllerTest : public test::PayTestWorld {
  protected:
    GooglePayControllerTest() {
        // Rows another test of this program left registered go first.
        QVFramework::EventRegisterManager::Instance().Release();
        QVFramework::EventRegisterManager::Instance().Initialize();
        Store().Reset();
        // Each row gives the store product id, title, description, shown price, price in
        // millionths and currency, so 1990000 stands for 1.99 USD. These values differ on
        // purpose-built points from the builder's "12.50", which lets a test tell the store's
        // price from the configured one.
        StandIn().RunGoogleBilling({{"s.gem", "Gems", "A pile", "US$1.99", 1990000, "USD"},
                                    {"s.sub", "Club", "Monthly", "€2.99", 2990000, "EUR"}});
        for (int i = 1; i <= 9; ++i) peer_.AddGoogleToken("gp-token-" + std::to_string(i));
    }
    ~GooglePayControllerTest() override {
        Store().Reset();
        QVFramework::EventRegisterManager::Instance().Release();
    }
    static GooglePayController& Store() { return GooglePayController::Instance(); }

    // The store chosen, its details read (the native SDK is up) and, unless told otherwise, the player in.
    void Open(bool enterGame = true) {
        auto builder = std::make_shared<ConfigurationBuilder>();
        builder->AddProduct("gem", ProductType::Consumable, "s.gem", {"Gem", "g"}, "12.50", "");
        builder->AddProduct("sub", ProductType::Subscription, "s.sub", {"Sub", "s"}, "3", "");
        builder->SetPayPlatform(PayPlatform::GoogleStore);
        WPay::InitializeStore(listener_, builder);
        PayService::Instance().QueryProductDetails();
        Settle();
        if (enterGame) {
            EnterGame();
            Settle();
        }
        // Drops the "init" line heard during the setup, so a test can compare the whole list with
        // what its own purchase caused.
        listener_->heard.clear();
    }
    // Returns the server's record of check requests at the time of the call; call it again after
    // running frames to see later ones.
    std::vector<payserver::SeenRequest> Checks() const {
        return ChecksAt("/client_check_payment/google_play");
    }
};

// StartPay has two gates, both reported as reason 3: first the store must be initialised from the
// product details, then the player must be known. The texts differ, which shows which gate
// refused, and neither refusal reaches the native Pay_pay call.
TEST_F(GooglePayControllerTest, DetailsInitialiseTheStoreAndPurchasesWaitForThemAndThePlayer) {
    auto builder = std::make_shared<ConfigurationBuilder>();
    builder->AddProduct("gem", ProductType::Consumable, "s.gem", {"Gem", "g"}, "12.50", "");
    builder->SetPayPlatform(PayPlatform::GoogleStore);
    WPay::InitializeStore(listener_, builder);
    Settle();
    Store().StartPay("o-1", "gem");
    EXPECT_EQ((std::vector<std::string>{"fail 3 Invalid initialize status gem"}), listener_->heard);
    EXPECT_TRUE(Sent("Pay_queryProductDetails").empty());  // the SDK has not started

    listener_->heard.clear();
    PayService::Instance().QueryProductDetails();
    Settle();
    EXPECT_EQ((std::vector<std::string>{R"({"products":["s.gem"]})"}), Sent("Pay_queryProductDetails"));
    EXPECT_EQ((std::vector<std::string>{"init"}), listener_->heard);
    // The lookups take the configured id "gem" but answer with what billing returned for "s.gem".
    // The builder's own title "Gem" and price "12.50" do not show through.
    EXPECT_EQ("1990000", Store().GetPriceAmountMicrosString("gem"));
    EXPECT_EQ("Gems", Store().GetLocalizedTitle("gem"));
    EXPECT_EQ("US$1.99", Store().GetLocalizedPriceString("gem"));
    EXPECT_EQ("USD", Store().GetPriceCurrencyCode("gem"));
    listener_->heard.clear();
    Store().StartPay("o-1", "gem");
    EXPECT_EQ((std::vector<std::string>{"fail 3 Invalid initialize player status gem"}), listener_->heard);
    EXPECT_TRUE(Sent("Pay_pay").empty());

    // A failed or empty details reply fails the start.
    const standin::Reply failures[] = {standin::Reply(-1, std::string(), std::string("no billing")),
                                       standin::Reply(0)};
    // The SDK has started by now, so InitializeStore sends the details query itself and the
    // scripted reply has to be set before it. The store was initialised above, so the false result
    // also shows that a new configuration gives up the earlier state.
    for (const standin::Reply& reply : failures) {
        listener_->heard.clear();
        StandIn().SetReply("Pay_queryProductDetails", reply);
        WPay::InitializeStore(listener_, builder);
        Settle();
        EXPECT_EQ((std::vector<std::string>{"initfail"}), listener_->heard);
        EXPECT_FALSE(Store().IsInitialize());
    }
}

// Follows one order through the whole path: native pay, server check, consume, then the listener.
// The server check and the grant must each happen once even though the same purchase is reported
// twice, by the pay reply and by the pending query.
TEST_F(GooglePayControllerTest, APurchaseIsVerifiedOnceThenConsumedAndGranted) {
    Open();
    Store().StartPay("o-1", "gem");
    const auto paid = Sent("Pay_pay");
    ASSERT_EQ(1u, paid.size());
    rapidjson::Document info;
    info.Parse(paid[0].c_str());
    // The native request carries the string "0" although the product was configured at 12.50, so
    // the configured price does not travel with a Google purchase.
    EXPECT_STREQ("0", info["price"].GetString());
    EXPECT_STREQ("o-1", info["order_id"].GetString());
    // The pending query of a resume finds the same purchase while it is checked: verified once.
    player_.Pause(true);
    player_.Pause(false);
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-1 gem"}), listener_->heard);
    ASSERT_EQ(1u, Checks().size());
    rapidjson::Document body;
    body.Parse(Checks()[0].body.c_str());
    EXPECT_STREQ("gp-token-1", body["third_receipt"].GetString());
    EXPECT_STREQ("USD", body["currency"].GetString());
    EXPECT_STREQ("88", body["uid"].GetString());
    // Consuming removes the token from billing's pending list. Were it still there, the next
    // resume would find the purchase again.
    EXPECT_TRUE(StandIn().GooglePendingTokens().empty());
    EXPECT_EQ("", Store().CurPayProductId());
    // Three more ticks, 15 frames or 1.5 s, give a wrongly queued duplicate the time to start a
    // second check.
    RunFrames(3 * kFramesPerTick);
    EXPECT_EQ(1u, Checks().size());
}

TEST_F(GooglePayControllerTest, TheServersCodeDecidesAndOnlyThePaidProductHearsAFailure) {
    struct Case {
        int code;
        std::string heard;
        bool consumed;
    };
    // Codes 0 and 9 both consume and grant. Code 1 is a final refusal: the listener gets reason 5
    // with the code and the server's message, "1, scripted", the attempt is not repeated, and the
    // token stays pending because nothing was consumed.
    const Case cases[] = {
        {0, "purchase o-0 gem", true},
        {9, "purchase o-9 gem", true},
        {1, "fail 5 1, scripted gem", false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        listener_->heard.clear();
        payserver::Scripted scripted;
        scripted.code = c.code;
        const std::string order = "o-" + std::to_string(c.code);
        // Replies are scripted per order id and must be in place before StartPay sends the check.
        // Each case uses its own order, o-0, o-9 or o-1, so no case inherits another's reply.
        peer_.SetCheck(order, scripted);
        Store().StartPay(order, "gem");
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        EXPECT_EQ(c.consumed, StandIn().GooglePendingTokens().empty());
        EXPECT_FALSE(Store().Verifying());
    }

    // A refused purchase of another product (found pending) reaches no listener; its check names its own
    // product's currency.
    listener_->heard.clear();
    payserver::Scripted refused;
    refused.code = 1;
    peer_.SetCheck("o-old", refused);
    // Puts the purchase straight into billing without a StartPay, so the product being paid for
    // stays "gem" and the pending query on resume is what brings o-old in.
    StandIn().AddGooglePurchase("s.sub", "o-old");
    Store().StartPay("o-new", "gem");
    player_.Pause(true);
    player_.Pause(false);
    auto checked = [&](const char* order) {
        for (const auto& check : Checks())
            if (check.orderId == order) return true;
        return false;
    };
    // Waiting for the o-old check alone would be too early, since its reply may still be on the
    // way; the queue must also have finished the attempt before the listener's silence means
    // anything.
    ASSERT_TRUE(RunUntil([&] { return checked("o-old") && !Store().Verifying(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-new gem"}), listener_->heard);
    // Billing lists s.sub in EUR and s.gem in USD, so EUR here shows that the currency is looked
    // up from the checked purchase and not from the product being paid for.
    std::string subCurrency;
    for (const auto& check : Checks()) {
        rapidjson::Document body;
        body.Parse(check.body.c_str());
        if (check.orderId == "o-old") subCurrency = body["currency"].GetString();
    }
    EXPECT_EQ("EUR", subCurrency);
}

TEST_F(GooglePayControllerTest, CancelsSubscriptionChangesAndUnusableRepliesFailThePurchase) {
    struct Case {
        standin::Reply reply;
        std::string heard;
    };
    // The native result code picks the reason and is repeated in the text: 1 gives reason 4 and
    // "Google pay cancel, 1", while -1 gives reason 1 and "Google pay failed, -1". A subscription
    // change arrives with code 0 and a token, yet still ends as reason 7 and is not queued for a
    // check.
    const Case cases[] = {
        {standin::Reply(1, std::string(), std::string("user")), "fail 4 Google pay cancel, 1 gem"},
        {standin::Reply(-1), "fail 1 Google pay failed, -1 gem"},
        {standin::Reply(0, std::string(R"({"purchaseToken":"t","subsChange":1})")),
         "fail 7 Google pay subs changed success gem"},
        {standin::Reply(0), "fail 1 Google pay failed, 0 gem"},  // a success naming no purchase
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        listener_->heard.clear();
        StandIn().SetReply("Pay_pay", c.reply);
        Store().StartPay("o-1", "gem");
        Settle();
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        // A failed payment must also clear the current product and leave the queue empty, or the
        // next pass of the loop would start from a store that still looks busy.
        EXPECT_EQ("", Store().CurPayProductId());
        EXPECT_EQ(0u, Store().QueuedCount());
    }
}

// Each attempt is ended by the verify timer, not by a reply. The first two put the purchase back
// in the queue without telling the listener; the third gives up, reports one failure and leaves
// the purchase unconsumed in billing, which is what makes the later recovery possible.
TEST_F(GooglePayControllerTest, ASilentServerGetsThreeAttemptsApartThenThePurchaseComesBackOnResume) {
    engine::FakeClock clock;
    // Held by pointer so that the test can destroy this server midway and end the connection it
    // keeps open.
    auto quiet = std::make_unique<payserver::PayPeer>(false);
    payserver::Scripted silent;
    silent.silent = true;
    quiet->SetCheck("o-1", silent);
    Open();
    UsePeer(*quiet, "quiet.pem");
    Store().StartPay("o-1", "gem");
    std::vector<int> framesBetween;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(RunUntil([&] { return Store().Verifying(); }));
        EXPECT_TRUE(listener_->heard.empty());
        // Moves the fake clock past the timeout in one step; the next frame notices it and ends
        // the attempt without a real wait.
        clock.Advance(GooglePayController::VerifyPayOrderTimeout + 1.0);
        Frame();
        EXPECT_FALSE(Store().Verifying());
        int frames = 0;
        // Counts the frames from the end of one attempt to the start of the next. After the third
        // there is no next one, so the empty queue ends the loop, and the limit of 100 stops it if
        // neither happens.
        while (!Store().Verifying() && Store().QueuedCount() > 0 && frames < 100) {
            Frame();
            ++frames;
        }
        // Two gaps lie between three attempts; the count after the last measures the give-up and
        // is left out.
        if (attempt < 3) framesBetween.push_back(frames);
    }
    for (int frames : framesBetween)
        EXPECT_GE(frames, GooglePayController::VerifyTransactionFailWaitCount * kFramesPerTick);
    EXPECT_EQ((std::vector<std::string>{"fail 5 Verify order failed. gem"}), listener_->heard);
    EXPECT_EQ(0u, Store().QueuedCount());
    EXPECT_EQ((std::vector<std::string>{"gp-token-1"}), StandIn().GooglePendingTokens());  // not consumed
    // The silent server goes away, and the check it held ends with it.
    quiet.reset();
    // PayService sends one body at a time and drops a second while the first is running, so the
    // held request has to finish before the check to the other server can go out.
    ASSERT_TRUE(RunUntil([&] { return !PayService::Instance().PostRunning(); }));

    // The next resume brings the purchase back with a fresh count, to a server that answers.
    UsePeer(peer_, "ca.pem");
    listener_->heard.clear();
    player_.Pause(true);
    player_.Pause(false);
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-1 gem"}), listener_->heard);
}

TEST_F(GooglePayControllerTest, AnUnknownReceiptAndAFailedConsumeAreFailedAttemptsRetriedLater) {
    Open();
    // The server does not know the token: the 206 report and a failed attempt, then the store retries.
    const std::string token = StandIn().AddGooglePurchase("s.gem", "o-7");
    ASSERT_EQ("gp-token-1", token);
    // This server was given no tokens, so it answers the check but does not recognise gp-token-1.
    payserver::PayPeer stranger(false);
    UsePeer(stranger, "stranger.pem");
    player_.Pause(true);
    player_.Pause(false);
    ASSERT_TRUE(RunUntil([&] { return !stranger.Requests().empty() && !Store().Verifying(); }));
    // An unknown receipt is handled unlike a refusal by code: the purchase stays queued and the
    // listener hears nothing yet.
    EXPECT_EQ(1u, Store().QueuedCount());
    EXPECT_TRUE(listener_->heard.empty());

    // Back to the server that knows it; the consume fails once and is retried by a new attempt.
    UsePeer(peer_, "ca.pem");
    StandIn().SetReply("Pay_consumeProduct", standin::Reply(-1, std::string(), std::string("busy")));
    // The size test shows that the consume was sent, and the end of verifying shows that its
    // failure was handled. The scripted reply is then cleared before the next attempt, which would
    // otherwise fail too.
    ASSERT_TRUE(RunUntil([&] { return Sent("Pay_consumeProduct").size() == 1 && !Store().Verifying(); }));
    EXPECT_EQ(1u, Store().QueuedCount());
    StandIn().ClearReply("Pay_consumeProduct");
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-7 gem"}), listener_->heard);
    // One consume failed with "busy" and one succeeded; the grant came after the second, so a
    // failed consume does not grant.
    EXPECT_EQ(2u, Sent("Pay_consumeProduct").size());

    // The stored reports are percent-encoded, hence %20 for a space in the searches. A hyphen is
    // left as it is by that encoding, so looking for "gp-token" would find a token that had
    // slipped in.
    const std::string stored = Stored();
    EXPECT_NE(std::string::npos, stored.find("206"));
    EXPECT_NE(std::string::npos, stored.find("Invalid%20thirdReceipt"));
    // No report carries a purchase token: neither the pay reply, the check bodies nor the consume.
    EXPECT_EQ(std::string::npos, stored.find("gp-token"));
    EXPECT_NE(std::string::npos, stored.find("Google%20check%20payment%20json"));
}

// One timer covers the server check and the consume that follows it. When it runs out the attempt
// is over, and an answer that arrives afterwards must not carry on from where that attempt
// stopped.
TEST_F(GooglePayControllerTest, TheVerifyTimerBoundsTheConsumeAndALateCheckReplyIsIgnored) {
    engine::FakeClock clock;
    Open();
    // A consume that is never answered ends the attempt when the timer runs out.
    StandIn().SetReply("Pay_consumeProduct", standin::Reply(0).Answered(standin::Reply::Times::Never));
    Store().StartPay("o-1", "gem");
    ASSERT_TRUE(RunUntil([&] { return Sent("Pay_consumeProduct").size() == 1; }));
    EXPECT_TRUE(Store().Verifying());
    clock.Advance(GooglePayController::VerifyPayOrderTimeout + 1.0);
    Frame();
    EXPECT_FALSE(Store().Verifying());
    EXPECT_EQ(1u, Store().QueuedCount());
    StandIn().ClearReply("Pay_consumeProduct");
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"purchase o-1 gem"}), listener_->heard);

    // A check answered after its attempt ended is dropped: nothing is consumed for it.
    listener_->heard.clear();
    payserver::Scripted slow;
    // The server really waits three seconds, while the fake clock jumps past the timeout at once,
    // so the attempt ends before the reply is sent.
    slow.delay = std::chrono::milliseconds(3000);
    peer_.SetCheck("o-2", slow);
    Store().StartPay("o-2", "gem");
    ASSERT_TRUE(RunUntil([&] { return Store().Verifying(); }));
    clock.Advance(GooglePayController::VerifyPayOrderTimeout + 1.0);
    Frame();
    EXPECT_FALSE(Store().Verifying());
    // The count is taken after the timeout and before the late reply, so any consume caused by
    // that reply would show as a difference.
    const size_t consumes = Sent("Pay_consumeProduct").size();
    ASSERT_TRUE(RunUntil([&] { return !PayService::Instance().PostRunning(); }));
    RunFrames(2);
    EXPECT_EQ(consumes, Sent("Pay_consumeProduct").size());
    EXPECT_TRUE(listener_->heard.empty());
    // Still the store's to verify: queued again, or already in its next attempt.
    EXPECT_TRUE(Store().Verifying() || Store().QueuedCount() == 1u);
}

// The query for pending purchases runs on resume as a side task. Its failure is written to the
// stored reports but reaches no listener and does not undo the initialisation.
TEST_F(GooglePayControllerTest, APendingQueryThatFailsLeavesAnInitialisedStoreAlone) {
    Open();
    StandIn().SetReply("Pay_queryUncompleteTransaction", standin::Reply(-1));
    player_.Pause(true);
    player_.Pause(false);
    Settle();
    EXPECT_TRUE(listener_->heard.empty());
    EXPECT_TRUE(Store().IsInitialize());
    EXPECT_NE(std::string::npos, Stored().find("OnNativeQueryPendingTransaction"));
}

// Drives the same purchase from Lua, with the callbacks running inside the script. The C++ side
// reads the results back from the global table heard.
TEST_F(GooglePayControllerTest, ScriptsBuyOnGooglePlayAndReadTheStoresPrice) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    EnterGame();
    try {
        // The globals carry state between the two scripts: the initialised callback saves the
        // controller as store for the later StartPay, and keep holds the builder, which is
        // otherwise a local that ends with this chunk.
        env.DoString(R"(
            local N = QV.NativeCore
            heard = {}
            local builder = N.ConfigurationBuilder()
            builder:AddProduct("gem", N.ProductType.Consumable, "s.gem", N.ConfigurationBuilder.Metadata(), "6", "")
            builder.PayPlatform = N.PayPlatform.GoogleStore
            listener = N.WPayListener.Create(nil, function(controller, extension)
                store = controller
                heard[#heard + 1] = extension:GetLocalizedPriceString("gem")
            end, nil, function(args) heard[#heard + 1] = args.OrderId .. " " .. args.ProductId end, nil, nil)
            N.WPay.InitializeStore(listener, builder)
            keep = builder
        )",
                     "google");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    PayService::Instance().QueryProductDetails();
    Settle();
    // The first EnterGame came before the script had configured a store; this one follows the
    // configuration and the details, so the purchase below passes both of StartPay's gates.
    EnterGame();
    Settle();
    try {
        env.DoString(R"(store:StartPay("o-lua", "gem"))", "pay");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    // The listener lives in Lua, so the wait watches the server and billing instead: one check
    // received and the token consumed. The Settle after it lets the grant reach the script.
    ASSERT_TRUE(RunUntil([&] { return Checks().size() == 1 && StandIn().GooglePendingTokens().empty(); }));
    Settle();
    std::vector<std::string> texts;
    const binding::LuaTable heard = env.Global().Get<binding::LuaTable>("heard");
    // Lua lists start at 1. A missing entry is read as "<nil>", so the comparison below shows
    // which callback did not run. The first text is billing's price, not the "6" given to the
    // builder.
    for (int64_t i = 1; i <= 2; ++i)
        texts.push_back(heard.Get<std::optional<std::string>>(i).value_or("<nil>"));
    EXPECT_EQ((std::vector<std::string>{"US$1.99", "o-lua gem"}), texts);
}

}  // namespace
}  // namespace QV::NativeCore
