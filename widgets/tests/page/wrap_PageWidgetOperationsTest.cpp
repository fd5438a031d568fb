// Scripts drive a page child's widgets through the page manager's rows, on a page from the real bundle.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/preload/ResourcePrealoder.h"
#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/WebView.h"
#include "frame/facade/QVFacade.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/page/PageRoot.h"
#include "ui/tests/page/ChildOpsWorld.h"
#include "ui/wrap_Ui.h"
#include "widgets/display/CombineItemPrefab.h"
#include "widgets/display/StarView.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/PassThroughButtons.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/nav/TabBar.h"
#include "widgets/tween/TweenGroup.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

// The base world supplies the loaded page, its id and the helpers that add children and run
// frames. This class puts an interpreter on top, with the frame, asset, UI and widget classes
// registered. A test adds named children in C++, and its script reaches them as a page script
// would, by page id and name hash through `PageMgr`. The effects are then checked on the
// components themselves.
class PageWidgetBindingTest : public ChildOpsWorld {
  protected:
    void SetUp() override {
        // The base set-up has to come first, because the page id published at the end of this
        // method is used by every script as the key to its page.
        ChildOpsWorld::SetUp();
        RegisterFrameScriptClasses(env);
        RegisterAssetsScriptClasses(env);
        RegisterUiScriptClasses(env);
        RegisterWidgetsScriptClasses(env);
        env.Global().Set("id", id);
    }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    binding::LuaEnv env;
};

TEST_F(PageWidgetBindingTest, ClickRowsReachTheExtensionAndTheRunAllButton) {
    engine::LogCapture log;
    // This child deliberately has no extension, to show what the click rows do without one.
    Add("Plain");
    auto* extension = Add("Ext")->AddComponent<NR::ClickButtonExtension>();
    engine::Node* runAll = Add("RunAll");
    // Two failures are told apart. A child that exists but lacks the widget only logs an error or
    // returns nil, so the script goes on. A hash that names no child raises an error, which is why
    // that call goes through pcall with `M` passed explicitly as the receiver. The second action
    // given to 'RunAll' replaces the first.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        calls = {}
        M:AddLongClickBtnAction(id, H('Plain'), function() end, true, 1, 2)
        M:RemoveDobleClickAction(id, H('Plain'))
        M:AddLongClickBtnAction(id, H('Ext'), function() calls[#calls + 1] = 'long' end, true, 5, 6)
        M:AddOnClickActionByClickBtnExtension(id, H('Ext'), function() calls[#calls + 1] = 'click' end)
        M:AddClickBtnRunAllAction(id, H('RunAll'), function() calls[#calls + 1] = 'first' end)
        M:AddClickBtnRunAllAction(id, H('RunAll'), function() calls[#calls + 1] = 'second' end)
        assert(M:GetTouchBox(id, H('Plain')) == nil and M:GetCustomButton(id, H('Plain')) == nil)
        local ok, err = pcall(M.AddLongClickBtnAction, M, id, H('Nowhere'), function() end, true, 1, 2)
        assert(not ok, 'an unknown child fails the call')
    )");
    // The message carries the hash of 'Plain', so errors about other children are not counted. Two
    // are expected: one from adding the long click and one from removing the double click. The two
    // getters that return nil add none.
    const std::string missing = "childHash :" + std::to_string(Hash("Plain")) + ",没找到ClickButtonExtension";
    size_t logged = 0;
    for (const auto& line : log.Lines())
        if (line.type == engine::LogType::Error && line.text.find(missing) != std::string::npos) ++logged;
    EXPECT_EQ(2u, logged);
    EXPECT_TRUE(extension->isOnes);
    // Of the two numbers passed, 5 and 6, the first ends up as the short click sound.
    EXPECT_EQ(5, extension->shortClickAudio);
    // The callbacks are invoked directly below, so the test stops here if either of them was not
    // set.
    ASSERT_TRUE(extension->longCalllback && extension->clickCalllback);
    extension->longCalllback();
    extension->clickCalllback();
    auto* button = runAll->GetComponent<NR::ClickButtonRunAllAction>();
    ASSERT_NE(nullptr, button);
    // The child had no such component at the start. The first call adds it, and the second must
    // reuse it instead of adding another.
    EXPECT_EQ(1u, runAll->GetComponents<NR::ClickButtonRunAllAction>().size());
    button->onClick();
    // The callbacks were only stored by the script and ran from C++ in this order. 'first' is
    // missing because it was replaced.
    RunScript(env, "assert(table.concat(calls, ',') == 'long,click,second', table.concat(calls, ','))");
}

TEST_F(PageWidgetBindingTest, BarAidAndTweenRowsFindTheirWidgets) {
    auto* slider = Add("Slider")->AddComponent<engine::Slider>();
    auto* stars = Add("Stars")->AddComponent<NR::StarView>();
    // With no widget at all, this child shows which rows tolerate that and which ones fail.
    Add("Bare");
    engine::Node* hideNode = Add("Hide");
    hideNode->AddComponent<engine::CanvasGroup>();
    auto* hide = hideNode->AddComponent<NR::CanvasHideAid>();
    engine::Node* tweens = Add("Tweens");
    const auto tweenObject = [](engine::Node* node) {
        auto* object = node->AddComponent<NR::TweenObject>();
        // There are two groups, so the index 1 used by the script is valid and differs from the
        // initial 0.
        object->TweenGroups = {std::make_shared<NR::TweenGroup>(), std::make_shared<NR::TweenGroup>()};
        return object;
    };
    NR::TweenObject* shown = tweenObject(engine::Node::Create("shown", tweens));
    engine::Node* hiddenNode = engine::Node::Create("hidden", tweens);
    NR::TweenObject* hidden = tweenObject(hiddenNode);
    // The object is complete but inactive, so its index shows whether playing the children passes
    // over inactive ones.
    hiddenNode->SetActive(false);
    // SetHideAidValue takes visibility, not hiding: false hides and true shows. On the bare child,
    // the slider and tween rows do nothing and the grid getter gives nil. The four rows in the
    // loop raise an error containing 'has no', and the hide query raises one too, since it has no
    // answer to give.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        M:SetStarLevel(id, H('Stars'), 7)
        M:SetSliderValue(id, H('Slider'), 0.75)
        M:SetSliderValue(id, H('Bare'), 0.5)
        M:SetHideAidValue(id, H('Hide'), false)
        assert(M:GetHideAidIsHide(id, H('Hide')))
        M:SetHideAidValue(id, H('Hide'), true)
        assert(not M:GetHideAidIsHide(id, H('Hide')))
        M:PlayChildrenTweenObj(id, H('Tweens'), 1)
        M:PlayChildrenTweenObj(id, H('Bare'), 1)
        assert(M:GetScrollGridList(id, H('Bare')) == nil)
        for _, row in ipairs({'SwitchIcon', 'SwitchFontMaterial', 'SwitchColor', 'SetStarLevel'}) do
            local ok, err = pcall(M[row], M, id, H('Bare'), 1)
            assert(not ok and tostring(err):find('has no'), row .. ': ' .. tostring(err))
        end
        assert(not pcall(M.GetHideAidIsHide, M, id, H('Bare')))
    )");
    EXPECT_FLOAT_EQ(0.75f, slider->value);
    EXPECT_EQ(7, stars->level);
    EXPECT_FALSE(hide->isHide);
    EXPECT_EQ(1, shown->currentPlayIndex);
    // The inactive object stays at its initial index, while its active sibling moved to 1.
    EXPECT_EQ(0, hidden->currentPlayIndex);
}

TEST_F(PageWidgetBindingTest, TheWebRowsOpenAndCloseAndSetSpriteSkipsAClosedPage) {
    Add("Icon")->AddComponent<engine::Image>();
    engine::Node* web = Add("Web");
    Run(R"(
        local M = QV.QVFacade.PageMgr
        M:ShowWeb(id, QV.Utils.ToHash('Web'), 'https://pages.qv.example/')
    )");
    // The child started without a web view, so opening the page added the component.
    ASSERT_NE(nullptr, web->GetComponent<engine::WebView>());
    Run("QV.QVFacade.PageMgr:CloseWeb(id, QV.Utils.ToHash('Web'))");
    // No frame is run after closing, so the component must be gone as soon as the call returns.
    EXPECT_EQ(nullptr, web->GetComponent<engine::WebView>());
    bool unloaded = false;
    pages->UnloadPage(id, [&] { unloaded = true; });
    // Unloading reports back through its callback, so frames are run until it has, and only then
    // is the page treated as closed.
    ASSERT_TRUE(FramesUntil([&] { return unloaded; }));
    // A page that was closed and an id that was never opened are treated alike: SetSprite returns
    // without an error for both. SetImageGray, on the same closed page, still raises one.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        M:SetSprite(id, QV.Utils.ToHash('Icon'), nil)
        M:SetSprite(12345, QV.Utils.ToHash('Icon'), nil)
        assert(not pcall(M.SetImageGray, M, id, QV.Utils.ToHash('Icon'), true), 'the other rows still fail')
    )");
}

TEST_F(PageWidgetBindingTest, TabRowsSetTheActionAndSelectAsAClick) {
    engine::Node* tabs = Add("Tabs");
    // The bar is kept inactive until its three tabs exist, because it collects them when it is
    // created.
    tabs->SetActive(false);
    std::vector<engine::Button*> buttons;
    for (const char* name : {"a", "b", "c"}) {
        engine::Node* tab = engine::RectTransform::CreateNode(name, tabs);
        tab->AddComponent<NR::TabBarChild>();
        buttons.push_back(tab->AddComponent<engine::Button>());
    }
    auto* bar = tabs->AddComponent<NR::TabBar>();
    tabs->SetActive(true);
    Add("Bare");
    env.Global().Set("click",
                     std::function<void(int)>([&](int i) { buttons[static_cast<size_t>(i)]->Click(); }));
    // The row runs the same action as a click. Selecting 2 twice reports it once, since the second
    // call names the current tab, and the click on 0 adds the second entry, giving '2,0'. Rows
    // whose widget is missing raise an error.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        told = {}
        M:SetTabBarClickListener(id, H('Tabs'), function(i) told[#told + 1] = i end)
        M:SetTabBarIndex(id, H('Tabs'), 2)
        M:SetTabBarIndex(id, H('Tabs'), 2)
        click(0)
        assert(table.concat(told, ',') == '2,0', table.concat(told, ','))
        for _, row in ipairs({'SetTabBarIndex', 'SetItem'}) do
            assert(not pcall(M[row], M, id, H('Bare'), 1), row .. ' needs its widget')
        end
    )");
    EXPECT_EQ(0, bar->selectIndex);
}

TEST_F(PageWidgetBindingTest, ItemRowReusesTheIconAndTheComposerGivesItsLayersBack) {
    ResourcePrealoder* preloader = QVFacade::ResPreloader();
    ASSERT_NE(nullptr, preloader);
    engine::Node* holder = Add("Item");
    engine::Node* icon = engine::RectTransform::CreateNode("icon", holder);
    // The composer's paths and slots are filled in before activation runs its creation step.
    icon->SetActive(false);
    auto* composer = icon->AddComponent<NR::CombineItemPrefab>();
    composer->Item.Paths = {kClick, kLongPress};
    // Objs holds the created object for each path, so its size has to match the number of paths.
    composer->Item.Objs.resize(2);
    composer->Effect.Paths = {kClick, kLongPress};
    composer->Effect.Objs.resize(2);
    icon->SetActive(true);
    env.Global().Set("composer", composer);
    // This counts the preloader's live instances, which shows both unwanted loads and objects that
    // were never given back.
    env.Global().Set("made",
                     std::function<int()>([&] { return static_cast<int>(preloader->InstanceCount()); }));
    // The count tells the story. The first icon makes 1, and asking again keeps 1. Switching to
    // index 1 returns the old icon first, so it is still 1. Effects 1 and 0 stay side by side,
    // giving 2 and then 3. Index 2, index -1 and the layer without paths give nil and load
    // nothing. Emptying the effect layer leaves only the icon, so 1. Destroy brings it to 0, and
    // calling it twice runs the callback once.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        local T = QV.NR.CombineItemPrefab.ItemCombineType
        local first = M:SetItem(id, H('Item'), 0)
        assert(first ~= nil and made() == 1)
        assert(M:SetItem(id, H('Item'), 0) == first and made() == 1, 'the same icon, no new load')
        local second = M:SetItem(id, H('Item'), 1)
        assert(second ~= first and made() == 1, 'the old icon went back first')
        assert(not pcall(M.SetItem, M, id, H('Item'), 2), 'no icon there fails the row')

        local effect = composer:SetObj(T.Effect, 1)
        assert(effect ~= nil and composer:SetObj(T.Effect, 1) == effect and made() == 2)
        composer:SetObj(T.Effect, 0)
        assert(made() == 3)
        assert(composer:SetObj(T.Effect, 2) == nil and composer:SetObj(T.Addition, 0) == nil)
        assert(composer:SetObj(T.Effect, -1) == nil and made() == 3, 'outside the layer: none')
        composer:DestroyObj(T.Effect, {})
        assert(made() == 1, 'every effect slot emptied')
        gone = 0
        composer:SetOnDestroyCallback(function() gone = gone + 1 end)
        composer:Destroy()
        composer:Destroy()
        assert(gone == 1 and made() == 0)
    )");
}

// The grey material comes from the page manager, which loads it from the bundle.
TEST_F(PageWidgetBindingTest, ImagesTakeThePageGrayMaterialAndStarsGreyInTheFrameThatMadeThem) {
    // The test compares addresses, so it needs the manager's own material and not an equal one.
    auto* gray = dynamic_cast<engine::Material*>(pages->GrayMat());
    ASSERT_NE(nullptr, gray);
    auto* icon = Add("Icon")->AddComponent<engine::Image>();
    engine::Node* tree = Add("Tree");
    auto* inner = engine::RectTransform::CreateNode("inner", tree)->AddComponent<engine::Image>();
    engine::Node* off = engine::RectTransform::CreateNode("off", tree);
    auto* hidden = off->AddComponent<engine::Image>();
    // This image is inactive, to show that greying a whole tree leaves such images alone.
    off->SetActive(false);

    engine::Node* starsNode = Add("Stars");
    starsNode->SetActive(false);
    engine::Node* star = engine::RectTransform::CreateNode("star", starsNode);
    star->AddComponent<engine::Image>();
    // The star is the template for the copies placed under `content`, and it stays inactive
    // itself.
    star->SetActive(false);
    engine::Node* content = engine::RectTransform::CreateNode("content", starsNode);
    engine::Node* badge = engine::RectTransform::CreateNode("badge", starsNode);
    badge->AddComponent<engine::CanvasGroup>();
    auto* badgeImage = badge->AddComponent<engine::Image>();
    auto* stars = starsNode->AddComponent<NR::StarView>();
    stars->lowStar = star;
    stars->content = content;
    // The badge is a separate image outside the copies, so it shows that SetGray reaches more than
    // the stars.
    stars->overflowHide = badge->AddComponent<NR::CanvasHideAid>();
    starsNode->SetActive(true);
    // One frame lets the view finish its first update, so that the script's calls alone decide
    // what happens next.
    Frame();

    env.Global().Set("stars", stars);
    env.Global().Set("tree", tree);
    env.Global().Set("frame", std::function<void()>([this] { Frame(); }));
    // This counts the copies that use the grey material and also checks their number: either none
    // or exactly three.
    env.Global().Set("greyStars", std::function<int()>([&] {
                         int grey = 0;
                         for (engine::Node* copy : content->Children())
                             if (copy->GetComponent<engine::Image>()->AssignedMaterial() == gray) ++grey;
                         EXPECT_EQ(content->Children().size() > 0 ? 3u : 0u, content->Children().size());
                         return grey;
                     }));
    // The grey call comes before the level is set, when no star exists yet, and must still apply
    // to the three made in the next frame. It does not last beyond that: after going to 0 and back
    // to 3, the new copies carry the template's material and the count of grey ones is 0.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        M:SetImageGray(id, H('Icon'), true)
        QV.NR.ComponentUtils.SetTransformGray(tree, true)
        stars:SetGray(true)
        M:SetStarLevel(id, H('Stars'), 3)
        frame()
        assert(greyStars() == 3, 'made and greyed in one frame')
        stars.level = 0
        frame()
        stars.level = 3
        frame()
        assert(greyStars() == 0, 'a later level shows the template look')
    )");
    EXPECT_EQ(gray, icon->AssignedMaterial());
    EXPECT_EQ(gray, inner->AssignedMaterial());
    EXPECT_EQ(nullptr, hidden->AssignedMaterial()) << "inactive images stay";
    EXPECT_EQ(gray, badgeImage->AssignedMaterial());
    // Changing the material must also mark the image as changed, not just store the new value.
    EXPECT_GT(icon->MaterialDirtyCount(), 0);
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        M:SetImageGray(id, H('Icon'), false)
        QV.NR.ComponentUtils.SetTransformGray(tree, false)
    )");
    // Switching grey off puts back the empty material these images had before.
    EXPECT_EQ(nullptr, icon->AssignedMaterial());
    EXPECT_EQ(nullptr, inner->AssignedMaterial());
}

TEST_F(PageWidgetBindingTest, WorldToUIPostionLandsInTheNormalLayersSpace) {
    NR::PageRoot* root = NR::PageRoot::Instance();
    ASSERT_NE(nullptr, root);
    engine::Node* layer = root->normalRoot.Get();
    ASSERT_NE(nullptr, layer);
    // A point of the normal layer seen through the page camera comes back as the same local point.
    engine::Node* marker = engine::RectTransform::CreateNode("marker", layer);
    // The coordinates differ in size and sign, so swapped axes or a lost sign would show.
    marker->GetTransform().SetLocalPosition({30, -40, 0});
    env.Global().Set("camera", root->uiCamera.Get());
    // The world position is taken after the marker has been moved, so it describes the same point
    // as the local one.
    env.Global().Set("world", marker->GetTransform().Position());
    // The test goes from local to world in C++ and lets the binding go back through the camera.
    // The result should be 30 and -40 within 0.001, hence the `+ 40` for y, and z must be exactly
    // 0.
    Run(R"(
        local p = QV.NR.ComponentUtils.WorldToUIPostion(camera, world)
        assert(math.abs(p[1] - 30) < 1e-3 and math.abs(p[2] + 40) < 1e-3 and p[3] == 0,
               p[1] .. ', ' .. p[2] .. ', ' .. p[3])
    )");
}

TEST_F(PageWidgetBindingTest, GetSpriteFromPreloadCoversTheWholeTextureFromItsCorner) {
    engine::LogCapture log;
    engine::Sprite* made = nullptr;
    // The script hands the sprite over through this function, as it arrives in a callback that may
    // run after the script has ended.
    env.Global().Set("keep", std::function<void(engine::Sprite*)>([&](engine::Sprite* s) { made = s; }));
    env.Global().Set("icon", std::string(kIcon));
    env.Global().Set("page", std::string(kPage));
    // The first request names a page template. Its callback must never run, and it raises an error
    // if it does. The second names a real texture and delivers the sprite.
    Run(R"(
        local U = QV.NR.ComponentUtils
        U.GetSpriteFromPreload(QV.QVFacade.ResPreloader, page, function() error('a template is no texture') end)
        U.GetSpriteFromPreload(QV.QVFacade.ResPreloader, icon, function(s) keep(s) end)
    )");
    // Loading may take several frames, and the pointer must be set before the checks below use it.
    ASSERT_TRUE(FramesUntil([&] { return made != nullptr; }));
    // The rectangle starts at the corner and spans 64 by 32, and the pivot is that same corner and
    // not the centre.
    EXPECT_EQ((engine::Rect{0, 0, 64, 32}), made->GetRect());
    EXPECT_EQ(glm::vec2(0.0f), made->Pivot());
    EXPECT_EQ(64, made->GetTexture()->Width());
    // The refused template leaves its trace only in the log, since its callback is never called.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "is not a texture"));
}

}  // namespace
}  // namespace QV::test
