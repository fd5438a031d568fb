// The SDK's stand-in as the bridge meets it: how often and when it answers, what it pushes under which name,
// what its call log keeps, and replies and pushes from other threads arriving on the main thread.
#include "platform/standin/SdkStandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"
#include "net/log/WLogClientAndroidImpl.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/tests/PlatformTestWorld.h"

namespace QV::NativeCore {
namespace {

using standin::Reply;

class SdkStandInTest : public test::PlatformTestWorld {
  protected:
    // The frame (1-based) in which each reply to the function arrived, over the frames run.
    std::vector<int> ArrivalFrames(const std::string& function, int frames) {
        std::vector<int> arrivals;
        size_t seen = 0;
        for (int frame = 1; frame <= frames; ++frame) {
            RunFrame();
            // TextsOf returns the texts gathered so far, so only the growth beyond seen belongs to
            // this frame. Two replies landing together record the frame twice, which is how {1, 1}
            // comes about.
            const size_t now = bus_.TextsOf(function + "Callback").size();
            for (; seen < now; ++seen) arrivals.push_back(frame);
        }
        return arrivals;
    }
};

TEST_F(SdkStandInTest, RepliesComeAtMostOnceUnlessTwiceAndHoldTheirDelayInFrames) {
    struct Case {
        const char* function;
        Reply reply;
        std::vector<int> frames;
    };
    // A reply without a delay lands in the first frame run after the call, so a delay of n frames
    // lands in frame n + 1: AfterFrames(2) gives 3. With Twice, both answers share the one delay,
    // hence {2, 2} for a delay of 1.
    const Case cases[] = {
        {"Pay_once", Reply(0, std::string("d")), {1}},
        {"Pay_twice", Reply(0, std::string("d")).Answered(Reply::Times::Twice), {1, 1}},
        {"Pay_never", Reply(0, std::string("d")).Answered(Reply::Times::Never), {}},
        {"Pay_later", Reply(0, std::string("d")).AfterFrames(2), {3}},
        {"Pay_laterTwice", Reply(0, std::string("d")).AfterFrames(1).Answered(Reply::Times::Twice), {2, 2}},
        {"Pay_unscripted", Reply(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // This row leaves the function without a script, to show that such a call gets no answer
        // at all, not a default one.
        if (std::string(c.function) != "Pay_unscripted") StandIn().SetReply(c.function, c.reply);
        // The bus is not cleared between rows. Each row needs a function name of its own, or its
        // count would start with the texts of an earlier row.
        bus_.Listen(std::string(c.function) + "Callback");
        EventServiceCall::NativeCallFuncWithCallback(c.function, "{}");
        // Five frames outlast the longest delay in the table, so a surplus or late answer would
        // show up in the list.
        EXPECT_EQ(c.frames, ArrivalFrames(c.function, 5));
    }
    // Replies scripted as Never, and calls without a script, must not leave an entry waiting in
    // the queue either.
    EXPECT_EQ(0u, StandIn().PendingReplies());
}

TEST_F(SdkStandInTest, PushedNotificationsCarryTheirReplyNames) {
    struct Case {
        const char* notification;
        const char* method;
    };
    // The first four names gain the ending "Callback". Login_antiTimeOut and the names that
    // already end in "Callback" are pushed unchanged.
    const Case cases[] = {
        {"OnNativeCloseSocial", "OnNativeCloseSocialCallback"},
        {"OnNativeCloseCustomer", "OnNativeCloseCustomerCallback"},
        {"OnNativeHasCustomerNews", "OnNativeHasCustomerNewsCallback"},
        {"OnNativeRequestIOSAttComplete", "OnNativeRequestIOSAttCompleteCallback"},
        {"Login_antiTimeOut", "Login_antiTimeOut"},
        {"OnNativeHasChatNewsCallback", "OnNativeHasChatNewsCallback"},
        {"OnNativeCloseChatCallback", "OnNativeCloseChatCallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        EXPECT_EQ(c.method, standin::SdkStandIn::ReplyMethodOf(c.notification));
        bus_.Clear();
        bus_.Listen(c.method);
        StandIn().Push(c.notification, 0, std::string("{}"), std::string("m"));
        RunFrame();
        // The data travels as a text, so the pushed {} appears in quotes inside the JSON and not
        // as a nested object.
        EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"{}","message":"m"})"}),
                  bus_.TextsOf(c.method));
    }
}

TEST_F(SdkStandInTest, RepliesAndPushesFromOtherThreadsArriveOnTheMainThread) {
    // The vector has no lock. That holds only because the actions run on the main thread, which is
    // what the test checks.
    std::vector<std::thread::id> threads;
    QVFramework::StageworkAction<const std::string&> where(
        [&threads](const std::string&) { threads.push_back(std::this_thread::get_id()); });
    EventServiceCall::RegisterEvent<std::string>("Chat_openCallback", where);
    EventServiceCall::RegisterEvent<std::string>("Login_antiTimeOut", where);
    StandIn().SetReply("Chat_open", Reply(0));

    // The caller and the pushers are all joined before the frame runs, so one reply and four
    // pushes are waiting by then, which makes the five expected below.
    std::thread caller([] { EventServiceCall::NativeCallFuncWithCallback("Chat_open", "{}"); });
    caller.join();
    std::vector<std::thread> pushers;
    for (int i = 0; i < 4; ++i) pushers.emplace_back([this] { StandIn().Push("Login_antiTimeOut", 0); });
    for (auto& pusher : pushers) pusher.join();
    RunFrame();
    ASSERT_EQ(5u, threads.size());
    for (const auto& id : threads) EXPECT_EQ(std::this_thread::get_id(), id);

    // The call log knows the detached caller from the attached main thread.
    const auto calls = StandIn().CallsOf("callFuncWithCallback");
    // This must stop the test on a mismatch, since calls[0] is read next.
    ASSERT_EQ(1u, calls.size());
    EXPECT_FALSE(calls[0].attached);
    EXPECT_NE(std::this_thread::get_id(), calls[0].thread);
    EXPECT_FALSE(calls[0].onUiThread);
    // The action captures the local vector by reference, so both registrations have to go before
    // the test returns. Unregistering takes the same action object that was registered.
    EventServiceCall::UnRegisterEvent<std::string>("Chat_openCallback", where);
    EventServiceCall::UnRegisterEvent<std::string>("Login_antiTimeOut", where);
}

TEST_F(SdkStandInTest, TheFakeLogClassKeepsTheClientsProxyAndFakesRefuseOnceTheStandInIsGone) {
    // A text where a proxy belongs makes the call come back not ok, and no client is stored.
    EXPECT_FALSE(engine::NativeBridge::CallStatic(standin::SdkStandIn::kLogClientClass, "setClient",
                                                  {std::string("not a proxy")})
                     .ok);
    EXPECT_EQ(nullptr, StandIn().LogClient());
    Log::WLogClientAndroidImpl::ForgetClient();
    EXPECT_TRUE(Log::WLogClientAndroidImpl::SetupAndroidLogImpl());
    ASSERT_NE(nullptr, StandIn().LogClient());
    EXPECT_EQ(Log::WLogClientAndroidImpl::kInterfaceName, StandIn().LogClient()->InterfaceName());
    Log::WLogClientAndroidImpl::ForgetClient();

    auto later = std::make_unique<standin::SdkStandIn>();
    std::shared_ptr<engine::NativeObject> orphan = later->Activity();
    later.reset();
    try {
        orphan->Call("callFunc", {std::string("Utils_isEmulator"), std::string()});
        ADD_FAILURE() << "nothing thrown";
    } catch (const engine::NativeException& e) {
        EXPECT_EQ("java.lang.IllegalStateException", e.ClassName());
    }
}

}  // namespace
}  // namespace QV::NativeCore
