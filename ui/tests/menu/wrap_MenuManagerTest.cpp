// Scripts open and release menus and load and unload scenes through the static facades.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/tests/menu/MenuSceneWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::UIFramework {
namespace {

// Gives each test its own Lua environment with the frame and UI classes registered and the scene
// root set as the global root. Lua chunks then start work through the facades, Settle pumps three
// frames, and a later chunk checks the outcome. Results pass from one chunk to the next in Lua
// globals such as panels and heard, so all chunks of a test must run in the same environment.
class MenuSceneBindingTest : public testing_support::MenuSceneTest {
  protected:
    void SetUp() override {
        MenuSceneTest::SetUp();
        env = std::make_unique<binding::LuaEnv>();
        RegisterFrameScriptClasses(*env);
        RegisterUiScriptClasses(*env);
        env->Global().Set("root", root);
    }
    void TearDown() override {
        // Both managers are disposed while the Lua environment still exists, so script callbacks
        // they may hold are dropped before the state those belong to.
        MenuManager::Instance().Dispose();
        SceneManager::Instance().Dispose();
        env.reset();
        MenuSceneTest::TearDown();
    }
    void Run(const std::string& chunk) { test::RunScript(*env, chunk); }
    void Settle() {
        for (int i = 0; i < 3; ++i) Frame();
    }
    std::unique_ptr<binding::LuaEnv> env;
};

TEST_F(MenuSceneBindingTest, ScriptsOpenReleaseAndReopenAKeptMenu) {
    Run(R"(
        local Menus = QV.UIFramework.MenuManagerWrapper
        local ok, err = pcall(Menus.LoadMenu, 'Shop', root, 7, {policy = 1}, function() end)
        assert(not ok and string.find(err, "Menu Shop don't contains property named panelName,Load menu failed", 1, true), err)
        panels = {}
        Menus.LoadMenu('Shop', root, 7, {panelName = 'panels/shop', policy = 1}, function(panel)
            panels[#panels + 1] = panel.name
        end)
        ok, err = pcall(Menus.LoadMenu, 'Shop', root, 7, {panelName = 'panels/shop'}, nil)
        assert(not ok and string.find(err, 'Menu Shop is loading,ignore load menu', 1, true), err)
        Menus.ResortMenuOrder('Shop', 9))");
    Settle();
    // The reopening needs no Settle: its callback has already run when LoadMenu returns, so panels
    // holds two entries within the same chunk.
    Run(R"(
        assert(panels[1] == 'Shop(Clone)', tostring(panels[1]))
        QV.UIFramework.MenuManagerWrapper.ReleaseMenu('Shop')
        QV.UIFramework.MenuManagerWrapper.LoadMenu('Shop', root, 8, {panelName = 'panels/shop', policy = 1},
            function(panel) panels[#panels + 1] = panel.name end)
        assert(#panels == 2 and panels[2] == 'Shop(Clone)'))");
    ASSERT_NE(nullptr, MenuManager::Instance().Find("Shop"));
    // The order is the 8 of the second load, so neither the first load's 7 nor the 9 from
    // ResortMenuOrder outlives the release.
    EXPECT_EQ(8, MenuManager::Instance().Find("Shop")->sortOrder);
}

TEST_F(MenuSceneBindingTest, ScriptsHearHowSceneLoadsAndUnloadsEnded) {
    Run(R"(
        local Scenes = QV.UIFramework.SceneManagerLua
        heard = {}
        Scenes.LoadSceneAdditive('hud', function(ok) heard[#heard + 1] = 'hud ' .. tostring(ok) end)
        Scenes.LoadSceneAdditive('missing', function(ok) heard[#heard + 1] = 'missing ' .. tostring(ok) end))");
    Settle();
    Run(R"(
        assert(table.concat(heard, ',') == 'hud true,missing false', table.concat(heard, ','))
        QV.UIFramework.SceneManagerLua.UnLoadScene('hud', function(ok) heard[#heard + 1] = 'gone ' .. tostring(ok) end))");
    Settle();
    Run(R"(assert(heard[3] == 'gone true', tostring(heard[3])))");
}

}  // namespace
}  // namespace QV::UIFramework
