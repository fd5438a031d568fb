// The download layer as scripts see it, through real Lua.
#include "download/wrap_Download.h"

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "download/facade/WDownload.h"
#include "engine/content/Application.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

using QVFramework::WDownload;

// Each test gets its own Lua environment, but the WDownload settings are static and outlive it, so
// the destructor has to put them back.
class DownloadScriptTest : public testing::Test {
  protected:
    DownloadScriptTest() { RegisterDownloadScriptClasses(env); }
    ~DownloadScriptTest() override {
        // The callbacks may hold functions of this test's Lua environment. They are emptied in the
        // destructor body because env, a member, is destroyed only after it.
        WDownload::SetCallSdkFunction({});
        WDownload::SetCallSdkService({});
        // These are the values the settings test expects as defaults, so it passes in whatever
        // order the tests run.
        WDownload::SetMaxWorkerCount(32);
        WDownload::SetReadTimeout(15);
        WDownload::SetRedundantSize(132'120'576);
        WDownload::SetForceDisableRangeDownload(false);
    }
    template <typename T>
    T Eval(const std::string& expression) {
        // The value travels through a Lua global named result, which each call overwrites.
        env.DoString("result = " + expression, "eval");
        return env.Global().Get<T>("result");
    }

    binding::LuaEnv env;
};

TEST_F(DownloadScriptTest, CodesAndProgressRecordsReadAsTheirFields) {
    EXPECT_EQ("http timeout", Eval<std::string>("QVFramework.Download.ErrorCode.GetErrorMessage(1001)"));
    EXPECT_EQ("", Eval<std::string>("QVFramework.Download.ErrorCode.GetErrorMessage(404)"));
    // 30 of 120 gives a progress of 0.25. The total of 5000000007 does not fit in 32 bits, so a
    // narrower field would show up in the string, and the lone key 2 shows that groupInfos keeps
    // its keys.
    env.DoString(R"(
        local group = QVFramework.Download.GroupInfo()
        assert(group.progress == 1, 'an empty group is complete')
        group.priority = 2
        group.currentLength = 30
        group.totalLength = 120
        local info = QVFramework.Download.DetailInfo()
        info.state = 5
        info.speed = 2048.5
        info.totalLength = 5000000007
        info.groupInfos = {[2] = group}
        seen = string.format('%d %.1f %d %.2f %d', info.state, info.speed, info.totalLength,
                             info.groupInfos[2].progress, info.groupInfos[2].priority)
    )",
                 "records");
    EXPECT_EQ("5 2048.5 5000000007 0.25 2", env.Global().Get<std::string>("seen"));
}

TEST_F(DownloadScriptTest, SettingsAreFieldsAndTheSdkCallAnswersTheVersion) {
    // The defaults are joined into a string before the first assignment, since every later line
    // changes the static settings.
    env.DoString(R"(
        local d = QVFramework.WDownload
        defaults = table.concat({d.MaxWorkerCount, tostring(d.ForceDisableRangeDownload),
            tostring(d.ForceDisableNativeDownload), tostring(d.DisableSilenceUpdate), d.ReadTimeout,
            d.RedundantSize}, ' ')
        d.MaxWorkerCount = 8
        d.ReadTimeout = 30
        d.RedundantSize = 1024
        d.ForceDisableRangeDownload = true
        d.CallSdkFunction = function(name, args)
            if name == 'AppVersion' then return '9.8.7' end
        end
        local service = {}
        d.CallSdkService = function(name, args) service[#service + 1] = name .. args end
        d.CallSdkService('open', '{}')
        called = service[1]
    )",
                 "settings");
    EXPECT_EQ("32 false false false 15 132120576", env.Global().Get<std::string>("defaults"));
    EXPECT_EQ(8, WDownload::MaxWorkerCount());
    EXPECT_EQ(30, WDownload::ReadTimeout());
    EXPECT_EQ(1024, WDownload::RedundantSize());
    EXPECT_TRUE(WDownload::ForceDisableRangeDownload());
    // This text exists only in the Lua function, so GetVersion must have asked it for
    // 'AppVersion'.
    EXPECT_EQ("9.8.7", WDownload::GetVersion());
    EXPECT_EQ("open{}", env.Global().Get<std::string>("called"));
    // Both divide by 1024 twice: 3000000 / 1048576 is 2.861, shown with two decimals, and 5000000
    // / 1048576 is 4.768, shown with three.
    EXPECT_EQ("2.86MB 4.768MB/S",
              Eval<std::string>("QVFramework.WDownload.GetReadableSize(3000000) .. ' ' .. "
                                "QVFramework.WDownload.GetReadableSpeed(5000000)"));
    env.DoString("QVFramework.WDownload.CallSdkFunction = function() return nil end", "unset");
    EXPECT_EQ(engine::Application::Version(), WDownload::GetVersion()) << "no answer: the engine's version";
}

TEST_F(DownloadScriptTest, SetupCallsTheScriptBackAndPathsComeWithTheirOffset) {
    test::InFreshProcess([&] {
        testsupport::TempFolder folder;
        ASSERT_TRUE(engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", {}));
        engine::Player player;
        QVFramework::Stagework::Instance();
        env.Global().Set("rw", engine::Application::PersistentDataPath() + "/assetbundles");
        env.Global().Set("ro", engine::Application::StreamingAssetsPath() + "/assetbundles");
        env.DoString(R"(
            QVFramework.WDownload.Setup(rw, ro, rw, function(ok) ready = ok end)
            path, offset = QVFramework.WDownload.GetAssetPath(rw .. '\\ui\\a.bundle')
        )",
                     "setup");
        // Read straight after the script ends, so the callback must have run before DoString
        // returned.
        EXPECT_TRUE(env.Global().Get<bool>("ready"));
        // The test puts no a.bundle in the writable folder, so the answer lies under the streaming
        // assets, with forward slashes.
        EXPECT_EQ(engine::Application::StreamingAssetsPath() + "/assetbundles/ui/a.bundle",
                  env.Global().Get<std::string>("path"));
        EXPECT_EQ(0, env.Global().Get<int>("offset"));
    });
}

}  // namespace
}  // namespace QV
