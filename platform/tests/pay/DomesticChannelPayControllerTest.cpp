// The domestic channel's store on the SDK's stand-in: the spending check, the channel payment and the
// shared native pay reply, which reaches only the store that takes native replies.
#include "platform/pay/DomesticChannelPayController.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/events/EventRegisterManager.h"
#include "platform/pay/PayService.h"
#include "platform/tests/pay/PayTestWorld.h"

namespace QV::NativeCore {
namespace {

// Keeps the outcomes of the spending check apart from those of the purchase, which go to
// listener_. One purchase can reach both.
class CheckListener : public IPayAntiAddictionListener {
  public:
    void OnPayBeforeCheckFailed(const std::string& text) override { heard.push_back("check failed " + text); }
    void OnPayBeforeCheckSuccess(const std::string& json) override { heard.push_back("check ok " + json); }
    std::vector<std::string> heard;
};

// Brings the domestic store to the point just before a purchase: products configured, both
// listeners set and the game entered. Tests then script the native replies and call StartPay.
class DomesticChannelPayControllerTest : public test::PayTestWorld {
  protected:
    DomesticChannelPayControllerTest() {
        // Rows another test of this program left registered go first.
        QVFramework::EventRegisterManager::Instance().Release();
        QVFramework::EventRegisterManager::Instance().Initialize();
        ConfigurationBuilder::Metadata metadata{"Gems", "A pile of gems"};
        auto builder = std::make_shared<ConfigurationBuilder>();
        builder->AddProduct("gem", ProductType::Consumable, "s.gem", metadata, "12.50", "");
        builder->SetPayPlatform(PayPlatform::Domestic);
        WPay::InitializeStore(listener_, builder);
        WPay::InitializePayCheck(check_);
        EnterGame();
        // Drops what initialization reported, so the exact lists in the tests hold the purchase's
        // own outcomes.
        listener_->heard.clear();
    }
    ~DomesticChannelPayControllerTest() override {
        // The store is a process-wide object, and some tests end with a purchase still open.
        // Disposing of it keeps that purchase out of the next test; the event rows go after it.
        DomesticChannelPayController::Instance().Dispose();
        QVFramework::EventRegisterManager::Instance().Release();
    }
    static DomesticChannelPayController& Store() { return DomesticChannelPayController::Instance(); }
    // A native reply {"statusCode", "data", "message"}.
    static std::string Reply(int status, const std::string& data) {
        // The data is itself JSON carried as a string. The writer escapes its quotes, so the
        // receiver has to parse twice: first the reply, then the data.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("statusCode");
        w.Int(status);
        w.Key("data");
        w.String(data.c_str());
        w.Key("message");
        w.String("native");
        w.EndObject();
        return buffer.GetString();
    }

    std::shared_ptr<CheckListener> check_ = std::make_shared<CheckListener>();
};

TEST_F(DomesticChannelPayControllerTest, AnAllowedSpendingCheckPaysAndTheNativeResultIsFinal) {
    // Both replies are scripted before StartPay, since an allowed check leads straight on to the
    // payment.
    StandIn().SetReply("Pay_beforeCheck", standin::Reply(0, R"({"left":100})", "ok"));
    StandIn().SetReply("Pay_pay", standin::Reply(0, R"({"productId":"s.gem","orderId":"o-1"})", "paid"));
    Store().StartPay("o-1", "gem");
    Settle();
    // The check asks about the amount in fen, as text: 12.50 becomes "1250".
    EXPECT_EQ((std::vector<std::string>{R"({"price":"1250"})"}), Sent("Pay_beforeCheck"));
    EXPECT_EQ((std::vector<std::string>{R"(check ok checkInfo->{"left":100},Msg->ok)"}), check_->heard);
    const auto paid = Sent("Pay_pay");
    ASSERT_EQ(1u, paid.size());
    rapidjson::Document info;
    info.Parse(paid[0].c_str());
    // Indexing something that is not an object would trip rapidjson's own assertion, so the test
    // stops here first.
    ASSERT_TRUE(info.IsObject()) << paid[0];
    EXPECT_STREQ("1250", info["price"].GetString());
    EXPECT_STREQ("s.gem", info["store_product_id"].GetString());
    EXPECT_STREQ("o-1", info["order_id"].GetString());
    EXPECT_STREQ("Gems", info["product_name"].GetString());
    EXPECT_STREQ("A pile of gems", info["product_desc"].GetString());
    // The outcome carries the productId of the native reply, which is the store id "s.gem" and not
    // the "gem" that StartPay was given.
    EXPECT_EQ((std::vector<std::string>{"purchase o-1 s.gem"}), listener_->heard);
    // An empty id means that the store is free for the next purchase.
    EXPECT_EQ("", Store().CurPayProductId());
}

TEST_F(DomesticChannelPayControllerTest, UnscriptedTheStandInAllowsTheAmountAndThePaymentGoesOut) {
    Store().StartPay("o-1", "gem");
    Settle();
    EXPECT_EQ((std::vector<std::string>{R"(check ok checkInfo->{"price":"1250"},Msg->)"}), check_->heard);
    ASSERT_EQ(1u, Sent("Pay_pay").size());
    EXPECT_EQ("s.gem", Store().CurPayProductId());  // the channel's own answer is still out
}

TEST_F(DomesticChannelPayControllerTest, ARefusedOrUnansweredCheckAndEveryPayReply) {
    // Status -1 ends the purchase. The pay listener hears reason 4 with a fixed text, and the
    // native message goes to the check listener.
    StandIn().SetReply("Pay_beforeCheck", standin::Reply(-1, "", "too young"));
    Store().StartPay("o-1", "gem");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"fail 4 PayBeforeCheck failed s.gem"}), listener_->heard);
    EXPECT_EQ((std::vector<std::string>{"check failed too young"}), check_->heard);
    EXPECT_TRUE(Sent("Pay_pay").empty());

    // Another status leaves the purchase open until the application comes back.
    listener_->heard.clear();
    // 5 is neither the allowing 0 nor the refusing -1, so the purchase is neither paid nor
    // reported as failed.
    StandIn().SetReply("Pay_beforeCheck", standin::Reply(5, "", "later"));
    Store().StartPay("o-2", "gem");
    Settle();
    // Shows that o-2 is still open: the new purchase is refused with reason 2 under the product id
    // it asked for.
    Store().StartPay("o-3", "gem");
    EXPECT_EQ((std::vector<std::string>{"fail 2 Other product paying gem"}), listener_->heard);
    player_.Pause(true);
    // Coming back to the application frees the store, which the cases below need. With o-2 still
    // open, their StartPay would be refused.
    player_.Pause(false);
    listener_->heard.clear();
    StandIn().SetReply("Pay_beforeCheck", standin::Reply(0, "", ""));
    struct Case {
        int status;
        std::string data;
        std::string heard;
    };
    // The productId is looked at before the status: status 1 without one gives reason 0, not 4.
    // With one, status 1 gives reason 4, while -1 and the unlisted 7 both give reason 1. Status 0
    // still fails with reason 6 when the orderId is missing, and empty data counts as data without
    // a productId.
    const std::vector<Case> cases = {
        {1, R"({"productId":"s.gem","orderId":"o-4"})", "fail 4 native s.gem"},
        {-1, R"({"productId":"s.gem","orderId":"o-4"})", "fail 1 native s.gem"},
        {7, R"({"productId":"s.gem","orderId":"o-4"})", "fail 1 native s.gem"},
        {1, R"({"orderId":"o-4"})", "fail 0 Not have productId "},
        {0, R"({"productId":"s.gem"})", "fail 6 Not have orderId s.gem"},
        {0, "", "fail 0 Not have productId "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + " " + std::to_string(c.status));
        listener_->heard.clear();
        StandIn().SetReply("Pay_pay", standin::Reply(0).Answered(standin::Reply::Times::Never));
        Store().StartPay("o-4", "gem");
        Settle();
        Store().OnNativePay(Reply(c.status, c.data));
        EXPECT_EQ((std::vector<std::string>{c.heard}), listener_->heard);
        if (!Store().CurPayProductId().empty()) {  // a reply without the store id frees nothing
            player_.Pause(true);
            player_.Pause(false);
        }
    }
}

TEST_F(DomesticChannelPayControllerTest, ThePayReplyReachesOnlyAStoreThatTakesNativeReplies) {
    // No purchase was started here, yet the reply is reported as one: the store goes by the ids in
    // the reply and does not need an open order.
    StandIn().Push("Pay_payCallback", 0, R"({"productId":"s.gem","orderId":"o-9"})", "");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"purchase o-9 s.gem"}), listener_->heard);

    // No platform is set, so the builder keeps its default, Fake. Initializing with it takes the
    // domestic store out of use, and the same kind of push then reaches no listener.
    auto fake = std::make_shared<ConfigurationBuilder>();
    fake->AddProduct("gem", ProductType::Consumable, "s.gem", {}, "1", "");
    WPay::InitializeStore(listener_, fake);
    listener_->heard.clear();
    StandIn().Push("Pay_payCallback", 0, R"({"productId":"s.gem","orderId":"o-10"})", "");
    Settle();
    EXPECT_TRUE(listener_->heard.empty());
}

}  // namespace
}  // namespace QV::NativeCore
