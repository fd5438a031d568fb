#pragma once
// QV.TMapEdit.GridInformation: the live hex map of one map object: its tile-map layers, the walkable cell
// indices, conversions between indices, cells and world positions, trick ids, the tricks on its cells with
// the search costs they set, and the path finder. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "map/hex/HexDirection.h"
#include "map/path/HexCell.h"

namespace engine {
class TileMapLayer;
class Node;
}  // namespace engine

namespace QV::TMapEdit {

class TrickBase;
class HexPathFinding;

class GridInformation : public engine::Component {
  public:
    GridInformation();
    ~GridInformation() override;

    engine::Node* camGo = nullptr;
    int trickGUIDTrace = 0;
    int fbStyle = 1;
    int r_seed = 0;
    int width = 0;
    int hGap = 0;
    int height = 0;
    int vGap = 0;
    int fillRate = 100;
    int chunckRoadRate = 30;
    int chunckObstRate = 0;
    int jointsWidth = 1;
    int jointsFillRate = 100;
    // The generator's seeds: (chunk size, count of chunks of that size), (trick tile type, count).
    std::vector<glm::ivec2> chunckSeeds;
    std::vector<glm::ivec2> trickSeeds;
    // Walkable cell indices: ascending from InitMap, later additions at the end.
    const std::vector<int>& WalkableList() const { return walkableList_; }

    // Fetched afresh on each read.
    const std::vector<engine::TileMapLayer*>& Layers();
    engine::TileMapLayer* GetLayerByName(const std::string& name);
    engine::TileMapLayer* LogicLayer() { return GetLayerByName("logic"); }
    HexPathFinding& PathFinding();

    void InitMap(int compX, int compY, const std::vector<int>& compWalkable);
    bool GetWalkable(int posIndex) const { return walkableSet_.count(posIndex) != 0; }
    glm::vec3 GetCellCenterWorldPos(const glm::vec3& world);
    int GeIndexByWorldPos(const glm::vec3& world);
    glm::vec3 GetWorldPosByIndex(int index);
    std::array<glm::vec3, 4> GetMapBoundsWorldPos();
    std::vector<int> GetIndicesByDistance(const std::vector<int>& centers, int dis);
    int GetNeighborAtDistance(int center, HexDirection dir, int dis);
    int GetMaxIndex();
    void SetLayerActive(const std::string& layer, bool active);
    int GetTrickGUID() { return ++trickGUIDTrace; }
    static int GetSortingOrder(const std::string& layer);

    // Tricks.
    const std::vector<TrickBase*>& GetTrickDic();
    // Forgets the gathered tricks, so the next read finds the ones made since (the generator's tools add
    // tricks after path finding gathered them).
    void GatherTricksAgain();
    void RefreshTricks();
    void RefreshWalkableListByTricks();
    void RefreshSearchCost();
    int SearchCost(int posIdx) const;
    void DestroyTrick(int guid);

    // Paths.
    void InitPathFinding();
    void SetWalkable(int posIndex, bool walkable);
    void SetSearchCost(int posIdx, int cost);
    HexCellListPtr GetFindPath(int pathFrom, int pathTo);
    HexCell* GetHexCell(int index);
    static void RecyclePath(HexCellListPtr hexCells);
    int GetAdjecentIndex(int pathFrom, int pathTo);

    // Costs below 1 would break the bucket queue and the heuristic: they are raised to 1 with a warning.
    static int ClampCost(int posIndex, int cost);

  protected:
    QV_DESCRIBE_FRIEND(GridInformation)
    void OnDestroy() override;

  private:
    void AddWalkable(int index);
    void RemoveWalkable(int index);

    std::vector<engine::TileMapLayer*> layers_;
    std::vector<int> walkableList_;
    std::vector<engine::Ref<TrickBase>> tricks_;
    std::vector<TrickBase*> liveTricks_;
    bool tricksGathered_ = false;
    std::unordered_map<int, int> costDic_;
    std::unique_ptr<HexPathFinding> pathFinding_;
    std::unordered_set<int> walkableSet_;
};

// Templates write the generator's parameters by these names.
constexpr auto qvDescribeFields(GridInformation*) {
    using G = GridInformation;
    return std::make_tuple(
        engine::MakeField("trickGUIDTrace", &G::trickGUIDTrace), engine::MakeField("fbStyle", &G::fbStyle),
        engine::MakeField("r_seed", &G::r_seed), engine::MakeField("width", &G::width),
        engine::MakeField("hGap", &G::hGap), engine::MakeField("height", &G::height),
        engine::MakeField("vGap", &G::vGap), engine::MakeField("fillRate", &G::fillRate),
        engine::MakeField("chunckRoadRate", &G::chunckRoadRate),
        engine::MakeField("chunckObstRate", &G::chunckObstRate),
        engine::MakeField("jointsWidth", &G::jointsWidth),
        engine::MakeField("jointsFillRate", &G::jointsFillRate),
        engine::MakeField("chunckSeeds", &G::chunckSeeds), engine::MakeField("trickSeeds", &G::trickSeeds));
}
constexpr const char* qvDescribeName(GridInformation*) {
    return "GridInformation";
}

}  // namespace QV::TMapEdit
