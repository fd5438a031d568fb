// Sorting-order modifiers and the transform adapter on real nodes of a frame loop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "ui/sorting/CanvasSortingGroup.h"
#include "ui/sorting/CanvasSortingOrderModifier.h"
#include "ui/sorting/MultiTransformAdapter.h"
#include "ui/sorting/RendererSortingOrderModifier.h"
#include "ui/sorting/SoringOrderGroup.h"
#include "ui/sorting/UISortingGroupModifier.h"

namespace QV::test {
namespace {

using engine::Canvas;
using engine::Node;
using engine::Renderer;
using UIFramework::CanvasSortingOrderModifier;
using UIFramework::RendererSortingOrderModifier;
using UIFramework::SoringOrderGroup;
using Type = RendererSortingOrderModifier::ApplyOrderType;

// Console output is turned off, but log_ still captures messages, which lets a test count the
// errors a sorting pass logs.
class SortingTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    // Puts the renderer on a new child node rather than on parent itself. The returned pointer is
    // valid only as long as that node: destroying the node takes the renderer with it.
    Renderer* AddRenderer(Node* parent, const std::string& name) {
        return Node::Create(name, parent)->AddComponent<Renderer>();
    }
    engine::Player player_;
    engine::LogCapture log_;
};

// The group passes 120 to its modifier. A relative one adds its own 7 and writes 127; an absolute
// one ignores the 120 and writes 7. The same value reaches a renderer on the modifier's own node
// and one two levels below it, so depth adds nothing.
TEST_F(SortingTest, GroupGivesRelativeModifiersTheSumAndAbsoluteOnesTheirOwnOrder) {
    struct Case {
        Type type;
        int expected;
    };
    for (const Case& c : {Case{Type::Relative, 127}, Case{Type::Absolute, 7}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Node* root = Node::Create("Menu");
        auto* group = root->AddComponent<SoringOrderGroup>();
        Node* holder = Node::Create("Fx", root);
        auto* modifier = holder->AddComponent<RendererSortingOrderModifier>();
        modifier->order = 7;
        modifier->orderType = c.type;
        Renderer* own = holder->AddComponent<Renderer>();
        Renderer* below = AddRenderer(Node::Create("Deep", holder), "Deeper");
        group->ApplySoringModifier(120);
        EXPECT_EQ(c.expected, own->SortingOrder());
        EXPECT_EQ(c.expected, below->SortingOrder());
        EXPECT_EQ(1u, group->sortingOrderModifiers.size());
    }
}

// Activity is checked for the modifier, not for the renderers it collects. The hidden child still
// gets 10 + 1 = 11, so it is in the right order once shown, while the renderer under the inactive
// modifier keeps its -3.
TEST_F(SortingTest, InactiveModifiersAreSkippedButInactiveRenderersBelowAnActiveOneAreNot) {
    Node* root = Node::Create("Menu");
    auto* group = root->AddComponent<SoringOrderGroup>();
    Node* active = Node::Create("Active", root);
    active->AddComponent<RendererSortingOrderModifier>()->order = 1;
    Node* hiddenChild = Node::Create("Hidden", active);
    Renderer* hiddenRenderer = hiddenChild->AddComponent<Renderer>();
    hiddenChild->SetActive(false);
    Node* off = Node::Create("Off", root);
    off->AddComponent<RendererSortingOrderModifier>()->order = 50;
    Renderer* offRenderer = off->AddComponent<Renderer>();
    // A value that no pass here would produce, so an unchanged -3 proves the modifier was skipped.
    offRenderer->SetSortingOrder(-3);
    off->SetActive(false);

    group->ApplySoringModifier(10);
    EXPECT_EQ(11, hiddenRenderer->SortingOrder());
    EXPECT_EQ(-3, offRenderer->SortingOrder());
    EXPECT_EQ(1u, group->sortingOrderModifiers.size());
    // The list is refilled by each pass, not added to.
    off->SetActive(true);
    group->ApplySoringModifier(10);
    // Once active, the second modifier joins the next pass and writes 10 + 50 = 60. The count is 2
    // and not 3, because the first modifier is not listed twice.
    EXPECT_EQ(60, offRenderer->SortingOrder());
    EXPECT_EQ(2u, group->sortingOrderModifiers.size());
}

// With caching, the list stays as first collected: First and a reference that now reads null,
// which ApplyOrder must step over. Later was never collected and keeps order 0. Without caching,
// the second call collects again and finds First and Later.
TEST_F(SortingTest, CachedRendererListKeepsItsFirstCollectionAndPassesOverDestroyedOnes) {
    for (const bool cache : {true, false}) {
        SCOPED_TRACE(cache);
        Node* holder = Node::Create("Fx");
        auto* modifier = holder->AddComponent<RendererSortingOrderModifier>();
        modifier->bCacheRenders = cache;
        Renderer* first = AddRenderer(holder, "First");
        Renderer* doomed = AddRenderer(holder, "Doomed");
        modifier->ApplyOrder(5);
        ASSERT_EQ(2u, modifier->renderers.size());
        Renderer* later = AddRenderer(holder, "Later");
        // The destruction has to be immediate, so that the cached reference already reads null
        // when ApplyOrder runs next.
        engine::DestroyImmediate(doomed->GetNode());
        modifier->ApplyOrder(8);
        EXPECT_EQ(8, first->SortingOrder());
        EXPECT_EQ(cache ? 0 : 8, later->SortingOrder());
        // The size is 2 in both cases for different reasons, so the next check on entry 1 tells
        // them apart: null when cached, Later when collected again.
        EXPECT_EQ(2u, modifier->renderers.size());
        EXPECT_EQ(cache, modifier->renderers[1].Get() == nullptr);
    }
}

// A modifier without a canvas logs one error and does nothing else; the siblings created after it
// are still served. The canvas modifier's order was left at its default and adds nothing to 300,
// while the renderer gets 300 + 2.
TEST_F(SortingTest, CanvasModifierWithoutCanvasLogsAndThePassGoesOn) {
    Node* root = Node::Create("Menu");
    auto* group = root->AddComponent<SoringOrderGroup>();
    Node::Create("Bare", root)->AddComponent<CanvasSortingOrderModifier>();
    Node* panel = Node::Create("Panel", root);
    Canvas* canvas = panel->AddComponent<Canvas>();
    panel->AddComponent<CanvasSortingOrderModifier>();
    Node* fx = Node::Create("Fx", root);
    Renderer* renderer = fx->AddComponent<Renderer>();
    fx->AddComponent<RendererSortingOrderModifier>()->order = 2;

    group->ApplySoringModifier(300);
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, "CanvasSortingOrderModifier require Canvas component"));
    EXPECT_EQ(1u, log_.Count(engine::LogType::Error));
    EXPECT_EQ(300, canvas->SortingOrder());
    EXPECT_EQ(302, renderer->SortingOrder());
}

// The modifier is added before either canvas, so the lookup cannot happen at creation; ApplyOrder
// does it when cachedCanvas reads null. Destroying the first canvas empties that reference, and
// the next call finds and caches the second.
TEST_F(SortingTest, CanvasModifierFindsItsCanvasAgainOnceTheCachedOneIsGone) {
    Node* panel = Node::Create("Panel");
    auto* modifier = panel->AddComponent<CanvasSortingOrderModifier>();
    Canvas* first = panel->AddComponent<Canvas>();
    modifier->ApplyOrder(4);
    EXPECT_EQ(4, first->SortingOrder());
    engine::DestroyImmediate(first);
    Canvas* second = panel->AddComponent<Canvas>();
    modifier->ApplyOrder(9);
    EXPECT_EQ(9, second->SortingOrder());
    EXPECT_EQ(second, modifier->cachedCanvas.Get());
}

// Renderer i gets 20 + 1 + i, so two of them end at 21 and 22, and the canvas shares 21 with the
// first. The returned number is the renderer count, less one when there is no canvas. An empty
// modifier without a canvas therefore returns -1, which a caller adding up results has to expect.
TEST_F(SortingTest, SortingGroupModifierStepsItsRenderersAndCountsWithOrWithoutCanvas) {
    struct Case {
        int renderers;
        bool canvas;
        int returned;
    };
    const Case cases[] = {{2, true, 2}, {2, false, 1}, {0, true, 0}, {0, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderers << " renderers, canvas " << c.canvas);
        Node* node = Node::Create("Group");
        auto* modifier = node->AddComponent<UISortingGroup::UISortingGroupModifier>();
        modifier->overrideSortingInOrder = 1;
        std::vector<Renderer*> renderers;
        for (int i = 0; i < c.renderers; ++i) {
            renderers.push_back(AddRenderer(node, "R" + std::to_string(i)));
            modifier->renderers.emplace_back(renderers.back());
        }
        Canvas* canvas = c.canvas ? node->AddComponent<Canvas>() : nullptr;
        // The canvas is assigned by hand, null included, because the modifier works from
        // targetCanvas.
        modifier->targetCanvas = canvas;
        EXPECT_EQ(c.returned, modifier->ApplySortingOrder(20));
        for (int i = 0; i < c.renderers; ++i)
            EXPECT_EQ(21 + i, renderers[static_cast<size_t>(i)]->SortingOrder());
        if (canvas != nullptr) {
            EXPECT_EQ(21, canvas->SortingOrder());
        }
    }
}

// Setting the group's order only stores 40 in runtimeOrder. The canvas is reachable both from the
// group and from the listed modifier, yet it keeps its 3.
TEST_F(SortingTest, CanvasSortingGroupOnlyRecords) {
    Node* node = Node::Create("Group");
    auto* group = node->AddComponent<UISortingGroup::CanvasSortingGroup>();
    Canvas* canvas = node->AddComponent<Canvas>();
    canvas->SetSortingOrder(3);
    group->targetCanvas = canvas;
    auto* modifier = node->AddComponent<UISortingGroup::UISortingGroupModifier>();
    modifier->targetCanvas = canvas;
    // modifiers is an optional list, so having none differs from having an empty one; removal
    // brings back the former.
    group->modifiers.emplace({engine::Ref<UISortingGroup::UISortingGroupModifier>(modifier)});
    group->SetSortingOrder(40);
    EXPECT_EQ(40, group->runtimeOrder);
    group->RemoveSortingGroupModifiers();
    EXPECT_FALSE(group->modifiers.has_value());
    EXPECT_EQ(3, canvas->SortingOrder());
}

// Anchors, pivot and anchored position come from the preset; the size does not. For preset 1 that
// means anchors (0.1, 0.2) to (0.6, 0.9), pivot (0, 0) and position (11, -4), with the adapter's
// own 33 by 44 left as it was.
TEST_F(SortingTest, AdapterCopiesThePresetPlacementAndIgnoresIndicesOutside) {
    Node* parent = engine::RectTransform::CreateNode("Parent");
    Node* self = engine::RectTransform::CreateNode("Self", parent);
    auto* adapter = self->AddComponent<MultiTransformAdapter>();
    for (int i = 0; i < 2; ++i) {
        Node* preset = engine::RectTransform::CreateNode("P" + std::to_string(i), parent);
        auto* rect = engine::RectTransform::Of(preset);
        // The presets differ in both anchors, the pivot and the position, so switching between
        // them shows in each copied field.
        rect->SetAnchorMin({0.1f * i, 0.2f});
        rect->SetAnchorMax({0.5f + 0.1f * i, 0.9f});
        rect->SetPivot({0.0f, 1.0f - i});
        rect->SetAnchoredPosition({10.0f + i, -4.0f * i});
        adapter->m_Positions.emplace_back(preset);
    }
    auto* rect = engine::RectTransform::Of(self);
    rect->SetSizeDelta({33.0f, 44.0f});
    struct Placement {
        glm::vec2 anchorMin, anchorMax, pivot, anchored, size;
        // Exact float comparison is enough here, since both sides come from applying the same
        // preset.
        bool operator==(const Placement&) const = default;
    };
    auto placement = [&] {
        return Placement{rect->AnchorMin(), rect->AnchorMax(), rect->Pivot(), rect->AnchoredPosition(),
                         rect->SizeDelta()};
    };
    adapter->AdaptTo(1, false);
    const Placement local = placement();
    EXPECT_EQ(glm::vec2(0.1f, 0.2f), local.anchorMin);
    EXPECT_EQ(glm::vec2(0.6f, 0.9f), local.anchorMax);
    EXPECT_EQ(glm::vec2(0.0f, 0.0f), local.pivot);
    EXPECT_EQ(glm::vec2(11.0f, -4.0f), local.anchored);
    EXPECT_EQ(glm::vec2(33.0f, 44.0f), local.size);
    // Moving to preset 0 first forces the next call to do real work; otherwise the placement would
    // already match. With the preset and the adapter under one parent, both values of the flag
    // must give the same result.
    adapter->AdaptTo(0, false);
    adapter->AdaptTo(1, true);
    EXPECT_TRUE(local == placement());
    // Two presets make 0 and 1 the valid indices, so 2 is the first one past the end. The flag is
    // true for 2 and 100 but false for -1, as -1 % 2 is -1 in C++, so both settings are tried.
    for (const int outside : {-1, 2, 100}) {
        SCOPED_TRACE(outside);
        adapter->AdaptTo(outside, outside % 2 == 0);
        EXPECT_TRUE(local == placement());
    }
}

}  // namespace
}  // namespace QV::test
