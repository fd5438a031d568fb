// Scripts drive the layout aids through a real interpreter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "frame/tests/RunScript.h"
#include "widgets/layout/AtlasReferences.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/layout/HPLimitLineDrawer.h"
#include "widgets/layout/LayoutMarkers.h"
#include "widgets/layout/OnTransformDimensionChanged.h"
#include "widgets/layout/ScaleAids.h"
#include "widgets/layout/TextBgFitter.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Components are built and wired in C++, published to the interpreter as globals, and driven by
// one long script. The size change is then made from C++, and a second script reads the counters
// that the first one left behind in the same interpreter. The closing checks look at the C++ side,
// so a binding that only changed a script-side copy would fail here.
TEST(LayoutBindingTest, ScriptsDriveTheLayoutAids) {
    engine::Log::SetConsoleEnabled(false);
    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
    RegisterWidgetsScriptClasses(env);
    env.Global().Set("frame", std::function<void(int)>([&player](int n) {
                         for (int i = 0; i < n; ++i) player.RunFrame(0.02);
                     }));

    Node* page = RectTransform::CreateNode("page");
    page->AddComponent<engine::CanvasGroup>();
    env.Global().Set("hide", page->AddComponent<NR::CanvasHideAid>());
    auto* maker = Node::Create("maker")->AddComponent<NR::CustomItemLuaMaker>();
    maker->LuaChildren = {Node::Create("a")};
    env.Global().Set("maker", maker);
    auto texture = std::make_shared<engine::Texture>(4, 4);
    engine::Sprite star("star", texture, {0, 0, 4, 4});
    auto* atlas = Node::Create("atlas")->AddComponent<NR::AtlasReferences>();
    atlas->spriteNames = {"star"};
    // The name list and the sprite list each hold one entry. The same pointer is also published as
    // `star`, so the script can demand the very sprite back and not merely an equal one.
    atlas->sprites = {&star};
    env.Global().Set("atlas", atlas);
    env.Global().Set("star", &star);
    Node* tree = Node::Create("tree");
    // The leaf sits two levels below the tree, so a search that looks only at direct children
    // would not find it.
    Node::Create("leaf", Node::Create("branch", tree));
    env.Global().Set("tree", tree);
    Node* sized = RectTransform::CreateNode("sized");
    env.Global().Set("sizedListener", sized->AddComponent<UIFramework::OnTransformDimensionChanged>());
    env.Global().Set("sized", sized);
    Node* parent = RectTransform::CreateNode("parent");
    // The parent is 300 by 100. After UpdateScale the child is expected at 3 on x and y, with z
    // left at 1.
    RectTransform::Of(parent)->SetSizeDelta({300, 100});
    env.Global().Set("match", RectTransform::CreateNode("match", parent)->AddComponent<ScaleMatchWH>());
    engine::Material source("limit");
    Node* line = Node::Create("line");
    // The node stays inactive while its parts are added, so the drawer already has its image and
    // source material when activation runs its creation step.
    line->SetActive(false);
    line->AddComponent<engine::Image>();
    line->AddComponent<HPLimitLineDrawer>()->m_Material = &source;
    line->SetActive(true);
    env.Global().Set("limit", line->GetComponent<HPLimitLineDrawer>());
    env.Global().Set("fitter", Node::Create("fitter")->AddComponent<TextBgFitter>());
    env.Global().Set("area", Node::Create("area")->AddComponent<NR::SceneClickArea>());

    // Indices passed to bound methods count from 0, while lists and vectors seen from Lua count
    // from 1. So the maker's single child is Find(0), with -1 and 1 both giving nil, and `size[1]`
    // is the width. The two size handlers are only installed here; they run later, when the
    // rectangle changes.
    RunScript(env, R"(
        hide:Hide()
        assert(hide:GetIsHid() and hide.isHide and hide.canvasGroup ~= nil)
        hide:Show()
        assert(not hide:GetIsHid())
        hide:Awake()
        assert(#hide.uiEffects == 0)

        assert(maker:Find(0) ~= nil and maker:FindGameObject(0) == maker:Find(0))
        assert(maker:Find(-1) == nil and maker:Find(1) == nil)
        maker.ClassName = "ItemView"
        assert(maker.ClassName == "ItemView" and #maker.LuaChildren == 1)

        assert(atlas:GetSprite("star") == star)
        assert(atlas:GetSprite("comet") == nil)

        local F = QV.NR.FunctionUtil
        local leaf = F.FindChildRecursion(tree, "leaf")
        assert(leaf ~= nil and F.FindChildRecursion(tree, "none") == nil)
        F.Reset(leaf, tree)
        F.ResetLocal(leaf, tree)
        assert(not pcall(F.Reset, nil, tree))

        local sizes, rects = 0, 0
        sizedListener.OnSizeChanged = function(size) sizes = sizes + 1; assert(size[1] == 50) end
        sizedListener.OnSizeChangedRect = function(rect) rects = rects + 1; assert(rect == sized) end

        match:UpdateScale()
        limit:SetSepLine(0.3)
        limit:SetDotLine(0.6)
        assert(limit.m_Instance ~= nil)
        local width
        fitter:AddOnValueChanged(function(w) width = w end)
        assert(fitter.length == -1)
        assert(area.clickAreaType == 1)

        local holder = QV.NR.LuaChildrenComponents(tree)
        assert(holder.child == tree and #holder.types == 0 and holder.flags == 0)
        local single = QV.NR.SingleSprite("star", star)
        assert(single.name == "star" and single.sprite == star)
        _G.counts = function() return sizes, rects end
    )");
    // Both axes change in one call, which must reach each handler exactly once. The width of 50 is
    // what the size handler asserts.
    RectTransform::Of(sized)->SetSizeDelta({50, 50});
    // The counters are locals of the first script. The global `counts` closes over them together
    // with the handlers, which lets this separate chunk read the same variables.
    RunScript(env, R"(
        local sizes, rects = counts()
        assert(sizes == 1 and rects == 1, sizes .. " " .. rects)
    )");
    EXPECT_EQ(1.0f, page->GetComponent<engine::CanvasGroup>()->alpha);
    // The values are read from the drawer's material instance, which is where SetSepLine(0.3) and
    // SetDotLine(0.6) must have landed.
    EXPECT_FLOAT_EQ(0.3f, line->GetComponent<HPLimitLineDrawer>()->m_Instance->GetFloat("SepLinePercent"));
    EXPECT_FLOAT_EQ(0.6f, line->GetComponent<HPLimitLineDrawer>()->m_Instance->GetFloat("DotLinePercent"));
    EXPECT_EQ(glm::vec3(3, 3, 1), parent->Children()[0]->GetTransform().LocalScale());
    engine::Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace QV::test
