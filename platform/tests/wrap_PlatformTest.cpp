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
#include "platform/tests/PlatformTestWorld.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

class PlatformBindingTest : public test::PlatformTestWorld {
  protected:
    PlatformBindingTest() {
        RegisterPlatformScriptClasses(env_);
        env_.Global().Set("callback", &Callback());
    }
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
    StandIn().SetCallFuncAnswer("Pay_getAppReceipt",
                                standin::Answer::Throwing({"java.lang.IllegalStateException", "no receipt"}));
    bus_.Listen("Lua_event");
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
    EXPECT_EQ((std::vector<std::string>{"one", R"({"statusCode":0,"data":"two","message":"Engine Editor"})"}),
              bus_.TextsOf("Lua_event"));
    const auto sent = StandIn().CallsOf("callFuncWithCallback");
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("Chat_pmOpenCallback", sent[1].Text(3));
    EXPECT_EQ("", sent[1].Text(1));
    EXPECT_EQ("Social_open", sent[2].Text(0));
    for (const char* method :
         {"init", "updateInitData", "createRole", "enterGame", "levelUp", "setConfigUrl"})
        EXPECT_EQ(1u, StandIn().CallsOf(method).size()) << method;
}

TEST_F(PlatformBindingTest, ScriptsReachTheCallbackObjectAndItsDeveloperCommands) {
    bus_.Listen("Lua_reply");
    bus_.Listen("initCallback");
    Run(R"(
        callback:NativeNotifyCallback('{"method":"Lua_reply","argsJson":{"statusCode":0,"data":"x"}}')
        if callback.InitTestFunc then callback:InitTestFunc() end
    )");
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"x","message":null})"}),
              bus_.TextsOf("Lua_reply"));
    EXPECT_EQ(engine::Build::IsDeveloper() ? 1u : 0u, bus_.TextsOf("initCallback").size());
}

TEST_F(PlatformBindingTest, ScriptsReadDeviceFactsAndUseTheActivityUtilities) {
    StandIn().SetDeviceFact("getDeviceModel", std::string("QV-3"));
    StandIn().SetCallFuncAnswer("Login_hasExitDialog", std::string("false"));
    bus_.Listen("ExitDialogCallback");
    testsupport::TempFolder assets;
    assets.Write("qvw_urls.json", "{\"a\":1}");
    engine::PackagePlayer::SetCurrentActivity(std::make_shared<engine::PackageActivity>(
        std::make_shared<engine::PackageAssetManager>(assets.Path())));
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
    ASSERT_EQ(1u, StandIn().CallsOf("makeText").size());
    EXPECT_EQ("from lua", StandIn().CallsOf("makeText")[0].Text(1));
    EXPECT_EQ(5u, StandIn().CallsOf("callFuncWithCallback").size());
    EXPECT_EQ(1u, StandIn().CallsOf("setConfigUrl").size());
}

}  // namespace
}  // namespace QV::NativeCore
