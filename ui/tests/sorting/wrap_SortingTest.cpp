// Scripts drive the sorting modifiers and the transform adapter through a real interpreter.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "frame/tests/RunScript.h"
#include "ui/sorting/CanvasSortingGroup.h"
#include "ui/sorting/CanvasSortingOrderModifier.h"
#include "ui/sorting/MultiTransformAdapter.h"
#include "ui/sorting/RendererSortingOrderModifier.h"
#include "ui/sorting/SoringOrderGroup.h"
#include "ui/sorting/UISortingGroupModifier.h"
#include "ui/wrap_Ui.h"

namespace QV::test {
namespace {

using engine::Canvas;
using engine::Node;
using engine::Renderer;

// env is declared last and so destroyed first, which drops the script references to nodes and
// components before the log capture and the player go. A new member that scripts can reach belongs
// above it.
class SortingBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        RegisterUiScriptClasses(env);
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

// The script first runs a relative pass, giving the renderer 120 + 7 = 127, then switches the
// modifier to absolute and applies 500 directly. The checks after it therefore see only the final
// state of the renderer.
TEST_F(SortingBindingTest, ScriptsApplyGroupOrdersThroughBothModifierKinds) {
    Node* root = Node::Create("Menu");
    env.Global().Set("group", root->AddComponent<UIFramework::SoringOrderGroup>());
    Node* fx = Node::Create("Fx", root);
    env.Global().Set("fxModifier", fx->AddComponent<UIFramework::RendererSortingOrderModifier>());
    Renderer* renderer = fx->AddComponent<Renderer>();
    Node* bare = Node::Create("Bare", root);
    bare->AddComponent<UIFramework::CanvasSortingOrderModifier>();
    Node* panel = Node::Create("Panel", root);
    Canvas* canvas = panel->AddComponent<Canvas>();
    env.Global().Set("canvasModifier", panel->AddComponent<UIFramework::CanvasSortingOrderModifier>());
    // Enum values reach scripts as plain numbers, and the defaults are Relative with caching on.
    // The pass lists three modifiers, from Fx, Bare and Panel: the one without a canvas is still
    // collected and logs its error when its turn comes.
    Run(R"(
        local T = QV.UIFramework.RendererSortingOrderModifier.ApplyOrderType
        assert(T.Relative == 0 and T.Absolute == 1)
        assert(fxModifier.orderType == T.Relative and fxModifier.bCacheRenders)
        fxModifier.order = 7
        group:ApplySoringModifier(120)
        assert(#group.sortingOrderModifiers == 3, 'the bare canvas modifier is in the pass')
        assert(#fxModifier.renderers == 1)
        assert(canvasModifier.cachedCanvas ~= nil)
        fxModifier.orderType = T.Absolute
        fxModifier:ApplyOrder(500)
    )");
    // The absolute call replaced the earlier 127 with the modifier's own 7 and ignored 500. The
    // canvas modifier was not called again, so it still shows 120 from the group pass.
    EXPECT_EQ(7, renderer->SortingOrder());
    EXPECT_EQ(120, canvas->SortingOrder());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "CanvasSortingOrderModifier require Canvas component"));
}

TEST_F(SortingBindingTest, ScriptsSetSortingGroupsAndAdaptTransforms) {
    Node* node = Node::Create("Group");
    env.Global().Set("modifier", node->AddComponent<UISortingGroup::UISortingGroupModifier>());
    env.Global().Set("canvasGroup", node->AddComponent<UISortingGroup::CanvasSortingGroup>());
    Renderer* a = Node::Create("A", node)->AddComponent<Renderer>();
    Renderer* b = Node::Create("B", node)->AddComponent<Renderer>();
    // The canvas is on the modifier's own node before the script starts, yet the first
    // ApplySortingOrder returns the result for no canvas. It is not looked up; only assigning
    // targetCanvas makes it count.
    Canvas* canvas = node->AddComponent<Canvas>();
    env.Global().Set("a", a);
    env.Global().Set("b", b);
    env.Global().Set("canvas", canvas);
    Node* parent = engine::RectTransform::CreateNode("Parent");
    Node* self = engine::RectTransform::CreateNode("Self", parent);
    env.Global().Set("adapter", self->AddComponent<MultiTransformAdapter>());
    Node* preset = engine::RectTransform::CreateNode("Preset", parent);
    engine::RectTransform::Of(preset)->SetAnchoredPosition({5.0f, 6.0f});
    engine::RectTransform::Of(preset)->SetPivot({0.0f, 0.0f});
    env.Global().Set("preset", preset);
    // Lua tables turn into the C++ lists, and after removal modifiers reads as nil, not as an
    // empty table. With one preset, AdaptTo(5) is out of range and changes nothing. The second
    // argument may be left out.
    Run(R"(
        modifier.overrideSortingInOrder = 1
        modifier.renderers = {a, b}
        assert(modifier:ApplySortingOrder(20) == 1, 'without a canvas one less')
        modifier.targetCanvas = canvas
        assert(modifier:ApplySortingOrder(20) == 2)
        canvasGroup.modifiers = {modifier}
        assert(#canvasGroup.modifiers == 1)
        canvasGroup:SetSortingOrder(40)
        assert(canvasGroup.runtimeOrder == 40)
        canvasGroup:RemoveSortingGroupModifiers()
        assert(canvasGroup.modifiers == nil)
        adapter.m_Positions = {preset}
        adapter:AdaptTo(5)
        adapter:AdaptTo(0)
        adapter:AdaptTo(0, true)
    )");
    // Both calls used 20 + 1 as the start, so repeating them does not add up. The 40 given to
    // canvasGroup later reached neither the renderers nor the canvas.
    EXPECT_EQ(21, a->SortingOrder());
    EXPECT_EQ(22, b->SortingOrder());
    EXPECT_EQ(21, canvas->SortingOrder());
    EXPECT_EQ(glm::vec2(5.0f, 6.0f), engine::RectTransform::Of(self)->AnchoredPosition());
    EXPECT_EQ(glm::vec2(0.0f, 0.0f), engine::RectTransform::Of(self)->Pivot());
}

}  // namespace
}  // namespace QV::test
