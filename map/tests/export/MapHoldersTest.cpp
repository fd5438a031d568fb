// The small map holders: a tap becomes a cell index, scene roots are found by name, and a trial map's check
// points are numbered from 1 and report their number when released over.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Asset.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "map/export/DungeonRayCastProxy.h"
#include "map/export/SceneMap.h"
#include "map/export/TrialMapHolder.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

// Builds a scene for real ray casts: a map, a floor collider on the "RaidMap" layer, and a camera
// that carries the proxy. Tests aim by moving the camera and leave the pointer where it is.
class DungeonRayCastProxyTest : public testing::Test {
  protected:
    void SetUp() override {
        // Input is static and would otherwise carry its state over from an earlier test.
        engine::Input::Reset();
        // The name has to be given to a layer before NameToLayer looks it up for the floor below.
        engine::LayerMask::SetLayerName(9, "RaidMap");
        f.Open(6, 5);
        auto* floor = engine::Node::Create("floor", f.root);
        floor->SetLayer(engine::LayerMask::NameToLayer("RaidMap"));
        // Far wider than the 6 x 5 map, so that a ray can miss the map and still hit the floor.
        floor->AddComponent<engine::BoxCollider>()->SetSize({1000.0f, 0.1f, 1000.0f});
        auto* cam = engine::Node::Create("cam");
        cam->AddComponent<engine::Camera>();
        camera = &cam->GetTransform();
        proxy = cam->AddComponent<DungeonRayCastProxy>();
        // A pointer in the middle of the screen sends its ray along the camera's view direction,
        // so the camera's pose alone decides what is hit.
        engine::Input::SetMousePosition({engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f});
    }
    // The camera looks straight down at a world point from high above.
    void LookDownAt(const glm::vec3& point) {
        camera->SetPosition(point + glm::vec3(0, 50, 0));
        // Turning by 90 degrees about x takes +z to -y, which is straight down; the tests use -90
        // degrees to look up. angleAxis wants radians.
        camera->SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    }
    MapFixture f;
    engine::Transform* camera = nullptr;
    DungeonRayCastProxy* proxy = nullptr;
};

TEST_F(DungeonRayCastProxyTest, ATapGivesTheCellUnderItOrIntMaximum) {
    // Index 13 on a map six cells wide is column 1 of row 2.
    LookDownAt(f.grid->GetWorldPosByIndex(13));
    EXPECT_EQ(13, proxy->ClickPointIndex(f.grid));
    // Off the map, though still over the floor.
    LookDownAt(f.grid->GetWorldPosByIndex(0) + glm::vec3(-30, 0, 0));
    // The ray does hit the floor here, so INT_MAX comes from the cell lookup. The next case gives
    // the same value for a ray that hits nothing, and a caller cannot tell the two apart.
    EXPECT_EQ(INT_MAX, proxy->ClickPointIndex(f.grid));
    // Nothing on "RaidMap" under the pointer: the camera looks up.
    camera->SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    EXPECT_EQ(INT_MAX, proxy->ClickPointIndex(f.grid));
}

// The proxy keeps the tile layer of the first grid it is given, and later calls convert with that
// layer whichever grid they pass.
TEST_F(DungeonRayCastProxyTest, ASecondGridStillUsesTheFirstGridsLayer) {
    camera->SetPosition({0, 50, 0});
    camera->SetRotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    EXPECT_EQ(INT_MAX, proxy->ClickPointIndex(f.grid));  // a miss still takes the layer
    auto* other = engine::Node::Create("Other");
    other->GetTransform().SetPosition({100, 0, 0});
    auto* otherGrid = other->AddComponent<GridInformation>();
    auto* otherLogic = engine::Node::Create("logic", other)->AddComponent<engine::TileMapLayer>();
    // The second grid has four cells, indices 0 to 3, so the 7 expected below cannot be one of its
    // own.
    Paint(*otherLogic, 0, 2, 0, 2, "walkable");
    otherLogic->CompressBounds();
    LookDownAt(f.grid->GetWorldPosByIndex(7));
    EXPECT_EQ(7, proxy->ClickPointIndex(otherGrid));
}

class SceneMapTest : public testing::Test {
  protected:
    // SceneMap's instance and loader are static and outlive the test. The loader set by Serve
    // captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override {
        SceneMap::Reset();
        SceneMap::SetLoader(nullptr);
    }
    // The next instance loads `asset` (null: the load fails) when asked, or only when Answer is called.
    void Serve(engine::AssetPtr asset, bool later = false) {
        // The fixture holds the asset because the callback receives a bare pointer to it, possibly
        // long after Serve has returned.
        served = std::move(asset);
        SceneMap::SetLoader([this, later](std::string_view path, std::function<void(engine::Object*)> done) {
            // Copied, since a string_view may not stay valid after the loader returns.
            asked = std::string(path);
            pending = std::move(done);
            if (!later) Answer();
        });
    }
    // Needs a load to have been asked for first: calling an empty std::function throws. A null
    // asset passes on a null pointer, which stands for a failed load.
    void Answer() { pending(served.get()); }
    engine::LogCapture log;
    engine::AssetPtr served;
    std::function<void(engine::Object*)> pending;
    std::string asked;
};

TEST_F(SceneMapTest, NamesGiveTheirFirstListedPosition) {
    Serve(std::make_shared<engine::Asset>(
              "scene_root_position", "SceneRootPosition",
              R"({"NamePositions": [{"name": "city", "pos": [1, 2, 3]}, {"name": "port", "pos": [4, 5, 6]},)"
              R"( {"name": "city", "pos": [7, 8, 9]}]})"),
          true);
    // The first call to Instance creates the map and starts the load, which is why the path is
    // already recorded on the next line.
    SceneMap& map = SceneMap::Instance();
    EXPECT_EQ("artsres/arts/prefabs/script_object/scene_root_position.asset", asked);
    // Asking before the load has finished is allowed and gives zero, the same answer as for an
    // unknown name.
    EXPECT_EQ(glm::vec3(0.0f), map.GetSceneCoordinate("city"));  // not loaded yet
    Answer();
    // "city" is listed twice; the entry at (1, 2, 3) wins over the later (7, 8, 9).
    EXPECT_EQ(glm::vec3(1, 2, 3), map.GetSceneCoordinate("city"));
    EXPECT_EQ(glm::vec3(4, 5, 6), map.GetSceneCoordinate("port"));
    EXPECT_EQ(glm::vec3(0.0f), map.GetSceneCoordinate("nowhere"));
    EXPECT_EQ(&map, &SceneMap::Instance());
    EXPECT_FALSE(log.Contains("NULL : [scene_root_position.asset]"));
}

TEST_F(SceneMapTest, AMissingOrForeignAssetLogsAndGivesZeroPositions) {
    // One load that fails, and one asset with the right name but the type "text" in place of
    // "SceneRootPosition". Both must end the same way.
    const std::vector<engine::AssetPtr> assets = {
        nullptr, std::make_shared<engine::Asset>("scene_root_position", "text", R"({"NamePositions": []})")};
    for (const auto& asset : assets) {
        // Without the reset the second round would get the instance of the first and load nothing;
        // without clearing the log, the first round's entry would satisfy the second check.
        SceneMap::Reset();
        log.Clear();
        Serve(asset);
        EXPECT_EQ(glm::vec3(0.0f), SceneMap::Instance().GetSceneCoordinate("city"));
        EXPECT_TRUE(log.Contains("NULL : [scene_root_position.asset]"));
    }
}

TEST_F(SceneMapTest, WithoutAResourceManagerTheLoadFails) {
    // No loader is set in this test, so the load takes SceneMap's own route and is expected to
    // fail like a missing asset.
    SceneMap::Reset();
    EXPECT_EQ(glm::vec3(0.0f), SceneMap::Instance().GetSceneCoordinate("city"));
    EXPECT_TRUE(log.Contains("NULL : [scene_root_position.asset]"));
}

TEST(TrialMapHolderTest, CheckPointsAreNumberedFromOneAndReportTheirNumber) {
    engine::Player player;
    using namespace Components::TrialMap;
    auto* holder = engine::Node::Create("Trial")->AddComponent<TrialMapHolder>();
    std::vector<engine::Node*> points;
    for (int i = 0; i < 3; ++i) {
        auto* node = engine::Node::Create("point" + std::to_string(i), holder->GetNode());
        node->GetTransform().SetPosition({float(i) * 10, 0, 1});
        node->AddComponent<TrialCheckPoint>();
        holder->checkPoints.emplace_back(node);
        points.push_back(node);
    }
    // Gives the points their numbers, in the order of the checkPoints list.
    holder->InitCheckPoints(nullptr);
    // GetPosition takes a number counted from 1, GetGameObjectOnPos an index counted from 0:
    // number 3 and index 2 are the same point. Out of range, they give a zero vector and null.
    EXPECT_EQ(glm::vec3(0, 0, 1), holder->GetPosition(1));
    EXPECT_EQ(points[0], holder->GetGameObjectOnPos(0));
    EXPECT_EQ(glm::vec3(20, 0, 1), holder->GetPosition(3));
    EXPECT_EQ(nullptr, holder->GetGameObjectOnPos(3));
    EXPECT_EQ(glm::vec3(0.0f), holder->GetPosition(0));

    std::vector<int> reported;
    engine::PointerEventData data(nullptr);
    // No callback yet: a release reports nothing.
    engine::ExecuteEvents::Execute(points[1], data, &engine::IPointerUpHandler::OnPointerUp);
    // Set after InitCheckPoints, and the points still reach it.
    holder->AddClickCallback([&](int n) { reported.push_back(n); });
    engine::ExecuteEvents::Execute(points[1], data, &engine::IPointerUpHandler::OnPointerUp);
    engine::ExecuteEvents::Execute(points[2], data, &engine::IPointerUpHandler::OnPointerUp);
    // The release made before there was a callback is dropped, not kept for later; otherwise 2
    // would be listed twice.
    EXPECT_EQ((std::vector<int>{2, 3}), reported);
}

}  // namespace
}  // namespace QV::TMapEdit::test
