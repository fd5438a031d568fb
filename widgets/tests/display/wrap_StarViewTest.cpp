// Scripts set a star view's level and grey look; the view draws them on its next frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/tests/RunScript.h"
#include "widgets/display/StarView.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Builds a whole view in the constructor and gives scripts small probes for it, so a test can set
// a level, run a frame and look at the result.
class StarViewBinding : public testing::Test {
  protected:
    StarViewBinding() {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();  // copies of the star template are made through templates
        RegisterWidgetsScriptClasses(env);
        // One call is one frame of 20 ms. The tests depend on this step, since a new level is not
        // drawn inside the assignment.
        env.Global().Set("frame", std::function<void()>([this] { player.RunFrame(0.02); }));
        star = RectTransform::CreateNode("star");
        // The star's 20 by 10 sets the 2:1 aspect that the cell sizes are checked against.
        RectTransform::Of(star)->SetSizeDelta({20, 10});
        star->AddComponent<engine::Image>();
        Node* root = RectTransform::CreateNode("view");
        content = RectTransform::CreateNode("content", root);
        RectTransform::Of(content)->SetSizeDelta({200, 30});
        grid = content->AddComponent<engine::GridLayoutGroup>();
        // The badge carries its image, its canvas group and the hide aid on one node, with the
        // count text on a child. The view is given the hide aid alone and has to find the image
        // and the text from there.
        badge = RectTransform::CreateNode("badge", root);
        badge->AddComponent<engine::CanvasGroup>();
        badge->AddComponent<engine::Image>();
        hide = badge->AddComponent<NR::CanvasHideAid>();
        text = RectTransform::CreateNode("count", badge)->AddComponent<engine::RichText>();
        // Kept inactive until the view's fields are set, so it never becomes active without its
        // star, content and level.
        root->SetActive(false);
        view = root->AddComponent<NR::StarView>();
        view->lowStar = star;
        view->content = content;
        view->overflowHide = hide;
        view->level = 2;
        root->SetActive(true);
        env.Global().Set("view", view);
        // Counts the children of content. The star template stands outside it, so only the copies
        // are counted.
        env.Global().Set(
            "stars", std::function<int()>([this] { return static_cast<int>(content->Children().size()); }));
        // Reads the hide aid's own flag, not the active state of the badge's node.
        env.Global().Set("badgeShown", std::function<bool()>([this] { return !hide->isHide; }));
        env.Global().Set("badgeText", std::function<std::string()>([this] { return text->GetText(); }));
    }
    ~StarViewBinding() override { engine::Log::SetConsoleEnabled(true); }

    engine::Player player;
    binding::LuaEnv env;
    Node* star = nullptr;
    Node* content = nullptr;
    Node* badge = nullptr;
    engine::GridLayoutGroup* grid = nullptr;
    NR::CanvasHideAid* hide = nullptr;
    engine::RichText* text = nullptr;
    NR::StarView* view = nullptr;
};

// Walks through levels 2, 8, 3 and 0. Level 8 replaces the stars with the badge reading 3, level 3
// brings three stars back and hides the badge, and level 0 shows neither. Going down from 8 to 3
// also proves that the badge is taken away again.
TEST_F(StarViewBinding, LevelsDrawOnTheNextFrameAsStarsOrTheBadge) {
    RunScript(env, R"(
        frame()
        assert(stars() == 2 and not badgeShown(), stars() .. tostring(badgeShown()))
        assert(view.overflow ~= nil and view.overflowText ~= nil, 'found from the hide aid')
        view.level = 8
        assert(stars() == 2, 'nothing inside the call')
        frame()
        assert(stars() == 0 and badgeShown() and badgeText() == '3', stars() .. ' ' .. badgeText())
        view.level = 3
        frame()
        assert(stars() == 3 and not badgeShown())
        view.level = 0
        frame()
        assert(stars() == 0 and not badgeShown())
        view:SetAlignment(4)
    )");
    // No frame runs between SetAlignment(4) and this check, so unlike the level the alignment has
    // to reach the grid inside the call.
    EXPECT_EQ(engine::TextAnchor::MiddleCenter, grid->childAlignment);
    // The cell keeps the star's 2:1 aspect and fills the content's 30 of height.
    EXPECT_FLOAT_EQ(60.0f, grid->cellSize.x);
    EXPECT_FLOAT_EQ(30.0f, grid->cellSize.y);
    // With the columns fixed the width leads: the cell takes the content's full 200, and its
    // height follows from the aspect as 200 * 10 / 20 = 100, although the content is only 30 high.
    // The new size appears after a frame.
    grid->constraint = engine::GridLayoutGroup::Constraint::FixedColumnCount;
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(200.0f, grid->cellSize.x);
    EXPECT_FLOAT_EQ(100.0f, grid->cellSize.y);
}

}  // namespace
}  // namespace QV::test
