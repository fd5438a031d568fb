/*
 * Builds a graph of nodes from the grid's walkable cells and runs A* over it. SetGridInfo and then
 * CreateCells must come before a search; single cells can be added or removed afterwards. Search
 * leaves its trail in the nodes' pathFrom links and in the two current path ends, and GetPath
 * reads it back, so the path has to be taken before the next search overwrites it.
 */
#include "map/path/HexPathFinding.h"

#include <algorithm>

#include "engine/tilemap/TileMap.h"
#include "frame/collections/ListPool.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

// Frees the nodes outright instead of giving them back to the pool.
HexPathFinding::~HexPathFinding() {
    byIndex_.clear();
}

HexCell* HexPathFinding::MakeCell(int posIndex) {
    auto cell = HexCellPool::GetCell();
    cell->posIndex = posIndex;
    cell->tileMap = layer_;
    cell->cost = gridInfo_->SearchCost(posIndex);
    HexCell* raw = cell.get();
    // The index must have no node yet: assigning over one would destroy it while hexCells_ still
    // pointed to it.
    byIndex_[posIndex] = std::move(cell);
    hexCells_->push_back(raw);
    return raw;
}

HexCell* HexPathFinding::FindOrMakeCell(int posIndex) {
    HexCell* cell = FindHexCell(posIndex);
    return cell ? cell : MakeCell(posIndex);
}

void HexPathFinding::CreateCells() {
    if (hexCells_) {
        for (HexCell* cell : *hexCells_) {
            auto it = byIndex_.find(cell->posIndex);
            // The lookup needs the node's posIndex, so it comes before Recycle, which resets that
            // to 0.
            if (it != byIndex_.end() && it->second.get() == cell) {
                HexCellPool::Recycle(std::move(it->second));
                byIndex_.erase(it);
            }
        }
        hexCells_->clear();
    } else {
        hexCells_ = ListPool<HexCell*>::Get();
    }
    layer_ = gridInfo_->LogicLayer();
    engine::TileMapLayer* layer = layer_;
    if (layer == nullptr) return;
    for (int index : gridInfo_->WalkableList()) {
        // The node may already exist, made as a neighbour of an earlier cell in the list.
        HexCell* cell = FindOrMakeCell(index);
        const glm::ivec3 at = TileMapUtil::IndexToCell(index, *layer);
        SetNeighbor(cell, TileMapUtil::AxialToCubeCoordinate(at.x, at.y));
    }
}

void HexPathFinding::SetNeighbor(HexCell* cell, const glm::ivec3& cube) {
    engine::TileMapLayer* layer = layer_;
    if (layer == nullptr) return;
    for (int d = 0; d < 6; ++d) {
        const auto dir = static_cast<HexDirection>(d);
        const glm::ivec3 at =
            TileMapUtil::CubeToAxialCoordinate(TileMapUtil::GetNeighborCubeCo(cube, dir, 1));
        if (!TileMapUtil::ValidCell(at, *layer)) continue;
        const int index = TileMapUtil::CellToIndex(at, *layer);
        if (!gridInfo_->GetWalkable(index)) continue;
        cell->SetNeighbor(dir, FindOrMakeCell(index));
    }
}

void HexPathFinding::RemoveNeighbor(HexCell* cell) {
    for (int d = 0; d < 6; ++d) cell->RemoveNeighbor(static_cast<HexDirection>(d));
}

HexCell* HexPathFinding::FindHexCell(int posIndex) const {
    auto it = byIndex_.find(posIndex);
    return it == byIndex_.end() ? nullptr : it->second.get();
}

void HexPathFinding::AddHexCell(int posIndex) {
    // The cell itself need not be walkable, which is what GetAdjecentIndex relies on to path to a
    // blocked target.
    if (!hexCells_ || layer_ == nullptr || FindHexCell(posIndex) != nullptr) return;
    HexCell* cell = MakeCell(posIndex);
    SetNeighbor(cell, cell->CubeCoordinates());
}

void HexPathFinding::RemoveHexCell(int posIndex) {
    auto it = byIndex_.find(posIndex);
    if (!hexCells_ || it == byIndex_.end()) return;
    HexCell* cell = it->second.get();
    // Unlink first: Recycle wipes this node's own links, after which the neighbours pointing to it
    // could no longer be found.
    RemoveNeighbor(cell);
    if (currentPathFrom_ == cell) currentPathFrom_ = nullptr;
    if (currentPathTo_ == cell) currentPathTo_ = nullptr;
    hexCells_->erase(std::find(hexCells_->begin(), hexCells_->end(), cell));
    HexCellPool::Recycle(std::move(it->second));
    byIndex_.erase(it);
}

void HexPathFinding::SetSearchCost(int posIndex, int cost) {
    if (HexCell* cell = FindHexCell(posIndex)) cell->cost = GridInformation::ClampCost(posIndex, cost);
}

HexCellListPtr HexPathFinding::FindPath(int fromPosIndex, int toPosIndex) {
    HexCell* from = FindHexCell(fromPosIndex);
    HexCell* to = FindHexCell(toPosIndex);
    if (from == nullptr || to == nullptr || !Search(from, to)) return nullptr;
    return GetPath();
}

// Returns the index of the cell dis steps before the target, or of the last cell before it when
// dis is not positive or reaches past the start. With 5 nodes on the path, dis 2 picks position 2,
// while dis 0 or 7 picks position 3. A target without a node gets one just for this search. The
// result is -1 when there is no path or both ends are equal.
int HexPathFinding::GetAdjecentIndex(int fromIndex, int toIndex, int dis) {
    HexCellListPtr path;
    if (FindHexCell(toIndex) == nullptr) {
        AddHexCell(toIndex);
        path = FindPath(fromIndex, toIndex);
        RemoveHexCell(toIndex);
    } else {
        path = FindPath(fromIndex, toIndex);
    }
    if (!path) return -1;
    const int count = static_cast<int>(path->size());
    // One node (equal ends) has no cell before the target.
    int position = dis > 0 && count - 1 - dis >= 0 ? count - 1 - dis : count - 2;
    // A temporary target is already recycled by now, but the chosen position always lies before
    // the last node, so its index is not read.
    const int result = position >= 0 ? (*path)[static_cast<size_t>(position)]->posIndex : -1;
    ListPool<HexCell*>::Add(std::move(path));
    return result;
}

HexCellListPtr HexPathFinding::GetPath() const {
    auto path = ListPool<HexCell*>::Get();
    if (currentPathFrom_ == nullptr || currentPathTo_ == nullptr) return path;
    // Stops at the start node before following its pathFrom, which may be left over from an
    // earlier search.
    for (HexCell* c = currentPathTo_; c != currentPathFrom_ && c != nullptr; c = c->pathFrom)
        path->push_back(c);
    path->push_back(currentPathFrom_);
    std::reverse(path->begin(), path->end());
    return path;
}

bool HexPathFinding::Search(HexCell* fromCell, HexCell* toCell) {
    // Open nodes carry the phase and finished ones the phase plus 1, so steps of 2 make every
    // older mark count as unvisited. The first search uses 2 and 3; in the second, with phase 4, a
    // node left at 3 is new again.
    searchFrontierPhase_ += 2;
    const int phase = searchFrontierPhase_;
    currentPathFrom_ = fromCell;
    currentPathTo_ = toCell;
    if (!searchFrontier_)
        searchFrontier_ = std::make_unique<HexCellPriorityQueue>();
    else
        searchFrontier_->Clear();
    fromCell->distance = 0;
    fromCell->SetSearchPhase(phase);
    searchFrontier_->Enqueue(fromCell);
    while (searchFrontier_->Count() > 0) {
        HexCell* current = searchFrontier_->Dequeue();
        current->SetSearchPhase(current->SearchPhase() + 1);
        if (current == toCell) return true;
        for (HexCell* next : current->neighbors) {
            if (next == nullptr || next->SearchPhase() > phase) continue;
            const int distance = current->distance + next->cost;
            if (next->SearchPhase() < phase) {
                next->SetSearchPhase(phase);
                next->distance = distance;
                next->pathFrom = current;
                // Set once per search, since the target is fixed. The hex distance never
                // overestimates as long as each step costs at least 1.
                next->searchHeuristic = next->Heuristic(*toCell);
                searchFrontier_->Enqueue(next);
            } else if (distance < next->distance) {
                // Read before distance changes, because Change needs it to find the node's present
                // bucket.
                const int oldPriority = next->SearchPriority();
                next->distance = distance;
                next->pathFrom = current;
                searchFrontier_->Change(next, oldPriority);
            }
        }
    }
    return false;
}

void HexPathFinding::Destroy() {
    if (hexCells_) ListPool<HexCell*>::Add(std::move(hexCells_));
    byIndex_.clear();
    currentPathFrom_ = currentPathTo_ = nullptr;
    // This empties the pool for all path finders; their later requests allocate new nodes.
    HexCellPool::Clear();
}

}  // namespace QV::TMapEdit
