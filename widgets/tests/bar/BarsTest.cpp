// The bars frame by frame: easing, rounding, the three draw modes, the trailing health bar, material copies,
// divided sliders and the release report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "widgets/bar/HPLineDrawer.h"
#include "widgets/bar/HUDHPBar.h"
#include "widgets/bar/MoveProgressBar.h"
#include "widgets/bar/NRSlider.h"
#include "widgets/bar/SliderDivide.h"

namespace QV::NR {
namespace {

using engine::RectTransform;

// Wires bars up by hand, writes values to them and steps the player, comparing stored values, fill
// geometry and materials after each write or frame. The easing advances by frames, so the tests
// count frames, not seconds. Console output is muted while the log capture still records the
// warnings and errors that some tests look for. The fill member belongs to the bar built last,
// which matters in tests that build several.
class BarsTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) player.RunFrame(0.02);
    }
    // A 200-wide bar with a fill and its area; the fill image is of `type`.
    MoveProgressBar* MakeBar(engine::Image::Type type = engine::Image::Type::Simple,
                             engine::Material* mask = nullptr) {
        engine::Node* node = RectTransform::CreateNode("bar");
        RectTransform::Of(node)->SetSizeDelta({200, 20});
        // The node is inactive while the component is added and its fields are set, so the bar
        // wakes with its fill, area and mask in place.
        node->SetActive(false);
        engine::Node* area = RectTransform::CreateNode("area", node);
        // Overwritten by each call: after a second MakeBar the first bar's fill is no longer
        // reachable through this member.
        fill = RectTransform::CreateNode("fill", area);
        RectTransform::Of(fill)->SetSizeDelta({50, 20});
        fill->AddComponent<engine::Image>()->SetType(type);
        auto* bar = node->AddComponent<MoveProgressBar>();
        bar->m_Fill = fill;
        bar->m_FillArea = area;
        bar->m_ImageMaskSource = mask;
        node->SetActive(true);
        return bar;
    }
    engine::Player player;
    engine::LogCapture log;
    engine::Node* fill = nullptr;
};

TEST_F(BarsTest, WholeNumbersRoundHalfToEven) {
    MoveProgressBar* bar = MakeBar();
    bar->SetMinValue(-10);
    // Widens the range so that no case below is clamped, which would hide the rounding.
    bar->SetMaxValue(10);
    bar->SetWholeNumbers(true);
    const float cases[][2] = {{0.5f, 0}, {1.5f, 2},   {-1.5f, -2}, {2.5f, 2},
                              {3.5f, 4}, {-2.5f, -2}, {2.4f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        bar->SetValue(c[0]);
        EXPECT_EQ(c[1], bar->value());
        // The write itself rounds: the stored value is already whole, not just the one read back.
        EXPECT_EQ(c[1], bar->m_Value);
    }
    // Reads round the same way when the stored value is between whole numbers (a lerp's steps).
    bar->m_Value = 4.5f;
    EXPECT_EQ(4.0f, bar->value());
}

// Lowering the maximum from 10 to 4 pulls the value from 8 down to 4 and redraws without another
// SetValue, so the fill goes from 0.8 to 1. With both limits at 4 the normalized value is 0, not a
// division by zero.
TEST_F(BarsTest, MaximumBelowValueClampsAndRedraws) {
    MoveProgressBar* bar = MakeBar(engine::Image::Type::Filled);
    bar->SetMaxValue(10);
    bar->SetValue(8);
    EXPECT_FLOAT_EQ(0.8f, fill->GetComponent<engine::Image>()->FillAmount());
    bar->SetMaxValue(4);
    EXPECT_EQ(4.0f, bar->value());
    EXPECT_FLOAT_EQ(1.0f, fill->GetComponent<engine::Image>()->FillAmount());
    bar->SetMinValue(4);
    EXPECT_EQ(0.0f, bar->normalizedValue());  // min = max
}

TEST_F(BarsTest, ConsecutiveWritesRunOneLerp) {
    MoveProgressBar* bar = MakeBar();
    bar->SetMaxValue(12);
    bar->m_LerpTime = 6;
    bar->SetValue(6);  // first step inside the call
    EXPECT_FLOAT_EQ(1.0f, bar->m_Value);
    EXPECT_TRUE(bar->m_Lerping);
    Frame();
    EXPECT_FLOAT_EQ(2.0f, bar->m_Value);
    // The new write replaces the running lerp and starts from the value reached so far: (8 - 2) /
    // 6 = 1 per step. Were the old lerp still running as well, the sequence below would not
    // advance evenly by 1.
    bar->SetValue(8);  // from 2: six steps of 1
    EXPECT_FLOAT_EQ(3.0f, bar->m_Value);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        Frame();
        seen.push_back(bar->m_Value);
    }
    // The first of the six steps was taken inside the call, so five frames reach 8; the sixth
    // leaves it there, and the lerp has ended by then.
    EXPECT_EQ((std::vector<float>{4, 5, 6, 7, 8, 8}), seen);
    EXPECT_FALSE(bar->m_Lerping);
}

TEST_F(BarsTest, FullAnimation) {
    MoveProgressBar* bar = MakeBar();
    int calls = 0;
    bar->PlayFullAnim([&] { ++calls; });  // m_LerpTime 0: ends inside the call
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0.0f, bar->value());

    bar->m_LerpTime = 2;
    // With two steps the bar goes 0.5 inside the call and 1.0 on the next frame. The callback and
    // the return to 0 come one frame later, so the full bar is visible for a frame.
    bar->PlayFullAnim([&] { ++calls; });
    EXPECT_FLOAT_EQ(0.5f, bar->m_Value);
    Frame();
    EXPECT_FLOAT_EQ(1.0f, bar->m_Value);
    EXPECT_EQ(1, calls);
    Frame();
    EXPECT_EQ(2, calls);
    EXPECT_EQ(0.0f, bar->value());
}

// A negative step count behaves like 0 for both SetValue and PlayFullAnim, ending inside the call,
// and logs a warning.
TEST_F(BarsTest, NegativeLerpTimeAppliesAtOnce) {
    MoveProgressBar* bar = MakeBar();
    bar->m_LerpTime = -3;
    bar->SetValue(0.7f);
    EXPECT_FLOAT_EQ(0.7f, bar->value());
    int calls = 0;
    bar->PlayFullAnim([&] { ++calls; });
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "m_LerpTime below 0"));
}

TEST_F(BarsTest, DrawModes) {
    engine::Material mask("mask");
    mask.SetFloat("_Other", 3.0f);
    MoveProgressBar* masked = MakeBar(engine::Image::Type::Simple, &mask);
    masked->SetValue(0.25f);
    engine::Image* image = fill->GetComponent<engine::Image>();
    // The bar draws through a material of its own, which carries over the source's other
    // properties and receives the value as _Value.
    ASSERT_NE(nullptr, masked->m_ImageMaskInstance);
    EXPECT_EQ(masked->m_ImageMaskInstance.get(), image->GetMaterial());
    EXPECT_FLOAT_EQ(0.25f, masked->m_ImageMaskInstance->GetFloat("_Value"));
    EXPECT_FLOAT_EQ(3.0f, masked->m_ImageMaskInstance->GetFloat("_Other"));
    EXPECT_FALSE(mask.HasProperty("_Value"));  // the source is untouched

    MoveProgressBar* filled = MakeBar(engine::Image::Type::Filled);
    filled->SetValue(0.4f);
    EXPECT_FLOAT_EQ(0.4f, fill->GetComponent<engine::Image>()->FillAmount());

    MoveProgressBar* sliding = MakeBar();
    sliding->SetValue(0.25f);
    // The fill is stretched from 50 to the full 200 and shifted left by the missing part: (0.25 -
    // 1) * 200 = -150.
    const RectTransform* rect = RectTransform::Of(fill);
    EXPECT_FLOAT_EQ(200.0f, rect->GetRect().width);
    EXPECT_FLOAT_EQ(-150.0f, rect->AnchoredPosition().x);
    sliding->SetMaxValue(0.0f);  // min = max: fully to the left
    EXPECT_FLOAT_EQ(-200.0f, rect->AnchoredPosition().x);

    // No fill area: nothing drawn.
    MoveProgressBar* bare = MakeBar();
    bare->m_FillArea = nullptr;
    bare->SetValue(0.5f);
    // The fill keeps the width it was created with, where the sliding mode would have made it 200.
    EXPECT_FLOAT_EQ(50.0f, RectTransform::Of(fill)->GetRect().width);
}

// The first maximum fills both bars; later ones leave the value alone. A drop reaches the front
// bar at once, while the back bar follows over lerpFrame frames: (100 - 60) / 4 = 10 per frame, so
// 90 after the first and 60 after the fourth. A fifth frame shows that it stops there.
TEST_F(BarsTest, HealthBarTrails) {
    MoveProgressBar* back = MakeBar();
    MoveProgressBar* front = MakeBar();
    auto* hp = engine::Node::Create("hp")->AddComponent<HUDHPBar>();
    hp->backSlider = back;
    hp->frontSlider = front;
    hp->SetMaxValue(100);
    EXPECT_EQ(100.0f, back->value());
    EXPECT_EQ(100.0f, front->value());
    hp->SetMaxValue(200);
    EXPECT_EQ(100.0f, front->value());  // only the first write fills
    hp->SetMaxValue(100);

    hp->lerpFrame = 4;
    hp->SetValue(60);
    EXPECT_EQ(60.0f, front->value());
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
        Frame();
        seen.push_back(back->value());
    }
    EXPECT_EQ((std::vector<float>{90, 80, 70, 60, 60}), seen);

    // Zero frames means no trailing: the back bar has the new value before any frame runs.
    hp->lerpFrame = 0;
    hp->SetValue(30);
    EXPECT_EQ(30.0f, back->value());
    hp->lerpFrame = -2;
    hp->SetValue(10);
    Frame();
    EXPECT_EQ(10.0f, back->value());
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "lerpFrame below 0"));
}

TEST_F(BarsTest, LineDrawerWritesItsOwnCopy) {
    engine::Material source("hp");
    engine::Node* node = engine::Node::Create("line");
    // Kept inactive until m_Material is set, so that the drawer has its source when it is
    // activated.
    node->SetActive(false);
    auto* image = node->AddComponent<engine::Image>();
    auto* drawer = node->AddComponent<HPLineDrawer>();
    drawer->m_Material = &source;
    node->SetActive(true);
    drawer->SetGap(0.1f);
    drawer->SetPercent(0.6f);
    EXPECT_EQ(drawer->m_Instance.get(), image->GetMaterial());
    EXPECT_FLOAT_EQ(0.1f, drawer->m_Instance->GetFloat("PerSplitWidth"));
    EXPECT_FLOAT_EQ(0.6f, drawer->m_Instance->GetFloat("ShowPercent"));
    EXPECT_FALSE(source.HasProperty("ShowPercent"));
}

// Adds a divided slider to the bar fixture. Make leaves the node active with slider and prefab
// assigned, and the tests then set sizes and values and read the plain slider underneath.
class SliderDivideTest : public BarsTest {
  protected:
    // A 500-wide slider with its pivot in the middle and a 20-wide divider: fraction 0.04.
    SliderDivide* Make() {
        engine::Node* node = RectTransform::CreateNode("slider");
        RectTransform::Of(node)->SetSizeDelta({500, 20});
        slider = node->AddComponent<engine::Slider>();
        engine::Node* prefab = RectTransform::CreateNode("divider");
        RectTransform::Of(prefab)->SetSizeDelta({20, 20});
        // Deactivated before the divider component is added, so that it is activated with both
        // references set; the first test reads prefabValue right after that.
        node->SetActive(false);
        auto* divide = node->AddComponent<SliderDivide>();
        divide->slider = slider;
        divide->prefab = prefab;
        node->SetActive(true);
        return divide;
    }
    engine::Slider* slider = nullptr;
};

TEST_F(SliderDivideTest, SizesPlaceAndDestroyDividers) {
    SliderDivide* divide = Make();
    EXPECT_FLOAT_EQ(0.04f, divide->prefabValue);
    std::vector<int> bound;
    // Set before SetSize, which calls it for the dividers it creates, numbering them from 1.
    divide->SetItemBindFunction([&](engine::Node*, int k) { bound.push_back(k); });
    divide->SetSize(5);
    // Five segments give seven entries: a leading 0, the five boundaries and a closing 1. Divider
    // i sits at entry i + 1.
    const std::vector<float> expected = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    ASSERT_EQ(expected.size(), divide->itemPercents.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(expected[i], divide->itemPercents[i]);
    ASSERT_EQ(5u, divide->items.size());
    EXPECT_FLOAT_EQ(250.0f, divide->items[4]->GetTransform().LocalPosition().x);  // the right end
    // The pivot is in the middle, so a fraction p lies at (p - 0.5) * 500: 0.2 gives -150 and 1.0
    // gives 250.
    EXPECT_FLOAT_EQ(-150.0f, divide->items[0]->GetTransform().LocalPosition().x);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), bound);
    // The Ref turns false once its node is destroyed. Shrinking from 5 to 3 removes this one, and
    // a frame is run before checking.
    engine::Ref<engine::Node> fourth = divide->items[3];
    divide->SetSize(3);
    Frame();
    EXPECT_EQ(3u, divide->items.size());
    EXPECT_FALSE(fourth);
}

TEST_F(SliderDivideTest, ValuesKeepClearOfDividers) {
    SliderDivide* divide = Make();
    divide->SetSize(5);
    // Dividers stand every 0.2 and cover 0.02 to either side. An exact boundary stays put. 0.45
    // lies 0.05 into the part from 0.4 to 0.6, which is scaled by (0.2 - 0.04) / 0.2 = 0.8: 0.4 +
    // 0.02 + 0.04 = 0.46. The first part has no divider on its left, so 0.1 is scaled by 0.18 /
    // 0.2 to 0.09. Values outside 0 to 1 are clamped.
    const float cases[][2] = {{0.4f, 0.4f}, {0.45f, 0.46f}, {0.1f, 0.09f}, {-0.2f, 0.0f}, {1.3f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        divide->SetValue(c[0]);
        EXPECT_NEAR(c[1], slider->value, 1e-5f);
    }
    // Past the last divider of explicit boundaries: the part after it, the fill starting w/2 past it.
    divide->SetSize(2, std::vector<float>{0.3f, 0.6f});
    divide->SetValue(0.8f);
    // The last part is 0.4 long and 0.8 lies 0.2 into it: 0.9 * 0.2 + 0.62 = 0.8.
    EXPECT_NEAR((0.4f - 0.04f) / 0.4f * 0.2f + 0.6f + 0.02f, slider->value, 1e-5f);
    // Too few boundaries: an error and equal segments.
    divide->SetSize(4, std::vector<float>{0.5f});
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "SliderDivide.SetSize"));
    // One boundary for four segments is rejected, and the third equal boundary is 3 / 4.
    EXPECT_FLOAT_EQ(0.75f, divide->itemPercents[3]);
}

TEST_F(BarsTest, SliderReportsOnRelease) {
    engine::Node* node = RectTransform::CreateNode("s");
    auto* slider = node->AddComponent<NRSlider>();
    slider->SetValue(0.3f);
    float reported = -1.0f;
    // Added after SetValue and starting from -1, so a reported 0.3 has to come from the release.
    slider->AddValueChangEndListener([&](float v) { reported = v; });
    // A release the event system sends with no drag before it.
    engine::PointerEventData data(nullptr);
    EXPECT_TRUE(engine::ExecuteEvents::Execute(node, data, &engine::IPointerUpHandler::OnPointerUp));
    EXPECT_FLOAT_EQ(0.3f, reported);
}

}  // namespace
}  // namespace QV::NR
