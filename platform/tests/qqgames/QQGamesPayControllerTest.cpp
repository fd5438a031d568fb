// The game lobby's store against the local pay server and the local lobby.
#include "platform/qqgames/QQGamesPayController.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/core/Time.h"
#include "platform/PlatformSettings.h"
#include "platform/pay/PayService.h"
#include "platform/qqgames/LobbyCommands.h"
#include "platform/qqgames/QQGamesManager.h"
#include "platform/tests/pay/PayTestWorld.h"
#include "tools/payserver/PayPeer.h"
#include "tools/qqlobby/LobbyPeer.h"

namespace QV::NativeCore {
namespace {

using namespace std::chrono_literals;
using qqlobby::Behaviour;
// Open passes this as the key= argument, and the first test then searches the log and the stored
// text for it. The expected request bodies spell the same text out, so a change here must be made
// there too.
constexpr const char* kLobbyKey = "K9-lobby-secret";

// The controller is one instance for the whole process, so the fixture resets it both before and
// after a test. Otherwise a purchase left half done would make the next test's StartPay be
// refused.
class QQGamesPayControllerTest : public test::PayTestWorld {
  protected:
    QQGamesPayControllerTest() {
        QQGamesPayController::Instance().Reset();
        // Both parts of the store are the same shared controller, so opening and paying work on
        // one state.
        ReplaceFakeStore([](PayService&) {
            return PayService::StoreParts{QQGamesPayController::Shared(), QQGamesPayController::Shared()};
        });
        PlatformSettings settings;
        // Comes back as "appid":1109 in the text sent to the lobby.
        settings.qqgamesAppId = 1109;
        PlatformSettings::Set(settings);
        QQGamesManager::ForgetReleaseForTest();
    }
    // The command line and the platform settings are process-wide too, so they are emptied for
    // whatever test runs next.
    ~QQGamesPayControllerTest() override {
        QQGamesPayController::Instance().Reset();
        engine::Application::SetCommandLine({});
        PlatformSettings::Clear();
    }

    // The lobby started with its plan, the manager connected (or its refusals used up), the store open.
    void Open(std::vector<Behaviour> plan = {Behaviour::Answer}, bool enterGame = true) {
        // Read before the plan is moved away on the next line. The plan must hold at least one
        // entry, because back() on an empty vector is undefined.
        const bool refusing = plan.back() == Behaviour::Refuse;
        lobby_.SetPlan(std::move(plan));
        // These arguments return in the requests: id=A7 as account_id and openid, key as
        // third_token and openkey, pfkey=P3 as pfkey. The port is whichever one the lobby peer is
        // listening on.
        engine::Application::SetCommandLine({"qvclient", "id=A7", std::string("key=") + kLobbyKey, "pfkey=P3",
                                             "port=" + std::to_string(lobby_.Port())});
        QQGamesManager* manager = QQGamesManager::Instance();
        ASSERT_NE(nullptr, manager);
        manager->Initialization();
        QQGamesChannel* channel = manager->Channel();
        ASSERT_NE(nullptr, channel);
        if (refusing) {
            // Four attempts are the first connection plus three reconnects. Both the channel's
            // count and the peer's record are awaited, so the channel has used up its tries before
            // the store opens.
            ASSERT_TRUE(
                RunUntil([&] { return channel->ReconnectCount() == 3 && lobby_.Attempts().size() == 4; }));
        } else {
            ASSERT_TRUE(RunUntil([&] { return channel->State() == QQGamesChannel::WorkState::Connected; }));
        }
        auto builder = std::make_shared<ConfigurationBuilder>();
        // The product id is "gem" and its store id "s.gem". Messages for purchases refused before
        // any request name the former, later ones the latter.
        builder->AddProduct("gem", ProductType::Consumable, "s.gem", {"Gem", "A gem"}, "12.50", "");
        WPay::InitializeStore(listener_, builder);
        EXPECT_EQ((std::vector<std::string>{"init"}), listener_->heard);
        // Skipped by a test that needs a purchase to be refused for want of a player.
        if (enterGame) EnterGame();
        listener_->heard.clear();
    }
    QQGamesPayController& Store() { return QQGamesPayController::Instance(); }
    // The listener can be told the result while the post is still running, so both conditions are
    // awaited. Starting the next purchase before the product id is cleared ends in "Other product
    // paying".
    bool Idle() { return Store().CurPayProductId().empty() && !PayService::Instance().PostRunning(); }

    // Destroyed after the destructor's body has run, so the controller is reset while the lobby
    // still exists.
    qqlobby::LobbyPeer lobby_;
};

TEST_F(QQGamesPayControllerTest, PreOrderOpensThePayWindowAndTheCheckCodeDecides) {
    struct Case {
        int code;
        std::string heard;
    };
    // Codes 0 and 9 both complete the purchase, while 3 ends it with reason 6 and the server's
    // text.
    const Case cases[] = {
        {0, "purchase o-0 s.gem"}, {9, "purchase o-9 s.gem"}, {3, "fail 6 3, scripted s.gem"}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string order = "o-" + std::to_string(c.code);
        payserver::Scripted scripted;
        scripted.code = c.code;
        // The script is tied to the order id, "o-0", "o-9" or "o-3", so one case cannot answer for
        // another.
        peer_.SetCheck(order, scripted);
        listener_->heard.clear();
        Store().StartPay(order, "gem");
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        EXPECT_EQ(QQGamesPayController::VerifyState::None, Store().State());
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));

        const auto prepays = ChecksAt("/prepay/qqgame");
        ASSERT_FALSE(prepays.empty());
        // The body is compared as text, so the order of its fields matters as well. Name and
        // description come from the product given to the builder in Open.
        EXPECT_EQ(R"({"package":"net.qv.sample","order_id":")" + order +
                      R"(","account_id":"A7","third_token":"K9-lobby-secret","pf":"qqgame","pfkey":"P3",)"
                      R"("product_name":"Gem","product_desc":"A gem","sand_box":false})",
                  prepays.back().body);
        EXPECT_EQ(0, prepays.back().code);
        const auto checks = ChecksAt("/client_check_payment/qqgame");
        ASSERT_FALSE(checks.empty());
        EXPECT_EQ(c.code, checks.back().code) << checks.back().body;  // 1 would mean a wrong body
        rapidjson::Document check;
        check.Parse(checks.back().body.c_str());
        // This store has no receipt, yet the three fields must be present as empty strings.
        for (const char* key : {"store_id", "third_receipt", "receipt_data"})
            EXPECT_STREQ("", check[key].GetString());
        // The check carries 88 and 77, whereas the pre-order sent the lobby id A7 as its
        // account_id.
        EXPECT_STREQ("88", check["uid"].GetString());
        EXPECT_STREQ("77", check["account"].GetString());
    }
    // Each pay window went to the lobby as the percent-encoded pay parameter.
    const auto texts = lobby_.Texts();
    // One window per case, the failing one included, because the window is opened before the check
    // is made.
    ASSERT_EQ(3u, texts.size());
    // The inner JSON is percent-encoded as a whole, so its quotes cannot end the outer "param"
    // string.
    EXPECT_EQ(R"({"cmd":"pay","param":")" +
                  EscapeDataString(
                      R"({"action":"buy","appid":1109,"goodstokenurl":"https://pay.qv.example/goods/o-0",)"
                      R"("openid":"A7","openkey":"K9-lobby-secret"})") +
                  R"("})",
              texts[0].text);
    // No report or log line holds the lobby key.
    for (const auto& line : log_.Lines())
        EXPECT_EQ(std::string::npos, line.text.find(kLobbyKey)) << line.text;
    const std::string stored = Stored();
    // Finding the controller's name first shows that there is stored text to search, so the
    // absence of the key means something.
    EXPECT_NE(std::string::npos, stored.find("QQGamesPayController"));
    EXPECT_EQ(std::string::npos, stored.find(kLobbyKey));
}

TEST_F(QQGamesPayControllerTest, UnconfirmedChecksAreRetriedTwiceTwoSecondsApartThenFail) {
    payserver::Scripted refused;
    refused.code = 2;
    payserver::Scripted broken;
    broken.status = 500;
    // An answer with code 2 and an HTTP 500 must take the same path: neither settles the purchase,
    // so both are retried.
    const payserver::Scripted cases[] = {refused, broken};
    Open();
    int index = 0;
    for (const payserver::Scripted& scripted : cases) {
        SCOPED_TRACE(scripted.status);
        const std::string order = "o-r" + std::to_string(index++);
        peer_.SetCheck(order, scripted);
        listener_->heard.clear();
        // A retry is sent in the frame its count goes up, so the frame clock at that moment is its send time;
        // the first check comes after StartPay. (When the peer logs a check depends on its thread.)
        std::vector<double> sentAt{engine::Time::UnscaledTime()};
        Store().StartPay(order, "gem");
        ASSERT_TRUE(RunUntil([&] {
            // A count of n means n + 1 checks sent. The list starts with one time; count 1 gives 2
            // > 1 and adds the second, count 2 gives 3 > 2 and adds the third.
            if (Store().VerifyRetryCount() + 1 > static_cast<int>(sentAt.size()))
                sentAt.push_back(engine::Time::UnscaledTime());
            return !listener_->heard.empty();
        }));
        EXPECT_EQ((std::vector<std::string>{"fail 1 verify fail s.gem"}), listener_->heard);
        ASSERT_EQ(3u, sentAt.size());
        for (size_t i = 1; i < sentAt.size(); ++i)
            EXPECT_GE(sentAt[i] - sentAt[i - 1], QQGamesPayController::RetryInterval - 1e-9);
        const auto checks = [&] {
            size_t count = 0;
            // Filtered by order, because the peer's record still holds the checks of the case
            // before.
            for (const auto& check : ChecksAt("/client_check_payment/qqgame"))
                count += check.orderId == order;
            return count;
        };
        EXPECT_TRUE(RunUntil([&] { return checks() >= 3; }));  // the peer logs a check once its answer is out
        EXPECT_EQ(3u, checks());
        EXPECT_EQ(2, Store().VerifyRetryCount());
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    }
}

TEST_F(QQGamesPayControllerTest, PreOrderAndPayWindowFailuresEndThePurchaseWithTheirReason) {
    Open({Behaviour::Refuse}, false);  // the channel stays Connecting: a pay window is never sent
    Store().StartPay("o-0", "gem");
    // No frame runs between the call and this line, so the refusal is given inside StartPay
    // itself.
    EXPECT_EQ((std::vector<std::string>{"fail 0 Invalid player failed gem"}), listener_->heard);
    EnterGame();
    listener_->heard.clear();
    payserver::Scripted five;
    five.code = 5;
    peer_.SetPrepay("o-5", five);
    Store().StartPay("o-5", "gem");
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    // A pre-order answered with an error code ends with reason 8, and the reply itself is put in
    // the message.
    EXPECT_EQ((std::vector<std::string>{R"(fail 8 failed with code 5,{"err_no":5,"pay_url":""} s.gem)"}),
              listener_->heard);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));

    listener_->heard.clear();
    Store().StartPay("o-1", "gem");
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    // The pre-order for o-1 succeeds, but its window cannot be sent over the unconnected channel.
    // That gives reason 9, and no check follows.
    EXPECT_EQ((std::vector<std::string>{"fail 9 OnOpenQQPayComplete message is null s.gem"}),
              listener_->heard);
    EXPECT_TRUE(lobby_.Texts().empty());
    EXPECT_TRUE(ChecksAt("/client_check_payment/qqgame").empty());

    // Refusals before any request.
    listener_->heard.clear();
    Store().StartPay("o-2", "nope");
    // The unknown product before it left nothing in progress, so this one starts and is silent for
    // now. That is why three calls give two messages.
    Store().StartPay("o-3", "gem");
    Store().StartPay("o-4", "gem");  // the one before is in progress
    EXPECT_EQ((std::vector<std::string>{"fail 0 Invalid product Id nope", "fail 0 Other product paying gem"}),
              listener_->heard);
    EXPECT_THROW(Store().OpenStore(), std::logic_error);
}

TEST_F(QQGamesPayControllerTest, UnansweredPreOrderOrCheckTimesOutAfterTenSeconds) {
    engine::FakeClock clock;
    Open({Behaviour::Answer});
    payserver::Scripted silent;
    silent.silent = true;
    struct Case {
        const char* order;
        const char* path;
        std::string heard;
    };
    // Order o-p stalls at the pre-order and ends with reason 8. Order o-c gets its pre-order
    // answered, stalls at the check and ends with reason 5.
    const Case cases[] = {{"o-p", "/prepay/qqgame", "fail 8 Request timeout s.gem"},
                          {"o-c", "/client_check_payment/qqgame", "fail 5 Request timeout s.gem"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        auto quiet = std::make_unique<payserver::PayPeer>(false);
        quiet->SetPrepay("o-p", silent);
        quiet->SetCheck("o-c", silent);
        UsePeer(*quiet, std::string(c.order) + ".pem");
        listener_->heard.clear();
        Store().StartPay(c.order, "gem");
        // The clock may move only once the server has seen the request, or the timeout would not
        // be measured on a request in flight.
        ASSERT_TRUE(RunUntil([&] {
            for (const auto& seen : quiet->Requests())
                if (seen.target == c.path && seen.orderId == c.order) return true;
            return false;
        }));
        RunFrames(3);
        EXPECT_TRUE(listener_->heard.empty());
        // One second past the limit, jumped in a single step instead of waited for.
        clock.Advance(QQGamesPayController::RequestTimeout + 1.0);
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        // The product is released at the timeout although the silent server may still hold the
        // post, so Idle() is not asked for here.
        EXPECT_EQ("", Store().CurPayProductId());
        // The silent server goes away, and the post it held ends with it.
        quiet.reset();
        ASSERT_TRUE(RunUntil([&] { return !PayService::Instance().PostRunning(); }));
    }
}

}  // namespace
}  // namespace QV::NativeCore
