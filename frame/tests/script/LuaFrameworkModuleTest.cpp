/*
 * Drives a LuaFrameworkModule with Lua tables that log their Update calls, so the order and
 * arguments of a pass can be compared as one string. The fixture defines ticker in the
 * interpreter, Make turns a Lua expression into a table handle, and Calls drains the log. The
 * tests cover tables without a callable Update, changes made to the module from inside a pass, and
 * a pass cut short by a script error.
 */
#include "frame/script/LuaFrameworkModule.h"

#include <gtest/gtest.h>

#include "frame/foundation/StageworkException.h"
#include "frame/tests/script/ScriptComponentsFixture.h"

namespace QV::UIFramework {
namespace {

class LuaFrameworkModuleTest : public testing_support::ScriptComponentsTest {
  protected:
    void SetUp() override {
        ScriptComponentsTest::SetUp();
        // The call is logged before extra runs, so a table that removes itself or raises an error
        // still leaves its entry.
        Env().DoString(R"(
            calls = {}
            function ticker(name, extra)
                local t = {name = name}
                function t.Update(self, dt, realDt)
                    calls[#calls + 1] = self.name .. ':' .. dt .. ':' .. realDt
                    if extra then extra(self) end
                end
                return t
            end)");
    }
    binding::LuaTable Make(const char* chunk) {
        Env().DoString(std::string("made = ") + chunk);
        return Global<binding::LuaTable>("made");
    }
    // Clears the log after joining it, so the result holds what ran since the previous call.
    std::string Calls() {
        Env().DoString("joined = table.concat(calls, ' '); calls = {}");
        return Global<std::string>("joined");
    }
    LuaFrameworkModule module;
};

TEST_F(LuaFrameworkModuleTest, TableWithoutUpdateIsRefused) {
    for (const char* chunk : {"{}", "{Update = 5}"}) {
        SCOPED_TRACE(chunk);
        try {
            module.AddModule(Make(chunk));
            FAIL() << "no exception";
        } catch (const QVFramework::StageworkException& e) {
            EXPECT_STREQ("LuaTable did no contains function named Update", e.what());
        }
    }
    EXPECT_EQ(0u, module.Count());
}

TEST_F(LuaFrameworkModuleTest, PassCallsEachTableWithBothTimesAndDefersRemovalAndAdditions) {
    binding::LuaTable a =
        Make("ticker('a', function(self) module:RemoveModule(self); module:RemoveModule(self) end)");
    binding::LuaTable b = Make("ticker('b', function() module:AddModule(ticker('c')) end)");
    module.AddModule(a);
    module.AddModule(a);  // already registered
    module.AddModule(b);
    // The module is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing. The closures above look up the global module when they run, which is why it can be
    // set after they are made.
    Env().Global().Set("module", std::shared_ptr<LuaFrameworkModule>(&module, [](auto*) {}));

    module.Update(0.5f, 1.0f);
    EXPECT_EQ("a:0.5:1.0 b:0.5:1.0", Calls());  // c joins after this pass
    module.Update(0.25f, 0.5f);
    EXPECT_EQ("b:0.25:0.5 c:0.25:0.5", Calls());  // a removed itself (twice, harmlessly)

    module.Shutdown();
    module.Update(0.25f, 0.5f);
    EXPECT_EQ("", Calls());
}

TEST_F(LuaFrameworkModuleTest, ErrorEndsThePass) {
    module.AddModule(Make("ticker('a')"));
    module.AddModule(Make("ticker('bad', function() error('bad update') end)"));
    module.AddModule(Make("ticker('c')"));
    EXPECT_THROW(module.Update(1.0f, 1.0f), binding::LuaException);
    // bad is logged before its error is raised; c comes after it and is not reached.
    EXPECT_EQ("a:1.0:1.0 bad:1.0:1.0", Calls());
}

}  // namespace
}  // namespace QV::UIFramework
