// The activity utilities as the SDK reaches them: their nine rows put on the bus by the registration
// manager, native replies and notifications pushed through the stand-in, the toast on its UI thread.
#include "platform/device/QVGameActivityUtil.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "frame/events/EventRegisterManager.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/tests/PlatformTestWorld.h"

namespace QV::NativeCore {
namespace {

// The bus names of the nine rows.
const char* const kRowNames[] = {"Customer_open",
                                 "OnNativeHasCustomerNewsCallback",
                                 "OnNativeCloseCustomerCallback",
                                 "Social_open",
                                 "Social_checkNews",
                                 "Social_checkNewsCallback",
                                 "OnNativeCloseSocialCallback",
                                 "RequestAtt",
                                 "OnNativeRequestIOSAttCompleteCallback"};

// Attaches a recording listener to five of the utility's events and takes each off again at the
// end. The events are static and outlive the fixture, and the listeners capture this, so one left
// behind would call into a destroyed object.
class QVGameActivityUtilTest : public test::PlatformTestWorld {
  protected:
    QVGameActivityUtilTest() {
        QVGameActivityUtil::OnSocialHasNewsComplete.Add(onSocialNews_);
        QVGameActivityUtil::OnCustomerHasNewsComplete.Add(onCustomerNews_);
        QVGameActivityUtil::OnRequestIOSAttComplete.Add(onAtt_);
        QVGameActivityUtil::OnSocialCloseComplete.Add(onSocialClose_);
        QVGameActivityUtil::OnCustomerCloseComplete.Add(onCustomerClose_);
    }
    ~QVGameActivityUtilTest() override {
        // Release is due only if this test registered the rows and has not released them itself.
        if (registered_) QVFramework::EventRegisterManager::Instance().Release();
        QVGameActivityUtil::OnSocialHasNewsComplete.Remove(onSocialNews_);
        QVGameActivityUtil::OnCustomerHasNewsComplete.Remove(onCustomerNews_);
        QVGameActivityUtil::OnRequestIOSAttComplete.Remove(onAtt_);
        QVGameActivityUtil::OnSocialCloseComplete.Remove(onSocialClose_);
        QVGameActivityUtil::OnCustomerCloseComplete.Remove(onCustomerClose_);
    }
    // Kept out of the constructor so that a test can subscribe to the bus first, or do without the
    // rows altogether.
    void Register() {
        QVFramework::EventRegisterManager::Instance().Initialize();
        registered_ = true;
    }

    std::vector<std::string> listened_;  // listener events in the order they came
    // The actions are members because the same object given to Add is given to Remove later.
    QVFramework::StageworkAction<bool> onSocialNews_{
        [this](bool flag) { listened_.push_back(std::string("social ") + (flag ? "true" : "false")); }};
    QVFramework::StageworkAction<bool> onCustomerNews_{
        [this](bool flag) { listened_.push_back(std::string("customer ") + (flag ? "true" : "false")); }};
    QVFramework::StageworkAction<int32_t> onAtt_{
        [this](int32_t status) { listened_.push_back("att " + std::to_string(status)); }};
    QVFramework::StageworkAction<> onSocialClose_{[this] { listened_.push_back("social closed"); }};
    QVFramework::StageworkAction<> onCustomerClose_{[this] { listened_.push_back("customer closed"); }};
    bool registered_ = false;
};

TEST_F(QVGameActivityUtilTest, TheNineRowsGoOnTheBusBesideOthersAndComeOffExactly) {
    // Subscribed before Register on purpose: the row has to join a name that is already in use,
    // and Release has to leave this listener in place.
    bus_.Listen("Social_checkNewsCallback");  // a script's subscription under a reply name
    Register();
    for (const char* name : kRowNames) EXPECT_TRUE(EventServiceCall::ContainsService(name)) << name;

    // Provider and reply of one function coexist: the call goes out, the reply comes back to both.
    EventServiceCall::CallService("Social_checkNews", "{\"t\":1}");
    const auto sent = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Social_checkNews", sent[0].Text(0));
    // The reply name sent along is the function's own name with "Callback" added, and the native
    // side answers under it.
    EXPECT_EQ("Social_checkNewsCallback", sent[0].Text(3));
    bus_.Listen("OnSocialHasNewsCallback");
    // A pushed reply is delivered by the next frame. The listener on the reply name gets it
    // directly, while the registered row reads the red point from it and raises "True" under
    // OnSocialHasNewsCallback.
    StandIn().Push("Social_checkNewsCallback", 0, std::string(R"({"isRedPoint":true})"));
    RunFrame();
    EXPECT_EQ(1u, bus_.TextsOf("Social_checkNewsCallback").size());
    EXPECT_EQ((std::vector<std::string>{"True"}), bus_.TextsOf("OnSocialHasNewsCallback"));
    // A provider is raised with one text; RequestAtt takes it and does nothing.
    EXPECT_NO_THROW(EventServiceCall::CallService("RequestAtt", "{}"));

    QVFramework::EventRegisterManager::Instance().Release();
    // Tells the destructor that the rows are already gone.
    registered_ = false;
    for (const char* name : kRowNames) {
        // Left out of the check because the script's subscription still keeps this name on the
        // bus.
        if (std::string(name) != "Social_checkNewsCallback") {
            EXPECT_FALSE(EventServiceCall::ContainsService(name)) << name;
        }
    }
    EXPECT_TRUE(EventServiceCall::ContainsService("Social_checkNewsCallback"))
        << "the script's listener stays";
    bus_.Clear();
    // The same push as before, now without the rows: the script's listener hears it once, but
    // nothing translates it into OnSocialHasNewsCallback any more.
    StandIn().Push("Social_checkNewsCallback", 0, std::string(R"({"isRedPoint":true})"));
    RunFrame();
    EXPECT_EQ(1u, bus_.TextsOf("Social_checkNewsCallback").size());
    EXPECT_TRUE(bus_.TextsOf("OnSocialHasNewsCallback").empty());
}

TEST_F(QVGameActivityUtilTest, RedPointsAndTrackingResultsGiveListenersAndScriptsWhatTheirRulesSay) {
    Register();
    for (const char* name : {"OnSocialHasNewsCallback", "OnCustomerHasNewsCallback", "OnNativeRequestIOSAtt"})
        bus_.Listen(name);
    // One pushed notification with the two results it must have: what the C++ listener hears and
    // what the scripts get on the bus. They are listed apart because they can differ.
    struct Case {
        const char* notification;  // what the SDK sends
        int32_t status;
        std::optional<std::string> data;
        const char* listened;  // the listener event
        const char* event;     // the scripts' bus event
        const char* text;
        bool logsMissingMsg;
    };
    const std::string redPoint = R"({"isRedPoint":true})";
    const std::string noRedPoint = R"({"isRedPoint":false})";
    // The red point rules differ when the status is -1 and the data says true: the social row
    // tells the listener false but the bus "True", while the customer row says false to both.
    // Missing data counts as no red point. For tracking, any unusable reply gives -1, but only
    // data that lacks "msg" is logged as an error; a failed status or no data is not.
    const Case cases[] = {
        {"Social_checkNewsCallback", 0, redPoint, "social true", "OnSocialHasNewsCallback", "True", false},
        {"Social_checkNewsCallback", 0, noRedPoint, "social false", "OnSocialHasNewsCallback", "False",
         false},
        {"Social_checkNewsCallback", -1, redPoint, "social false", "OnSocialHasNewsCallback", "True", false},
        {"Social_checkNewsCallback", 0, std::nullopt, "social false", "OnSocialHasNewsCallback", "False",
         false},
        {"OnNativeHasCustomerNews", 0, redPoint, "customer true", "OnCustomerHasNewsCallback", "True", false},
        {"OnNativeHasCustomerNews", 0, noRedPoint, "customer false", "OnCustomerHasNewsCallback", "False",
         false},
        {"OnNativeHasCustomerNews", -1, redPoint, "customer false", "OnCustomerHasNewsCallback", "False",
         false},
        {"OnNativeHasCustomerNews", 0, std::nullopt, "customer false", "OnCustomerHasNewsCallback", "False",
         false},
        {"OnNativeRequestIOSAttComplete", 0, R"({"msg":2})", "att 2", "OnNativeRequestIOSAtt", "2", false},
        {"OnNativeRequestIOSAttComplete", 0, R"({"other":2})", "att -1", "OnNativeRequestIOSAtt", "-1", true},
        {"OnNativeRequestIOSAttComplete", -1, R"({"msg":2})", "att -1", "OnNativeRequestIOSAtt", "-1", false},
        {"OnNativeRequestIOSAttComplete", 0, std::nullopt, "att -1", "OnNativeRequestIOSAtt", "-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " " + std::to_string(c.status) + " " +
                     c.data.value_or("<none>"));
        // All three records are emptied for each row, since the checks below expect exactly one
        // listener call and one bus event.
        listened_.clear();
        bus_.Clear();
        log_.Clear();
        StandIn().Push(c.notification, c.status, c.data);
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{c.listened}), listened_);
        // Exactly one, so a row may not raise any of the other names listened to as well.
        ASSERT_EQ(1u, bus_.Events().size());
        EXPECT_EQ(c.event, bus_.Events()[0].name);
        EXPECT_EQ(c.text, bus_.Events()[0].text);
        EXPECT_EQ(c.logsMissingMsg,
                  log_.Contains(engine::LogType::Error,
                                "Invalid att request result,did not contains msg property"));
    }
}

TEST_F(QVGameActivityUtilTest, EachCloseNotificationRaisesItsListenerThenItsBusEventWithTheText) {
    Register();
    // These two append to the same list as the fixture's listeners, which makes the order between
    // listener and bus event visible.
    QVFramework::StageworkAction<const std::string&> onSocial(
        [this](const std::string& text) { listened_.push_back("OnNativeCloseSocial " + text); });
    QVFramework::StageworkAction<const std::string&> onCustomer(
        [this](const std::string& text) { listened_.push_back("OnCustomerClose " + text); });
    EventServiceCall::RegisterEvent<std::string>("OnNativeCloseSocial", onSocial);
    EventServiceCall::RegisterEvent<std::string>("OnCustomerClose", onCustomer);
    // Both pushes are handled in one frame in the order sent, and each finishes with its listener
    // and bus event before the next starts. The bus text is the whole reply, with status, data and
    // message, not just the data "s".
    StandIn().Push("OnNativeCloseSocial", 0, std::string("s"));
    StandIn().Push("OnNativeCloseCustomer", 0, std::string("c"));
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{
                  "social closed", R"(OnNativeCloseSocial {"statusCode":0,"data":"s","message":null})",
                  "customer closed", R"(OnCustomerClose {"statusCode":0,"data":"c","message":null})"}),
              listened_);
    // These subscriptions belong to the test, and Release takes off only the registered rows, so
    // they must be removed by hand before the local actions go out of scope.
    EventServiceCall::UnRegisterEvent<std::string>("OnNativeCloseSocial", onSocial);
    EventServiceCall::UnRegisterEvent<std::string>("OnCustomerClose", onCustomer);
}

TEST_F(QVGameActivityUtilTest, TheToastIsMadeAndShownOnTheUiThreadAfterTheCallReturned) {
    // Lets the test decide when the UI thread may go on. The future is shared because the task
    // keeps its own copy of it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    StandIn().RunOnUiThread([released] { released.wait(); });  // holds the UI thread
    QVGameActivityUtil::ShowToast("hi", 3);
    // With the UI thread held, an empty list here proves that the caller neither made the toast
    // itself nor waited for it.
    EXPECT_TRUE(StandIn().CallsOf("makeText").empty()) << "ShowToast returned before the toast was made";
    // Must come before WaitIdle, which could not finish while the first task is still waiting on
    // the future.
    release.set_value();
    StandIn().WaitIdle();

    const auto made = StandIn().CallsOf("makeText");
    const auto shown = StandIn().CallsOf("show");
    ASSERT_EQ(1u, made.size());
    ASSERT_EQ(1u, shown.size());
    // The arguments are the activity, the text and the duration, and the duration of 3 goes
    // through as given.
    EXPECT_EQ(StandIn().Activity(), engine::NativeObjectArg(made[0].args, 0));
    EXPECT_EQ("hi", made[0].Text(1));
    EXPECT_EQ(3, std::get<int32_t>(made[0].args.at(2)));
    // Making and showing must both happen on the UI thread, attached to the native side, and never
    // on the thread that called ShowToast.
    for (const auto& call : {made[0], shown[0]}) {
        EXPECT_TRUE(call.onUiThread);
        EXPECT_TRUE(call.attached);
        EXPECT_NE(std::this_thread::get_id(), call.thread);
    }

    // Without an activity nothing happens.
    QVGameActivityUtil::ForgetToastActivity();
    // The remembered activity was dropped above; with the player class gone too, there is no place
    // left to look one up.
    engine::NativeBridge::UnregisterClass(engine::NativeBridge::kPlayerClass);
    // Clears the first toast's calls, so the final check sees only what the second call did.
    StandIn().ClearCalls();
    EXPECT_NO_THROW(QVGameActivityUtil::ShowToast("gone", 3));
    StandIn().WaitIdle();
    EXPECT_TRUE(StandIn().Calls().empty());
}

TEST_F(QVGameActivityUtilTest, DialogsAndProvidersSendTheirFunctionsWithTheirArguments) {
    bus_.Listen("ExitDialogCallback");
    StandIn().SetCallFuncAnswer("Login_hasExitDialog", std::string("true"));
    QVGameActivityUtil::ConfirmHasExitDialog();
    // A null native answer reaches the scripts as empty text. The event is still raised, so a
    // script waiting for it hears something in both cases.
    StandIn().SetCallFuncAnswer("Login_hasExitDialog", engine::NativeValue{});
    QVGameActivityUtil::ConfirmHasExitDialog();
    EXPECT_EQ((std::vector<std::string>{"true", ""}), bus_.TextsOf("ExitDialogCallback"));
    const auto asked = StandIn().CallsOf("callFunc");
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("Login_hasExitDialog", asked[0].Text(0));
    EXPECT_EQ("", asked[0].Text(1));

    // Two entry points for one function: this and the next call both send Customer_open, told
    // apart only by their argument.
    QVGameActivityUtil::WskdOpenCustomer("{\"c\":1}");
    QVGameActivityUtil::OpenCustomerService("{\"c\":2}");
    QVGameActivityUtil::OpenSocial("https://social.example/");
    QVGameActivityUtil::CheckSocialHasNews("{\"s\":1}");
    QVGameActivityUtil::ShowExitDialog();
    QVGameActivityUtil::ExitSuccess();
    // In the order of the calls above, since the loop compares by position. Functions without an
    // argument send empty text.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Customer_open", "{\"c\":1}"},
        {"Customer_open", "{\"c\":2}"},
        {"Social_open", "https://social.example/"},
        {"Social_checkNews", "{\"s\":1}"},
        {"Login_showExitDialog", ""},
        {"Login_exitSuccess", ""},
    };
    // These go out through callFuncWithCallback, whose four arguments are the function, its data,
    // the receiver "EventServiceCallback" and the reply name. The exit dialog question above used
    // callFunc, which answers directly.
    const auto sent = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(expected.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(expected[i].first, sent[i].Text(0));
        EXPECT_EQ(expected[i].second, sent[i].Text(1));
        EXPECT_EQ("EventServiceCallback", sent[i].Text(2));
        EXPECT_EQ(expected[i].first + "Callback", sent[i].Text(3));
    }
    // The second argument is used only when the first is empty.
    EXPECT_EQ("d", QVGameActivityUtil::VerifyString("", "d"));
    EXPECT_EQ("s", QVGameActivityUtil::VerifyString("s", "d"));
}

// Stresses the event's locking: four threads add and remove a listener 200 times each while this
// thread raises the event 200 times.
TEST_F(QVGameActivityUtilTest, ListenersComeAndGoFromManyThreadsWhileEventsAreRaised) {
    // Atomic because the listeners may be counted from the raising thread while others come and
    // go.
    std::atomic<int> calls{0};
    QVFramework::StageworkAction<bool> counting([&calls](bool) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Each round has its own action, so a thread can remove only what it added.
                QVFramework::StageworkAction<bool> mine([&calls](bool) { ++calls; });
                QVGameActivityUtil::OnShowNativeExitWindowComplete.Add(mine);
                QVGameActivityUtil::OnShowNativeExitWindowComplete.Remove(mine);
            }
        });
    }
    // Added while the threads are already running, so this Add competes with theirs too.
    QVGameActivityUtil::OnShowNativeExitWindowComplete.Add(counting);
    for (int i = 0; i < 200; ++i) QVGameActivityUtil::OnShowNativeExitWindowComplete.Raise(true);
    // Joined before the count is read, since the threads capture locals of this test by reference.
    for (auto& thread : threads) thread.join();
    const int afterRaises = calls.load();
    // The counting listener hears all 200 raises. The short-lived ones may be caught by some
    // raises as well, so the total has a lower bound but no exact value.
    EXPECT_GE(afterRaises, 200);
    QVGameActivityUtil::OnShowNativeExitWindowComplete.Remove(counting);
    EXPECT_FALSE(QVGameActivityUtil::OnShowNativeExitWindowComplete.HasListeners());
    QVGameActivityUtil::OnShowNativeExitWindowComplete.Raise(true);
    // With no listeners left, another raise must leave the count as it was.
    EXPECT_EQ(afterRaises, calls.load());
}

}  // namespace
}  // namespace QV::NativeCore
