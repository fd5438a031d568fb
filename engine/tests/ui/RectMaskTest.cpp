// Rectangle masks: which mask an element finds, and the rectangle it is handed in the root canvas's space.
#include "engine/ui/RectMask.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Player.h"
#include "engine/render/Rendering.h"

namespace engine {
namespace {

class Clipped : public Component, public IClippable {
  public:
    std::vector<Rect> rects;
    int recalculations = 0;
    Node* ClippableNode() const override { return GetNode(); }
    void RecalculateClipping() override { ++recalculations; }
    RectTransform* ClippableRectTransform() override { return RectTransform::Of(GetNode()); }
    void Cull(Rect, bool) override {}
    void SetClipRect(Rect rect, bool) override { rects.push_back(rect); }
    void SetClipSoftness(glm::vec2) override {}
};

TEST(RectMaskTest, TheNearestActiveMaskAboveHandsItsRootCanvasRectangleWhenItChanges) {
    Player player;
    Node* root = RectTransform::CreateNode("root");
    root->AddComponent<Canvas>();
    RectTransform::Of(root)->SetSizeDelta({1000, 1000});
    root->GetTransform().SetLocalScale(glm::vec3(2.0f));  // world units differ from canvas units
    Node* outer = RectTransform::CreateNode("outer", root);
    auto* outerMask = outer->AddComponent<RectMask2D>();
    Node* inner = RectTransform::CreateNode("inner", outer);
    RectTransform::Of(inner)->SetSizeDelta({200, 100});
    RectTransform::Of(inner)->SetAnchoredPosition({50, 0});
    auto* innerMask = inner->AddComponent<RectMask2D>();
    Node* item = RectTransform::CreateNode("item", inner);
    auto* clipped = item->AddComponent<Clipped>();

    EXPECT_EQ(innerMask, MaskUtilities::GetRectMaskForClippable(*clipped));
    // Nothing is registered with the inner mask yet, so this switch-off leaves the recalculation
    // count at zero for the check near the end.
    innerMask->SetEnabled(false);
    EXPECT_EQ(outerMask, MaskUtilities::GetRectMaskForClippable(*clipped));
    innerMask->SetEnabled(true);

    innerMask->AddClippable(clipped);
    innerMask->AddClippable(clipped);
    EXPECT_EQ(1, innerMask->ClippableCount());
    player.RunFrame(0.02);
    player.RunFrame(0.02);  // unchanged: not handed again
    ASSERT_EQ(1u, clipped->rects.size());
    // The inner node is centred at x = 50 and is 200 wide, so its left edge is 50 - 100 = -50. The
    // root's scale of 2 must not show: in world units the same edge would be -100.
    EXPECT_EQ((Rect{-50, -50, 200, 100}), clipped->rects[0]);
    RectTransform::Of(inner)->SetSizeDelta({100, 100});
    player.RunFrame(0.02);
    ASSERT_EQ(2u, clipped->rects.size());
    // The width shrinks about the centred pivot, so the left edge moves to 50 - 50 = 0 while the
    // height stays.
    EXPECT_EQ((Rect{0, -50, 100, 100}), clipped->rects[1]);

    // A disabled mask lets its elements look again; a destroyed element drops out.
    innerMask->SetEnabled(false);
    EXPECT_EQ(1, clipped->recalculations);
    EXPECT_EQ(0, innerMask->ClippableCount());
    outerMask->AddClippable(clipped);
    item->GetWorld().DestroyImmediate(item);
    EXPECT_EQ(0, outerMask->ClippableCount());
    // The element is gone by now, so this frame proves that the mask no longer reaches for it.
    player.RunFrame(0.02);
}

}  // namespace
}  // namespace engine
