// Scripts drive the page root, page manager, page scripts and proxies through a real interpreter, on the
// real bundle: the bound operations, their errors and the tolerant forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/page/PageRoot.h"
#include "ui/tests/page/UiWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::test {
namespace {

// Works on the bare UiWorld with no page open, so the first page a test opens gets id 0, which the
// scripts use as a literal.
class PageScriptBindingTest : public UiWorld {
  protected:
    void SetUp() override {
        // The base comes first, since scripts reach the page manager through the facade it starts.
        UiWorld::SetUp();
        RegisterFrameScriptClasses(env);
        RegisterAssetsScriptClasses(env);
        RegisterUiScriptClasses(env);
        // Passed as strings, so scripts use the same paths that the fixture wrote into the
        // catalog.
        env.Global().Set("kPage", std::string(kPage));
        env.Global().Set("kProxy", std::string(kProxy));
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    // The length of a global table.
    int Len(const std::string& name) {
        // Run returns nothing, so the length travels back through a global. The name is pasted in
        // as a Lua expression and must refer to an existing table, because # on nil is an error.
        Run("__len = #" + name);
        return env.Global().Get<int>("__len");
    }
    binding::LuaEnv env;
};

TEST_F(PageScriptBindingTest, ScriptsOpenAddressAnimateAndClosePages) {
    Run(R"(
        local M = QV.QVFacade.PageMgr
        assert(M ~= nil and QV.NR.PageRoot.Instance ~= nil)
        ids = {}
        M:LoadPage(kPage, 0, function() ids[#ids + 1] = M:GetLastPageId() end)
    )");
    // The first load needs its bundle, so its callback comes on a later frame. The second load, in
    // the next chunk, finds the template loaded and calls back before LoadPage returns.
    ASSERT_TRUE(FramesUntil([&] { return Len("ids") == 1; }));
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        M:LoadPage(kPage, 2, function() ids[#ids + 1] = M:GetLastPageId() end)
        assert(#ids == 2 and ids[1] == 0 and ids[2] == 1, 'loaded templates open at once')
        local page = M:GetPageScript(0)
        assert(page.Id == 0 and page.path == kPage and page.enter == '')
        assert(page:GetChild(H('Head.Btn')) ~= nil and page:Exist(H('Bg')) and not page:Exist(1))
        assert(page:GetChild(1) == nil)
        assert(page:EqualKey(0, H('Head')))
        entered = 0
        M:PlayEnterAnim(0, function() entered = entered + 1 end)
        assert(entered == 1)
        M:Hide(0) M:Show(0) M:ShowOnTop(0)
        M:SetPageActiveByLayer(0, false)
        assert(not M:GetPageActiveByLayer(0))
        M:SetPageActive(0, true)
        assert(M:GetPageActive(0))
        M:SetCameraFlag(3)
        shot = false
        M:TryScreenshotWithLuaCallback(function() shot = true end)
        assert(shot and M:GetCurrentScreenshot() == nil)
        assert(M:GetUiCamera() ~= nil and M:GetUiFixedCanvas() ~= nil and M.GrayMat ~= nil)
        done = {}
        M:PlayPageAnim(0, 'Open', function(animator) done[#done + 1] = animator end)
        M:SetAnimCompleteListener(0, H('Head.Anim'), 'Pop', function() done[#done + 1] = 'pop' end)
        M:PlayChildAnim(0, H('Head.Anim'), 'Pop')
        proxied = false
        M:LoadPageProxy(0, kProxy, function() proxied = true end)
        page.runtimeOrder = 40
        page:RefreshSortingOrder()
        assert(page.canvas1 ~= nil)
    )");
    // Waits for both clips started above: Open lasts 0.5, about 25 frames of 0.02, and Pop 0.25,
    // about 13. The proxy load started in the same chunk gets these frames too, and the next chunk
    // checks that it finished.
    ASSERT_TRUE(FramesUntil([&] { return Len("done") == 2; }));
    // Bg's canvas has order 3 in the template, and the refresh adds the page's runtimeOrder of 40.
    // The result is 43, and subtracting 40 gives back the template's value.
    EXPECT_EQ(
        3,
        pages->GetPageScript(0)->GetNode()->FindChild("Bg")->GetComponent<engine::Canvas>()->SortingOrder() -
            40);
    // Unloading calls back at once. The closed id then yields nil from GetPageScript, whereas an
    // id that was never issued raises an error, as the next test shows.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        assert(proxied, 'the proxy came in')
        local proxy = M:GetPageScript(0).proxyPaths
        assert(#proxy == 1 and proxy[1] == kProxy)
        closed = false
        M:UnloadPage(1, function() closed = true end)
        assert(closed and M:GetPageScript(1) == nil)
    )");
}

TEST_F(PageScriptBindingTest, BadIdsRaiseScriptErrorsAndTheTolerantFormsDoNot) {
    // The returned id is ignored because the first page has id 0. The script closes that page at
    // once, so 0 then stands for an id that was used and released.
    Open(kPlainPage);
    // The loop covers three kinds of bad id: negative, already closed and never issued. Hide,
    // UnloadPage and PlayPageAnim raise an error for each of them, while the SetPageActive calls
    // do nothing and their getters return false. For loads, a template without PageScript is an
    // error, an unknown path gives nil, and an empty path never calls back.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        M:UnloadPage(0, nil)
        for _, id in ipairs({-1, 0, 5}) do
            local ok, err = pcall(M.Hide, M, id)
            assert(not ok and tostring(err):find('[PageManager]', 1, true), tostring(err))
            assert(not pcall(M.UnloadPage, M, id, nil))
            assert(not pcall(M.PlayPageAnim, M, id, 'Open'))
            M:SetPageActive(id, true)
            M:SetPageActiveByLayer(id, true)
            assert(M:GetPageActive(id) == false and M:GetPageActiveByLayer(id) == false)
        end
        assert(M:GetPageScript(0) == nil)
        M:LoadPageProxy(0, kProxy)
        assert(not pcall(M.GetPageScript, M, 5))
        assert(not pcall(M.LoadPageSync, M, 'ui/NoScript.prefab', 0))
        assert(M:LoadPageSync('ui/Gone.prefab', 0) == nil)
        local seen = false
        M:LoadPage('', 0, function() seen = true end)
        assert(not seen)
    )");
    // Id 0 was released once by the valid unload. The failed unload in the loop must not queue it
    // a second time, or two later pages could be given the same id, and the failed loads must not
    // use it up.
    EXPECT_EQ((std::deque<int>{0}), pages->UnusedIds());
}

TEST_F(PageScriptBindingTest, ThePageRootAndChildMapsFromScripts) {
    // A bare tree of nodes with no page script, as the child maps are built from names alone. Keys
    // are dotted paths below the root, so Btn becomes "Head.Btn" and the root itself has no entry.
    engine::Node* tree = engine::Node::Create("root");
    engine::Node* head = engine::Node::Create("Head", tree);
    engine::Node::Create("Btn", head);
    engine::Node::Create("Icon", head);
    engine::Node::Create("Bg", tree);
    env.Global().Set("tree", tree);
    // The point (960, 540) is the centre of the 1920 x 1080 screen, so it must map to about 0, 0
    // in the world. Without a camera GetWorldToScreen returns zeros instead of raising an error.
    // The name map, the hash map and the filled table must all hold the same nodes, which is why
    // their entries are compared with each other.
    Run(R"(
        local R = QV.NR.PageRoot.Instance
        assert(R.hudRoot ~= nil and R.normalRoot ~= nil and R.shrinkRoot ~= nil and R.uiCamera ~= nil)
        assert(R:GetHUDLayer(2) == R.Layers[2] and R:GetHUDLayer(4) == nil)
        local names = QV.NR.PageRoot.hudLayerNames
        assert(#names == 4 and names[1] == 'HeroBar')
        R:SetHUDActive(false)
        R:SetUICameraAsOverlay()
        R:SetUICameraAsBase()
        R:HideSceneCamera() R:ShowSceneCamera() R:ResetSceneCamera()
        local p = R:GetWorldToScreen(1, 2, 3, nil)
        assert(#p == 3 and p[1] == 0 and p[2] == 0 and p[3] == 0, 'no camera: zero')
        local s = R:GetScreenToWorld(960, 540, 1000, R.uiCamera)
        assert(math.abs(s[1]) < 0.01 and math.abs(s[2]) < 0.01)
        assert(#R:GetWorldToHUD(0, 0, 0, R.uiCamera) == 3)
        R:InitPointerEffect()
        assert(R.pointerEffectAid ~= nil)
        R:SetLongPressEffectActive(true)
        R:SetLongPressEffectActive(false, 1)
        R.pointerEffectAid:CreateClickEffect({0, 0})
        assert(R.pointerEffectAid.PlayingCount == 1)
        R:AnchorPage(tree, 4)
        local names = QV.NR.PageManager.GenAllChildNameMap(tree)
        assert(names['Head'] ~= nil and names['Head.Btn'] ~= nil and names['Head.Icon'] ~= nil and names['Bg'] ~= nil)
        assert(names['root'] == nil)
        local hashes = QV.NR.PageManager.GenAllChildHashNameMap(tree)
        assert(hashes[QV.Utils.ToHash('Head.Btn')] == names['Head.Btn'])
        local t = {}
        QV.NR.PageManager.GenAllChildLuaTable(t, tree)
        assert(t['Head.Icon'] == names['Head.Icon'])
        R:Destroy()
    )");
    // SetHUDActive(false) hides the HUD through its canvas group's alpha, and no later call in the
    // chunk shows it again.
    EXPECT_EQ(0.0f, NR::PageRoot::Instance()->hudCanvasGroup->alpha);
}

// The root's enumerations are tables of their names: pages anchored by name land in those layers, whose
// canvases sort as the sort table says.
TEST_F(PageScriptBindingTest, ScriptsAnchorPagesByTheLayerTypesNames) {
    // The order matters: the index in this list is the expected layer number, and the layers,
    // sorts and script tables below follow the same order.
    const char* names[] = {"normal", "fixedd", "popup", "shrink"};
    // Hides the fixture's page manager of the same name for the rest of this test.
    std::vector<engine::Node*> pages;
    for (const char* name : names) {
        pages.push_back(engine::RectTransform::CreateNode(name));
        // Each node becomes a global under its layer's name, which is how the chunk can write
        // normal or popup as a bare variable.
        env.Global().Set(name, pages.back());
    }
    // The tables sorts, depths and numbers are left global so that the C++ loop below can read
    // them. A name that isn't in the enumeration reads as nil.
    Run(R"(
        local P = QV.NR.PageRoot
        local R = P.Instance
        R:AnchorPage(normal, P.LayerType.normal)
        R:AnchorPage(fixedd, P.LayerType.fixedd)
        R:AnchorPage(popup, P.LayerType.popup)
        R:AnchorPage(shrink, P.LayerType.shrink)
        sorts = {P.LayerTypeSort.normalSort, P.LayerTypeSort.fixedSort, P.LayerTypeSort.popupSort,
                 P.LayerTypeSort.shrinkSort}
        depths = {P.LayerTypeZ.normalZ, P.LayerTypeZ.fixedZ, P.LayerTypeZ.popupZ, P.LayerTypeZ.shrinkZ}
        numbers = {P.LayerType.normal, P.LayerType.fixedd, P.LayerType.popup, P.LayerType.shrink}
        assert(P.LayerType.nothing == nil)
    )");
    NR::PageRoot* root = NR::PageRoot::Instance();
    const engine::Node* layers[] = {root->normalRoot.Get(), root->fixedRoot.Get(), root->popupRoot.Get(),
                                    root->shrinkRoot.Get()};
    // Sort order doesn't follow layer number: fixedd is layer 1 but sorts highest at 4000, above
    // popup at 2000 and shrink at 1000.
    const int sorts[] = {0, 4000, 2000, 1000};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(layers[i], pages[i]->Parent());
        // Lua arrays start at 1, hence i + 1, while the layer numbers themselves start at 0.
        EXPECT_EQ(i, env.Global().GetTable("numbers").Get<int>(i + 1));
        EXPECT_EQ(sorts[i], env.Global().GetTable("sorts").Get<int>(i + 1));
        // Compares the canvas that is really in the scene with the same figure, so the script
        // table and the layers can't drift apart.
        EXPECT_EQ(sorts[i], layers[i]->GetComponent<engine::Canvas>()->SortingOrder());
        EXPECT_EQ(0, env.Global().GetTable("depths").Get<int>(i + 1));
    }
}

TEST_F(PageScriptBindingTest, PageScriptAndProxyMembersFromScripts) {
    const int id = Open(kPage);
    env.Global().Set("id", id);
    // Key 77 is arbitrary and is added and removed by hand, to show that the child map can be
    // edited at run time. GetPageComponent looks only at the page's own node: the PageProxy sits
    // on the child Slot, so asking for it gives nil.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        local page = M:GetPageScript(id)
        assert(page.anim ~= nil and page.enterAnimDuration == 0.75)
        local slot = page.children[1]
        page:AddChild(77, slot)
        assert(page:GetChild(77) == slot)
        page:RemoveChild(77)
        assert(not page:Exist(77))
        assert(not pcall(page.EqualKey, page, -1, 0))
        seen = {}
        page:SetEnterEvent(function() seen[#seen + 1] = 'enter' end)
        page:PlayEnter()
        page:PlayAnim('Open', page.anim, 0, function() seen[#seen + 1] = 'open' end)
        page:SetAnimCompleteListener('Idle', page.anim, function() seen[#seen + 1] = 'idle' end)
        page:GetSortingTargets(true)
        page:ApplySortingOrder()
        page:AddSortingTarget(slot)
        assert(page:TargetCanvasCount() >= 1)
        local targets = page.targetCanvas
        assert(#targets == page:TargetCanvasCount() and targets[1].canvas ~= nil)
        assert(type(targets[1].originalOrder) == 'number' and #page.targetRenderers >= 0)
        assert(M:GetPageComponent(id, 'PageScript') == page and M:GetPageComponent(id, 'Animator') == page.anim)
        assert(M:GetPageComponent(id, 'PageProxy') == nil)
        loaded = false
        page:LoadPageProxy(kProxy, function() loaded = true end)
    )");
    // The enter action and the end of Open, 0.5 long, supply the two entries. The frames run here
    // also let the proxy load finish, which the next chunk asserts.
    ASSERT_TRUE(FramesUntil([&] { return Len("seen") == 2; }));
    // The proxy is filed under the hash of its place, "Slot", and its children join the page's own
    // map, so the page finds Icon by the proxy's key. OnDestroy is called by hand while the page
    // still exists, so that the PlayExit after it shows the exit action is gone.
    Run(R"(
        local page = QV.QVFacade.PageMgr:GetPageScript(id)
        assert(loaded)
        local proxy = page.proxyMap[QV.Utils.ToHash('Slot')]
        assert(proxy.parentRootPath == 'Slot' and #proxy.childrenKey == 1 and #proxy.children == 1)
        assert(page:GetChild(proxy.childrenKey[1]) == proxy.children[1])
        page:SetExitEvent(function() seen[#seen + 1] = 'exit' end)
        page:OnDestroy()
        page:PlayExit()
        assert(seen[#seen] ~= 'exit', 'the clean-up dropped the exit action')
    )");
}

}  // namespace
}  // namespace QV::test
