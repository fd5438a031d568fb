/*
 * Drives LuaMain through its life: construction, start, updates and teardown. Frame moves the game
 * clock, while the tests call Update, FixedUpdate and LateUpdate by hand, so they decide when the
 * host acts. Lua callbacks count their calls in a table inside the host's interpreter. A dropped
 * interpreter is closed one frame later, so tests of that step call Frame once more before they
 * expect old handles to be dead.
 */
#include "frame/tools/LuaMain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/core/Time.h"
#include "frame/script/LuaLoader.h"
#include "frame/tests/tools/ToolHostFixture.h"

namespace QV {
namespace {

class LuaMainTest : public test::ToolHostFixture {
  protected:
    // Starts the host with script functions that count their calls in the global "calls".
    void StartWithCounters(LuaMain& host) {
        binding::LuaEnv& env = *host.GetLuaEnv();
        env.DoString(
            "calls = {start = 0, update = 0, destroy = 0, fixed = 0, late = 0}\n"
            "function f_start() calls.start = calls.start + 1 end\n"
            "function f_update() calls.update = calls.update + 1 end\n"
            "function f_destroy() calls.destroy = calls.destroy + 1 end\n"
            "function f_fixed() calls.fixed = calls.fixed + 1 end\n"
            "function f_late() calls.late = calls.late + 1 end\n");
        const binding::LuaTable g = env.Global();
        host.StartGame(g.GetFunction("f_start"), g.GetFunction("f_update"), g.GetFunction("f_destroy"),
                       g.GetFunction("f_fixed"), g.GetFunction("f_late"));
    }
    // Goes through the host's current interpreter, which is null after Destroy; a test that counts
    // past that point must keep its own handle to calls.
    static int Calls(LuaMain& host, const char* which) {
        return host.GetLuaEnv()->Global().GetTable("calls").Get<int>(which);
    }
};

TEST_F(LuaMainTest, TicksCatchUpOneIntervalPerUpdateBeforeStartGameAndThenFollowScaledTime) {
    LuaMain host;
    for (int i = 0; i < 5; ++i) Frame(0.5);
    ASSERT_DOUBLE_EQ(2.5, engine::Time::TimeSeconds());
    // At 2.5 seconds each Update adds at most one interval of 1, giving 1, 2 and 3; the fourth
    // call leaves 3, which is already ahead of the clock.
    const float expected[] = {1.0f, 2.0f, 3.0f, 3.0f};
    for (float tick : expected) {
        host.Update();
        EXPECT_FLOAT_EQ(tick, host.lastGCTime);
    }

    StartWithCounters(host);
    // StartGame sets the mark to the current time plus one interval, 2.5 + 1, whatever it had
    // reached before.
    EXPECT_FLOAT_EQ(3.5f, host.lastGCTime);
    EXPECT_EQ(1, Calls(host, "start"));
    Frame(0.5);  // 3.0
    host.Update();
    Frame(0.5);  // 3.5: not earlier than the game time yet
    host.Update();
    EXPECT_FLOAT_EQ(3.5f, host.lastGCTime);
    Frame(0.5);  // 4.0
    host.Update();
    // The interval is added to the old mark, 3.5 + 1; counting from the clock would give 5.
    EXPECT_FLOAT_EQ(4.5f, host.lastGCTime);
    EXPECT_EQ(3, Calls(host, "update"));

    engine::Time::SetTimeScale(0.0);
    // Two unscaled seconds pass here, enough to move the mark if the host did not follow scaled
    // time.
    for (int i = 0; i < 4; ++i) {
        Frame(0.5);
        host.Update();
    }
    EXPECT_FLOAT_EQ(4.5f, host.lastGCTime);  // game time stood still
    engine::Time::SetTimeScale(1.0);
}

TEST_F(LuaMainTest, FixedAndLateStepsIgnoreIsStartAndNothingRunsAfterDestroy) {
    LuaMain host;
    host.FixedUpdate();  // nothing stored yet: nothing to call
    host.LateUpdate();
    StartWithCounters(host);
    // isStart holds back Update alone; the fixed and late callbacks run once they are stored.
    host.isStart = false;
    host.Update();
    host.FixedUpdate();
    host.LateUpdate();
    EXPECT_EQ(0, Calls(host, "update"));
    EXPECT_EQ(1, Calls(host, "fixed"));
    EXPECT_EQ(1, Calls(host, "late"));
}

TEST_F(LuaMainTest, StartLogsAndRequiresTheModuleFromLooseFilesUnderTheChunkName) {
    QVLog::SetLogType(3);
    // Level 1 of the call stack is this module, level 2 is require and level 3 is the code that
    // called it, whose source is the chunk name used by Start.
    Script("m", "started_from = debug.getinfo(3, 'S').source\nreturn true");
    // Pasted into source text, the odd name used below would load this module and then run the
    // assignment. Without the module, require would fail first and the injected check would prove
    // nothing.
    Script("odd", "odd_loaded = true");
    LuaMain host;
    host.Start("m");
    EXPECT_TRUE(log_.Contains(engine::LogType::Log, "[LuaMain] start, DoString: m.lua"));
    EXPECT_EQ("chunk", host.GetLuaEnv()->Global().Get<std::string>("started_from"));

    // The name is a value, not source text: a quote in it cannot end a string and run code.
    EXPECT_THROW(host.Start("odd' ; injected = true ; --"), binding::LuaException);
    EXPECT_FALSE(host.GetLuaEnv()->Global().Get<std::optional<bool>>("injected"));
    EXPECT_THROW(host.Start("missing"), binding::LuaException);
}

TEST_F(LuaMainTest, DestroyRunsOnDestroyDropsCallbacksDisposesTheLoaderAndClosesTheInterpreterNextFrame) {
    auto host = std::make_unique<LuaMain>();
    StartWithCounters(*host);
    binding::LuaEnv* env = host->GetLuaEnv();
    const binding::LuaTable calls = env->Global().GetTable("calls");
    ASSERT_NE(nullptr, host->GetLuaLoader());

    host->Destroy();
    EXPECT_FALSE(host->isStart);
    EXPECT_EQ(1, calls.Get<int>("destroy"));
    EXPECT_EQ(nullptr, host->GetLuaEnv());
    EXPECT_EQ(nullptr, host->GetLuaLoader());
    EXPECT_TRUE(calls.IsAlive());  // the interpreter is still open this frame
    host->Update();
    host->FixedUpdate();
    host->LateUpdate();
    EXPECT_EQ(0, calls.Get<int>("update"));
    EXPECT_EQ(0, calls.Get<int>("fixed"));
    EXPECT_EQ(0, calls.Get<int>("late"));
    host->Destroy();  // again: the loader is already gone
    EXPECT_EQ(1, calls.Get<int>("destroy"));

    Frame();
    EXPECT_FALSE(calls.IsAlive());  // closed
}

TEST_F(LuaMainTest, ReplacingTheInterpreterClosesTheOldOneNextFrame) {
    LuaMain host;
    // A handle into the old interpreter, needed to observe it after InitLuaEnv has put a new one
    // in its place.
    const binding::LuaTable oldGlobals = host.GetLuaEnv()->Global();
    host.InitLuaEnv();
    EXPECT_TRUE(oldGlobals.IsAlive());
    EXPECT_NE(nullptr, host.GetLuaEnv());
    Frame();
    EXPECT_FALSE(oldGlobals.IsAlive());
    EXPECT_TRUE(host.GetLuaEnv()->Global().IsAlive());
}

TEST_F(LuaMainTest, AnOnDestroyErrorPropagatesAfterTheHostIsTornDown) {
    LuaMain host;
    binding::LuaEnv& env = *host.GetLuaEnv();
    env.DoString("function boom() error('destroy failed') end");
    // StartGame accepts empty functions for the other four callbacks, so the exception comes from
    // boom.
    host.StartGame({}, {}, env.Global().GetFunction("boom"), {}, {});
    EXPECT_THROW(host.Destroy(), binding::LuaException);
    EXPECT_EQ(nullptr, host.GetLuaEnv());
    EXPECT_EQ(nullptr, host.GetLuaLoader());
}

}  // namespace
}  // namespace QV
