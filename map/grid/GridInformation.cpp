/*
 * Keeps a map's walkable cells, tricks and search costs, and passes changes on to a path finder
 * made on first use. World, cell and index conversions go through the layer named "logic", with a
 * fallback result when there is none. InitMap fills the walkable cells, the trick refreshes adjust
 * cells and costs from the tricks, and InitPathFinding then builds the finder's cells. After that,
 * SetWalkable and SetSearchCost are the calls that also update the finder.
 */
#include "map/grid/GridInformation.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/tilemap/TileMap.h"
#include "frame/collections/ListPool.h"
#include "frame/log/QVLog.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexPathFinding.h"

namespace QV::TMapEdit {

GridInformation::GridInformation() = default;
// Defined here because the header only forward-declares HexPathFinding, and destroying the
// unique_ptr needs the complete type.
GridInformation::~GridInformation() = default;

// Each call overwrites layers_, so a reference from an earlier call shows the new content and its
// iterators are no longer valid.
const std::vector<engine::TileMapLayer*>& GridInformation::Layers() {
    layers_ = GetNode()->GetComponentsInChildren<engine::TileMapLayer>(false);
    return layers_;
}

engine::TileMapLayer* GridInformation::GetLayerByName(const std::string& name) {
    if (name.empty()) return nullptr;
    for (engine::TileMapLayer* layer : Layers())
        if (layer->GetNode()->Name() == name) return layer;
    return nullptr;
}

HexPathFinding& GridInformation::PathFinding() {
    if (!pathFinding_) pathFinding_ = std::make_unique<HexPathFinding>();
    return *pathFinding_;
}

// The list keeps the order and the set answers GetWalkable quickly. Both must hold the same
// indices, so change them only together.
void GridInformation::InitMap(int compX, int compY, const std::vector<int>& compWalkable) {
    walkableList_ = TileMapUtil::GetWalkableList(compX, compY, compWalkable);
    walkableSet_.clear();
    walkableSet_.insert(walkableList_.begin(), walkableList_.end());
}

glm::vec3 GridInformation::GetCellCenterWorldPos(const glm::vec3& world) {
    engine::TileMapLayer* layer = LogicLayer();
    if (layer == nullptr) return world;
    return layer->CellToWorld(layer->WorldToCell(world));
}

int GridInformation::GeIndexByWorldPos(const glm::vec3& world) {
    engine::TileMapLayer* layer = LogicLayer();
    if (layer == nullptr) return -1;
    const glm::ivec3 cell = layer->WorldToCell(world);
    // -1 stands for a position outside the map as well as for a missing logic layer.
    return TileMapUtil::ValidCell(cell, *layer) ? TileMapUtil::CellToIndex(cell, *layer) : -1;
}

glm::vec3 GridInformation::GetWorldPosByIndex(int index) {
    engine::TileMapLayer* layer = LogicLayer();
    return layer ? TileMapUtil::IndexToWorldPos(index, *layer) : glm::vec3(0.0f);
}

std::array<glm::vec3, 4> GridInformation::GetMapBoundsWorldPos() {
    engine::TileMapLayer* layer = LogicLayer();
    return layer ? TileMapUtil::GetMapBoundsWolrdPos(*layer) : std::array<glm::vec3, 4>{};
}

std::vector<int> GridInformation::GetIndicesByDistance(const std::vector<int>& centers, int dis) {
    engine::TileMapLayer* layer = LogicLayer();
    return layer ? TileMapUtil::GetIndicesByDistance(centers, dis, *layer) : std::vector<int>{};
}

// Goes from index to cell to cube coordinates, steps dis cells along dir there, and converts back
// the same way.
int GridInformation::GetNeighborAtDistance(int center, HexDirection dir, int dis) {
    engine::TileMapLayer* layer = LogicLayer();
    if (layer == nullptr) return -1;
    const glm::ivec3 cell = TileMapUtil::IndexToCell(center, *layer);
    const glm::ivec3 cube =
        TileMapUtil::GetNeighborCubeCo(TileMapUtil::AxialToCubeCoordinate(cell.x, cell.y), dir, dis);
    return TileMapUtil::CellToIndex(TileMapUtil::CubeToAxialCoordinate(cube), *layer);
}

int GridInformation::GetMaxIndex() {
    engine::TileMapLayer* layer = LogicLayer();
    return layer ? TileMapUtil::GetMaxIndex(*layer) : -1;
}

// Hides the layer through its alpha and leaves the node active. Any other tint on the layer is
// replaced by white.
void GridInformation::SetLayerActive(const std::string& layer, bool active) {
    if (engine::TileMapLayer* found = GetLayerByName(layer))
        found->SetColor({1.0f, 1.0f, 1.0f, active ? 1.0f : 0.0f});
}

int GridInformation::GetSortingOrder(const std::string& layer) {
    if (layer == "logic") return TileMapUtil::SORT_ORDER_LOGIC;
    if (layer == "floor") return TileMapUtil::SORT_ORDER_FLOOR;
    if (layer == "trick" || layer == "building") return TileMapUtil::SORT_ORDER_OBJ;
    if (layer == "fog") return TileMapUtil::SORT_ORDER_FOG;
    return 0;
}

// The flag is set even when no trick is found, so an empty map isn't searched again until
// GatherTricksAgain. The returned list is rebuilt on each call; don't call this again while
// looping over it.
const std::vector<TrickBase*>& GridInformation::GetTrickDic() {
    if (!tricksGathered_) {
        tricksGathered_ = true;
        for (TrickBase* trick : GetNode()->GetComponentsInChildren<TrickBase>(true))
            tricks_.emplace_back(trick);
    }
    // Tricks the engine destroyed elsewhere read empty and are left out.
    liveTricks_.clear();
    for (const auto& trick : tricks_)
        if (TrickBase* live = trick.Get()) liveTricks_.push_back(live);
    return liveTricks_;
}

void GridInformation::GatherTricksAgain() {
    tricksGathered_ = false;
    tricks_.clear();
}

void GridInformation::RefreshTricks() {
    GetTrickDic();
    // Runs from the back so that an erase doesn't shift the entries still to be visited. Empty
    // references are dropped too. Read GetTrickDic again afterwards, since liveTricks_ still holds
    // the destroyed tricks.
    for (size_t i = tricks_.size(); i-- > 0;) {
        TrickBase* trick = tricks_[i].Get();
        if (trick != nullptr && trick->IsValid()) continue;
        if (trick != nullptr) engine::Destroy(trick->GetNode());
        tricks_.erase(tricks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// With several valid tricks on a cell, the last one decides. Only the list and set change here,
// not the path finder, unlike in SetWalkable.
void GridInformation::RefreshWalkableListByTricks() {
    for (TrickBase* trick : GetTrickDic()) {
        if (!trick->IsValid()) continue;
        if (trick->GetWalkable())
            AddWalkable(trick->posIndex());
        else
            RemoveWalkable(trick->posIndex());
    }
}

void GridInformation::RefreshSearchCost() {
    costDic_.clear();
    for (TrickBase* trick : GetTrickDic()) {
        if (!trick->IsValid() || !trick->GetWalkable()) continue;
        const int index = trick->posIndex();
        // A second walkable trick on a cell: the later one's cost wins, and the refresh goes on.
        if (costDic_.count(index) != 0)
            QVLog::LogWarning("[GridInformation] two walkable tricks on cell " + std::to_string(index) +
                              ", the later one's cost is kept");
        costDic_[index] = trick->GetCost();
    }
}

// A cell without an entry costs 1. Stored costs are raw and clamped on each read, so a trick cost
// of 0 is kept as 0 but answered as 1.
int GridInformation::SearchCost(int posIdx) const {
    auto it = costDic_.find(posIdx);
    return it == costDic_.end() ? 1 : ClampCost(posIdx, it->second);
}

int GridInformation::ClampCost(int posIndex, int cost) {
    if (cost >= 1) return cost;
    QVLog::LogWarning("[GridInformation] search cost " + std::to_string(cost) + " of cell " +
                      std::to_string(posIndex) + " raised to 1");
    return 1;
}

// Removes at most one trick, the last gathered with this guid. Walkable cells and stored costs
// stay as they are until they are refreshed.
void GridInformation::DestroyTrick(int guid) {
    GetTrickDic();
    for (size_t i = tricks_.size(); i-- > 0;) {
        TrickBase* trick = tricks_[i].Get();
        if (trick == nullptr || trick->GetGuid() != guid) continue;
        engine::Destroy(trick->GetNode());
        tricks_.erase(tricks_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void GridInformation::InitPathFinding() {
    // Costs come first, so SearchCost already answers from the current tricks when the cells are
    // created.
    RefreshSearchCost();
    PathFinding().SetGridInfo(this);
    PathFinding().CreateCells();
}

void GridInformation::AddWalkable(int index) {
    if (!walkableSet_.insert(index).second) return;
    walkableList_.push_back(index);
}

void GridInformation::RemoveWalkable(int index) {
    // This guard also protects the erase below: for an index not in the list, find would return
    // end(), which must not be erased.
    if (walkableSet_.erase(index) == 0) return;
    walkableList_.erase(std::find(walkableList_.begin(), walkableList_.end(), index));
}

// Acts only on a real change, so the finder gets one add or remove per switch and repeated calls
// do nothing.
void GridInformation::SetWalkable(int posIndex, bool walkable) {
    if (walkable && !GetWalkable(posIndex)) {
        AddWalkable(posIndex);
        PathFinding().AddHexCell(posIndex);
    } else if (!walkable && GetWalkable(posIndex)) {
        RemoveWalkable(posIndex);
        PathFinding().RemoveHexCell(posIndex);
    }
}

void GridInformation::SetSearchCost(int posIdx, int cost) {
    // Clamped before use so that the trick and the finder get the same value: -3 becomes 1 for
    // both.
    cost = ClampCost(posIdx, cost);
    for (TrickBase* trick : GetTrickDic()) {
        if (trick->posIndex() != posIdx) continue;
        trick->SetCost(cost);
        break;
    }
    PathFinding().SetSearchCost(posIdx, cost);
}

// Null when start and goal are the same cell, so callers must check before walking the path.
HexCellListPtr GridInformation::GetFindPath(int pathFrom, int pathTo) {
    if (pathFrom == pathTo) return nullptr;
    return PathFinding().FindPath(pathFrom, pathTo);
}

HexCell* GridInformation::GetHexCell(int index) {
    return PathFinding().FindHexCell(index);
}

// The list goes to the shared pool for reuse, so the caller must not read it afterwards.
void GridInformation::RecyclePath(HexCellListPtr hexCells) {
    ListPool<HexCell*>::Add(std::move(hexCells));
}

int GridInformation::GetAdjecentIndex(int pathFrom, int pathTo) {
    if (pathFrom == pathTo) return -1;
    return PathFinding().GetAdjecentIndex(pathFrom, pathTo, 1);
}

void GridInformation::OnDestroy() {
    // Tests the member directly, because PathFinding() would create a finder just to destroy it.
    if (pathFinding_) pathFinding_->Destroy();
}

}  // namespace QV::TMapEdit
