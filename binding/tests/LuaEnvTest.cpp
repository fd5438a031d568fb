/*
 * Runs small scripts in a fresh LuaEnv per test and checks what crosses the border between C++ and
 * Lua: errors in both directions, module lookup, chunk environments and references. Scripts leave
 * their results in globals, which the C++ side reads back through env.Global(). The later tests
 * turn on lifetime: a reference dropped on another thread waits for Tick, and a Dispose made by a
 * running script waits for that script to return. ErrorOf is the shared way to get at an
 * exception's parts, and Counted::alive is the one piece of state that outlives a test.
 */
#include "binding/LuaEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"

namespace binding {
namespace {

using testing::HasSubstr;

// Counts live instances, so a test can see that a frame's locals were destroyed.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    // Copies are counted too, because their destructors also decrement; otherwise one copy would
    // bring alive to -1.
    Counted(const Counted&) { ++alive; }
    ~Counted() { --alive; }
};

// An empty type that gives ClassBinder something to hang static functions on; no instance is made.
struct Thrower {};

// Returns the exception by value, so its parts can be checked after the catch block ends. If the
// chunk succeeds, the test is marked failed but goes on, and the caller gets an exception with
// empty texts.
LuaException ErrorOf(LuaEnv& env, const std::string& chunk, const std::string& name = "chunk") {
    try {
        env.DoString(chunk, name);
    } catch (const LuaException& e) {
        return e;
    }
    ADD_FAILURE() << "no error from: " << chunk;
    return LuaException("", "");
}

TEST(LuaEnvTest, LuaErrorReachesCppWithMessageAndTraceback) {
    LuaEnv env;
    const LuaException e = ErrorOf(env, "local function inner() error('boom') end\ninner()", "LuaMain");
    EXPECT_EQ("[string \"LuaMain\"]:1: boom", e.Message());
    EXPECT_THAT(e.Traceback(), HasSubstr("stack traceback:"));
    EXPECT_THAT(e.Traceback(), HasSubstr("in local 'inner'"));
    EXPECT_THAT(e.what(), HasSubstr("boom\nstack traceback:"));

    // Fails while compiling, before anything runs, yet arrives as the same exception type.
    const LuaException syntax = ErrorOf(env, "x = = 1", "LuaMain");
    EXPECT_THAT(syntax.Message(), HasSubstr("[string \"LuaMain\"]:1:"));

    // Error values need not be strings: __tostring is used where there is one, otherwise the
    // message names the value's type.
    const LuaException table =
        ErrorOf(env, "error(setmetatable({}, {__tostring = function() return 'T' end}))");
    EXPECT_EQ("T", table.Message());
    const LuaException odd = ErrorOf(env, "error({})");
    EXPECT_EQ("(error object is a table value)", odd.Message());
}

TEST(LuaEnvTest, CppExceptionInBoundFunctionBecomesLuaErrorAfterItsLocalsAreGone) {
    LuaEnv env;
    ClassBinder<Thrower>(env, "Test.Thrower")
        .StaticFunction("Std",
                        [] {
                            Counted local;
                            throw std::runtime_error("std failure");
                        })
        .StaticFunction("Other",
                        [] {
                            Counted local;
                            throw 42;
                        })
        .StaticFunction("Nested", [&env] {
            Counted local;
            // A script error inside a call from C++ crosses back as a C++ exception, then as a Lua error.
            env.DoString("error('inner failure')", "inner");
        });
    struct Case {
        const char* call;
        const char* message;
    };
    // Each message starts with the script line that made the call. An int has no what(), so a
    // fixed text stands in for it. Nested keeps the position from the "inner" chunk, not that of
    // the outer call.
    const Case cases[] = {
        {"Test.Thrower.Std()", "[string \"chunk\"]:1: std failure"},
        {"Test.Thrower.Other()", "[string \"chunk\"]:1: unknown C++ exception"},
        {"Test.Thrower.Nested()", "[string \"inner\"]:1: inner failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The counter is static, so a leak in one case would otherwise spill into the next.
        Counted::alive = 0;
        // pcall catches the error inside Lua, so DoString returns normally and the outcome is left
        // in the globals ok and err.
        env.DoString(std::string("ok, err = pcall(function() ") + c.call + " end)");
        // A frame left without running its destructors would keep this at 1.
        EXPECT_EQ(0, Counted::alive);
        EXPECT_FALSE(env.Global().Get<bool>("ok"));
        EXPECT_THAT(env.Global().Get<std::string>("err"), HasSubstr(c.message));
    }
    // Uncaught, the same error reaches C++.
    EXPECT_THAT(ErrorOf(env, "Test.Thrower.Std()").Message(), HasSubstr("std failure"));
}

TEST(LuaEnvTest, NativeModulesAreOpenedByTheirFirstRequire) {
    LuaEnv env;
    env.RegisterModule("rapidjson", luaopen_rapidjson);
    env.RegisterModule("lpeg", luaopen_lpeg);
    env.RegisterModule("pb", luaopen_pb);
    for (const char* name : {"rapidjson", "lpeg", "pb"}) {
        SCOPED_TRACE(name);
        // require records each opened module in package.loaded, so this table tells whether a
        // module has been opened yet.
        const LuaTable loaded = env.Global().GetTable("package").GetTable("loaded");
        // A missing entry reads as an empty reference, which tests false: registering alone opens
        // nothing.
        EXPECT_FALSE(loaded.GetTable(name));
        env.DoString(std::string("m = require('") + name + "')");
        EXPECT_TRUE(loaded.GetTable(name));
        EXPECT_TRUE(env.Global().GetTable("m"));
    }
    // LPeg works, errors included, against the C++ build of Lua.
    env.DoString("local lpeg = require('lpeg'); n = lpeg.match(lpeg.R('09')^1, '123x')");
    // lpeg.match returns the position after the match: "123" fills positions 1 to 3, so the result
    // is 4.
    EXPECT_EQ(4, env.Global().Get<int>("n"));
    EXPECT_THAT(ErrorOf(env, "require('lpeg').R('abc')").Message(),
                HasSubstr("range must have two characters"));
}

TEST(LuaEnvTest, LoadersAreAskedInOrderAndNameTheChunk) {
    LuaEnv env;
    std::vector<std::string> asked;
    // nullopt means "not mine" and passes the request to the next loader. The name comes by
    // non-const reference, so a loader may replace it.
    env.AddLoader([&](std::string& name) -> std::optional<std::string> {
        asked.push_back("first:" + name);
        return std::nullopt;
    });
    env.AddLoader([&](std::string& name) -> std::optional<std::string> {
        asked.push_back("second:" + name);
        if (name == "App/UI/Login") {
            name = "ui/login";  // the chunk takes the replaced name
            // Fail stands on the second line of this source, hence the "ui/login:2:" expected
            // below.
            return std::string("local M = {}\nfunction M.Fail() error('bad login') end\nreturn M");
        }
        // An unclosed table: the module is found but does not compile, which must be reported
        // differently from a module that no loader has.
        if (name == "broken") return std::string("return {");
        return std::nullopt;
    });

    env.DoString("login = require('App/UI/Login')");
    // Compared before the later require calls add more entries to asked.
    EXPECT_EQ((std::vector<std::string>{"first:App/UI/Login", "second:App/UI/Login"}), asked);
    EXPECT_EQ("ui/login:2: bad login", ErrorOf(env, "login.Fail()").Message());

    EXPECT_THAT(ErrorOf(env, "require('broken')").Message(), HasSubstr("error loading module 'broken'"));
    const LuaException missing = ErrorOf(env, "require('nowhere')");
    EXPECT_THAT(missing.Message(), HasSubstr("module 'nowhere' not found"));
    EXPECT_THAT(missing.Message(), HasSubstr("no module 'nowhere' in the client's loaders"));
}

TEST(LuaEnvTest, RequireNeverReadsScriptFilesItself) {
    LuaEnv env;
    // Stock Lua has four searchers, among them those that look through package.path and
    // package.cpath. No loader has been added here, so the clients' searcher counts even while it
    // has none to ask.
    env.DoString("n = #package.searchers");
    EXPECT_EQ(2, env.Global().Get<int>("n"));  // preload, then the client's loaders
}

TEST(LuaEnvTest, ChunkRunsInTheGivenEnvironmentTable) {
    LuaEnv env;
    LuaTable scope = env.NewTable();
    scope.Set("x", 41);
    // Global names in the chunk resolve in scope: x is read there as 41, and y is stored there as
    // 42.
    env.DoString("y = x + 1", "LuaBehaviour(cube)", scope);
    EXPECT_EQ(42, scope.Get<int>("y"));
    // Reading as an optional turns nil into nullopt, so this shows that y did not leak into the
    // globals.
    EXPECT_FALSE(env.Global().Get<std::optional<int>>("y"));

    // Without a metatable the scope offers no standard functions. With __index set to the globals,
    // tostring is found by fallback, while the assignment to z still lands in scope.
    LuaTable meta = env.NewTable();
    meta.Set("__index", env.Global());
    env.SetMetatable(scope, meta);
    env.DoString("z = tostring(y)", "LuaBehaviour(cube)", scope);
    EXPECT_EQ("42", scope.Get<std::string>("z"));
}

TEST(LuaEnvTest, ReferenceDroppedOnAnotherThreadIsReleasedByTheNextTick) {
    LuaEnv env;
    // A table with weak values does not keep them alive, so each entry lasts only as long as a C++
    // reference holds its object.
    env.DoString("weak = setmetatable({}, {__mode = 'v'}); weak[1] = {}; weak[2] = {}");
    LuaTable weak = env.Global().GetTable("weak");
    LuaTable onMain = weak.Get<LuaTable>(int64_t{1});
    LuaTable elsewhere = weak.Get<LuaTable>(int64_t{2});
    // Collects first, then looks: an entry still present must be held from C++. The reference made
    // by the look itself is a temporary and is gone when the lambda returns.
    auto alive = [&](int i) {
        env.DoString("collectgarbage(); collectgarbage()");
        return static_cast<bool>(weak.Get<LuaTable>(int64_t{i}));
    };

    onMain.Reset();  // on the interpreter's thread: released at once
    EXPECT_FALSE(alive(1));

    // The closure takes over the only reference to the second object, and join() ensures that the
    // Reset is over before the next check.
    std::thread([moved = std::move(elsewhere)]() mutable { moved.Reset(); }).join();
    EXPECT_TRUE(alive(2));  // queued, still held
    env.Tick();
    EXPECT_FALSE(alive(2));
}

TEST(LuaEnvTest, AfterDisposeReferencesNeverTouchTheClosedInterpreter) {
    LuaEnv env;
    env.DoString("t = {n = 1}; function f() t.n = t.n + 1; return t.n end");
    LuaFunction f = env.Global().GetFunction("f");
    LuaTable t = env.Global().GetTable("t");
    std::function<int()> callback;
    env.DoString("function g() return 7 end");
    {
        lua_State* L = env.State();
        lua_getglobal(L, "g");
        // Turns the function on top of the stack into a std::function; the pop below matches the
        // lua_getglobal above.
        callback = Stack<std::function<int()>>::Get(L, -1);
        lua_pop(L, 1);
    }
    // Calls made while the interpreter is open give 2 and 7, so the zeros after Dispose cannot be
    // mistaken for real results.
    EXPECT_EQ(2, f.Call<int>());
    EXPECT_EQ(7, callback());

    env.Dispose();
    EXPECT_TRUE(env.IsDisposed());
    EXPECT_EQ(nullptr, env.State());
    EXPECT_FALSE(f);
    EXPECT_EQ(0, f.Call<int>());  // does nothing
    EXPECT_EQ(0, t.Get<int>("n"));
    EXPECT_EQ(0, callback());
    // Running a chunk throws, unlike a call through a dead reference, which gives a default value.
    EXPECT_THROW(env.DoString("x = 1"), LuaException);
    env.Dispose();  // harmless
    env.Tick();
    std::thread([moved = std::move(t)]() mutable { moved.Reset(); }).join();
}

TEST(LuaEnvTest, DisposeFromInsideARunningScriptWaitsForTheCallToReturn) {
    auto env = std::make_unique<LuaEnv>();
    LuaEnv* raw = env.get();
    ClassBinder<Thrower>(*env, "Test.Env")
        .StaticFunction("Dispose", [raw] { raw->Dispose(); })
        .StaticFunction("Destroy", [&env] { env.reset(); });
    raw->DoString("function after() return 1 end");
    LuaFunction after = raw->Global().GetFunction("after");

    // The script goes on after Dispose, creating a table and filling 100 entries, which needs an
    // interpreter that is still open.
    raw->DoString("Test.Env.Dispose(); x = {}; for i = 1, 100 do x[i] = i end");
    EXPECT_TRUE(raw->IsDisposed());
    EXPECT_EQ(0, after.Call<int>());

    // The environment and the very reference being called may both go while the script runs.
    env = std::make_unique<LuaEnv>();
    // The assignment above destroyed the first environment, so raw must not be used from here on.
    std::unique_ptr<LuaFunction> run;
    ClassBinder<Thrower>(*env, "Test.Env").StaticFunction("Destroy", [&] {
        env.reset();
        run.reset();
    });
    run = std::make_unique<LuaFunction>(
        env->LoadString("Test.Env.Destroy(); local s = 0; for i = 1, 10 do s = s + i end", "c"));
    // Destroy empties run during the call, and once Call returns the object behind this pointer is
    // gone, so it is not touched again.
    LuaFunction* calling = run.get();
    calling->Call();
    EXPECT_EQ(nullptr, env);
    EXPECT_EQ(nullptr, run);
}

}  // namespace
}  // namespace binding
