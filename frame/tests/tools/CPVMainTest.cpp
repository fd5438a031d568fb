/*
 * Runs the validator's scene root, its Lua host and the InterfaceCPV bridge against stub scripts.
 * CPVMain::Instance sets up the facade managers, the first frame starts the Lua side, and later
 * frames call the functions handed to StartGame. Other tests drive hosts from a separate game
 * interpreter and pass calls through the bridge to a Lua table. CPVMain and InterfaceCPV are
 * reached through static instances, so teardown order matters between tests.
 */
#include "frame/tools/validater/CPVMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/World.h"
#include "frame/InstallFrame.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/facade/QVFacade.h"
#include "frame/tests/tools/ToolHostFixture.h"
#include "frame/tools/validater/InterfaceCPV.h"
#include "frame/wrap_Frame.h"

namespace QV::Validater {
namespace {

using Names = std::vector<std::string>;

class CPVMainTest : public test::ToolHostFixture {
  protected:
    void SetUp() override {
        ToolHostFixture::SetUp();
        // The frame is installed before addressablesInit is replaced below, so that the
        // installation cannot overwrite the test's hook.
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr));
        // Counts its runs, so a test can tell one start of the validator from a repeated one.
        Script("editor/character_validater/cpv_main", "cpv_started = (cpv_started or 0) + 1");
        // The stub's results are built from its arguments: GroupHero pairs the first path with
        // isShow and the second with isGame, and GetPosList returns the length of the scene name.
        // CreateShotCamAndDurList is left out, which the bridge test relies on.
        Script("editor/character_validater/interface_cpv_editor",
               "local M = {}\n"
               "function M:Init()\n"
               "  inits = (inits or 0) + 1\n"
               "  ICPVEdit = {\n"
               "    GroupHero = function(self, paths, isShow, isGame)\n"
               "      return {{paths[1], tostring(isShow)}, {paths[2], tostring(isGame)}}\n"
               "    end,\n"
               "    GetPosList = function(self, scene) return {{1, 2, 3}, {#scene, 0, 0}} end,\n"
               "    GetMakingHeroes = function(self, paths) return {paths[2]} end,\n"
               "    GetMonsters = function(self, paths) return {} end,\n"
               "  }\n"
               "end\n"
               "return M\n");
        // Calls done at once instead of waiting for content, so whatever follows initialisation
        // happens in the same frame.
        FrameHooks::Current().addressablesInit = [this](std::function<void()> done) {
            ++addressablesInits_;
            done();
        };
    }
    void TearDown() override {
        // The bridge is static and would carry over into the next test. It goes first, while the
        // facade and the tool host are still up.
        if (InterfaceCPV::Instance() != nullptr) InterfaceCPV::Instance()->OnDestroy();
        QVFacade::UnInit();
        ToolHostFixture::TearDown();
    }

    int addressablesInits_ = 0;
};

TEST_F(CPVMainTest, SceneRootInitialisesTheFacadeStartsTheValidatorAndGuardsEachFrame) {
    ManagerCallCapture calls;
    CPVMain* main = CPVMain::Instance();  // an empty scene: one is made
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, CPVMain::Instance());
    // Making the root is enough to initialise the managers, in this order, before a frame has run.
    EXPECT_EQ((Names{"ObjectPoolManager", "LanguageManager", "ConfigAssetManager"}), calls.Managers("Init"));
    LuaMain* host = CPVMain::LuaMain();
    ASSERT_NE(nullptr, host);
    // Addressables wait for the first frame; Instance alone does not start them.
    EXPECT_EQ(0, addressablesInits_);

    Frame();  // first frame
    EXPECT_EQ(1, addressablesInits_);
    binding::LuaEnv& env = *host->GetLuaEnv();
    EXPECT_EQ(1, env.Global().Get<int>("cpv_started"));

    // updates is raised before the error, so the failing second frame still counts and three
    // frames give 3.
    env.DoString(
        "updates = 0\nfunction upd() updates = updates + 1; if updates == 2 then error('bad frame') end end\n"
        "function gone() destroyed = true end");
    // upd is called once a frame, and gone when the root is destroyed.
    CPVMain::StartGame({}, env.Global().GetFunction("upd"), env.Global().GetFunction("gone"), {});
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(3, env.Global().Get<int>("updates"));  // the failing frame was logged, the next one ran
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, "bad frame"));

    // Taken before the root goes away, because it is used below to read what gone did and to see
    // when the interpreter closes.
    const binding::LuaTable globals = env.Global();
    player_->GetWorld().Destroy(main->GetNode());
    Frame();
    EXPECT_TRUE(globals.Get<bool>("destroyed"));
    EXPECT_FALSE(host->isStart);
    Frame();
    EXPECT_FALSE(globals.IsAlive());  // the host's interpreter was closed a frame later

    // Drops the calls recorded so far, so the list below comes from the second root and the quit.
    // Managers are destroyed in a different order from the one they were initialised in.
    calls.Clear();
    CPVMain* second = CPVMain::Instance();
    player_->Quit();
    EXPECT_EQ((Names{"ConfigAssetManager", "ObjectPoolManager", "LanguageManager"}),
              calls.Managers("Destroy"));
    EXPECT_NE(nullptr, second);
}

// From the game's interpreter: the validator's host, a host of the script's own and their interpreters.
TEST_F(CPVMainTest, ScriptsReachTheValidatorsHostAndMakeHostsOfTheirOwn) {
    CPVMain::Instance();
    Frame();
    // A third party to the test: this interpreter is separate from the validator's and from the
    // one that the script makes for itself.
    binding::LuaEnv game;
    RegisterFrameScriptClasses(game);
    // Turns a Lua error into a test failure with its message, so a failed assert in a chunk is
    // reported by its text.
    const auto run = [&](const std::string& chunk) {
        try {
            game.DoString(chunk, "game");
        } catch (const binding::LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    };
    // Reads the host twice to check that both handles compare equal, then runs code and raises an
    // error in the validator's interpreter. After that it makes its own host and replaces that
    // host's interpreter while first still refers to the old one.
    run("local host = QV.Validater.CPVMain.LuaMain\n"
        "assert(host ~= nil and host == QV.Validater.CPVMain.LuaMain, 'one handle')\n"
        "local tool = host:GetLuaEnv()\n"
        "tool:DoString('from_game = cpv_started', 'game')\n"
        "local ok, err = pcall(tool.DoString, tool, \"error('tool failed')\")\n"
        "assert(not ok and err:find('tool failed', 1, true), err)\n"
        "mine = QV.LuaMain()\n"
        "assert(mine.isStart and mine.gcInterv == 1)\n"
        "first = mine:GetLuaEnv()\n"
        "first:DoString('answer = 42')\n"
        "mine:InitLuaEnv()\n"
        "assert(not first.IsDisposed, 'the replaced interpreter closes a frame later')\n");
    // cpv_started exists in the validator's interpreter, so the value 1 shows that the chunk ran
    // there and not in the game's.
    EXPECT_EQ(1, CPVMain::LuaMain()->GetLuaEnv()->Global().Get<int>("from_game"));
    Frame();
    // A frame has passed, so the replaced interpreter is closed and using it raises an error
    // instead of running. The new one has no answer, since 42 was set in the old one. The handles
    // are cleared before the collection so that they can be released while the game interpreter is
    // still open.
    run("assert(first.IsDisposed)\n"
        "local ok, err = pcall(first.DoString, first, 'x = 1')\n"
        "assert(not ok and err:find('the interpreter is closed', 1, true), err)\n"
        "mine:GetLuaEnv():DoString('assert(answer == nil)')\n"
        "mine:Destroy()\n"
        "assert(mine:GetLuaEnv() == nil and not mine.isStart)\n"
        "mine, first = nil, nil\n"
        "collectgarbage()\n");
}

TEST_F(CPVMainTest, InterfaceBridgeIsMadeOnceWithAHostAndForwardsToTheScriptTable) {
    // Without a host there is no interpreter to load the interface module from, so no bridge is
    // made.
    InterfaceCPV::Create(nullptr);
    EXPECT_EQ(nullptr, InterfaceCPV::Instance());

    LuaMain host;
    InterfaceCPV::Create(&host);
    InterfaceCPV* bridge = InterfaceCPV::Instance();
    ASSERT_NE(nullptr, bridge);
    // The second call keeps the existing bridge and does not run Init again, so inits stays at 1.
    InterfaceCPV::Create(&host);
    EXPECT_EQ(bridge, InterfaceCPV::Instance());
    EXPECT_EQ(1, host.GetLuaEnv()->Global().Get<int>("inits"));

    // The flags differ, so swapping isShow and isGame on the way to Lua would change the result.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"a", "true"}, {"b", "false"}}),
              bridge->GroupHero({"a", "b"}, true, false));
    const std::vector<glm::vec3> points = bridge->GetPosList("four");
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(glm::vec3(1, 2, 3), points[0]);
    // The x value 4 is the length of "four", which shows that the scene name reached the script.
    EXPECT_EQ(glm::vec3(4, 0, 0), points[1]);
    EXPECT_EQ(std::vector<std::string>{"b"}, bridge->GetMakingHeroes({"a", "b"}));
    EXPECT_TRUE(bridge->GetMonsters({"a"}).empty());
    try {
        bridge->CreateShotCamAndDurList();
        ADD_FAILURE() << "a missing function must raise";
    } catch (const binding::LuaException& e) {
        EXPECT_NE(std::string::npos, e.Message().find("no such function"));
    }

    bridge->OnDestroy();
    EXPECT_EQ(nullptr, InterfaceCPV::Instance());
}

TEST_F(CPVMainTest, AFailingInterfaceModuleRaisesAndLeavesTheBridgeWithoutAnInterface) {
    // Replaces the working stub from SetUp, and must come before Create, which loads the module.
    Script("editor/character_validater/interface_cpv_editor", "error('interface broken')");
    LuaMain host;
    EXPECT_THROW(InterfaceCPV::Create(&host), binding::LuaException);
    // The instance is already set when the module fails, so the bridge remains after the exception
    // with an empty interface table. Code that finds an instance cannot take a usable interface
    // for granted; TearDown removes this one.
    ASSERT_NE(nullptr, InterfaceCPV::Instance());
    EXPECT_TRUE(InterfaceCPV::Instance()->Icpv().IsEmpty());
}

}  // namespace
}  // namespace QV::Validater
