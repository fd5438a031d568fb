// The layout, canvas and safe-area aids, frame by frame against the stand-in's screen and rectangles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/ScrollRect.h"
#include "widgets/layout/AdaptBackground.h"
#include "widgets/layout/AtlasReferences.h"
#include "widgets/layout/BackgroudSizeFitter.h"
#include "widgets/layout/CanvasHideAid.h"
#include "widgets/layout/CanvasScale.h"
#include "widgets/layout/FunctionUtil.h"
#include "widgets/layout/LayoutMarkers.h"
#include "widgets/layout/OnTransformDimensionChanged.h"
#include "widgets/layout/ScaleAids.h"
#include "widgets/layout/SizeAids.h"
#include "widgets/ui3d/UIEffect.h"

namespace QV::NR {
namespace {

using engine::Node;
using engine::RectTransform;

// Builds small node trees, resizes nodes or the screen, and reads the placement, scale or state
// that the layout aids produce. Several tests switch a node off, add and configure the component,
// then switch it on again, so that code run on enabling already sees the fields. Nodes from
// earlier loop passes stay alive, so the checks read the newest one. The screen size is static,
// which is why TearDown puts it back, and `log` counts messages even while the console is silent.
class LayoutAidsTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override {
        engine::Screen::SetResolution(1920, 1080);
        engine::Log::SetConsoleEnabled(true);
    }
    // While the anchors meet in one point the size delta is the size itself. On a stretched node
    // it is added to the parent's size, which the test with a stretched child relies on.
    Node* Rect(const char* name, glm::vec2 size, Node* parent = nullptr) {
        Node* node = RectTransform::CreateNode(name, parent);
        RectTransform::Of(node)->SetSizeDelta(size);
        return node;
    }
    engine::Player player;
    engine::LogCapture log;
};

TEST_F(LayoutAidsTest, CanvasScaleMatchesWidthOnTallerScreensAndHeightOtherwise) {
    struct ScreenCase {
        int width, height;
        float match;
    };
    // The reference 720 by 1280 has the aspect 0.5625. 720 by 1600 is 0.45, narrower, so the width
    // is matched (0). 960 by 1280 is 0.75, wider, so the height is matched (1). The equal aspect
    // of 720 by 1280 also goes to the height.
    const ScreenCase cases[] = {{720, 1600, 0.0f}, {960, 1280, 1.0f}, {720, 1280, 1.0f}};
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        engine::Screen::SetResolution(c.width, c.height);
        Node* node = Rect("canvas", {0, 0});
        node->AddComponent<engine::Canvas>();
        node->SetActive(false);
        auto* scale = node->AddComponent<CanvasScale>();
        scale->initWidth = 720;
        scale->initHeight = 1280;
        node->SetActive(true);
        player.RunFrame(0.02);
        // The test adds no CanvasScaler itself, so it has to come from enabling CanvasScale. The
        // ASSERT stops the test before the dereferences below if there is none.
        const auto* scaler = node->GetComponent<engine::CanvasScaler>();
        ASSERT_NE(nullptr, scaler);
        EXPECT_EQ(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize, scaler->uiScaleMode);
        EXPECT_EQ(glm::vec2(720, 1280), scaler->referenceResolution);
        EXPECT_EQ(c.match, scaler->matchWidthOrHeight);
        // The vector holds the reference size rather than the screen's, so it is the same for all
        // three screens.
        EXPECT_EQ(glm::vec4(720, 1280, 0, 0), engine::Shader::GetGlobalVector("_CanvasSize"));
    }
}

TEST_F(LayoutAidsTest, AdaptBackgroundCoversTheScreenAtTheSpritesAspectAndDocks) {
    engine::Screen::SetResolution(1280, 720);
    auto texture = std::make_shared<engine::Texture>(800, 600);
    engine::Sprite sprite("bg", texture, {0, 0, 800, 600});
    struct DockCase {
        AdaptBackground::Dock dock;
        glm::vec2 anchor, position;
    };
    // The position moves the image inward from its anchor by half its fitted size of 1280 by 960:
    // bottom right gives -640 and +480, top centre gives 0 and -480.
    const DockCase cases[] = {
        {AdaptBackground::Dock::BottomRight, {1, 0}, {-640, 480}},
        {AdaptBackground::Dock::TopLeft, {0, 1}, {640, -480}},
        {AdaptBackground::Dock::Center, {0.5f, 0.5f}, {0, 0}},
        {AdaptBackground::Dock::TopCenter, {0.5f, 1}, {0, -480}},
    };
    for (const DockCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dock));
        engine::Screen::SetResolution(1280, 720);
        Node* node = Rect("bg", {10, 10});
        node->AddComponent<engine::Image>()->SetSprite(&sprite);
        auto* adapt = node->AddComponent<AdaptBackground>();
        // Set after the component was added to an active node, so it has to be read no earlier
        // than the first frame.
        adapt->dock = c.dock;
        player.RunFrame(0.02);
        const RectTransform* rect = RectTransform::Of(node);
        // The sprite's height over width is 600 / 800 = 0.75. At the full width of 1280 the height
        // is 960, which covers 720; fitting the height instead would give 960 by 720 and leave the
        // sides bare.
        EXPECT_EQ(glm::vec2(1280, 960), rect->SizeDelta());
        EXPECT_EQ(c.anchor, rect->AnchorMin());
        EXPECT_EQ(c.anchor, rect->AnchorMax());
        EXPECT_EQ(c.position, rect->AnchoredPosition());
        // A change of the screen of more than 0.01 fits again: r = 0.75 <= 1920 / 1080.
        engine::Screen::SetResolution(1080, 1920);
        player.RunFrame(0.02);
        // Now the height leads: 1920 / 0.75 = 2560. The full width of 1080 would give a height of
        // just 810.
        EXPECT_EQ(glm::vec2(2560, 1920), rect->SizeDelta());
    }
}

TEST_F(LayoutAidsTest, ScrollRectWidthFitRoundsUpToWholeGridSteps) {
    struct FitCase {
        float grid, scrollWidth, multiplier, width;
    };
    // 200 / 64 = 3.125 rounds up to 4 steps, 256, and a multiplier of 2 halves that to 128. 250
    // over a grid of 100 gives 3 steps, and 300, already three whole steps, gets no extra one.
    const FitCase cases[] = {{64, 200, 1, 256}, {64, 200, 2, 128}, {100, 250, 1, 300}, {100, 300, 1, 300}};
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid << " over " << c.scrollWidth << " x" << c.multiplier);
        auto* scroll = Rect("scroll", {c.scrollWidth, 50})->AddComponent<engine::ScrollRect>();
        Node* bg = Rect("bg", {10, 40});
        bg->AddComponent<engine::Image>()->SetPixelsPerUnitMultiplier(c.multiplier);
        bg->SetActive(false);
        auto* fit = bg->AddComponent<ScrollRectWidthFit>();
        fit->m_Scroll = scroll;
        fit->m_GridSize = c.grid;
        bg->SetActive(true);
        player.RunFrame(0.02);
        EXPECT_FLOAT_EQ(c.width, RectTransform::Of(bg)->GetRect().width);
        EXPECT_EQ(40.0f, RectTransform::Of(bg)->GetRect().height);
    }
}

TEST_F(LayoutAidsTest, ScaleMatchWHLeavesAScaleWithinAThousandth) {
    Node* parent = Rect("parent", {200, 100});
    Node* child = Rect("child", {100, 100}, parent);
    // The exact ratio is 200 / 100 = 2, so x and y are 0.0005 off, within the tolerance. The z of
    // 3 would reveal a rewrite, since writing the scale sets z to 1, as the second half shows.
    child->GetTransform().SetLocalScale({2.0005f, 2.0005f, 3.0f});
    auto* match = child->AddComponent<ScaleMatchWH>();
    player.RunFrame(0.02);
    EXPECT_EQ(glm::vec3(2.0005f, 2.0005f, 3.0f), child->GetTransform().LocalScale());
    RectTransform::Of(parent)->SetSizeDelta({300, 100});
    player.RunFrame(0.02);
    // The width ratio is 300 / 100 = 3 and the height ratio 1; 3 is used for both x and y, which
    // keeps the child's proportions.
    EXPECT_EQ(glm::vec3(3, 3, 1), child->GetTransform().LocalScale());
    match->UpdateScale();
    EXPECT_EQ(glm::vec3(3, 3, 1), child->GetTransform().LocalScale());
}

TEST_F(LayoutAidsTest, BackgroudSizeFitterGrowsFromTheWiderSideOncePerFrame) {
    Node* bg = Rect("bg", {100, 40});
    Node* left = Rect("left", {30, 20});
    Node* right = Rect("right", {30, 20});
    auto* leftListener = left->AddComponent<QV::UIFramework::OnTransformDimensionChanged>();
    right->AddComponent<QV::UIFramework::OnTransformDimensionChanged>();
    int scriptCalls = 0;
    // Set before the fitter is enabled, so the fitter has to leave this callback in place when it
    // starts to follow the size.
    leftListener->OnSizeChangedRect = [&scriptCalls](Node*) { ++scriptCalls; };
    bg->SetActive(false);
    auto* fitter = bg->AddComponent<QV::UIFramework::BackgroudSizeFitter>();
    fitter->left = {left, {30, 20}, nullptr};
    fitter->right = {right, {30, 20}, nullptr};
    fitter->horizontal = true;
    bg->SetActive(true);
    player.RunFrame(0.02);

    RectTransform::Of(left)->SetSizeDelta({50, 20});
    // The left side grew by 20 and this one by 15. The larger growth counts for both sides, so the
    // 15 leaves no trace in the result.
    RectTransform::Of(right)->SetSizeDelta({45, 20});
    EXPECT_EQ(glm::vec2(100, 40), RectTransform::Of(bg)->SizeDelta());  // not before the frame's end
    EXPECT_TRUE(fitter->sizeDirty);
    player.RunFrame(0.02);
    EXPECT_EQ(glm::vec2(140, 40), RectTransform::Of(bg)->SizeDelta());  // 100 + 2 × (50 − 30)
    EXPECT_FALSE(fitter->sizeDirty);
    EXPECT_EQ(1, scriptCalls);  // the script's listener still runs
}

TEST_F(LayoutAidsTest, BackgroudSizeFitterWithoutListenersLogsAnError) {
    Node* bg = Rect("bg", {100, 40});
    bg->SetActive(false);
    auto* fitter = bg->AddComponent<QV::UIFramework::BackgroudSizeFitter>();
    fitter->left.rectTransform = Rect("left", {30, 20});
    fitter->right.rectTransform = Rect("right", {30, 20});
    bg->SetActive(true);
    player.RunFrame(0.02);
    // Both sides lack a listener, yet one error is logged, not one for each side.
    EXPECT_EQ(1u, log.Count(engine::LogType::Error));
}

TEST_F(LayoutAidsTest, DimensionChangedCallsSizeThenRectOnAParentResizeOfAStretchedChild) {
    Node* parent = Rect("parent", {100, 100});
    Node* child = Rect("child", {0, 0}, parent);
    RectTransform::Of(child)->SetAnchorMin({0, 0});
    RectTransform::Of(child)->SetAnchorMax({1, 1});
    auto* listener = child->AddComponent<QV::UIFramework::OnTransformDimensionChanged>();
    std::vector<std::string> calls;
    listener->OnSizeChanged = [&calls](glm::vec2 size) {
        calls.push_back("size " + std::to_string(int(size.x)));
    };
    listener->OnSizeChangedRect = [&calls, child](Node* rect) {
        calls.push_back(rect == child ? "rect" : "?");
    };
    // No frame is run, so the callbacks have to come from within this call. The child's rectangle
    // widens from 100 to 200 with its parent, but its size delta stays 0, and that is the value
    // handed to OnSizeChanged.
    RectTransform::Of(parent)->SetSizeDelta({200, 100});
    EXPECT_EQ((std::vector<std::string>{"size 0", "rect"}), calls);  // the stretched child's size delta
}

TEST_F(LayoutAidsTest, StarSizeModifyTakesTheCellFromItsAspectOnEnable) {
    struct StarCase {
        StarSizeModify::ControlType type;
        glm::vec2 cell;
    };
    // The rectangle is 80 by 50 and the aspect 1 to 2. A height of 50 gives the width 50 × 1 / 2 =
    // 25, and a width of 80 gives the height 80 × 2 / 1 = 160. None leaves the grid's own cell of
    // 100 by 100.
    const StarCase cases[] = {{StarSizeModify::ControlType::HeightControlWidth, {25, 50}},
                              {StarSizeModify::ControlType::WidthControlHeight, {80, 160}},
                              {StarSizeModify::ControlType::None, {100, 100}}};
    for (const StarCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Node* node = Rect("stars", {80, 50});
        auto* grid = node->AddComponent<engine::GridLayoutGroup>();
        node->SetActive(false);
        auto* star = node->AddComponent<StarSizeModify>();
        star->controlType = c.type;
        star->size = {1, 2};
        // Enabling alone has to set the cell, as no frame runs before the check.
        node->SetActive(true);
        EXPECT_EQ(c.cell, grid->cellSize);
    }
}

TEST_F(LayoutAidsTest, CanvasHideAidSetsTheGroupAndWithoutOneDoesNothing) {
    Node* page = Rect("page", {10, 10});
    auto* group = page->AddComponent<engine::CanvasGroup>();
    // Set before the aid is added, because the aid's first state is checked with no frame in
    // between.
    group->interactable = false;
    Node* fx = Rect("fx", {1, 1}, page);
    fx->SetActive(false);
    fx->AddComponent<UIEffect>();
    auto* aid = page->AddComponent<CanvasHideAid>();
    EXPECT_TRUE(aid->GetIsHid());          // from the group's interactable state
    EXPECT_EQ(1u, aid->uiEffects.size());  // inactive ones included
    aid->Show();
    EXPECT_EQ(1.0f, group->alpha);
    EXPECT_TRUE(group->interactable && group->blocksRaycasts);
    EXPECT_FALSE(aid->GetIsHid());
    aid->Hide();
    EXPECT_EQ(0.0f, group->alpha);
    EXPECT_FALSE(group->interactable || group->blocksRaycasts);
    EXPECT_TRUE(aid->isHide);
    EXPECT_TRUE(page->ActiveSelf());

    auto* bare = Rect("bare", {10, 10})->AddComponent<CanvasHideAid>();
    // The log has not been cleared, so the single error belongs to the aid without a group, and
    // the first aid logged none.
    EXPECT_EQ(1u, log.Count(engine::LogType::Error));
    bare->Hide();
    EXPECT_FALSE(bare->isHide);
    bare->Show();
    EXPECT_FALSE(bare->isHide);
}

TEST_F(LayoutAidsTest, LookupsGiveNoneOutsideTheirLists) {
    auto* maker = Node::Create("maker")->AddComponent<CustomItemLuaMaker>();
    Node* a = Node::Create("a");
    maker->LuaChildren = {a, Node::Create("b")};
    EXPECT_EQ(a, maker->Find(0));
    EXPECT_EQ(a, maker->FindGameObject(0));
    EXPECT_EQ(nullptr, maker->Find(-1));
    EXPECT_EQ(nullptr, maker->Find(2));

    auto* atlas = Node::Create("atlas")->AddComponent<AtlasReferences>();
    EXPECT_EQ(nullptr, atlas->GetSprite("star"));  // no names at all
    auto texture = std::make_shared<engine::Texture>(4, 4);
    engine::Sprite star("star", texture, {0, 0, 4, 4});
    atlas->spriteNames = {"moon", "star", "star", "sun"};
    // One entry fewer than the names, so "sun" at index 3 has no sprite. The second "star", at
    // index 2, has a null one, so a search that took the last match would fail the check.
    atlas->sprites = {nullptr, &star, nullptr};
    EXPECT_EQ(&star, atlas->GetSprite("star"));  // the first equal name
    // Drops whatever the lookup without names may have logged, so that the count covers the two
    // misses below.
    log.Clear();
    EXPECT_EQ(nullptr, atlas->GetSprite("comet"));
    EXPECT_EQ(nullptr, atlas->GetSprite("sun"));  // no sprite beside the name
    EXPECT_EQ(2u, log.Count(engine::LogType::Warning));

    EXPECT_EQ(1, Node::Create("area")->AddComponent<SceneClickArea>()->clickAreaType);
}

TEST_F(LayoutAidsTest, FindChildRecursionTestsAChildBeforeItsSubtreeAndASubtreeBeforeTheNextSibling) {
    Node* root = Node::Create("root");
    Node* first = Node::Create("first", root);
    // This target lies three levels below root, while the one under `second` lies two levels
    // below. A breadth-first search would find the shallower one first, so the two orders can be
    // told apart.
    Node* deep = Node::Create("target", Node::Create("inner", first));
    Node* second = Node::Create("second", root);
    Node* shallow = Node::Create("target", second);
    Node* named = Node::Create("inner", second);
    EXPECT_EQ(deep, FunctionUtil::FindChildRecursion(root, "target"));  // first's subtree before second
    EXPECT_EQ(first->FindChild("inner"), FunctionUtil::FindChildRecursion(root, "inner"));
    EXPECT_EQ(shallow, FunctionUtil::FindChildRecursion(second, "target"));
    EXPECT_EQ(named, FunctionUtil::FindChildRecursion(second, "inner"));
    EXPECT_EQ(nullptr, FunctionUtil::FindChildRecursion(root, "root"));  // t itself is not searched
    EXPECT_EQ(nullptr, FunctionUtil::FindChildRecursion(root, "none"));
}

TEST_F(LayoutAidsTest, ResetAndResetLocalReparentAndClearThePlacement) {
    Node* parent = Node::Create("parent");
    parent->GetTransform().SetPosition({5, 0, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    parent->GetTransform().SetEulerAngles({0, 90, 0});
    Node* go = Node::Create("go");
    go->GetTransform().SetPosition({1, 2, 3});
    go->GetTransform().SetLocalScale({4, 4, 4});

    // Reset clears the world position and rotation but the local scale. The parent is moved,
    // turned and scaled, so the world values are computed through its transform and may carry
    // rounding, hence the tolerances.
    FunctionUtil::Reset(go, parent);
    EXPECT_EQ(parent, go->Parent());
    EXPECT_LT(glm::length(go->GetTransform().Position()), 1e-5f);
    EXPECT_LT(glm::length(glm::vec3(glm::eulerAngles(go->GetTransform().Rotation()))), 1e-4f);
    EXPECT_EQ(glm::vec3(1), go->GetTransform().LocalScale());

    Node* other = Node::Create("go2");
    FunctionUtil::ResetLocal(other, parent);
    EXPECT_EQ(glm::vec3(0), other->GetTransform().LocalPosition());
    // A zero local position puts the node on the parent's own point, whereas Reset put it at the
    // world origin.
    EXPECT_EQ(glm::vec3(5, 0, 0), other->GetTransform().Position());
    EXPECT_EQ(glm::quat(1, 0, 0, 0), other->GetTransform().LocalRotation());
    EXPECT_THROW(FunctionUtil::Reset(nullptr, parent), std::invalid_argument);
}

TEST_F(LayoutAidsTest, LuaChildrenComponentsNamesTheComponentsInOrder) {
    Node* node = RectTransform::CreateNode("child");
    node->AddComponent<engine::Image>();
    node->AddComponent<engine::CanvasGroup>();
    const LuaChildrenComponents holder(node);
    EXPECT_EQ(node, holder.child.Get());
    EXPECT_EQ(0, holder.flags);
    // The two entries match the two components added above; the node's RectTransform does not add
    // a third.
    EXPECT_EQ(2u, holder.types.size());
}

}  // namespace
}  // namespace QV::NR
