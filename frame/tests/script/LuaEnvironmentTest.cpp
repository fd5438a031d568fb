/*
 * Exercises the static LuaEnvironment through its life: Init, registration of the script's main
 * table, forwarded engine events, the periodic tick and Dispose. SetUp packs a script bundle and
 * supplies a host component, on which Dispose runs the delayed closing of the interpreter. Because
 * the environment is static, TearDown must undo its state for the next test. Time is driven by
 * hand: RunSeconds moves the fake clock and the player together, and TickProbe makes a tick
 * visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/tests/script/ScriptBundle.h"

namespace QV {
namespace {

// Has no behaviour of its own; it only gives routines a component to run on.
class Host : public engine::Component {};

// Every script function appends its name (and flag) to the global list `calls`.
constexpr const char* kAllSeven = R"(
    calls = {}
    local function note(s) calls[#calls + 1] = s end
    main = {
        LuaFixedUpdate = function() note('fixed') end,
        LuaUpdate = function() note('update') end,
        LuaLateUpdate = function() note('late') end,
        LuaOnApplicationPause = function(p) note('pause:' .. tostring(p)) end,
        LuaOnApplicationFocus = function(f) note('focus:' .. tostring(f)) end,
        LuaOnApplicationQuit = function() note('quit') end,
        LuaOnDisable = function() note('disable') end,
    })";

class LuaEnvironmentTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The folders must be known before Init, whose loader looks for the bundle below the
        // package's streaming folder.
        ASSERT_TRUE(engine::Application::Configure(app.Path() / "package", app.Path() / "data", {}));
        FrameHooks::Current() = {};
        scripts.AddScript("app/init/main", "return {from = 'app/init/main'}");
        scripts.AddScript("app/other", "return {from = 'app/other'}");
        scripts.PackInto(app.Path() / "package/streaming/assetbundles");
        host = engine::Node::Create("root")->AddComponent<Host>();
        // The function captures the fixture, so TearDown has to take it back before the fixture is
        // gone.
        LuaEnvironment::SetRoutineHost([this]() -> engine::Component* { return host; });
    }
    void TearDown() override {
        // Dispose needs the host still set, and the frame after it lets the delayed close finish.
        // Only then is the host removed and the interval, time scale and log type put back.
        LuaEnvironment::Dispose();
        player.RunFrame(0.0);
        LuaEnvironment::SetRoutineHost({});
        LuaEnvironment::SetInterval(2.0f);
        engine::Bundle::UnloadAll(true);
        engine::Time::SetTimeScale(1.0);
        QVLog::SetLogType(2);
    }

    // Valid only between Init and Dispose; outside that the pointer is null.
    binding::LuaEnv& Env() { return *LuaEnvironment::LuaEnv(); }
    // Runs the chunk, then registers whatever the global `main` holds by then. A chunk may
    // therefore build a new table or just change the present one.
    void Register(const char* chunk) {
        Env().DoString(chunk);
        LuaEnvironment::RegisterLuaMain(Env().Global().GetTable("main"));
    }
    void ForwardAll() {
        LuaEnvironment::FixedUpdate();
        LuaEnvironment::Update();
        LuaEnvironment::LateUpdate();
        LuaEnvironment::OnApplicationPause(true);
        LuaEnvironment::OnApplicationFocus(false);
        LuaEnvironment::OnApplicationQuit();
        LuaEnvironment::OnDisable();
    }
    std::string Calls() {
        Env().DoString("calls_text = table.concat(calls, ' ')");
        return Env().Global().Get<std::string>("calls_text");
    }
    // Real time and frames advance together, by steps of 0.1 s.
    void RunSeconds(double seconds) {
        // Adding 0.5 rounds to the nearest step, since the product may fall slightly below a whole
        // number and the cast would drop a step. For example, 1.9 s gives 19 steps.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            clock.Advance(0.1);
            player.RunFrame(0.1);
        }
    }

    // A tick is seen through its work: it releases references dropped on other threads. Each probe holds a
    // table with a finalizer, drops it on another thread, and Released() tells whether a tick let it go.
    class TickProbe {
      public:
        // Once the global is cleared, the C++ reference alone keeps the table alive. It is dropped
        // on another thread, where it cannot be released directly and waits for a tick. The join
        // ensures that the drop has happened before the test goes on.
        TickProbe(binding::LuaEnv& env, const std::string& flag) : env_(env), flag_(flag) {
            env.DoString("probe = setmetatable({}, {__gc = function() " + flag + " = true end})");
            binding::LuaTable held = env.Global().GetTable("probe");
            env.DoString("probe = nil");
            std::thread([t = std::move(held)]() mutable { t.Reset(); }).join();
        }
        // The finalizer runs only when the table is unreachable and collected, so collection is
        // forced first. A flag that was never set reads as nil and counts as false. Probes used
        // together need different flags.
        bool Released() {
            env_.DoString("collectgarbage(); collectgarbage()");
            return env_.Global().Get<std::optional<bool>>(flag_).value_or(false);
        }

      private:
        binding::LuaEnv& env_;
        std::string flag_;
    };

    engine::FakeClock clock;
    engine::Player player;
    testsupport::TempFolder app;
    test::ScriptBundle scripts;
    Host* host = nullptr;
};

TEST_F(LuaEnvironmentTest, InitGivesTheNativeModulesOnFirstRequireAndTheScriptBundle) {
    LuaEnvironment::Init();
    // The native modules are absent from `package.loaded` until the first `require`, so Init makes
    // them available without loading them.
    Env().DoString(R"(
        for _, name in ipairs({'rapidjson', 'lpeg', 'pb'}) do
            assert(package.loaded[name] == nil, name)
            assert(type(require(name)) == 'table', name)
        end
        assert(require('rapidjson').encode({1, 2}) == '[1,2]')
        assert(require('app/init/main').from == 'app/init/main'))");
}

TEST_F(LuaEnvironmentTest, ForwardsEveryRegisteredFunctionAndSkipsAMissingOne) {
    LuaEnvironment::Init();
    Env().DoString(kAllSeven);
    // Takes one function out of the table before registering it. Its event then does nothing,
    // while the other six still arrive in order.
    Register("main.LuaOnDisable = nil");
    ForwardAll();
    LuaEnvironment::OnApplicationPause(false);
    LuaEnvironment::OnApplicationFocus(true);
    EXPECT_EQ("fixed update late pause:true focus:false quit pause:false focus:true", Calls());
}

TEST_F(LuaEnvironmentTest, SecondRegistrationReplacesAllSeven) {
    LuaEnvironment::Init();
    Register(kAllSeven);
    // The new table has one function. The other six events must fall silent instead of reaching
    // the functions registered before.
    Register(R"(
        calls = {}
        main = {LuaUpdate = function() calls[#calls + 1] = 'second update' end})");
    ForwardAll();
    EXPECT_EQ("second update", Calls());

    // A field of the wrong kind is refused and leaves the registered set alone.
    Env().DoString("main = {LuaUpdate = 5}");
    EXPECT_THROW(LuaEnvironment::RegisterLuaMain(Env().Global().GetTable("main")), binding::LuaException);
    LuaEnvironment::Update();
    EXPECT_EQ("second update second update", Calls());
}

TEST_F(LuaEnvironmentTest, ForwardingDoesNothingUntilRegisteredAndAfterDispose) {
    ForwardAll();  // no environment at all
    LuaEnvironment::Init();
    ForwardAll();  // an environment, nothing registered
    Register(kAllSeven);
    // The old interpreter stays open until the next frame, so events are forwarded once before
    // that frame and once after it. Neither may reach the script.
    LuaEnvironment::Dispose();
    ForwardAll();
    player.RunFrame(0.0);
    ForwardAll();
    EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
}

TEST_F(LuaEnvironmentTest, ScriptErrorsReachTheCaller) {
    LuaEnvironment::Init();
    Register("main = {LuaUpdate = function() error('update failed') end}");
    try {
        LuaEnvironment::Update();
        FAIL() << "the error was swallowed";
    } catch (const binding::LuaException& e) {
        EXPECT_NE(std::string::npos, e.Message().find("update failed"));
    }
}

TEST_F(LuaEnvironmentTest, FirstTickComesOneRealIntervalAfterStartEvenWhenTimeStands) {
    // With a time scale of zero, scaled time never advances. The ticks still come, so the wait
    // must count real time.
    engine::Time::SetTimeScale(0.0);
    LuaEnvironment::Init();
    TickProbe probe(Env(), "first");
    host->StartRoutine(LuaEnvironment::DoTick());
    // Starting the routine does not tick at once. The first tick comes at 2.0 s and not at 1.9 s.
    EXPECT_FALSE(probe.Released());
    RunSeconds(1.9);
    EXPECT_FALSE(probe.Released());
    RunSeconds(0.1);
    EXPECT_TRUE(probe.Released());

    // A new probe is needed because the first flag stays true. The next tick is due 2 s after the
    // first, at 4.0 s.
    TickProbe second(Env(), "second");
    RunSeconds(1.9);
    EXPECT_FALSE(second.Released());
    RunSeconds(0.1);
    EXPECT_TRUE(second.Released());
}

TEST_F(LuaEnvironmentTest, IntervalIgnoresNonPositiveValuesAndAppliesANewOneAfterTheRunningWait) {
    for (float ignored : {0.0f, -1.0f}) {
        LuaEnvironment::SetInterval(ignored);
        EXPECT_EQ(2.0f, LuaEnvironment::Interval());
    }
    LuaEnvironment::Init();
    host->StartRoutine(LuaEnvironment::DoTick());
    RunSeconds(1.0);
    // Changed at 1.0 s, in the middle of a 2 s wait. That wait keeps its length and ends at 2.0 s;
    // the following one lasts 0.5 s.
    LuaEnvironment::SetInterval(0.5f);
    EXPECT_EQ(0.5f, LuaEnvironment::Interval());

    TickProbe runningWait(Env(), "running");
    RunSeconds(0.9);  // t = 1.9: the 2 s wait still runs
    EXPECT_FALSE(runningWait.Released());
    RunSeconds(0.1);  // t = 2.0
    EXPECT_TRUE(runningWait.Released());

    TickProbe shorter(Env(), "shorter");
    RunSeconds(0.4);
    EXPECT_FALSE(shorter.Released());
    RunSeconds(0.1);  // t = 2.5
    EXPECT_TRUE(shorter.Released());
}

TEST_F(LuaEnvironmentTest, DisposeThenInitInOneFrameClosesOnlyTheOldInterpreterNextFrame) {
    LuaEnvironment::Init();
    binding::LuaEnv* old = LuaEnvironment::LuaEnv();
    Register(kAllSeven);
    // A reference into the old interpreter, kept because its IsAlive tells when that interpreter
    // has closed.
    binding::LuaFunction oldFunction = Env().Global().GetTable("main").GetFunction("LuaUpdate");
    QVLog::SetLogType(3);
    engine::LogCapture log;

    LuaEnvironment::Dispose();
    EXPECT_TRUE(log.Contains("LuaAssetBundleLoader Dispose"));
    EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
    LuaEnvironment::Init();
    binding::LuaEnv* fresh = LuaEnvironment::LuaEnv();
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(old, fresh);
    EXPECT_TRUE(oldFunction.IsAlive());  // closed one frame later, not inside Dispose

    // A require still running in the old interpreter must not take the bundle back from the new one.
    EXPECT_THROW(old->DoString("require('app/other')"), binding::LuaException);
    fresh->DoString("assert(require('app/init/main').from == 'app/init/main')");

    // The delayed close of the old interpreter runs in this frame and must leave the new one open
    // and able to load further scripts.
    player.RunFrame(0.1);
    EXPECT_FALSE(oldFunction.IsAlive());
    EXPECT_FALSE(fresh->IsDisposed());
    fresh->DoString("assert(require('app/other').from == 'app/other')");
    player.RunFrame(0.1);
    EXPECT_EQ(fresh, LuaEnvironment::LuaEnv());
}

TEST_F(LuaEnvironmentTest, DisposeTwiceIsHarmless) {
    LuaEnvironment::Init();
    binding::LuaFunction held = Env().LoadString("return 1", "chunk");
    LuaEnvironment::Dispose();
    // The first call has already cleared the pointer while the close is still pending, so the
    // second finds nothing to do. Init must work again afterwards.
    LuaEnvironment::Dispose();
    player.RunFrame(0.1);
    EXPECT_FALSE(held.IsAlive());
    EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
    EXPECT_TRUE(engine::Bundle::AllLoadedBundles().empty());
    LuaEnvironment::Init();
    Env().DoString("assert(require('app/init/main'))");
}

TEST_F(LuaEnvironmentTest, WithoutARoutineHostDisposeClosesAtOnce) {
    // With no host there is nothing to run a delayed close on, so Dispose closes the interpreter
    // itself, and `held` is dead without any frame having run.
    LuaEnvironment::SetRoutineHost({});
    LuaEnvironment::Init();
    binding::LuaFunction held = Env().LoadString("return 1", "chunk");
    LuaEnvironment::Dispose();
    EXPECT_FALSE(held.IsAlive());
    EXPECT_EQ(nullptr, LuaEnvironment::LuaEnv());
}

}  // namespace
}  // namespace QV
