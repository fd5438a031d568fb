// Scripts drive a page child's widgets through the page manager's rows, on a page from the real bundle.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/WebView.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/tests/page/ChildOpsWorld.h"
#include "ui/wrap_Ui.h"
#include "widgets/display/StarView.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/PassThroughButtons.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/tween/TweenGroup.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

class PageWidgetBindingTest : public ChildOpsWorld {
  protected:
    void SetUp() override {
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
    Add("Plain");
    auto* extension = Add("Ext")->AddComponent<NR::ClickButtonExtension>();
    engine::Node* runAll = Add("RunAll");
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
    const std::string missing = "childHash :" + std::to_string(Hash("Plain")) + ",没找到ClickButtonExtension";
    size_t logged = 0;
    for (const auto& line : log.Lines())
        if (line.type == engine::LogType::Error && line.text.find(missing) != std::string::npos) ++logged;
    EXPECT_EQ(2u, logged);
    EXPECT_TRUE(extension->isOnes);
    EXPECT_EQ(5, extension->shortClickAudio);
    ASSERT_TRUE(extension->longCalllback && extension->clickCalllback);
    extension->longCalllback();
    extension->clickCalllback();
    auto* button = runAll->GetComponent<NR::ClickButtonRunAllAction>();
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(1u, runAll->GetComponents<NR::ClickButtonRunAllAction>().size());
    button->onClick();
    RunScript(env, "assert(table.concat(calls, ',') == 'long,click,second', table.concat(calls, ','))");
}

TEST_F(PageWidgetBindingTest, BarAidAndTweenRowsFindTheirWidgets) {
    auto* slider = Add("Slider")->AddComponent<engine::Slider>();
    auto* stars = Add("Stars")->AddComponent<NR::StarView>();
    Add("Bare");
    engine::Node* hideNode = Add("Hide");
    hideNode->AddComponent<engine::CanvasGroup>();
    auto* hide = hideNode->AddComponent<NR::CanvasHideAid>();
    engine::Node* tweens = Add("Tweens");
    const auto tweenObject = [](engine::Node* node) {
        auto* object = node->AddComponent<NR::TweenObject>();
        object->TweenGroups = {std::make_shared<NR::TweenGroup>(), std::make_shared<NR::TweenGroup>()};
        return object;
    };
    NR::TweenObject* shown = tweenObject(engine::Node::Create("shown", tweens));
    engine::Node* hiddenNode = engine::Node::Create("hidden", tweens);
    NR::TweenObject* hidden = tweenObject(hiddenNode);
    hiddenNode->SetActive(false);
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
    EXPECT_EQ(0, hidden->currentPlayIndex);
}

TEST_F(PageWidgetBindingTest, TheWebRowsOpenAndCloseAndSetSpriteSkipsAClosedPage) {
    Add("Icon")->AddComponent<engine::Image>();
    engine::Node* web = Add("Web");
    Run(R"(
        local M = QV.QVFacade.PageMgr
        M:ShowWeb(id, QV.Utils.ToHash('Web'), 'https://pages.qv.example/')
    )");
    ASSERT_NE(nullptr, web->GetComponent<engine::WebView>());
    Run("QV.QVFacade.PageMgr:CloseWeb(id, QV.Utils.ToHash('Web'))");
    EXPECT_EQ(nullptr, web->GetComponent<engine::WebView>());
    bool unloaded = false;
    pages->UnloadPage(id, [&] { unloaded = true; });
    ASSERT_TRUE(FramesUntil([&] { return unloaded; }));
    Run(R"(
        local M = QV.QVFacade.PageMgr
        M:SetSprite(id, QV.Utils.ToHash('Icon'), nil)
        M:SetSprite(12345, QV.Utils.ToHash('Icon'), nil)
        assert(not pcall(M.SetImageGray, M, id, QV.Utils.ToHash('Icon'), true), 'the other rows still fail')
    )");
}

}  // namespace
}  // namespace QV::test
