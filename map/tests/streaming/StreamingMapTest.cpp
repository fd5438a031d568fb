// The streaming map: the player's cell found step by step, the 3 x 3 block around it loaded from the built-in
// resources and placed, the cells left behind destroyed, and updates paced by the frame clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/Resources.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Transform.h"
#include "frame/tests/RunScript.h"
#include "map/streaming/StreamingMap.h"
#include "map/wrap_Map.h"
#include "tools/testsupport/TempFolder.h"

namespace Velvane::StreamingMap::test {
namespace {

using Cells = std::set<std::pair<int, int>>;

// Fixture for a 6 x 6 grid whose cells all use one small ground resource in a temporary folder.
// SetUp wires the manager to its root, data and player; tests then move the player, run frames or
// call UpdateMap directly, and compare the loaded cells with the expected block. Loading is
// asynchronous, so Settle has to come between an update and a check of what is placed.
class StreamingMapTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        // The resource has to lie under the folder given to Configure, at the path the cells name
        // as "cells/ground".
        folder.Write("resources/cells/ground.template.json", R"({"name": "ground"})");
        engine::Application::Configure(folder.Path(), folder.Path() / "data", {});
        // Drops resources cached by an earlier test, whose temporary folder was a different one.
        engine::Resources::UnloadAll();
        auto* node = engine::Node::Create("Streaming");
        manager = node->AddComponent<StreamingMapManager>();
        root = engine::Node::Create("MapRoot");
        manager->mapRoot = root;
        // Ten updates a second, so the interval the frame clock must exceed is 0.1 seconds.
        manager->updateRate = 10;
        MapData& map = manager->mapData;
        map.width = map.height = 6;
        // x runs fastest, so cell (x, y) is item y * 6 + x: (4, 1) is item 10. The y index goes
        // along world z, and the centres lie 10 apart.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                map.cellItems.push_back(
                    {glm::vec3(x * 10.0f, 0.0f, y * 10.0f), "cells/ground", x, y, nullptr});
        player = engine::Node::Create("Player")->AddComponent<PlayerVisibleArea>();
        manager->playerVisible = player;
        PlaceAt(2, 2);
    }
    // Takes cell indices, not world units: (3, 2) puts the player at x 30, z 20, the centre of
    // that cell.
    void PlaceAt(float x, float y) {
        player->GetNode()->GetTransform().SetPosition({x * 10.0f, 0.0f, y * 10.0f});
    }
    void Frame(double dt = 0.05) { engine_.RunFrame(dt); }
    // Frames until every requested cell is placed (bounded).
    void Settle() {
        // At most 20 frames of 0.01 seconds. Running out is not reported here, so a load that
        // never finishes shows up in the caller's comparison of blocks.
        for (int i = 0; i < 20 && !manager->pendingLoadRequestItems.empty(); ++i) Frame(0.01);
    }
    Cells Loaded() const {
        Cells out;
        // The set drops order, which the tests do not depend on, but also duplicates: a cell
        // placed twice would look like one. The tests therefore count the root's children as well.
        for (const CellData* c : manager->loadedCells) out.insert({c->xIndex, c->yIndex});
        return out;
    }
    // Does not clip at the edge of the grid, so in a 6 x 6 map it is a valid expectation for
    // centres from 1 to 4.
    static Cells Block(int x, int y) {
        Cells out;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) out.insert({x + dx, y + dy});
        return out;
    }
    // Members are destroyed in reverse order, so the folder outlives the engine player declared
    // after it.
    testsupport::TempFolder folder;
    engine::Player engine_;
    engine::LogCapture log;
    StreamingMapManager* manager = nullptr;
    PlayerVisibleArea* player = nullptr;
    engine::Node* root = nullptr;
};

TEST_F(StreamingMapTest, TheBlockAroundThePlayerLoadsUnderTheRootAtItsCells) {
    Frame();  // start: the player's cell is searched from (4, 4)
    ASSERT_NE(nullptr, player->curCell);
    EXPECT_EQ(2, player->curCell->xIndex);
    Settle();
    EXPECT_EQ(Block(2, 2), Loaded());
    EXPECT_EQ(9u, root->Children().size());
    for (const CellData* c : manager->loadedCells) {
        // The cell refers to its placed node through prefabObj, which must be live while the cell
        // is listed as loaded.
        engine::Node* placed = c->prefabObj.Get();
        ASSERT_NE(nullptr, placed);
        EXPECT_EQ(&root->GetTransform(), placed->GetTransform().Parent());
        EXPECT_EQ(c->position, placed->GetTransform().Position());
        EXPECT_EQ(glm::vec3(1.0f), placed->GetTransform().LocalScale());
        EXPECT_EQ(glm::quat(1, 0, 0, 0), placed->GetTransform().LocalRotation());
        EXPECT_TRUE(placed->ActiveSelf());
    }
}

TEST_F(StreamingMapTest, StayingLoadsNothingAndAStepSwapsTheFarAndNearRows) {
    Frame();
    Settle();
    // The counter is static and may already have been raised, so the checks compare with this
    // baseline and not with zero.
    const int64_t releases = engine::Application::UnloadUnusedAssetsCount();
    // Steps of 0.2 seconds exceed the 0.1 interval, so each frame really runs an update that finds
    // nothing to do.
    for (int i = 0; i < 5; ++i) Frame(0.2);  // updates in the same cell
    EXPECT_TRUE(manager->pendingLoadRequestItems.empty());
    EXPECT_EQ(Block(2, 2), Loaded());
    EXPECT_EQ(releases, engine::Application::UnloadUnusedAssetsCount());

    // The block's columns go from 1-3 to 2-4, so columns 2 and 3 stay loaded and three cells
    // change on either side.
    PlaceAt(3, 2);
    Frame(0.2);
    // The three cells of column 4 are requested, those of column 1 gone, the assets released once.
    std::set<std::pair<int, int>> requested;
    for (const auto& item : manager->pendingLoadRequestItems)
        requested.insert({item.cellData->xIndex, item.cellData->yIndex});
    EXPECT_EQ((Cells{{4, 1}, {4, 2}, {4, 3}}), requested);
    EXPECT_EQ(releases + 1, engine::Application::UnloadUnusedAssetsCount());
    // The cell entries stay in the map data; what goes is the object they refer to, so the same
    // cell can be loaded again later.
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(nullptr, manager->mapData.At(1, y)->prefabObj.Get());
    Settle();
    EXPECT_EQ(Block(3, 2), Loaded());
}

TEST_F(StreamingMapTest, ACellLoadingIsNotAskedForTwice) {
    Frame();  // requests made, not finished yet
    const size_t requests = manager->pendingLoadRequestItems.size();
    // Calling UpdateMap directly bypasses the timer, so these updates meet the requests while they
    // are still pending.
    manager->UpdateMap();
    manager->UpdateMap();
    EXPECT_EQ(requests, manager->pendingLoadRequestItems.size());
    Settle();
    manager->UpdateMap();
    Settle();
    // Nine children, not more, shows that neither the repeated updates during loading nor the one
    // after it placed a second copy.
    EXPECT_EQ(9u, root->Children().size());
}

// The first frame has zero length and still starts the map. Zeroing the timer afterwards discards
// the time Settle added, so the 0.1 below is measured from a known start.
TEST_F(StreamingMapTest, UpdatesRunOnlyWhenTheTimerExceedsTheInterval) {
    Frame(0.0);
    Settle();
    manager->timer = 0.0f;
    PlaceAt(3, 2);
    // 1 / 10 seconds exactly is not past the interval; any more is.
    Frame(0.1);
    EXPECT_EQ(2, player->curCell->xIndex);
    // Brings the timer to about 0.11. It is then set to zero, so the 0.01 beyond the interval is
    // not carried into the next one.
    Frame(0.01);
    EXPECT_EQ(3, player->curCell->xIndex);
    EXPECT_EQ(0.0f, manager->timer);
}

TEST_F(StreamingMapTest, LeavingTheGridKeepsThePreviousBlock) {
    Frame();
    Settle();
    // Puts the player at x -30, while column 0 ends at -5, so no cell contains the position. The
    // search failing must leave curCell alone and queue no unloads, or the map would vanish around
    // the player.
    PlaceAt(-3, 2);
    manager->UpdateMap();
    EXPECT_TRUE(log.Contains("Not find next cell"));
    EXPECT_EQ(2, player->curCell->xIndex);
    EXPECT_EQ(Block(2, 2), Loaded());
    EXPECT_TRUE(manager->pendingUnloadCells.empty());
}

// Cells are 10 wide, so the one centred on 20 reaches from 15 to 25, both ends included: 25 is
// still cell 2 and 25.01 is cell 3. The last two cases need several steps from the starting cell,
// as the search walks the grid.
TEST_F(StreamingMapTest, BordersBelongToTheCellAndDiagonalsStepByTheRow) {
    struct Case {
        const char* name;
        glm::vec3 position;
        std::pair<int, int> from, found;
    };
    const std::vector<Case> cases = {
        {"on the right border", {25.0f, 0, 20.0f}, {2, 2}, {2, 2}},
        {"on the corner", {25.0f, 0, 25.0f}, {2, 2}, {2, 2}},
        {"just past the border", {25.01f, 0, 20.0f}, {2, 2}, {3, 2}},
        {"two cells away", {40.0f, 0, 40.0f}, {2, 2}, {4, 4}},
        {"from the far corner", {0.0f, 0, 0.0f}, {5, 5}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->GetNode()->GetTransform().SetPosition(c.position);
        CellData* found = manager->FindPlayerCell(manager->mapData.At(c.from.first, c.from.second));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.found, std::make_pair(found->xIndex, found->yIndex));
    }
    // The helper applies the size along x and y, unlike the grid, which lies in x and z. Half of
    // 10 is 5, so {5, 5, 0} is inside and 5.5 is out; z has no extent, so 1 is out as well.
    CellData cell{{0, 0, 0}, "", 0, 0, nullptr};
    EXPECT_TRUE(CellUtilities::CheckPlayerInCell(cell, {10, 10}, {5, 5, 0}));
    EXPECT_FALSE(CellUtilities::CheckPlayerInCell(cell, {10, 10}, {5.5f, 0, 0}));
    EXPECT_FALSE(CellUtilities::CheckPlayerInCell(cell, {10, 10}, {0, 0, 1}));
}

TEST_F(StreamingMapTest, AnExactDiagonalStepsAlongTheRowFirst) {
    // Cells 30 wide: after the row step the player is inside; a column step first would end elsewhere.
    manager->mapData.cellSize = {30, 10};
    struct Case {
        glm::vec3 position;
        std::pair<int, int> found;
    };
    // Cell (2, 2) is centred on (20, 20) and now covers x 5 to 35 but z 15 to 25. For (30, 30)
    // both offsets are 10; the step along z reaches (2, 3), which covers x 30 and z 30, and the
    // search stops. Going along x first would give (3, 2), still outside in z, and end at (3, 3).
    const std::vector<Case> cases = {
        {{30, 0, 30}, {2, 3}}, {{30, 0, 10}, {2, 1}}, {{10, 0, 30}, {2, 3}}, {{10, 0, 10}, {2, 1}}};
    for (const Case& c : cases) {
        player->GetNode()->GetTransform().SetPosition(c.position);
        CellData* found = manager->FindPlayerCell(manager->mapData.At(2, 2));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.found, std::make_pair(found->xIndex, found->yIndex))
            << c.position.x << ", " << c.position.z;
    }
}

TEST_F(StreamingMapTest, ScriptsReadTheManagerAndTestCells) {
    Frame();
    Settle();
    binding::LuaEnv env;
    QV::RegisterMapScriptClasses(env);
    env.Global().Set("player", player);
    // Two missing levels, so the script's PrepareDirectory call has to create the parent too; the
    // result is checked from C++ after the script.
    env.Global().Set("folder", (folder.Path() / "thumbs" / "a").string());
    // Scripts see curCell as an array of two indices counted from 1, and pass CheckPlayerInCell a
    // cell's centre where C++ passes the CellData.
    QV::test::RunScript(env, R"(
        local S = Velvane.StreamingMap
        local m = S.StreamingMapManager.Instance
        assert(m.updateRate == 10 and #m.loadedCells == 9 and #m.pendingLoadCells == 0)
        local cur = player.curCell
        assert(cur[1] == 2 and cur[2] == 2)
        assert(S.CellUtilities.CheckPlayerInCell({0, 0, 0}, {10, 10}, {5, 5, 0}))
        assert(not S.CellUtilities.CheckPlayerInCell({0, 0, 0}, {10, 10}, {5.5, 0, 0}))
        assert(S.Utilities.FileUtilities.PrepareDirectory(folder))
        assert(S.ThumbCameraController.ThumbImageSize == 128)
        m:UpdateMap()
    )");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "thumbs" / "a"));
}

// Needs no engine or map, hence a plain TEST with its own folder.
TEST(FileUtilitiesTest, PrepareDirectoryMakesMissingFolders) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "a" / "b").string();
    EXPECT_TRUE(Utilities::FileUtilities::PrepareDirectory(path));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // A folder that already exists counts as success. std::filesystem::create_directories returns
    // false when it creates nothing, so its plain result would not satisfy this.
    EXPECT_TRUE(Utilities::FileUtilities::PrepareDirectory(path));
}

}  // namespace
}  // namespace Velvane::StreamingMap::test
