// The stand-in's JSON script: what a script sets, and where a malformed one is refused.
#include "platform/standin/StandInScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/native/NativeException.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/device/DeviceUtility.h"
#include "platform/tests/PlatformTestWorld.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

using standin::StandInScript;

TEST(StandInScriptTest, MalformedScriptsAreRefusedNamingThePosition) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Lines and columns count from 1 and point at the offending value, not at its key. In
    // {"reply": {}} the key starts in column 2, but the error names column 11, where the value's
    // brace opens. A syntax error points at the character that could not be read, such as the
    // closing brace after the trailing comma in column 31.
    const Case cases[] = {
        {"{\"replies\": {\n  \"Pay_pay\": {\"statusCode\": 0,}\n}}",
         "line 2, column 31: Missing a name for object member."},
        {"", "line 1, column 1: The document is empty."},
        {"[]", "line 1, column 1: a script object expected"},
        {"{\"reply\": {}}", "line 1, column 11: unknown key \"reply\" (replies, callFunc, static)"},
        {"{\"replies\": {\"Pay_pay\": {\"delayFrames\": -1}}}",
         "line 1, column 41: \"delayFrames\" must be a whole number from 0 to 1000000"},
        {"{\"replies\": {\"Pay_pay\": {\"times\": \"thrice\"}}}",
         "line 1, column 35: \"times\" must be \"once\", \"twice\" or \"never\""},
        {"{\"replies\": {\"Pay_pay\": {\"statusCode\": 2.5}}}",
         "line 1, column 40: \"statusCode\" must be a 32-bit whole number"},
        {"{\"replies\": {\"Pay_pay\": {\"data\": 3}}}", "line 1, column 34: \"data\" must be a text or null"},
        {"{\"replies\": {\"Pay_pay\": {\"throw\": {\"message\": \"m\"}}}}",
         "line 1, column 35: a throw needs \"class\""},
        {"{\"replies\": {\"Pay_pay\": {\"delay\": 1}}}",
         "line 1, column 35: unknown key \"delay\" in a reply"},
        {"{\"callFunc\": {\"Utils_x\": [1]}}",
         "line 1, column 26: an answer is a text, number, boolean, null or {\"throw\": ...}"},
        {"{\"static\": {\"com.qv.Other\": {}}}",
         "line 1, column 29: the stand-in has no static class \"com.qv.Other\""},
        {"{\"static\": {\"com.qv.wsdk.interactive.engine.DeviceUtilForEngine\": {\n  \"getModel\": \"x\"}}}",
         "line 2, column 15: com.qv.wsdk.interactive.engine.DeviceUtilForEngine has no method \"getModel\""},
        // Nesting that a recursive walk or free of the tree could not survive.
        {"{\"callFunc\": {\"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}}",
         "line 1, column 529: Nested deeper than 512 levels."},
    };
    for (const Case& c : cases) {
        // The trace is cut to 120 characters because the nested script holds 400000 brackets. Its
        // first bracket stands in column 20, so the refusal at column 529 falls on the 510th, long
        // before the input ends.
        SCOPED_TRACE(c.text.substr(0, 120));
        // A fresh text for each row, so a message left by the row before cannot make this one
        // pass.
        std::string error;
        EXPECT_FALSE(StandInScript::Parse(c.text, &error).has_value());
        EXPECT_EQ(c.error, error);
    }
}

// Errors from a file put its path before the position that Parse reports. In {"replies": 3} the 3
// stands in column 13.
TEST(StandInScriptTest, AFileIsNamedInItsRefusal) {
    testsupport::TempFolder temp;
    const auto file = temp.Write("standin.json", "{\"replies\": 3}");
    std::string error;
    EXPECT_FALSE(StandInScript::ReadFile(file, &error));
    EXPECT_EQ(file.string() + ": line 1, column 13: an object of replies expected", error);
    // A file that cannot be read has no position to report, only its path and the reason.
    EXPECT_FALSE(StandInScript::ReadFile(temp.Path() / "missing.json", &error));
    EXPECT_EQ((temp.Path() / "missing.json").string() + ": cannot be read", error);

    PlatformSettings settings;
    // The same bad file now arrives through the settings. ForHost must return null and pass on the
    // reader's message unchanged.
    settings.standinScript = file.string();
    PlatformSettings::Set(settings);
    EXPECT_EQ(nullptr, standin::SdkStandIn::ForHost(&error));
    // Before ForHost ran, error still held the message about missing.json, so this match shows
    // that ForHost wrote its own.
    EXPECT_EQ(file.string() + ": line 1, column 13: an object of replies expected", error);
    // The settings are shared by the whole process. Left in place, they would hand the malformed
    // script to whatever test runs next.
    PlatformSettings::Clear();
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the platform
// world gets a suite name of its own.
class StandInScriptRunTest : public test::PlatformTestWorld {};

TEST_F(StandInScriptRunTest, AScriptSetsRepliesAnswersAndDeviceFacts) {
    // The raw literal keeps the backslashes, so the JSON parser is the one to unescape the login
    // data, giving {"uid":"1"}. The total space is 2 to the power of 36, too large for 32 bits, so
    // a narrowed value would be noticed.
    const char* text = R"({
      "replies": {
        "init": {"statusCode": -1, "message": "offline"},
        "Login_login": {"statusCode": 0, "data": "{\"uid\":\"1\"}", "delayFrames": 1},
        "Chat_open": {"times": "twice"},
        "Pay_pay": {"throw": {"class": "java.lang.IllegalStateException", "message": "no store"}}
      },
      "callFunc": {"Utils_getWsdkId": "net.qv.sample", "Utils_isEmulator": null, "Event_count": 7},
      "static": {"com.qv.wsdk.interactive.engine.DeviceUtilForEngine": {
        "getDeviceModel": "QV-2", "getNetworkType": 1, "getTotalSpace": 68719476736,
        "getIMEI": {"throw": {"class": "java.lang.SecurityException"}}}}
    })";
    std::string error;
    const auto script = StandInScript::Parse(text, &error);
    ASSERT_TRUE(script) << error;
    StandIn().Apply(*script);
    for (const char* name : {"initCallback", "Login_loginCallback", "Chat_openCallback"}) bus_.Listen(name);

    EventServiceCall::NativeCallInit("{}");
    EventServiceCall::NativeCallFuncWithCallback("Login_login", "{}");
    EventServiceCall::NativeCallFuncWithCallback("Chat_open", "{}");
    // A scripted throw comes out of the call itself and not as a reply in a later frame, so there
    // is no callback to listen for.
    EXPECT_THROW(EventServiceCall::NativeCallFuncWithCallback("Pay_pay", "{}"), engine::NativeException);
    // The first frame brings the undelayed replies: one for init and two for Chat_open.
    // Login_login waits one frame more and comes with the second.
    RunFrame();
    // Fields that the script leaves out arrive as null: here the data, and for the login below the
    // message.
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":-1,"data":null,"message":"offline"})"}),
              bus_.TextsOf("initCallback"));
    EXPECT_EQ(2u, bus_.TextsOf("Chat_openCallback").size());
    EXPECT_TRUE(bus_.TextsOf("Login_loginCallback").empty());
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"{\"uid\":\"1\"}","message":null})"}),
              bus_.TextsOf("Login_loginCallback"));

    EXPECT_EQ("net.qv.sample", EventServiceCall::NativeCallWithReturn("Utils_getWsdkId").value_or(""));
    EXPECT_FALSE(EventServiceCall::NativeCallWithReturn("Utils_isEmulator").has_value()) << "scripted null";
    // NativeCallWithReturn gives a value only for a text, so the scripted number 7 ends up the
    // same as the scripted null.
    EXPECT_FALSE(EventServiceCall::NativeCallWithReturn("Event_count").has_value()) << "no text";
    EXPECT_EQ("QV-2", DeviceUtility::GetDeviceModel().value_or(""));
    EXPECT_EQ(1, DeviceUtility::GetNetworkType());
    EXPECT_EQ(68719476736, DeviceUtility::GetTotalSpace("/"));
    // The script gives this throw a class and no message, which is enough.
    EXPECT_THROW(DeviceUtility::GetIMEI(), engine::NativeException);
}

}  // namespace
}  // namespace QV::NativeCore
