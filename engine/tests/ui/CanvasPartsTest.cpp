// The UI toolkit's canvas parts, cameras, events, selectables and animators, driven frame by frame.
#include "engine/ui/CanvasParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/DelayedCall.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectables.h"

namespace engine {
namespace {

// The factor is a geometric mix of the two ratios, not an arithmetic one. At 2560x720 against the
// 1280x720 reference the ratios are 2 and 1; a match of 0.5 gives 2^0.5 * 1^0.5 = 1.414, where a
// plain average would give 1.5.
TEST(CanvasPartsTest, ScalerFactorFollowsTheMatchBetweenWidthAndHeight) {
    Player player;
    struct Case {
        int w, h;
        float match, expected;
    };
    const Case cases[] = {
        {1920, 1080, 0.3f, 1.5f},  // both ratios 1.5
        {2560, 720, 0.0f, 2.0f},   // width decides
        {2560, 720, 1.0f, 1.0f},   // height decides
        {2560, 720, 0.5f, 1.41421356f},
    };
    Node* node = RectTransform::CreateNode("Shrink");
    auto* canvas = node->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    auto* scaler = node->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280.0f, 720.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        Screen::SetResolution(c.w, c.h);
        scaler->matchWidthOrHeight = c.match;
        // Applies the new resolution and match at once; no frame is run in this test.
        scaler->Refresh();
        EXPECT_NEAR(c.expected, canvas->ScaleFactor(), 1e-4f);
        // The root's rectangle is the screen divided by the factor.
        EXPECT_NEAR(c.w / c.expected, RectTransform::Of(node)->GetRect().width, 1e-2f);
    }
    // The resolution is static state that outlives this test's player, so it is put back for the
    // tests that follow.
    Screen::SetResolution(1920, 1080);
}

TEST(CanvasPartsTest, CameraPointsRoundTripAndScreenPointsLandInARectangle) {
    Player player;
    Screen::SetResolution(1280, 720);
    Node* camNode = Node::Create("Cam");
    camNode->GetTransform().SetLocalPosition({0.0f, 0.0f, -1000.0f});
    auto* cam = camNode->AddComponent<Camera>();
    for (bool ortho : {true, false}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        cam->SetOrthographic(ortho);
        cam->SetOrthographicSize(360.0f);
        const glm::vec3 world{120.0f, -40.0f, 0.0f};
        // The z of a screen point is its distance in front of the camera: from -1000 to the world
        // plane at 0 it is 1000. ScreenToWorldPoint needs that depth to find the way back, above
        // all in perspective, where x and y depend on it.
        const glm::vec3 screen = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(1000.0f, screen.z, 1e-2f);
        const glm::vec3 back = cam->ScreenToWorldPoint(screen);
        EXPECT_NEAR(world.x, back.x, 1e-2f);
        EXPECT_NEAR(world.y, back.y, 1e-2f);
        EXPECT_NEAR(world.z, back.z, 1e-1f);
    }
    cam->SetOrthographic(true);
    // Orthographic size 360 on a 720-pixel screen: one pixel is one unit, the centre is the origin.
    EXPECT_NEAR(640.0f + 120.0f, cam->WorldToScreenPoint({120.0f, 0.0f, 0.0f}).x, 1e-2f);
    Node* rectNode = RectTransform::CreateNode("Rect");
    rectNode->GetTransform().SetLocalPosition({100.0f, 50.0f, 0.0f});
    // The screen point lies 130 right of and 70 above the centre, which is the world point (130,
    // 70). Less the rectangle's position (100, 50), that leaves (30, 20) in its own space.
    const auto local = RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *RectTransform::Of(rectNode), {640.0f + 130.0f, 360.0f + 70.0f}, cam);
    ASSERT_TRUE(local.has_value());
    EXPECT_NEAR(30.0f, local->x, 1e-2f);
    EXPECT_NEAR(20.0f, local->y, 1e-2f);
    Screen::SetResolution(1920, 1080);
}

TEST(CanvasPartsTest, PersistentListenersRunFirstAndSurviveRemoveAll) {
    Player player;
    Node* node = Node::Create("Widgets");
    auto* button = node->AddComponent<Button>();
    auto* toggle = node->AddComponent<Toggle>();
    auto* slider = node->AddComponent<Slider>();
    std::vector<std::string> calls;
    // Added before the persistent listener on purpose: the expected order then can't come from the
    // order of adding.
    button->onClick.AddListener([&] { calls.push_back("runtime"); });
    button->onClick.AddPersistentListener([&] { calls.push_back("persistent"); });
    toggle->onValueChanged.AddPersistentListener([&](bool on) { calls.push_back(on ? "on" : "off"); });
    toggle->onValueChanged.AddListener([&](bool) { calls.push_back("toggle runtime"); });
    slider->onValueChanged.AddListener([&](float v) { calls.push_back("slider " + std::to_string(int(v))); });
    button->onClick.Invoke();
    EXPECT_EQ((std::vector<std::string>{"persistent", "runtime"}), calls);
    calls.clear();
    button->onClick.RemoveAllListeners();
    toggle->onValueChanged.RemoveAllListeners();
    button->onClick.Invoke();
    // Invoke passes its argument on without changing the toggle, so "off" is reported whatever the
    // toggle's own state is.
    toggle->onValueChanged.Invoke(false);
    slider->maxValue = 10.0f;
    // The value is clamped to maxValue before it is stored and announced, so listeners hear 10 and
    // not 20. That is also why the next call, with 10, finds nothing to change.
    slider->SetValue(20.0f);  // clamped
    slider->SetValue(10.0f);  // unchanged: no event
    EXPECT_EQ((std::vector<std::string>{"persistent", "off", "slider 10"}), calls);
}

TEST(CanvasPartsTest, ToggleGroupKeepsOneOn) {
    Player player;
    Node* node = Node::Create("Group");
    auto* group = node->AddComponent<ToggleGroup>();
    auto* a = Node::Create("A", node)->AddComponent<Toggle>();
    auto* b = Node::Create("B", node)->AddComponent<Toggle>();
    a->SetGroup(group);
    b->SetGroup(group);
    a->SetIsOn(true);
    // Turning b on makes the group turn a off; neither toggle is told about the other directly.
    b->SetIsOn(true);
    EXPECT_FALSE(a->isOn);
    b->SetIsOn(false);  // the last one on stays on without allowSwitchOff
    EXPECT_TRUE(b->isOn);

    // The listeners are attached only now, which keeps the switching above out of the recorded
    // events.
    std::vector<std::string> events;
    a->onValueChanged.AddListener([&](bool on) { events.push_back(on ? "a on" : "a off"); });
    b->onValueChanged.AddListener([&](bool on) { events.push_back(on ? "b on" : "b off"); });
    // Toggle a is off already, so b alone has a change to announce.
    group->SetAllTogglesOff();
    EXPECT_FALSE(b->isOn) << "all off even without allowSwitchOff";
    EXPECT_FALSE(group->allowSwitchOff) << "the flag is put back";
    EXPECT_EQ((std::vector<std::string>{"b off"}), events) << "only a change is announced";
}

TEST(CanvasPartsTest, AnimatorAndParticlesAdvanceWithScaledFrameTime) {
    Player player;
    Node* node = Node::Create("Anim");
    auto* animator = node->AddComponent<Animator>();
    // The clip lasts 0.5 s, the length by which normalizedTime is divided below.
    animator->clips = {{"Open", 0.5f, false}};
    auto* particles = node->AddComponent<ParticleSystem>();
    particles->duration = 0.25f;
    auto* child = Node::Create("Sparks", node)->AddComponent<ParticleSystem>();
    child->duration = 1.0f;
    player.RunFrame(0.1);
    animator->Play("Open", 0, 0.0f);
    // A state without a clip has no length to advance by, so layer 1 stays at its start time of
    // 0.25 when frames run.
    animator->Play("NoClip", 1, 0.25f);
    // Passing true starts the particle systems on child nodes too, which is how the child comes to
    // play.
    particles->Play(true);
    EXPECT_TRUE(child->IsPlaying());
    animator->speed = 2.0f;
    player.RunFrame(0.1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Open"));
    // One frame of 0.1 s at speed 2 is 0.2 s of the 0.5 s clip: 0.4. The frame run before Play
    // counts for nothing.
    EXPECT_NEAR(0.4f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1e-4f);
    EXPECT_NEAR(0.25f, animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 1e-6f);
    // Nothing was played on layer 2; asking for its state is still allowed and matches no clip
    // name.
    EXPECT_FALSE(animator->GetCurrentAnimatorStateInfo(2).IsName("Open"));
    player.RunFrame(0.1);
    player.RunFrame(0.1);
    // Three frames make 0.3 s: past the parent's duration of 0.25 s but short of the child's 1 s.
    // The animator's speed has no influence on particles.
    EXPECT_FALSE(particles->IsPlaying());
    EXPECT_TRUE(child->IsPlaying());
    Time::SetTimeScale(0.0);
    player.RunFrame(0.1);
    // Three frames count, 3 * 0.1 * 2 / 0.5 = 1.2, and the fourth adds nothing at time scale 0.
    // The normalized time is not cut off at 1 when the clip ends.
    EXPECT_NEAR(1.2f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1e-4f);
    Time::SetTimeScale(1.0);
}

TEST(CanvasPartsTest, ScaledDelayedCallsWaitForGameTime) {
    Player player;
    auto* host = Node::Create("Host")->AddComponent<Button>();
    int calls = 0;
    // The call belongs to the host and is found again by its name, as IsInvoking does below.
    InvokeScaled(*host, "enter", 0.75, [&] { ++calls; });
    Time::SetTimeScale(0.0);
    // These frames cover 2.5 s of real time, far more than the delay, but no game time at all.
    for (int i = 0; i < 10; ++i) player.RunFrame(0.25);
    EXPECT_EQ(0, calls);
    Time::SetTimeScale(1.0);
    player.RunFrame(0.25);
    player.RunFrame(0.25);
    // Two frames after the restart make 0.5 s of the 0.75 s; the third completes it.
    EXPECT_EQ(0, calls);
    player.RunFrame(0.25);
    EXPECT_EQ(1, calls);
    // A call that has run is no longer pending, so it doesn't repeat.
    EXPECT_FALSE(IsInvoking(*host, "enter"));
}

}  // namespace
}  // namespace engine
