// The main city's camera: frame-rate independent smoothing, the limit around home, the glide after release,
// two-finger gestures, binding in the main city and taps on scene objects.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Physics.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "map/camera/MainCityCameraController.h"

namespace QV::NR {
namespace {

// Sets up a tilted camera and a controller whose home is (0, 8, 0), with limits wide enough not to
// disturb the smoothing and glide tests. Input and Scenes are global state, so they are reset both
// before and after each test; a touch count left at 2 would otherwise reach the next one. The node
// and component pointers are not owned here.
class MainCityCameraTest : public testing::Test {
  protected:
    MainCityCameraTest() {
        engine::Log::SetConsoleEnabled(false);
        engine::Input::Reset();
        engine::Scenes::Reset();
        engine::Screen::SetResolution(1280, 720);  // pointer pixels are normalised pixels
        camNode = engine::Node::Create("CityCam");
        camNode->SetTag("MainCamera");
        camNode->GetTransform().SetEulerAngles({45, 0, 0});  // looking down along +z
        cam = camNode->AddComponent<engine::Camera>();
        city = engine::Node::Create("City")->AddComponent<MainCityCameraController>();
        city->centerPos = {0, 8, 0};
        // The order is highest x, lowest x, highest z, lowest z, each relative to home.
        city->radius = {100, -100, 100, -100};
    }
    ~MainCityCameraTest() override {
        engine::Input::Reset();
        engine::Scenes::Reset();
    }
    // Leaves the drag open: a test that needs the release calls OnEndDrag itself. The pointer
    // position travels through Input, and the camera moves in the next RunFrame.
    void DragBy(glm::vec2 from, glm::vec2 to) {
        engine::PointerEventData data(nullptr);
        engine::Input::SetMousePosition(from);
        city->OnBeginDrag(data);
        engine::Input::SetMousePosition(to);
        city->OnDrag(data);
    }
    glm::vec3 At() const { return camNode->GetTransform().LocalPosition(); }

    engine::Player player;
    engine::LogCapture log;
    engine::Node* camNode = nullptr;
    engine::Camera* cam = nullptr;
    MainCityCameraController* city = nullptr;
};

// The share of the pending offset applied in a frame is 1 - 0.5^(frame / 0.0167). At 60 frames a
// second about 0.4993 is applied and 0.5007 stays; two such frames leave 0.5007 squared, about
// 0.2507, which is what one frame at 30 leaves.
TEST_F(MainCityCameraTest, SmoothingIsTheSameAtAnyFrameRate) {
    struct Case {
        double frame;
        float share;
    };
    const Case cases[] = {{1.0 / 60.0, 1.0f - std::pow(0.5f, (1.0f / 60.0f) / 0.0167f)},
                          {1.0 / 30.0, 1.0f - std::pow(0.5f, (1.0f / 30.0f) / 0.0167f)}};
    EXPECT_NEAR(0.4993f, cases[0].share, 1e-4f);
    EXPECT_NEAR(0.75f, cases[1].share, 1e-3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        city->Init(nullptr, cam);
        // Clears what the previous case left pending, so that each case starts with exactly its
        // own 10 pixels.
        city->unApplyOffsetX = city->lastApplyOffsetX = glm::vec2(0.0f);
        DragBy({0, 0}, {10, 0});
        player.RunFrame(c.frame);
        // At 60 frames a second the camera goes to about -4.993 and 5.007 stays pending; the
        // applied and pending parts add up to the 10 dragged.
        EXPECT_NEAR(-10.0f * c.share, At().x, 1e-4f) << "the camera moves against the finger";
        EXPECT_NEAR(10.0f * c.share, city->lastApplyOffsetX.x, 1e-4f);
        EXPECT_NEAR(10.0f * (1.0f - c.share), city->unApplyOffsetX.x, 1e-4f);
        // The temporary event data lives until the end of the full statement, so the reference
        // stays valid during the call.
        city->OnEndDrag(*std::make_unique<engine::PointerEventData>(nullptr));
        city->OnDisable();
    }
}

TEST_F(MainCityCameraTest, TheLimitStopsAFarDragAndRestoresTheHeight) {
    city->radius = {4, -6, 2, -2};
    city->Init(nullptr, cam);
    EXPECT_EQ(glm::vec3(0, 8, 0), At());
    EXPECT_NEAR(1.0f, city->rightDir.x, 1e-5f);
    EXPECT_NEAR(1.0f, city->upDir.z, 1e-5f);
    // The first frame alone would carry the camera about 250 units to the left, far past the
    // lowest x of -6.
    DragBy({0, 0}, {500, 0});
    for (int i = 0; i < 10; ++i) player.RunFrame(1.0 / 60.0);
    EXPECT_NEAR(-6.0f, At().x, 1e-4f);
    EXPECT_NEAR(8.0f, At().y, 1e-4f);
    // x is raised from -20 to -6, z is lowered from 9 to 2, and y is replaced by the home height
    // whatever was passed in.
    EXPECT_EQ(glm::vec3(-6, 8, 2), city->Limit({-20, 3, 9}));

    // During a drag a focus target is ignored; after it, the target is limited too.
    engine::Node* target = engine::Node::Create("Target");
    // The target lies inside the limits on x and z, so once it is accepted only its height
    // changes, from 0 to 8.
    target->GetTransform().SetLocalPosition({1, 0, 1});
    city->SetCameraPositionToTarget(target);
    EXPECT_NEAR(-6.0f, At().x, 1e-4f);
    city->OnEndDrag(*std::make_unique<engine::PointerEventData>(nullptr));
    city->SetCameraPositionToTarget(target);
    EXPECT_EQ(glm::vec3(1, 8, 1), At());
}

TEST_F(MainCityCameraTest, TheGlideStartsFromTheLastAppliedAmount) {
    city->Init(nullptr, cam);
    DragBy({0, 0}, {40, 0});
    player.RunFrame(1.0 / 60.0);
    // Copied before the release, because OnEndDrag hands the value over to leftOffsetX and then
    // clears it.
    const glm::vec2 applied = city->lastApplyOffsetX;
    engine::PointerEventData data(nullptr);
    city->OnEndDrag(data);
    EXPECT_EQ(applied, city->leftOffsetX);
    // The glide is spread over 0.2 seconds in fixed steps. About 19.97 of the 40 pixels were
    // applied, so it runs at roughly 100 units a second, multiplied by the length of one fixed
    // step.
    EXPECT_NEAR(applied.x / 0.2f * static_cast<float>(engine::Time::FixedDeltaTime()), city->deltaSlowDown.x,
                1e-5f);
    EXPECT_EQ(glm::vec2(0.0f), city->lastApplyOffsetX);
    const float before = At().x;
    player.RunFrame(1.0 / 60.0);
    EXPECT_LT(At().x, before) << "the glide goes on moving the camera";
    // 200 frames are more than 3 seconds, well beyond the 0.2 second glide; the remainder must end
    // at exactly zero, with no overshoot to the other side.
    for (int i = 0; i < 200; ++i) player.RunFrame(1.0 / 60.0);
    EXPECT_EQ(glm::vec2(0.0f), city->leftOffsetX) << "spent";
}

// With two fingers down the drag is refused at its start, so isDrag stays false.
TEST_F(MainCityCameraTest, TwoTouchesDoNothing) {
    city->Init(nullptr, cam);
    engine::Input::SetTouchCount(2);
    DragBy({0, 0}, {40, 0});
    EXPECT_FALSE(city->isDrag);
    // Plants a pending offset by hand to show that the frame update also holds still during a
    // two-finger gesture, not just the drag handlers.
    city->unApplyOffsetX = {30, 0};
    player.RunFrame(1.0 / 60.0);
    EXPECT_EQ(glm::vec3(0, 8, 0), At());
}

TEST_F(MainCityCameraTest, BindsItselfOnlyInTheMainCityAndPassesTaps) {
    // Both nodes must outlive the two scene loads below, since the same camera and controller are
    // checked after each.
    camNode->SetSurvivesSceneLoads(true);
    city->GetNode()->SetSurvivesSceneLoads(true);
    ASSERT_TRUE(engine::Scenes::LoadText("scene_other", R"({"name": "scene_other", "nodes": []})"));
    player.RunFrame(1.0 / 60.0);
    EXPECT_EQ(nullptr, city->mainCam.Get());
    ASSERT_TRUE(engine::Scenes::LoadText("scene_zhucheng", R"({"name": "scene_zhucheng", "nodes": []})"));
    player.RunFrame(1.0 / 60.0);
    // Init is not called in this test: the binding and the move to home follow from the scene load
    // alone.
    EXPECT_EQ(cam, city->mainCam.Get());
    EXPECT_EQ(glm::vec3(0, 8, 0), At());

    engine::LayerMask::SetLayerName(9, "Scene");
    engine::Node* house = engine::Node::Create("House");
    house->SetLayer(9);
    // Ten units along the 45 degree view from (0, 8, 0) is about (0, 0.93, 7.07). The pointer at
    // (640, 360) is the middle of the 1280 x 720 screen, so its ray runs through the centre of the
    // box.
    house->GetTransform().SetPosition(camNode->GetTransform().Position() +
                                      camNode->GetTransform().Forward() * 10.0f);
    house->AddComponent<engine::BoxCollider>()->SetSize({4, 4, 4});
    engine::Node* tapped = nullptr;
    city->SetHitCallback([&](engine::Node* n) { tapped = n; });
    engine::Input::SetMousePosition({640, 360});
    engine::PointerEventData data(nullptr);
    // Set by hand to stand for a click that arrives while a drag is open; the same click is
    // repeated below with the flag off.
    city->isDrag = true;
    city->OnPointerClick(data);
    EXPECT_EQ(nullptr, tapped) << "ignored during a drag";
    city->isDrag = false;
    city->OnPointerClick(data);
    EXPECT_EQ(house, tapped);
    EXPECT_TRUE(log.Contains("[RaycastScene] hit scene gameobject: House"));
}

}  // namespace
}  // namespace QV::NR
