// The test store with its dialog from the sample's template and the pay server's fake receipt check.
#include "platform/pay/DummyPayController.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "platform/pay/PayService.h"
#include "platform/tests/LogStoreText.h"
#include "platform/tests/pay/PayTestWorld.h"
#include "tools/payserver/PayPeer.h"

namespace QV::NativeCore {
namespace {

// Plays a purchase in the test store: StartPay opens a dialog, and its buttons either end the
// purchase at once or send a receipt check to the local pay server, whose reply decides. The
// dialog belongs to the store, so the helpers look it up anew on each use.
class DummyPayControllerTest : public test::PayTestWorld {
  protected:
    DummyPayControllerTest() {
        auto builder = Builder();
        // These two prices have fractions of a fen and share group "g". The last test relies on
        // both, with "gem" from Builder() as the product without a group.
        builder->AddProduct("cheap", ProductType::Consumable, "s.cheap", {}, "0.015", "g");
        builder->AddProduct("sub", ProductType::Subscription, "s.sub", {}, "3.999", "g");
        WPay::InitializeStore(listener_, builder);
        // The cast gives null when another kind of store was made. The first test asserts that
        // this is not so.
        store_ = std::dynamic_pointer_cast<DummyPayController>(PayService::Instance().PayStore());
        // The ids of the role are texts, but the check sent to the server must carry the uid as a
        // number.
        RoleInfo role;
        role.sid = "s1";
        role.accountId = "77";
        role.userId = "88";
        WPay::WPayPlayerInit(role);
        listener_->heard.clear();
    }

    // Null while no dialog is open, which is also how a test sees that it has closed.
    WPayDummyStoreUI* Ui() const {
        engine::Node* dialog = store_->Dialog();
        return dialog ? dialog->GetComponent<WPayDummyStoreUI>() : nullptr;
    }
    // Looks the button up without testing for null, so it may be called only while the dialog is
    // open. A click closes the dialog, so a button must not be kept for later.
    engine::Button* ButtonOf(const char* name) const {
        return store_->Dialog()->FindChild("panel")->FindChild(name)->GetComponent<engine::Button>();
    }
    // Opens the dialog for order o-1 of gem and lets it start.
    void OpenDialog() {
        store_->StartPay("o-1", "gem");
        ASSERT_NE(nullptr, Ui());
        RunFrame();
    }
    void Choose(int option) { Ui()->failReason->SetValue(option); }
    std::vector<payserver::SeenRequest> Checks() const {
        std::vector<payserver::SeenRequest> checks;
        for (const auto& seen : peer_.Requests())
            if (seen.target == "/client_check_payment/fake") checks.push_back(seen);
        return checks;
    }

    std::shared_ptr<DummyPayController> store_;
};

TEST_F(DummyPayControllerTest, StartPayRefusesUnknownAndSecondPurchasesAndShowsTheDialog) {
    ASSERT_NE(nullptr, store_);
    // An unknown product fails at once with reason 0 and an empty message, which explains the two
    // blanks in the text heard. No dialog opens for it.
    store_->StartPay("o-0", "ghost");
    EXPECT_EQ(nullptr, store_->Dialog());
    OpenDialog();
    // The refusal names "gem", the product already being paid, and not the "sub" that was asked
    // for. The open dialog stays as it was.
    store_->StartPay("o-2", "sub");
    EXPECT_EQ((std::vector<std::string>{"fail 0  ghost", "fail 2  gem"}), listener_->heard);
    EXPECT_EQ("是否花费¥1.00购买 gem?", Ui()->descLabel->GetText());
    // The position in this list is not the reason number. "None" at 0 lets the purchase go on to
    // the server.
    EXPECT_EQ((std::vector<std::string>{"None", "OtherProductPaying", "NativePayFailed", "InvalidProductId",
                                        "InitializeFailed"}),
              Ui()->failReason->options);
    EXPECT_THROW(store_->OpenStore(), std::logic_error);
}

TEST_F(DummyPayControllerTest, BuySendsTheFakeCheckAndTheReplyDecides) {
    struct Case {
        const char* name;
        payserver::Scripted scripted;
        std::string heard;  // "" when the reply text is the failure's message
    };
    // An untouched script is the good answer with code 0. The others change one thing each, so a
    // failure points to its cause.
    const payserver::Scripted fine;
    payserver::Scripted alreadyDone;
    alreadyDone.code = 9;
    payserver::Scripted broken;
    broken.status = 500;
    payserver::Scripted nested;  // read without recursion: it fails the purchase, it cannot exhaust the stack
    nested.body = std::string(1'000'000, '[');
    const std::vector<Case> cases = {{"code 0", fine, "purchase o-1 gem"},
                                     {"code 9", alreadyDone, ""},
                                     {"http error", broken, ""},
                                     {"deeply nested reply", nested, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener_->heard.clear();
        peer_.SetCheck("o-1", c.scripted);
        // The server keeps the requests of earlier rounds, so the check of this round is counted
        // from here.
        const size_t before = Checks().size();
        OpenDialog();
        ButtonOf("buy")->Click();
        // The dialog closes with the click and does not wait for the server's reply.
        EXPECT_EQ(nullptr, store_->Dialog());
        ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
        ASSERT_EQ(before + 1, Checks().size());
        const payserver::SeenRequest check = Checks().back();
        // CheckBody answers with an empty text when it has nothing to object to in the body.
        EXPECT_EQ("", payserver::PayPeer::CheckBody("/client_check_payment/fake", check.body));
        rapidjson::Document body;
        body.Parse(check.body.c_str());
        ASSERT_TRUE(body.IsObject());
        EXPECT_TRUE(body["uid"].IsNumber());
        // The price goes to the server as text with its two decimals, unlike the native side,
        // which gets fen. The order id takes the place of a receipt.
        EXPECT_STREQ("12.50", body["pay_price"].GetString());
        EXPECT_STREQ("o-1", body["third_receipt"].GetString());
        if (!c.heard.empty()) {
            EXPECT_EQ(std::vector<std::string>{c.heard}, listener_->heard);
        } else {
            ASSERT_EQ(1u, listener_->heard.size());
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this tests for a prefix.
            EXPECT_EQ(0u, listener_->heard[0].rfind("fail 5 ", 0)) << listener_->heard[0];
            EXPECT_NE(std::string::npos, listener_->heard[0].find(" gem"));
        }
        EXPECT_FALSE(store_->Paying());
    }
    // The reply text itself is the failure's message.
    listener_->heard.clear();
    alreadyDone.code = 9;
    peer_.SetCheck("o-1", alreadyDone);
    OpenDialog();
    ButtonOf("buy")->Click();
    ASSERT_TRUE(RunUntil([&] { return !listener_->heard.empty(); }));
    rapidjson::Document reply;
    // Cuts the message out of "fail 5 <message> gem": 7 characters in front and 4 behind. A line
    // of 31 characters, for example, leaves 20.
    const std::string text = listener_->heard[0].substr(7, listener_->heard[0].size() - 7 - 4);
    reply.Parse(text.c_str());
    ASSERT_TRUE(reply.IsObject()) << text;
    EXPECT_EQ(9, reply["code"].GetInt());

    // The checks were reported, their receipts not.
    const std::string stored = test::StoredLogText(*logClient_, folder_.Path() / "QVLog.db");
    // Has to be found first, as an empty log would pass the next expectation too.
    EXPECT_NE(std::string::npos, stored.find("Dummy%20check%20payment%20json"));  // records are URL-encoded
    EXPECT_EQ(std::string::npos, stored.find("third_receipt"));
}

TEST_F(DummyPayControllerTest, EachFailureOptionAndCancelGiveTheirReason) {
    struct Case {
        int option;  // -1: Cancel
        std::string heard;
    };
    // Options 1 to 4 give reasons 2, 1, 0 and 3, and Cancel gives 4. The messages are empty, hence
    // the two blanks.
    const Case cases[] = {
        {1, "fail 2  gem"}, {2, "fail 1  gem"}, {3, "fail 0  gem"}, {4, "fail 3  gem"}, {-1, "fail 4  gem"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        listener_->heard.clear();
        OpenDialog();
        if (c.option < 0) {
            ButtonOf("cancel")->Click();
        } else {
            // Buy goes by the option chosen at that moment, so the choice comes before the click.
            Choose(c.option);
            ButtonOf("buy")->Click();
        }
        // No frame runs between the click and this line: a chosen failure is reported within the
        // click, with no server involved.
        EXPECT_EQ(std::vector<std::string>{c.heard}, listener_->heard);
        EXPECT_EQ(nullptr, store_->Dialog());
        EXPECT_FALSE(store_->Paying());
    }
    EXPECT_TRUE(Checks().empty());
}

TEST_F(DummyPayControllerTest, AnUnansweredCheckTimesOutAndFreesTheStore) {
    engine::FakeClock clock;
    payserver::Scripted silent;
    silent.silent = true;
    peer_.SetCheck("o-1", silent);
    OpenDialog();
    ButtonOf("buy")->Click();
    // The request must have reached the server before time moves, so that the timeout hits a check
    // that is really under way.
    ASSERT_TRUE(RunUntil([&] { return Checks().size() == 1; }));
    // After 29 seconds the purchase is still open, and 1.5 seconds later, at 30.5, it has failed:
    // the limit lies between the two. Each step needs a frame for the store to look at the clock.
    clock.Advance(29.0);
    RunFrame();
    EXPECT_TRUE(listener_->heard.empty());
    clock.Advance(1.5);
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{"fail 5 Request timeout gem"}), listener_->heard);
    EXPECT_FALSE(store_->Paying());
    // A new dialog shows that the timeout has freed the store, although the server never answered.
    store_->StartPay("o-3", "sub");
    EXPECT_NE(nullptr, store_->Dialog());
}

TEST_F(DummyPayControllerTest, PricesReachTheNativeStoreInFenWithTheGroup) {
    std::vector<std::string> seen;
    // Takes the place of the native payment and notes what would have been sent. It never answers,
    // so each purchase stays pending. The list is held by reference because it has to collect the
    // calls of several stores.
    class Recording : public DummyPayController {
      public:
        explicit Recording(std::vector<std::string>& seen) : seen_(seen) {}
        void StartPayNative(const std::string& storeId, ProductType, int32_t price,
                            const std::string& orderId, const std::string& platformInfo) override {
            seen_.push_back(storeId + " " + std::to_string(price) + " " + orderId + " " + platformInfo);
        }

      private:
        std::vector<std::string>& seen_;
    };
    ReplaceFakeStore([&](PayService&) {
        auto recording = std::make_shared<Recording>(seen);
        // The same object fills both parts, so the calls through PayStore() and through
        // Controller() in the loop reach one store.
        return PayService::StoreParts{recording, recording};
    });
    auto builder = Builder();
    builder->AddProduct("cheap", ProductType::Consumable, "s.cheap", {}, "0.015", "g");
    builder->AddProduct("sub", ProductType::Subscription, "s.sub", {}, "3.999", "g");
    // One store per purchase: the first stays pending.
    for (const char* id : {"cheap", "sub", "gem"}) {
        // A second purchase on a store with a pending one would be refused with reason 2, so each
        // product gets a fresh store. That store needs its player initialized before StartPay.
        WPay::InitializeStore(listener_, builder);
        PayService::Instance().PayStore()->InitializePlayer();
        PayService::Instance().Controller()->StartPay("o", id);
    }
    // Fractions of a fen are cut off, not rounded: 0.015 is 1.5 fen and becomes 1, 3.999 is 399.9
    // and becomes 399. The group lists the store ids of all its members, including the one being
    // bought. "gem" has no group, so its text ends with an empty info.
    EXPECT_EQ(
        (std::vector<std::string>{R"(s.cheap 1 o {"oldProductIds":["s.cheap","s.sub"]})",
                                  R"(s.sub 399 o {"oldProductIds":["s.cheap","s.sub"]})", "s.gem 1250 o "}),
        seen);
}

}  // namespace
}  // namespace QV::NativeCore
