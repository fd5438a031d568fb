// The world and raid map cameras: the clamp rectangle, the drag glide, the three modes and the drag area's
// listener.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Input.h"
#include "map/camera/HexCameraController.h"
#include "map/camera/RaidCameraController.h"
#include "map/tests/MapFixture.h"
#include "widgets/input/EventTriggerListener.h"

namespace QV::NR {
namespace {

using TMapEdit::test::MapFixture;

// The margins are left, right, far z and near z, and the offset shifts both ends. First case: x
// runs from 2 - 2 + 1 = 1 to 12 + 1 + 1 = 14, and z from 1 - 3 + 0.5 = -1.5 to 9 + 1 + 0.5 = 10.5.
// The second case has four different margins, so swapping two of them would show.
TEST(CameraAreaTest, MarginsAndOffsetWidenAndShiftTheBounds) {
    struct Case {
        glm::vec3 c0, c2;
        glm::vec4 margins;
        glm::vec2 offset;
        float xMin, xMax, zMin, zMax;
    };
    const Case cases[] = {
        {{2, 0, 1}, {12, 0, 9}, {2, 1, 1, 3}, {1, 0.5f}, 1, 14, -1.5f, 10.5f},
        {{0, 0, 0}, {20, 0, 10}, {1, 2, 3, 4}, {0.5f, -1}, -0.5f, 22.5f, -5, 12},
    };
    for (const Case& c : cases) {
        // The rectangle lies on the ground: its y and height hold the z range.
        const engine::Rect r = detail::CameraArea(c.c0, c.c2, c.margins, c.offset);
        EXPECT_FLOAT_EQ(c.xMin, r.x);
        EXPECT_FLOAT_EQ(c.xMax, r.x + r.width);
        EXPECT_FLOAT_EQ(c.zMin, r.y);
        EXPECT_FLOAT_EQ(c.zMax, r.y + r.height);
    }
}

// Adds a camera with the controller to a 6 x 4 map. The frame run in the constructor starts the
// component before a test calls Init; the pointer state is global and is reset on both sides.
class HexCameraTest : public testing::Test, public MapFixture {
  protected:
    HexCameraTest() {
        engine::Input::Reset();
        Open(6, 4);
        cam = engine::Node::Create("MapCamera");
        cam->AddComponent<engine::Camera>();
        hex = cam->AddComponent<HexCameraController>();
        player.RunFrame(0.02);  // starts the component
    }
    ~HexCameraTest() override { engine::Input::Reset(); }
    glm::vec3 At() const { return cam->GetTransform().Position(); }
    // A drag on the listener of the drag area from one pointer position to another.
    void Drag(engine::Node* area, glm::vec2 from, glm::vec2 to) {
        // Calls the listener's handlers directly and unchecked, so the area must have been wired
        // first, by SetDragArea or by the raid camera's Init. The drag is not ended.
        auto* listener = EventTriggerListener::Get(area);
        engine::PointerEventData data(nullptr);
        engine::Input::SetMousePosition(from);
        listener->onDragBegin(area, data);
        engine::Input::SetMousePosition(to);
        listener->onDrag(area, data);
    }

    engine::Node* cam = nullptr;
    HexCameraController* hex = nullptr;
};

TEST_F(HexCameraTest, InitTakesTheAreaFromTheGridAndClampsAtAFixedHeight) {
    // A missing grid is logged and leaves the controller uninitialised; the second Init, with a
    // grid, succeeds on the same object.
    hex->Init(nullptr, 0.0f);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "gridInformation 不能为空"));
    EXPECT_FALSE(hex->isInit);

    hex->SetCameraParams(7.0f, 3.0f, 0.4f, {2, 1, 1, 3});
    EXPECT_EQ(3.0f, hex->camSize) << "stored, as decided";
    EXPECT_EQ(0.4f, hex->slowDownTime);
    hex->cameraOffset = {1.0f, 0.5f};
    hex->Init(grid, 5.0f);
    EXPECT_TRUE(hex->isInit);
    EXPECT_EQ(HexCameraController::CameraState::NONE, hex->State());
    const auto bounds = grid->GetMapBoundsWorldPos();
    EXPECT_EQ(detail::CameraArea(bounds[0], bounds[2], hex->mapOutOffset, hex->cameraOffset),
              hex->cameraArea);
    EXPECT_FLOAT_EQ(bounds[2].x - bounds[0].x, hex->mapWidth);

    // x may run from 1 to 14 and z from -1.5 to 10.5. Clamp adds cameraOffset first, so (3, 3)
    // becomes (4, 3.5), while 40 + 1 is cut to 14 and -9 + 0.5 is raised to -1.5. The height is 5
    // from Init plus 2, and the y passed in is ignored.
    hex->SetCameraArea({1, -1.5f, 13, 12});
    EXPECT_EQ(glm::vec3(14, 7, -1.5f), hex->Clamp({40, -3, -9})) << "y is sceneOffsetY + cameraHeight";
    EXPECT_EQ(glm::vec3(4, 7, 3.5f), hex->Clamp({3, 0, 3}));
    hex->SetCameraArea({5, 5, -2, -2});  // inverted: the maximum wins
    // The range is 5 to 5 - 2 = 3. After the offset, x is 1, is raised to 5 and then lowered to 3;
    // applying the two bounds in the other order would give 5.
    EXPECT_EQ(glm::vec3(3, 7, 3), hex->Clamp({0, 0, 0}));
}

TEST_F(HexCameraTest, ADragGlidesAndOnlyALongFrameStopsIt) {
    hex->Init(grid, 0.0f);
    // An area this wide keeps the clamp from hiding the movement being measured.
    hex->SetCameraArea({-100, -100, 200, 200});
    hex->cameraOffset = {0, 0};
    engine::Node* area = engine::Node::Create("DragArea");
    hex->SetDragArea(area);
    int drags = 0;
    hex->AddOnDragAction([&] { ++drags; });
    Drag(area, {100, 100}, {150, 100});
    EXPECT_EQ(HexCameraController::CameraState::DRAG, hex->State());
    // 50 pixels give 0.15 units, which is 0.003 units a pixel.
    EXPECT_NEAR(0.15f, hex->dragOffset.x, 1e-6f);
    EXPECT_EQ(1, drags);

    const float x0 = At().x;
    player.RunFrame(1.0 / 30.0);
    EXPECT_NEAR(x0 - 0.15f, At().x, 1e-5f) << "the look-at point moves against the finger";
    // The frame moves the camera by the whole offset and then shrinks it by frame time over
    // slow-down time. A frame of 1/30 s takes away a sixth, which matches a slow-down time of 0.2
    // s. Repeated shrinking by 5/6 never reaches zero, but one frame of 0.25 s is longer than the
    // slow-down time and removes everything.
    EXPECT_NEAR(0.15f * 5.0f / 6.0f, hex->dragOffset.x, 1e-6f);
    for (int i = 0; i < 120; ++i) player.RunFrame(1.0 / 30.0);
    EXPECT_GT(hex->dragOffset.x, 0.0f) << "the glide never quite stops";
    player.RunFrame(0.25);
    EXPECT_EQ(0.0f, hex->dragOffset.x);

    // The frame time is divided by the slow-down time, so a zero is replaced by 1 when the glide
    // runs.
    hex->slowDownTime = 0.0f;
    Drag(area, {0, 0}, {10, 0});
    player.RunFrame(0.1);
    EXPECT_EQ(1.0f, hex->slowDownTime);

    // This lambda is not the one that was added, yet the action is removed; function objects of
    // this kind cannot be compared with each other.
    hex->RemoveOnDragAction([] {});
    EXPECT_FALSE(hex->onDrag) << "cleared whatever the argument";

    auto* listener = EventTriggerListener::Get(area);
    // Emptied by hand, so that a handler found afterwards must come from the second SetDragArea on
    // the same area.
    listener->onDrag = nullptr;
    hex->SetDragArea(area);
    EXPECT_TRUE(listener->onDrag) << "the camera's handlers replace what was there";
    // A null area is ignored and the previous one stays.
    hex->SetDragArea(nullptr);
    EXPECT_EQ(area, hex->dragGo.Get());
}

TEST_F(HexCameraTest, PlayerAndIndexModesTravelAtTheirSpeed) {
    hex->Init(grid, 0.0f);
    hex->SetCameraArea({0, 0, 100, 100});
    engine::Node* hero = engine::Node::Create("Hero");
    hero->GetTransform().SetPosition({10, 0, 10});
    hex->SetFollowPlayer(hero);
    EXPECT_EQ(HexCameraController::CameraState::PLAYER, hex->State());
    EXPECT_EQ(glm::vec3(10, 2, 10), At()) << "put on the target at once";

    hero->GetTransform().SetPosition({20, 0, 10});
    // The camera covers 5 units in half a second, a speed of 10 units a second.
    player.RunFrame(0.5);  // 5 units a frame
    EXPECT_NEAR(15.0f, At().x, 1e-4f);
    player.RunFrame(0.3);  // 3 more would leave 2, closer than one step: snapped
    EXPECT_EQ(glm::vec3(20, 2, 10), At());

    int arrivals = 0;
    // The x of 500 lies outside the area, so the camera travels to 100 instead, and arrival has to
    // be judged against that clamped point. The loop is capped at 60 frames in case it never
    // arrives; the extra frame after it shows that the callback is not repeated.
    hex->SwitchToIndexModel({500, 0, 30}, [&] { ++arrivals; });
    for (int i = 0; i < 60 && arrivals == 0; ++i) player.RunFrame(0.5);
    player.RunFrame(0.5);
    EXPECT_EQ(1, arrivals);
    EXPECT_EQ(glm::vec3(100, 2, 30), At()) << "the clamped point";
    EXPECT_EQ(HexCameraController::CameraState::INDEX, hex->State());

    hex->SwitchToPlayerModel();
    EXPECT_EQ(glm::vec3(0.0f), hex->cashPos);
    EXPECT_EQ(HexCameraController::CameraState::PLAYER, hex->State());
}

TEST_F(HexCameraTest, TheRaidCameraFollowsItsPlayerBackOutOfADrag) {
    engine::Node* raidCam = engine::Node::Create("RaidCamera");
    // Starts orthographic so that the switch to perspective made by Init can be seen.
    raidCam->AddComponent<engine::Camera>()->SetOrthographic(true);
    auto* raid = raidCam->AddComponent<RaidCameraController>();
    player.RunFrame(0.02);
    engine::Node* area = engine::Node::Create("DragArea");
    // Unlike a missing grid, a missing player is logged but does not stop Init: the lens, the mode
    // and the drag area are all set up.
    raid->Init(grid, nullptr, area, 0.0f);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "playerGo 为空"));
    EXPECT_TRUE(raid->isInit);
    EXPECT_FALSE(raidCam->GetComponent<engine::Camera>()->Orthographic());
    EXPECT_EQ(25.0f, raidCam->GetComponent<engine::Camera>()->FieldOfView());
    EXPECT_EQ(RaidCameraController::CameraState::PLAYER, raid->State());
    ASSERT_NE(nullptr, area->GetComponent<EventTriggerListener>()) << "the drag area is wired";

    engine::Node* hero = engine::Node::Create("Hero");
    raid->Init(grid, hero, area, 0.0f);
    Drag(area, {0, 0}, {20, 0});
    EXPECT_EQ(RaidCameraController::CameraState::DRAG, raid->State());
    player.RunFrame(0.1);
    EXPECT_EQ(RaidCameraController::CameraState::DRAG, raid->State()) << "the player stood still";
    // The player's movement is what ends the drag mode; the frame before, with the player at rest,
    // left it alone.
    hero->GetTransform().SetPosition({1, 0, 1});
    player.RunFrame(0.1);
    EXPECT_EQ(RaidCameraController::CameraState::PLAYER, raid->State());

    // The same kind of movement is repeated in INDEX mode, where it must not take the camera away
    // from its point.
    raid->SwitchToIndexModel({0, 0, 0}, nullptr);
    hero->GetTransform().SetPosition({2, 0, 2});
    player.RunFrame(0.1);
    EXPECT_EQ(RaidCameraController::CameraState::INDEX, raid->State()) << "INDEX is not left for the player";
}

}  // namespace
}  // namespace QV::NR
