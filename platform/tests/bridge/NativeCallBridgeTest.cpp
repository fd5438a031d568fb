// The native call bridge against the SDK's stand-in: calls out with their reply names, replies back on the
// bus at the next frame, the dispatch of every kind of message, the reading of reply texts and the
// "Agreement_open" rewrite.
#include "platform/bridge/EventNativeHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/native/NativeException.h"
#include "engine/native/NativeMessages.h"
#include "platform/bridge/Config.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/tests/PlatformTestWorld.h"

namespace QV::NativeCore {
namespace {

using test::PlatformTestWorld;

class NativeCallBridgeTest : public PlatformTestWorld {};

TEST_F(NativeCallBridgeTest, AnAsyncCallNamesItsReplyAndTheReplyIsRaisedAtTheNextFrame) {
    StandIn().SetReply("Chat_pmOpen", standin::Reply(1, std::string("x"), std::string("m")));
    StandIn().SetReply("Chat_open", standin::Reply(0, std::string("{}")));
    bus_.Listen("Chat_pmOpenCallback");
    bus_.Listen("Chat_openCallback");

    // The reply name is the call's name with "Callback" added, so "Chat_pmOpen" is answered under
    // "Chat_pmOpenCallback". That is the name a subscriber has to listen to.
    EventServiceCall::NativeCallFuncWithCallback("Chat_pmOpen", "{\"to\":5}");
    EventServiceCall::NativeCallFuncWithCallback("Chat_open");
    const auto calls = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(
        (std::vector<std::string>{"Chat_pmOpen", "{\"to\":5}", "EventServiceCallback",
                                  "Chat_pmOpenCallback"}),
        (std::vector<std::string>{calls[0].Text(0), calls[0].Text(1), calls[0].Text(2), calls[0].Text(3)}));
    // The form without arguments sends an empty text, not null.
    EXPECT_EQ("", calls[1].Text(1));
    EXPECT_TRUE(bus_.Events().empty()) << "a reply never arrives inside the call";

    RunFrame();
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":1,"data":"x","message":"m"})"}),
              bus_.TextsOf("Chat_pmOpenCallback"));
    // The data stays a string even when it holds JSON: "{}" is raised in quotes and left for the
    // subscriber to parse.
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"{}","message":null})"}),
              bus_.TextsOf("Chat_openCallback"));
    // A second frame must add nothing, which shows that a delivered reply leaves the queue.
    RunFrame();
    EXPECT_EQ(2u, bus_.Events().size());
}

TEST_F(NativeCallBridgeTest, TheEntryPointsReachTheActivityWithTheirArguments) {
    bus_.Listen("initCallback");
    EventServiceCall::NativeCallInit("{\"gameCode\":\"2006\"}");
    EventServiceCall::NativeCallUpdateInitData("{\"language\":\"en\"}");
    EventServiceCall::NativeSetConfigUrl("{\"wpay_addr\":\"p\"}");
    EventServiceCall::NativeCreateRole("{\"role\":1}");
    EventServiceCall::NativeEnterGame("{\"role\":2}");
    EventServiceCall::NativeLevelUp("{\"role\":3}");
    struct Case {
        const char* method;
        std::vector<std::string> texts;
    };
    // In call order, because the recorded calls are compared by index. Only init carries a reply
    // object and a reply name; the other entries pass their single text and expect no answer.
    const Case cases[] = {
        {"init", {"{\"gameCode\":\"2006\"}", "EventServiceCallback", "initCallback"}},
        {"updateInitData", {"{\"language\":\"en\"}"}},
        {"setConfigUrl", {"{\"wpay_addr\":\"p\"}"}},
        {"createRole", {"{\"role\":1}"}},
        {"enterGame", {"{\"role\":2}"}},
        {"levelUp", {"{\"role\":3}"}},
    };
    const auto calls = StandIn().Calls();
    ASSERT_EQ(std::size(cases), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(cases[i].method);
        EXPECT_EQ(cases[i].method, calls[i].method);
        std::vector<std::string> texts;
        // Collects every argument the call had, so an extra one fails the comparison just as a
        // missing one does.
        for (size_t a = 0; a < calls[i].args.size(); ++a) texts.push_back(calls[i].Text(a));
        EXPECT_EQ(cases[i].texts, texts);
        EXPECT_TRUE(calls[i].attached);
    }
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"init success","message":""})"}),
              bus_.TextsOf("initCallback"));
}

TEST_F(NativeCallBridgeTest, TheSyncCallGivesTheAnswerNullStaysNullAndANativeExceptionReachesTheCaller) {
    // SetCallFuncAnswer serves the synchronous callFunc, SetReply the asynchronous
    // callFuncWithCallback. An empty NativeValue stands for a Java null.
    StandIn().SetCallFuncAnswer("Utils_getWsdkId", std::string("net.qv.sample"));
    StandIn().SetCallFuncAnswer("Event_getTouTiaoId", engine::NativeValue{});
    StandIn().SetCallFuncAnswer("Pay_getAppReceipt",
                                standin::Answer::Throwing({"java.lang.IllegalStateException", "no receipt"}));
    StandIn().SetReply("Pay_pay", standin::Reply::Throwing({"java.lang.SecurityException", "denied"}));

    EXPECT_EQ("net.qv.sample", EventServiceCall::NativeCallWithReturn("Utils_getWsdkId").value_or("<none>"));
    EXPECT_FALSE(EventServiceCall::NativeCallWithReturn("Event_getTouTiaoId").has_value());
    // A name with no answer set gives no value, just like an explicit null, so callers cannot tell
    // the two apart.
    EXPECT_FALSE(EventServiceCall::NativeCallFuncReturn("Utils_unknown").has_value());
    EXPECT_EQ("false", EventServiceCall::NativeCallWithReturn("Utils_isEmulator").value_or("<none>"));
    const auto sent = StandIn().CallsOf("callFunc");
    ASSERT_EQ(4u, sent.size());
    // Index 2 is the Utils_unknown call, made through the form without arguments, which again
    // sends an empty text.
    EXPECT_EQ("", sent[2].Text(1));

    struct Case {
        const char* label;
        std::function<void()> call;
        const char* className;
        const char* message;
    };
    // Both call styles must let the Java exception through with its class name and message intact.
    // The asynchronous one throws from the call itself and does not turn the failure into a reply.
    const Case cases[] = {
        {"sync", [] { EventServiceCall::NativeCallWithReturn("Pay_getAppReceipt", "{}"); },
         "java.lang.IllegalStateException", "no receipt"},
        {"async", [] { EventServiceCall::NativeCallFuncWithCallback("Pay_pay", "{}"); },
         "java.lang.SecurityException", "denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << "nothing thrown";
        } catch (const engine::NativeException& e) {
            EXPECT_EQ(c.className, e.ClassName());
            EXPECT_EQ(c.message, e.Message());
        }
    }
    RunFrame();
    EXPECT_EQ(0u, StandIn().PendingReplies()) << "a call that threw is not answered";
}

// A listener that throws, and one behind it.
void Throwing(const std::string&) {
    throw std::runtime_error("listener broke");
}

TEST_F(NativeCallBridgeTest, DispatchRaisesReadableRepliesAndLogsOrDropsTheRest) {
    std::vector<std::string> behind;
    // Held in a variable because unregistering at the end needs the same listener that was
    // registered.
    QVFramework::StageworkAction<const std::string&> after(
        [&](const std::string& text) { behind.push_back(text); });
    // Registration order matters: the throwing listener has to come first for the second to count
    // as behind it.
    QVFramework::EventDispatcher::RegEventListener<std::string>("Throws", &Throwing);
    QVFramework::EventDispatcher::RegEventListener<std::string>("Throws", after);
    bus_.Listen("Evt");

    struct Case {
        const char* message;
        std::vector<std::string> raised;  // under "Evt"
        std::vector<std::string> errors;  // logged, in order; a prefix of each line
    };
    // Replies are written out anew and not passed on as received: {"statusCode":2,"data":"d"} is
    // raised with "message":null added. A status code given as the string "1" is not converted and
    // makes the whole message unreadable. Such failures log two lines, the message first and the
    // exception second.
    const Case cases[] = {
        {R"({"method":"Evt","argsJson":{"statusCode":2,"data":"d"}})",
         {R"({"statusCode":2,"data":"d","message":null})"},
         {}},
        {R"({"method":"Evt"})", {}, {}},                                 // no argsJson: silent
        {R"({"method":"Evt","argsJson":null})", {}, {}},                 // likewise
        {"null", {}, {}},                                                // a null message: silent
        {R"({"method":"Nobody","argsJson":{"statusCode":0}})", {}, {}},  // no listener: dropped
        {"not json",
         {},
         {"Try deserialize callback json not json failed,please check the json format",
          "Can not convert to object with exception"}},
        {R"({"method":"Evt","argsJson":{"statusCode":"1"}})",
         {},
         {R"(Try deserialize callback json {"method":"Evt","argsJson":{"statusCode":"1"}} failed)",
          "Can not convert to object with exception"}},
        {R"({"method":"Throws","argsJson":{"statusCode":0}})", {}, {"TriggerEvent<T> ex->"}},
        {R"({"argsJson":{"statusCode":0}})", {}, {"[EventServiceCallback] a native reply without a method"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bus_.Clear();
        log_.Clear();
        // Handed straight to the component, so the result is on the bus when the call returns and
        // no frame is needed.
        Callback().NativeNotifyCallback(c.message);
        EXPECT_EQ(c.raised, bus_.TextsOf("Evt"));
        // Takes lines of every type, so a case that expects silence also fails on a warning.
        const auto lines = log_.Lines();
        ASSERT_EQ(c.errors.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(engine::LogType::Error, lines[i].type);
            // rfind with start position 0 tests for a prefix, which leaves the exception details
            // after it free to differ.
            EXPECT_EQ(0u, lines[i].text.rfind(c.errors[i], 0)) << lines[i].text;
        }
    }
    // Empty after the whole table, including the "Throws" row: the exception ends that event's
    // round but does not leave NativeNotifyCallback.
    EXPECT_TRUE(behind.empty()) << "the listeners behind a throwing one are not called";
    // The dispatcher outlives this test, and the listener refers to the local vector, so it must
    // be gone before the vector is.
    QVFramework::EventDispatcher::UnRegEventListener<std::string>("Throws", after);
    QVFramework::EventDispatcher::UnRegEventListener<std::string>("Throws", &Throwing);
}

TEST_F(NativeCallBridgeTest, EnvelopesOfUncommonShapesReadAsTheRecordReaderReadsThem) {
    bus_.Listen("Evt");
    struct Case {
        const char* message;
        std::vector<std::string> raised;
    };
    // A whole number written as 3.0 is accepted and raised as 3. Of two equal keys the later wins,
    // so "Other" gives way to "Evt", and a later null argsJson cancels the earlier one and nothing
    // is raised. Key order and outer blanks do not matter, and the raised text has the order
    // statusCode, data, message with "é" left unescaped.
    const Case cases[] = {
        {R"({"method":"Evt","argsJson":{"statusCode":3.0}})",
         {R"({"statusCode":3,"data":null,"message":null})"}},
        {R"({"method":"Other","method":"Evt","argsJson":{"statusCode":1}})",
         {R"({"statusCode":1,"data":null,"message":null})"}},
        {R"({"method":"Evt","argsJson":{"statusCode":1},"argsJson":null})", {}},
        {R"(  {"argsJson":{"message":"é","data":"\"q\"","statusCode":-7},"method":"Evt"} )",
         {R"({"statusCode":-7,"data":"\"q\"","message":"é"})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bus_.Clear();
        Callback().NativeNotifyCallback(c.message);
        EXPECT_EQ(c.raised, bus_.TextsOf("Evt"));
    }
    // The log is not cleared between the cases, so this one count covers them all.
    EXPECT_EQ(0u, log_.Count(engine::LogType::Error));
}

TEST_F(NativeCallBridgeTest, ParseConfigReadsReplyTextsInBothForms) {
    struct Case {
        const char* json;
        // No value and an empty text are different results: "" and "null" give no value, while a
        // reply without data gives an empty text.
        std::optional<std::string> text;  // the text form's result
        int status;
        const char* message;
        bool textLogs;
        std::optional<bool> typed;  // the typed form's isRedPoint; none: null
        bool typedLogs;
    };
    // The status stays -1 unless the reply can be read. The typed form parses the data only when
    // the status is 0 and the data is not empty: "bad" logs an error with status 0 but is skipped
    // quietly with status -1. For "unreadable" the text form logs and gives an empty text, while
    // the typed form gives null without logging.
    const Case cases[] = {
        {"", std::nullopt, -1, "", false, std::nullopt, false},
        {"null", std::nullopt, -1, "", false, std::nullopt, false},
        {R"({"statusCode":3,"message":"m"})", "", 3, "m", false, std::nullopt, false},
        {R"({"statusCode":0,"data":""})", "", 0, "", false, std::nullopt, false},
        {"unreadable", "", -1, "", true, std::nullopt, false},
        {R"({"statusCode":0,"data":"{\"isRedPoint\":true}"})", R"({"isRedPoint":true})", 0, "", false, true,
         false},
        {R"({"statusCode":0,"data":"bad"})", "bad", 0, "", false, std::nullopt, true},
        {R"({"statusCode":-1,"data":"bad","message":"no"})", "bad", -1, "no", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // 99 and "stale" appear in no expected result, so an output that ParseConfig fails to
        // write is noticed.
        int status = 99;
        std::string message = "stale";
        log_.Clear();
        EXPECT_EQ(c.text, EventNativeHelper::ParseConfig(c.json, status, message));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, message);
        EXPECT_EQ(c.textLogs ? 1u : 0u, log_.Count(engine::LogType::Error));

        // Reset so that the typed form cannot pass on what the text form left behind.
        status = 99;
        message = "stale";
        log_.Clear();
        const auto typed = EventNativeHelper::ParseConfig<Config::IsRedPointByData>(c.json, status, message);
        EXPECT_EQ(c.typed.has_value(), typed.has_value());
        // Dereferencing an empty optional is undefined, and a difference in presence has already
        // been reported above.
        if (typed && c.typed) {
            EXPECT_EQ(*c.typed, typed->isRedPoint);
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.typedLogs ? 1u : 0u, log_.Count(engine::LogType::Error));
    }
}

TEST_F(NativeCallBridgeTest, AgreementOpenSendsTheLoginCentreAddressAfterStartingTheTemplateLoad) {
    std::vector<std::string> order;
    // The first hook starts the template load and the second supplies the address. Each notes its
    // name, so the test can check their order as well as how often they ran.
    EventNativeHelper::SetLoginCenter({[&] { order.push_back("load"); },
                                       [&] {
                                           order.push_back("address");
                                           return std::string("https://127.0.0.1:9/center");
                                       }});
    // An existing "url" is replaced where it stands; the next call has none and gets one appended.
    EventServiceCall::NativeCallFuncWithCallback("Agreement_open", R"({"lang":"en","url":"old"})");
    EventServiceCall::NativeCallFuncWithCallback("Agreement_open", R"({"lang":"en"})");
    // Valid JSON that is not an object is treated like unreadable text: it is sent unchanged with
    // one warning.
    EventServiceCall::NativeCallFuncWithCallback("Agreement_open", "[1,2]");
    EventServiceCall::NativeCallFuncWithCallback("Agreement_open", "not json");
    EventServiceCall::NativeCallFuncWithCallback("Other_open", R"({"url":"kept"})");
    // The hooks hold references to the local order vector and are kept in static state, so they
    // are cleared before this test ends.
    EventNativeHelper::SetLoginCenter({});

    const auto calls = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(R"({"lang":"en","url":"https://127.0.0.1:9/center"})", calls[0].Text(1));
    EXPECT_EQ(R"({"lang":"en","url":"https://127.0.0.1:9/center"})", calls[1].Text(1));
    EXPECT_EQ("[1,2]", calls[2].Text(1));
    EXPECT_EQ("not json", calls[3].Text(1));
    EXPECT_EQ(R"({"url":"kept"})", calls[4].Text(1));
    // Two pairs for five calls: the hooks run only when the arguments are an object and the name
    // is Agreement_open, with the load started before the address is asked for.
    EXPECT_EQ((std::vector<std::string>{"load", "address", "load", "address"}), order);
    EXPECT_EQ(2u, log_.Count(engine::LogType::Warning));
    EXPECT_TRUE(
        log_.Contains(engine::LogType::Warning,
                      "[EventNativeHelper] Agreement_open arguments are no JSON object; sent as given"));
}

TEST_F(NativeCallBridgeTest, TheEditorFallbackRaisesItsCannedReply) {
    bus_.Listen("Login_loginCallback");
    // The fallback raises its reply before it returns, so no frame is run. The given text comes
    // back as the data, with status 0.
    EventNativeHelper::CallDefaultDataToAction("Login_loginCallback", "{}");
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"{}","message":"Engine Editor"})"}),
              bus_.TextsOf("Login_loginCallback"));
    // Checks only that the table has an entry for this name, not what the entry says.
    EXPECT_EQ(1u, EventNativeHelper::DummyData().count("Utils_getWsdkId"));
    EXPECT_EQ(nullptr, EventNativeHelper::nativeHelper);
}

}  // namespace
}  // namespace QV::NativeCore
