// The object helpers as scripts call them: rectangle corners, the scene proxies of the loaded scenes and a
// child's component named by its type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "frame/objects/SceneProxy.h"
#include "frame/objects/Utils.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

// Calls the object helpers from Lua on nodes built in C++, and compares their results with values
// worked out by hand or fetched through the C++ helper. Nodes and proxies go into script globals,
// Run executes the chunk, and the Lua asserts check what comes back; effects on the engine side
// are read afterwards from the nodes and the captured log. The log capture is a member, so it
// covers whatever a test's scripts write.
class ObjectHelpersBindingTest : public ::testing::Test {
  protected:
    ObjectHelpersBindingTest() {
        engine::Log::SetConsoleEnabled(false);
        RegisterFrameScriptClasses(env);
    }
    ~ObjectHelpersBindingTest() override { engine::Log::SetConsoleEnabled(true); }
    void Run(const std::string& chunk) { test::RunScript(env, chunk); }

    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

// The 100 by 50 panel is centred on (10, 20), so x runs from 10 - 50 = -40 to 60 and y from 20 -
// 25 = -5 to 45. Corner 1 is the lower left and corner 3 the upper right, hence want[1][1] == -40
// and want[3][2] == 45.
TEST_F(ObjectHelpersBindingTest, WorldCornersComeAsFourPointsFromBothHelpers) {
    engine::Node* panel = engine::RectTransform::CreateNode("Panel");
    engine::RectTransform::Of(panel)->SetSizeDelta({100.0f, 50.0f});
    panel->GetTransform().SetLocalPosition({10.0f, 20.0f, 0.0f});
    env.Global().Set("panel", panel);
    env.Global().Set("plain", engine::Node::Create("Plain"));
    // Converted to a Lua table of points, so the script can compare it number by number with what
    // both bindings return.
    env.Global().Set("want", Utils::GetWorldCorners(engine::RectTransform::Of(panel)));
    Run("for _, corners in ipairs({QV.LuaUtils.GetWorldCorners(panel), QV.Utils.GetWorldCorners(panel)}) do\n"
        "  assert(#corners == 4)\n"
        "  for i = 1, 4 do\n"
        "    for k = 1, 3 do assert(corners[i][k] == want[i][k]) end\n"
        "  end\n"
        "end\n"
        "assert(want[1][1] == -40 and want[3][2] == 45, 'the rectangle moved with its node')\n"
        "assert(#QV.LuaUtils.GetWorldCorners(plain) == 0, 'a node without a rectangle has none')\n");
}

TEST_F(ObjectHelpersBindingTest, LocalCornersAndCanvasSortingOrderFromScripts) {
    engine::Node* panel = engine::RectTransform::CreateNode("Panel");
    engine::RectTransform::Of(panel)->SetSizeDelta({100.0f, 50.0f});
    panel->GetTransform().SetLocalPosition({10.0f, 20.0f, 0.0f});  // local corners ignore the placement
    panel->AddComponent<engine::Canvas>();
    env.Global().Set("panel", panel);
    env.Global().Set("plain", engine::Node::Create("Plain"));
    // Corners run from the lower left through upper left and upper right to the lower right. The
    // plain node has neither rectangle nor canvas: it yields an empty list, and setting its
    // sorting order must pass without raising.
    Run("local c = QV.LuaUtils.GetLocalCorners(panel)\n"
        "local want = {{-50, -25, 0}, {-50, 25, 0}, {50, 25, 0}, {50, -25, 0}}\n"
        "assert(#c == 4)\n"
        "for i = 1, 4 do for k = 1, 3 do assert(c[i][k] == want[i][k], i .. ',' .. k) end end\n"
        "assert(#QV.LuaUtils.GetLocalCorners(plain) == 0)\n"
        "QV.LuaUtils.SetCanvasSortingOrder(panel, 12)\n"
        "QV.LuaUtils.SetCanvasSortingOrder(plain, 12)\n");
    auto* canvas = panel->GetComponent<engine::Canvas>();
    // Setting the order also switches the override on; the script never asked for that separately.
    EXPECT_TRUE(canvas->OverrideSorting());
    EXPECT_EQ(12, canvas->SortingOrder());
    EXPECT_EQ(nullptr, engine::Node::Create("Other")->GetComponent<engine::Canvas>());
}

TEST_F(ObjectHelpersBindingTest, ScenesProxiesAndChildComponentsAreFound) {
    // Scripts name the component type by a string, so the name has to be registered before
    // GetChildComponent can look it up.
    engine::ComponentRegistry::Register<SceneProxy>("SceneProxy");
    engine::Node* battle = engine::Node::Create("BattleRoot");
    battle->AddComponent<SceneProxy>()->sceneName = "battle";
    engine::Node* town = engine::Node::Create("TownRoot");
    town->AddComponent<SceneProxy>()->sceneName = "town";
    engine::Node* hud = engine::Node::Create("Hud", engine::Node::Create("Panel", town));
    SceneProxy* hudProxy = hud->AddComponent<SceneProxy>();
    env.Global().Set("town", town);
    env.Global().Set("hudProxy", hudProxy);
    // Proxies are keyed by scene name because the test relies on no order in the list. Hud carries
    // a proxy as well, with no name set here. The rename goes through the proxy a script received
    // and is read back from the C++ component below.
    Run("local found = {}\n"
        "for _, proxy in ipairs(QV.GameObjectUtil.FindAllSceneProxy()) do found[proxy.sceneName] = proxy "
        "end\n"
        "assert(found.battle ~= nil and found.town ~= nil)\n"
        "found.town.sceneName = 'renamed'\n"
        "local get = QV.GameObjectUtil.GetChildComponent\n"
        "assert(get(town, 'Panel/Hud', true, 'SceneProxy') == hudProxy)\n"
        "assert(get(town, 'Panel', true, 'SceneProxy') == nil, 'a child without one')\n"
        "assert(get(town, 'Missing/Hud', false, 'SceneProxy') == nil)\n"
        "assert(get(town, 'Missing', true, 'SceneProxy') == nil)\n");
    EXPECT_EQ("renamed", town->GetComponent<SceneProxy>()->sceneName);
    // This check also keeps the last one honest: "Missing" is the beginning of "Missing/Hud", so a
    // line logged for the silent call could otherwise satisfy it.
    EXPECT_FALSE(log.Contains("Get Child Error: Missing/Hud")) << "not logged when isLog is false";
    // Panel exists and merely lacks the component, which gives nil without an error even though
    // isLog is true.
    EXPECT_FALSE(log.Contains("Get Child Error: Panel"));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[GameObjectUtil:GetChildComponent] Get Child Error: Missing"));
}

}  // namespace
}  // namespace QV
