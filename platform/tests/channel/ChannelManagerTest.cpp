// The desktop and browser channel files and what this client does with the desktop channel.
#include "platform/channel/WindowsChannelManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "platform/channel/WebGLChannelManager.h"
#include "platform/sdk/WsdkConfig.h"
#include "platform/wrap_Platform.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

// Two parameters under "k", then one under "K": the lookup is exact and the later "k" wins.
constexpr const char* kChannelFile = R"({"ext":"e","version":"1","group":"g","name":"n","parameters":[
    {"custom_field":"","key":"k","value":"first","hidden":false,"type":"t","label":"l","desc":"d","options":""},
    {"custom_field":"","key":"k","value":"second","hidden":true,"type":"t","label":"l","desc":"d","options":""},
    {"custom_field":"","key":"K","value":"upper","hidden":false,"type":"t","label":"l","desc":"d","options":""}]})";

// Gives each test its own package and data folders, so a channel file exists only if the test
// wrote it. The managers are reached through Instance and are not rebuilt here, so a test should
// load what it reads.
class ChannelManagerTest : public testing::Test {
  protected:
    ChannelManagerTest() {
        EXPECT_TRUE(engine::Application::Configure(folder_.Path() / "package", folder_.Path() / "data", {}));
    }
    // Both managers look for their channel file by name in the package's streaming folder.
    void WriteStreaming(const std::string& name, const std::string& text) {
        folder_.Write("package/streaming/" + name, text);
    }

    testsupport::TempFolder folder_;
    engine::LogCapture log_;
};

TEST_F(ChannelManagerTest, TheLaterParameterOfAKeyWinsAndAnAbsentKeyGivesEmpty) {
    WriteStreaming("windows_channel.json", kChannelFile);
    WindowsChannelManager& windows = WindowsChannelManager::Instance();
    // The desktop load is synchronous and returns nothing, so the config it leaves behind is the
    // sign of success.
    windows.LoadConfigFileContext();
    ASSERT_TRUE(windows.ChannelConfig());
    WriteStreaming("webgl_channel.json", kChannelFile);
    WebGLChannelManager& webgl = WebGLChannelManager::Instance();
    // The browser load hands back a task, yet it must be finished on return: no frame is run
    // before its result is read.
    engine::Task<bool> read = webgl.LoadConfigFileContext();
    ASSERT_TRUE(read.IsDone());
    EXPECT_TRUE(read.Result());
    // For each key four lookups must agree: both managers and the config object each one holds. An
    // empty key behaves like an absent one and gives empty text, not an error.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"k", "second"}, {"K", "upper"}, {"absent", ""}, {"", ""}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(value, windows.GetValueByKey(key));
        EXPECT_EQ(value, windows.ChannelConfig()->GetValueByKey(key));
        EXPECT_EQ(value, webgl.GetValueByKey(key));
        EXPECT_EQ(value, webgl.ChannelConfig()->GetValueByKey(key));
    }
}

TEST_F(ChannelManagerTest, AMissingDesktopFileRaisesAndAnEmptyBrowserFileGivesFalse) {
    // Caught by hand and not with EXPECT_THROW, because the exact message is part of what is
    // checked.
    try {
        WindowsChannelManager::Instance().LoadConfigFileContext();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("WindowsChannelManager LoadConfigFileContext 配置文件不存在，请联系中台", e.what());
    }
    // The browser side reports failure as false in a finished task where the desktop side throws.
    // A file with no content and a file that is gone must end the same way.
    WriteStreaming("webgl_channel.json", "");
    engine::Task<bool> empty = WebGLChannelManager::Instance().LoadConfigFileContext();
    ASSERT_TRUE(empty.IsDone());
    EXPECT_FALSE(empty.Result());
    std::filesystem::remove(folder_.Path() / "package/streaming/webgl_channel.json");
    engine::Task<bool> missing = WebGLChannelManager::Instance().LoadConfigFileContext();
    ASSERT_TRUE(missing.IsDone());
    EXPECT_FALSE(missing.Result());
}

TEST_F(ChannelManagerTest, ScriptsSeeTheStartUpHooksAndTheDesktopRefusals) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    // The browser start-up must not read it.
    WriteStreaming("webgl_channel.json", R"({"parameters":[{"key":"fresh","value":"yes"}]})");
    try {
        // The three refused calls run under pcall, which turns the error into a false result and a
        // value whose text is searched literally (the last argument of find switches patterns
        // off). InitChannel must call its callback before it returns, since done is asserted on
        // the next line with no frame in between.
        env.DoString(R"(
            local Windows = QV.NativeCore.WindowsChannelManager
            assert(Windows.Channel.official == 1 and Windows.Channel.qqGames == 2 and Windows.Channel.cnofficial == 4)
            local manager = Windows.Instance
            assert(manager.channel == 0)
            manager:InitChannel(QV.NativeCore.WsdkConfig())
            assert(manager.channel == 0)
            for _, call in ipairs({
                function() manager:CreatePayController() end,
                function() return manager:GetCurrentChannelName() end,
                function() manager:LoadChannelConfigFile("qqGames") end}) do
                local ok, err = pcall(call)
                assert(not ok and tostring(err):find("Only support windows standlone", 1, true), tostring(err))
            end
            local done
            QV.NativeCore.WebGLChannelManager.Instance:InitChannel(QV.NativeCore.WsdkConfig(), function(ok) done = ok end)
            assert(done == true)
        )",
                     "channels");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ("", WebGLChannelManager::Instance().GetValueByKey("fresh")) << "the start-up read the file";
    // A C++ caller gets the refusal as a typed exception, while the script above can only compare
    // the text.
    EXPECT_THROW(WindowsChannelManager::Instance().CreatePayController(), QVFramework::NotImplementedError);
    EXPECT_EQ("qqGames", WindowsChannelManager::DescriptionOf(WindowsChannelManager::Channel::qqGames));
}

}  // namespace
}  // namespace QV::NativeCore
