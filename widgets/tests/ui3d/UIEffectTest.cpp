// Effects inside pages: fading with the canvas groups above, giving back orders and keywords when off, and
// clipping by the rectangle mask above.
#include "widgets/ui3d/UIEffect.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {
namespace {

using engine::Material;
using engine::Node;
using engine::RectTransform;

// A particle renderer sits below two fading groups, and the tests check what the effect writes to
// the renderer's own copies of its materials. The effect remembers each copy's original alpha and
// multiplies it by the product of the group alphas, writing only when that product changes. Under
// a mask it registers for clipping, converts the rectangle to world space through the page root
// and sets it on the copies together with a keyword. Disabling returns the sorting order and the
// keyword and forgets the groups, while destroying the effect ends the copies.
class UIEffectTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The two materials start with different alphas, so a value computed from the wrong
        // original would show.
        shared.SetColor({1, 1, 1, 0.8f});
        trail.SetColor({1, 1, 1, 0.6f});
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    // outer (group 0.4) > inner (group 0.5) > fx (renderer with a trail, the effect)
    UIEffect* Effect(Node* parent = nullptr) {
        outer = RectTransform::CreateNode("outer", parent);
        outerGroup = outer->AddComponent<engine::CanvasGroup>();
        outerGroup->alpha = 0.4f;
        Node* inner = RectTransform::CreateNode("inner", outer);
        inner->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
        Node* fx = RectTransform::CreateNode("fx", inner);
        renderer = fx->AddComponent<engine::ParticleSystemRenderer>();
        renderer->SetSharedMaterial(&shared);
        renderer->SetSharedTrailMaterial(&trail);
        // This is the order that disabling must bring back after others have changed it.
        renderer->SetSortingOrder(7);
        // The effect is set up while inactive, so its renderer is already in the list when it
        // first wakes.
        fx->SetActive(false);
        auto* effect = fx->AddComponent<UIEffect>();
        effect->renderers.emplace_back(renderer);
        fx->SetActive(true);
        return effect;
    }
    engine::Player player;
    Material shared{"fx"};
    Material trail{"trail"};
    Node* outer = nullptr;
    engine::CanvasGroup* outerGroup = nullptr;
    engine::Renderer* renderer = nullptr;
};

TEST_F(UIEffectTest, FadesEachMaterialFromItsOriginalOnlyWhenTheProductChanges) {
    UIEffect* effect = Effect();
    player.RunFrame(0.02);
    // The groups multiply to 0.4 x 0.5 = 0.2, which gives 0.16 for the main material and 0.12 for
    // the trail.
    Material* own = renderer->GetMaterial();
    EXPECT_FLOAT_EQ(0.2f * 0.8f, own->Color().a);
    EXPECT_FLOAT_EQ(0.2f * 0.6f, renderer->TrailMaterial()->Color().a);
    EXPECT_FLOAT_EQ(0.8f, shared.Color().a);  // the shared one is never touched
    // The write count tells a skipped write from one that stores the same alpha again, which the
    // colour alone could not.
    const int writes = own->WriteCount();
    player.RunFrame(0.02);
    player.RunFrame(0.02);
    EXPECT_EQ(writes, own->WriteCount());

    struct AlphaCase {
        float outerAlpha;
        float expected;  // × the original 0.8
    };
    // The inner group stays at 0.5, so an outer alpha of 1 gives 0.5 and a final 0.4. Starting
    // with 0 matters: an effect that multiplied the current alpha could not get back from 0, while
    // one that starts from the original can.
    const AlphaCase cases[] = {{0.0f, 0.0f}, {0.4f, 0.2f}, {1.0f, 0.5f}, {0.4f, 0.2f}};
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.outerAlpha);
        outerGroup->alpha = c.outerAlpha;
        player.RunFrame(0.02);
        EXPECT_FLOAT_EQ(c.expected * 0.8f, own->Color().a);  // never accumulates
    }
    // The remembered alpha is found by the copy, not by the shared material, and stays at 0.8
    // through all the fades.
    EXPECT_FLOAT_EQ(0.8f, effect->rendererAlphas.at(own));

    // A group that goes, and groups handed over anew, are followed.
    engine::DestroyImmediate(outer->Children()[0]->GetComponent<engine::CanvasGroup>());
    // With the inner group gone only the outer 0.4 counts, giving 0.32.
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(0.4f * 0.8f, own->Color().a);
    // An empty list has the product 1, so the original alpha returns.
    effect->SetCanvasGroups({});
    player.RunFrame(0.02);
    EXPECT_FLOAT_EQ(0.8f, own->Color().a);
}

TEST_F(UIEffectTest, DisablingGivesBackOrdersAndKeywordsAndReenablingReappliesNextFrame) {
    UIEffect* effect = Effect();
    player.RunFrame(0.02);
    Material* own = renderer->GetMaterial();
    renderer->SetSortingOrder(300);  // a sorting pass moved it
    // No mask stands above this effect, so the keyword is switched on by hand to give disabling
    // something to clear.
    own->EnableKeyword(UIEffect::kClipKeyword);
    effect->SetEnabled(false);
    EXPECT_EQ(7, renderer->SortingOrder());
    EXPECT_FALSE(own->IsKeywordEnabled(UIEffect::kClipKeyword));
    EXPECT_TRUE(effect->canvasGroups.empty());

    // Read after disabling, so clearing the keyword does not count as the write expected below.
    const int writes = own->WriteCount();
    effect->SetEnabled(true);
    player.RunFrame(0.02);
    // The product is 0.2 as before, so the change check alone would skip the write. Disabling has
    // to forget the last product, and enabling has to collect the groups again.
    EXPECT_GT(own->WriteCount(), writes);  // the same alpha, applied again
    EXPECT_FLOAT_EQ(0.16f, own->Color().a);
}

TEST_F(UIEffectTest, TheMaskAboveClipsThroughThePageRootsMatrixUnlessNotMaskable) {
    PageRoot* pageRoot = PageRoot::Instance();
    // The mask hangs below the page root, whose matrix turns its canvas rectangle into world
    // coordinates.
    Node* maskNode = RectTransform::CreateNode("mask", pageRoot->GetNode());
    RectTransform::Of(maskNode)->SetSizeDelta({200, 100});
    auto* mask = maskNode->AddComponent<engine::RectMask2D>();
    UIEffect* effect = Effect(maskNode);
    EXPECT_EQ(mask, effect->m_ParentMask.Get());
    EXPECT_TRUE(mask->HasClippable(effect));
    player.RunFrame(0.02);

    const engine::Rect rect = mask->CanvasRect();
    const glm::mat4 toWorld = pageRoot->GetTransform().LocalToWorld();
    // The fourth component is 1, so the corner is moved by the matrix as well as scaled. The
    // material receives both corners in one vector: low x, low y, high x, high y.
    const glm::vec4 lo = toWorld * glm::vec4(rect.Min(), 0, 1);
    const glm::vec4 hi = toWorld * glm::vec4(rect.Max(), 0, 1);
    Material* own = renderer->GetMaterial();
    EXPECT_TRUE(own->IsKeywordEnabled(UIEffect::kClipKeyword));
    EXPECT_EQ(glm::vec4(lo.x, lo.y, hi.x, hi.y), own->GetVector(UIEffect::kClipRectProperty));

    effect->maskable = false;
    // The rectangle is passed as valid, yet the keyword goes off, because maskable is checked as
    // well.
    effect->SetClipRect(rect, true);
    EXPECT_FALSE(own->IsKeywordEnabled(UIEffect::kClipKeyword));
    // Changing maskable does not by itself leave the mask; the registration is updated when
    // clipping is recalculated.
    effect->RecalculateClipping();
    EXPECT_FALSE(mask->HasClippable(effect));  // not maskable: no mask

    // Moved out from under the mask: the parent-changed moment unregisters it.
    effect->maskable = true;
    effect->RecalculateClipping();
    ASSERT_TRUE(mask->HasClippable(effect));
    // The node moved is two levels above the effect, so the change of parent has to reach it from
    // an ancestor.
    outer->SetParent(nullptr);
    EXPECT_FALSE(mask->HasClippable(effect));
    EXPECT_EQ(nullptr, effect->m_ParentMask.Get());
}

TEST_F(UIEffectTest, WithoutAPageRootTheCornersStayAndNoMaterialChanges) {
    UIEffect* effect = Effect();
    player.RunFrame(0.02);
    Material* own = renderer->GetMaterial();
    const int writes = own->WriteCount();
    // The rectangle is x, y, width and height, so the far corner is (10 + 30, 20 + 40) = (40, 60).
    // The corners are stored, but with no page root to convert them nothing is written to the
    // material.
    effect->SetClipRect({10, 20, 30, 40}, true);
    EXPECT_EQ(glm::vec3(10, 20, 0), effect->clipRectCorners[0]);
    EXPECT_EQ(glm::vec3(40, 60, 0), effect->clipRectCorners[1]);
    EXPECT_EQ(writes, own->WriteCount());
}

TEST_F(UIEffectTest, DestroyingTheEffectDestroysItsMaterialCopies) {
    UIEffect* effect = Effect();
    player.RunFrame(0.02);
    // The reference shows the end of the copy without touching it. The shared material belongs to
    // the fixture, so it must outlive the effect.
    const engine::Ref<Material> own(renderer->GetMaterial());
    ASSERT_TRUE(own);
    engine::DestroyImmediate(effect);
    EXPECT_FALSE(own);
    EXPECT_FALSE(shared.IsDestroyed());
}

}  // namespace
}  // namespace QV::NR
