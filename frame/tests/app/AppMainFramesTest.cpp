// The application root forwarding the engine's moments to the scripts, under its guards.
#include "frame/app/AppMain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/facade/IUpdate.h"
#include "frame/facade/QVFacade.h"
#include "frame/facade/QVUpdate.h"
#include "frame/log/QVLog.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/app/AppWorld.h"

namespace QV {
namespace {

using test::AppWorld;
using test::InFreshProcess;
using test::Journal;

// Counts lines, not occurrences, and only those logged as errors: a line holding the text twice
// adds one.
size_t ErrorsContaining(const engine::LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const auto& line : log.Lines())
        if (line.type == engine::LogType::Error && line.text.find(text) != std::string::npos) ++n;
    return n;
}

// A facade entry that fails while told to.
struct FailingEntry : IUpdate {
    // Starts off so that the entry can be added before any failure; the test switches it on and
    // off around single frames.
    bool fail = false;
    void Update() override {
        if (fail) throw std::runtime_error("facade entry failed");
    }
};

TEST(AppMainTest, AFailingFacadeSkipsThatFramesLuaUpdateOnly) {
    InFreshProcess([] {
        AppWorld world;
        world.Launched();
        QVFacade::Init();
        FailingEntry entry;
        QVFacade::Updates()->AddUpdate(&entry);
        entry.fail = true;
        engine::LogCapture log;
        world.Frames(1);
        // The facade runs ahead of the script update in a frame, so its exception costs that step,
        // while the late step is still reached.
        EXPECT_EQ(0u, Journal::Count("Launch:update"));
        EXPECT_EQ(1u, Journal::Count("Launch:late"));
        EXPECT_EQ(1u, ErrorsContaining(log, "facade entry failed"));

        entry.fail = false;
        world.Frames(1);
        // The count is 1, not 2, because the failed frame never got as far as the script's update.
        EXPECT_EQ(1u, Journal::Count("Launch:update"));
        // The facade was given the address of a local, so the entry is taken out before it goes
        // out of scope.
        QVFacade::Updates()->Remove(&entry);
        QVFacade::UnInit();
    });
}

TEST(AppMainTest, ALuaUpdateErrorIsLoggedOncePerFrameInFullWhileTheOtherStepsRun) {
    InFreshProcess([] {
        AppWorld world;
        world.Launched();
        // The world's script reads this global and fails on purpose. It journals the update before
        // raising the error, which is why three updates are still counted below.
        LuaEnvironment::LuaEnv()->Global().Set("failUpdate", true);
        engine::LogCapture log;
        for (int i = 0; i < 3; ++i) world.player.RunFrame(0.05);  // two fixed steps a frame
        EXPECT_EQ(3u, ErrorsContaining(log, "update failed"));
        EXPECT_EQ(3u, ErrorsContaining(log, "stack traceback"));
        EXPECT_EQ(3u, Journal::Count("Launch:update"));
        EXPECT_EQ(3u, Journal::Count("Launch:late"));
        // A lower bound only: three frames of about two fixed steps give around six, and the test
        // does not depend on the exact number.
        EXPECT_LE(3u, Journal::Count("Launch:fixed"));
    });
}

TEST(AppMainTest, ApplicationMomentsReachTheScriptsAndQuitCleansUp) {
    InFreshProcess([] {
        AppWorld world;
        AppMain& root = world.Launched();
        root.InitStartupPage();
        world.Frames(1);
        // Start-up lines are dropped so the journal can be compared as a whole below.
        Journal::lines.clear();
        QVLog::SetLogType(3);
        engine::LogCapture log;
        // The counter is not reset for the test, so the end compares against this starting value
        // and expects exactly one more unload.
        const int64_t unloads = engine::Application::UnloadUnusedAssetsCount();

        world.player.Pause(true);
        world.player.Focus(false);
        root.SetEnabled(false);
        root.SetEnabled(true);
        // An exact comparison also proves that enabling the root again sends the scripts nothing.
        EXPECT_EQ((std::vector<std::string>{"Launch:pause:true", "Launch:focus:false", "Launch:disable"}),
                  Journal::lines);
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "[AppMain] OnDisable"));

        world.player.Quit();
        EXPECT_EQ("Launch:quit", Journal::lines.back());
        EXPECT_TRUE(log.Contains(engine::LogType::Log, "[AppMain] OnApplicationQuit"));
        // Quitting tears down the interpreter as well, so the journal, kept on the C++ side, is
        // what can still be read.
        EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
        EXPECT_EQ(nullptr, root.StartupPage());
        EXPECT_EQ(1, world.seams.shutdowns);
        EXPECT_EQ(unloads + 1, engine::Application::UnloadUnusedAssetsCount());
    });
}

TEST(AppMainTest, AFailingQuitFunctionStillLeavesTheCleanUpToRun) {
    InFreshProcess([] {
        AppWorld world;
        world.Launched();
        // Registers a quit function that raises an error. The checks below want that error logged
        // once and the interpreter and seams shut down all the same.
        LuaEnvironment::LuaEnv()->DoString(
            "QV.LuaEnvironment.RegisterLuaMain({LuaOnApplicationQuit = function() error('quit failed') "
            "end})");
        engine::LogCapture log;
        world.player.Quit();
        EXPECT_EQ(1u, ErrorsContaining(log, "quit failed"));
        EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
        EXPECT_EQ(1, world.seams.shutdowns);
    });
}

}  // namespace
}  // namespace QV
