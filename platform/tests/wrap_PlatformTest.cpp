// What scripts reach of the platform library, through real Lua against the SDK's stand-in.
#include "platform/wrap_Platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/PackageAssets.h"
#include "engine/core/Build.h"
#include "platform/PlatformSettings.h"
#include "platform/tests/PlatformTestWorld.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

// Fixture that gives each test its own Lua environment on top of the native side it inherits.
// Scripts act through env_, and the tests then read what happened from bus_, which records texts
// per event name, and from StandIn(), which records the native calls by method name. As a member
// of the derived class, env_ is destroyed before the inherited parts, so the pointer behind the
// script global callback is not left dangling by them.
class PlatformBindingTest : public test::PlatformTestWorld {
  protected:
    PlatformBindingTest() {
        // Must come before the first chunk runs, since the scripts look up their classes under
        // QV.NativeCore as soon as they start.
        RegisterPlatformScriptClasses(env_);
        env_.Global().Set("callback", &Callback());
    }
    // Runs a chunk and turns a Lua error into a non-fatal test failure. A failed assert in the
    // script ends that chunk only: the C++ lines after Run still execute, so cleanup placed there
    // is reached, and later expectations may fail as a consequence of the first error.
    void Run(const std::string& chunk) {
        try {
            env_.DoString(chunk, "test");
        } catch (const binding::LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    }

    binding::LuaEnv env_;
};

TEST_F(PlatformBindingTest, ScriptsCallTheBridgeAndReadReplies) {
    // Set before the chunk runs, because the script calls this method under pcall and looks for
    // the Java class name and the message joined by a colon and a space.
    StandIn().SetCallFuncAnswer("Pay_getAppReceipt",
                                standin::Answer::Throwing({"java.lang.IllegalStateException", "no receipt"}));
    // The script's ContainsService check depends on this listener: Lua_event is found because it
    // is registered here, while Lua_none, which nobody listens to, is not.
    bus_.Listen("Lua_event");
    // Covers optional arguments as well as plain calls: Chat_pmOpen is sent without data, and
    // Utils_isEmulator is asked with and without its second argument. An unknown function answers
    // nil, and an empty config text parses to nil data, status -1 and an empty message instead of
    // raising an error.
    Run(R"(
        local Call = QV.NativeCore.EventServiceCall
        assert(Call.EventServiceCallbackName == "EventServiceCallback")
        Call.NativeCallFuncWithCallback("Chat_open", "{}")
        Call.NativeCallFuncWithCallback("Chat_pmOpen")
        Call.NativeCallInit("{}")
        Call.NativeCallUpdateInitData("{}")
        Call.NativeCreateRole("{}")
        Call.NativeEnterGame("{}")
        Call.NativeLevelUp("{}")
        Call.NativeSetConfigUrl("{}")
        assert(Call.NativeCallWithReturn("Utils_isEmulator") == "false")
        assert(Call.NativeCallWithReturn("Utils_isEmulator", "") == "false")
        assert(Call.NativeCallFuncReturn("Utils_unknown") == nil)
        local ok, err = pcall(Call.NativeCallWithReturn, "Pay_getAppReceipt", "")
        assert(not ok and tostring(err):find("java.lang.IllegalStateException: no receipt", 1, true), tostring(err))
        assert(Call.ContainsService("Lua_event"))
        assert(not Call.ContainsService("Lua_none"))
        Call.CallService("Lua_event", "one")

        local Helper = QV.NativeCore.EventNativeHelper
        local data, status, message = Helper.ParseConfig('{"statusCode":3,"message":"m"}')
        assert(data == "" and status == 3 and message == "m")
        data, status, message = Helper.ParseConfig("")
        assert(data == nil and status == -1 and message == "")
        Helper.CallFuncWithCallback("Social_open", "u", "EventServiceCallback", "Social_openCallback")
        assert(Helper.CallNativeMethodWithReturn("Event_getChannelId", "") == "sample")
        Helper.CallDefaultDataToAction("Lua_event", "two")
        assert(QV.NativeCore.NativeErrorCode.CODE_NOPLUGIN == -100)
        assert(QV.NativeCore.NativeErrorCode.CODE_CANCEL == 1)
    )");
    // CallService delivers its text untouched, so "one" arrives as it is. CallDefaultDataToAction
    // wraps its text in a success reply, so "two" arrives as the data field beside status 0.
    EXPECT_EQ((std::vector<std::string>{"one", R"({"statusCode":0,"data":"two","message":"Engine Editor"})"}),
              bus_.TextsOf("Lua_event"));
    // Only the three requests with a callback count here, in script order: Chat_open, Chat_pmOpen,
    // Social_open. The calls that return a value directly are not among them. The assertion on the
    // size stops the test before an index could run past the end.
    const auto sent = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(3u, sent.size());
    // With no callback named by the script, the bridge derives it from the method: Chat_pmOpen
    // gives Chat_pmOpenCallback. The left-out data argument arrives as an empty text.
    EXPECT_EQ("Chat_pmOpenCallback", sent[1].Text(3));
    EXPECT_EQ("", sent[1].Text(1));
    EXPECT_EQ("Social_open", sent[2].Text(0));
    for (const char* method :
         {"init", "updateInitData", "createRole", "enterGame", "levelUp", "setConfigUrl"})
        EXPECT_EQ(1u, StandIn().CallsOf(method).size()) << method;
}

// The callback object is an instance, so scripts call it with a colon, unlike the static classes
// in the other tests. The script asks whether InitTestFunc exists before calling it, which lets
// the same chunk run in builds that do not bind it.
TEST_F(PlatformBindingTest, ScriptsReachTheCallbackObjectAndItsDeveloperCommands) {
    bus_.Listen("Lua_reply");
    bus_.Listen("initCallback");
    Run(R"(
        callback:NativeNotifyCallback('{"method":"Lua_reply","argsJson":{"statusCode":0,"data":"x"}}')
        if callback.InitTestFunc then callback:InitTestFunc() end
    )");
    // The envelope's method field picks the listener and only argsJson is passed on. It is written
    // out anew rather than copied: the input had no message, yet the listener sees "message":null.
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"x","message":null})"}),
              bus_.TextsOf("Lua_reply"));
    EXPECT_EQ(engine::Build::IsDeveloper() ? 1u : 0u, bus_.TextsOf("initCallback").size());
}

TEST_F(PlatformBindingTest, ScriptsReadDeviceFactsAndUseTheActivityUtilities) {
    // Answers must be in place before the chunk, which compares GetDeviceModel with this text.
    StandIn().SetDeviceFact("getDeviceModel", std::string("QV-3"));
    StandIn().SetCallFuncAnswer("Login_hasExitDialog", std::string("false"));
    bus_.Listen("ExitDialogCallback");
    testsupport::TempFolder assets;
    // The script reads this file as base.apk!/assets/qvw_urls.json, so the folder plays the part
    // of the package's assets. No none.json is written, which is why the script expects that read
    // to raise an error.
    assets.Write("qvw_urls.json", "{\"a\":1}");
    // The current activity is set through a static call and would outlast the test, so it is reset
    // to null once the chunk has finished.
    engine::PackagePlayer::SetCurrentActivity(std::make_shared<engine::PackageActivity>(
        std::make_shared<engine::PackageAssetManager>(assets.Path())));
    // The loop over getter names checks only that each one is bound and can be called; their
    // values are not compared. VerifyString returns its second argument in place of nil and
    // otherwise the first, and the iOS classes are expected to give empty texts and zeros here.
    Run(R"(
        local D = QV.NativeCore.DeviceUtility
        assert(D.GetDeviceModel() == "QV-3")
        assert(D.GetDeviceName() == "headless")
        assert(D.GetGoogleAdvertisingID() == nil)
        assert(math.type(D.GetNetworkType()) == "integer")
        assert(D.GetActivityStartFlag() == false)
        assert(D.GetIDFAI() == "")
        assert(D.EnableOnceQVIdForInstall == false)
        assert(D.OnceVelvaneID_Key == "Velvane_Once_ShuMeiID")
        D.CopyToClipboard("clip")
        assert(D.PasteTextByClipboard() == "clip")
        for _, name in ipairs({"GetAndroidId", "GetAppflyerID", "GetAppflyerADID", "GetGoogleDeviceToken",
                               "GetIDFV", "GetIMEI", "GetLanguage", "GetMacAddress", "GetOS", "GetOAID",
                               "GetPlatform", "GetDeviceIP", "GetResolution", "GetAppVersionName",
                               "GetNetOperator", "GetCountry", "GetShuMeiVelvaneID", "GetShuMeiVelvaneIDInternal"}) do
            D[name]()
        end
        assert(D.GetTotalSpace("/") >= 0 and D.GetAvailableSpace("/") >= 0)

        local I = QV.NativeCore.DeviceUtilityIOSNative
        assert(I.GetUUIDIOS() == "" and I.GetStorageTotalSpaceIOS() == 0 and I.GetApplicationOpenFlag() == 0)
        I.CopyText2ClipboardIOS("x")
        assert(I.GetTextFromClipboardIOS() == "" and I.GetDeviceToken() == "")

        local U = QV.NativeCore.QVGameActivityUtil
        assert(U.SocialPluginId == 10006 and U.OnNativeHasSocialNews_Key == "OnNativeIsRedPoint")
        assert(U.VerifyString(nil, "d") == "d" and U.VerifyString("s", "d") == "s")
        U.ConfirmHasExitDialog()
        U.ShowToast("from lua", 3)
        U.WskdOpenCustomer("{}")
        U.OpenSocial("https://s/")
        U.CheckSocialHasNews("{}")
        U.ShowExitDialog()
        U.ExitSuccess()
        U.RequestIOSAtt()
        U.ShowAlertView("t", "c", "ok", "cancel")
        U.MainThrowable()
        U.OnNativeRequestIOSAttComplete('{"statusCode":0,"data":"{\"msg\":3}"}')
        QV.NativeCore.QVGameActivityUtilNativeIOS.ShowToast("x", 1)

        local text = QV.NativeCore.QVGameFileUtils.SyncReadFileContent("base.apk!/assets/qvw_urls.json")
        assert(text == '{"a":1}', text)
        assert(not pcall(QV.NativeCore.QVGameFileUtils.SyncReadFileContent, "base.apk!/assets/none.json"))

        local service = QV.NativeCore.QVGameActivityService.Instance
        local got
        service:AddNativeMessageHandle(10006, "open", function(t) got = t end)
        service:CallNativeMethod("setConfigUrl", {"{}"})
        service:RemoveNativeMessageHandle(10006, "open")
    )");
    engine::PackagePlayer::SetCurrentActivity(nullptr);
    StandIn().WaitIdle();
    EXPECT_EQ((std::vector<std::string>{"false"}), bus_.TextsOf("ExitDialogCallback"));
    // Two toasts are requested in the chunk, but only the one from QVGameActivityUtil may reach
    // makeText; the iOS twin's "x" must leave no trace. The toast's text is the second argument.
    ASSERT_EQ(1u, StandIn().CallsOf("makeText").size());
    EXPECT_EQ("from lua", StandIn().CallsOf("makeText")[0].Text(1));
    // The total covers the whole chunk, so a utility that starts or stops sending a request
    // changes this number.
    EXPECT_EQ(5u, StandIn().CallsOf("callFuncWithCallback").size());
    // This one comes from the service's CallNativeMethod, which reaches a native method by name
    // and takes its arguments as a Lua list.
    EXPECT_EQ(1u, StandIn().CallsOf("setConfigUrl").size());
}

// The members the tests above leave out: the outgoing layer's entry points, the reply handlers as scripts may
// call them, every constant, the iOS twins and the developer commands.
TEST_F(PlatformBindingTest, ScriptsReachTheRestOfTheSurface) {
    // The first four names are heard when the script calls the reply handlers, the last four when
    // it runs the developer commands. They must be registered before the chunk, as a text sent
    // earlier would not be recorded.
    for (const char* name : {"OnSocialHasNewsCallback", "OnCustomerHasNewsCallback", "OnNativeCloseSocial",
                             "OnCustomerClose", "Login_loginCallback", "Pay_payCallback",
                             "Pay_queryUncompleteTransactionCallback", "Social_checkNewsCallback"})
        bus_.Listen(name);
    const PlatformSettings configured = test::DevCommandSettings();
    // Set for the whole process, hence the Clear straight after the chunk.
    PlatformSettings::Set(configured);
    // Mind the escapes: the raw C++ string keeps backslashes, and Lua then removes one level. In
    // failedButFlagged, \\" becomes \" in the JSON, so data stays a text that itself holds an
    // object. In the other payloads \" becomes a plain quote.
    Run(R"(
        local H = QV.NativeCore.EventNativeHelper
        H.CallNativeInit("{}", "EventServiceCallback", "initCallback")
        H.CallNativeUpdateInitData("{\"u\":1}")
        H.NativeSetConfigUrl("{\"c\":1}")
        H.NativeCreateRole("{\"r\":1}")
        H.NativeEnterGame("{\"r\":2}")
        H.NativeLevelUp("{\"r\":3}")

        local U = QV.NativeCore.QVGameActivityUtil
        U.InitCustomerService("{}")
        U.InitSocial("{}")
        U.OpenCustomerService("{\"c\":1}")
        local failedButFlagged = '{"statusCode":-1,"data":"{\\"isRedPoint\\":true}"}'
        U.OnNativeSocialHasNews(failedButFlagged)
        U.OnNativeHasCustomerNews(failedButFlagged)
        U.WsdkNativeCloseSocial("s")
        U.OnNativeCloseCustomer("c")
        assert(U.OnShowNativeExitWindow_KEY == "OnShowNativeExitWindow")
        assert(U.OnNativeCloseSocial_Key == "OnNativeCloseSocial")
        assert(U.OnNativeCloseCustomer_KEY == "OnNativeCloseCustomer")
        assert(U.OnNativeHasCustomerNews_KEY == "OnNativeHasCustomerNews")
        assert(U.PluginId == 0 and U.CustomerPluginId == 11002 and U.IOS_ATT_Request == 60001)

        local E = QV.NativeCore.NativeErrorCode
        assert(E.CODE_SUCCEED == 0 and E.CODE_FAILED == -1 and E.CODE_PHONE_GET_FAILED == -101)
        assert(E.CODE_PHONE_AUTH_FAILED == -102 and E.CODE_PHONE_OTHER_LOGIN_WAY == -103)
        assert(E.BASE_CODE_PHONE == -100)

        local I = QV.NativeCore.DeviceUtilityIOSNative
        for _, name in ipairs({"GetIOSLocaleCountry", "GetIOSLocaleLang", "GetIDFAIOS", "GetIDFVIOS",
                               "GetAppsFlyerUIDIOS", "GetSMServerIdIOS"}) do
            assert(I[name]() == "", name)
        end
        assert(I.GetStorageAvaiableSpaceIOS() == 0)
        local N = QV.NativeCore.QVGameActivityUtilNativeIOS
        N.RequestIOSAtt()
        N.ShowAlertView("t", "c", "ok", "cancel")

        if callback.LoginTestFunc then
            callback:LoginTestFunc()
            callback:PayQueryUncompleteTransactionTestFunc()
            callback:OnNativePay()
            callback:OnNativeSocialHasNews()
        end
    )");
    PlatformSettings::Clear();
    // Each payload is different, so a script function wired to the wrong native method shows up as
    // a text mismatch, for example {"r":2} arriving at levelUp.
    const std::vector<std::pair<std::string, std::string>> entryPoints = {
        {"updateInitData", "{\"u\":1}"}, {"setConfigUrl", "{\"c\":1}"}, {"createRole", "{\"r\":1}"},
        {"enterGame", "{\"r\":2}"},      {"levelUp", "{\"r\":3}"},
    };
    for (const auto& [method, text] : entryPoints) {
        const auto calls = StandIn().CallsOf(method);
        ASSERT_EQ(1u, calls.size()) << method;
        EXPECT_EQ(text, calls[0].Text(0)) << method;
    }
    ASSERT_EQ(1u, StandIn().CallsOf("init").size());
    // Here the script names the callback itself, and it must arrive unchanged as the third
    // argument.
    EXPECT_EQ("initCallback", StandIn().CallsOf("init")[0].Text(2));
    const auto sent = StandIn().CallsOf("callFuncWithCallback");
    // OpenCustomerService accounts for the single request. The count is the same in developer
    // builds, so the developer commands must not send requests of this kind either.
    ASSERT_EQ(1u, sent.size()) << "the obsolete initialisers send nothing";
    EXPECT_EQ("Customer_open", sent[0].Text(0));
    // A failed social reply passes its payload's flag to the scripts; the customer-service one does not.
    EXPECT_EQ((std::vector<std::string>{"True"}), bus_.TextsOf("OnSocialHasNewsCallback"));
    EXPECT_EQ((std::vector<std::string>{"False"}), bus_.TextsOf("OnCustomerHasNewsCallback"));
    EXPECT_EQ((std::vector<std::string>{"s"}), bus_.TextsOf("OnNativeCloseSocial"));
    // The listener's name differs from the constant the script checks: OnNativeCloseCustomer on
    // the native side, OnCustomerClose on the bus.
    EXPECT_EQ((std::vector<std::string>{"c"}), bus_.TextsOf("OnCustomerClose"));
    // The script tests only LoginTestFunc before calling all four commands, so they must be bound
    // together. Each injects one reply for its own listener in a developer build and none
    // elsewhere.
    const size_t injected = engine::Build::IsDeveloper() ? 1u : 0u;
    for (const char* event : {"Login_loginCallback", "Pay_payCallback",
                              "Pay_queryUncompleteTransactionCallback", "Social_checkNewsCallback"})
        EXPECT_EQ(injected, bus_.TextsOf(event).size()) << event;
}

}  // namespace
}  // namespace QV::NativeCore
