/*
 * Links search nodes to their six neighbours, turns a node's cell index into coordinates and keeps
 * released nodes for reuse. Linking two nodes or removing a link updates both ends. A node leaves
 * the shared stack through GetCell, serves a path finder and returns through Recycle, which wipes
 * it first.
 */
#include "map/path/HexCell.h"

#include <cstdlib>

#include "engine/tilemap/TileMap.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

glm::ivec3 HexCell::AxialCoordinates() const {
    return tileMap ? TileMapUtil::IndexToCell(posIndex, *tileMap) : glm::ivec3(0);
}

glm::ivec3 HexCell::CubeCoordinates() const {
    const glm::ivec3 cell = AxialCoordinates();
    return TileMapUtil::AxialToCubeCoordinate(cell.x, cell.y);
}

glm::vec3 HexCell::WolrdPos() const {
    return tileMap ? TileMapUtil::IndexToWorldPos(posIndex, *tileMap) : glm::vec3(0.0f);
}

void HexCell::SetNeighbor(HexDirection d, HexCell* cell) {
    neighbors[static_cast<size_t>(d)] = cell;
    if (cell) cell->neighbors[static_cast<size_t>(HexDirectionExtensions::Opposite(d))] = this;
}

void HexCell::RemoveNeighbor(HexDirection d) {
    HexCell* other = neighbors[static_cast<size_t>(d)];
    if (other == nullptr) return;
    other->neighbors[static_cast<size_t>(HexDirectionExtensions::Opposite(d))] = nullptr;
    neighbors[static_cast<size_t>(d)] = nullptr;
}

int HexCell::Heuristic(const HexCell& other) const {
    const glm::ivec3 a = CubeCoordinates(), b = other.CubeCoordinates();
    // Cube coordinates sum to zero, so the differences count each step twice: (0,0,0) to (2,-1,-1)
    // gives (2+1+1)/2 = 2 steps.
    return (std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z)) / 2;
}

// tileMap keeps its old value, and HexPathFinding::MakeCell assigns it again. Search phase 0 is
// below the phase of the first search, so a reused node counts as unvisited.
void HexCell::Reset() {
    distance = 0;
    pathFrom = nullptr;
    searchHeuristic = 0;
    nextWithSamePriority_ = nullptr;
    posIndex = 0;
    cost = 1;
    searchPhase_ = 0;
    neighbors.fill(nullptr);
}

std::vector<std::unique_ptr<HexCell>>& HexCellPool::Stack() {
    static std::vector<std::unique_ptr<HexCell>> stack;
    return stack;
}

std::unique_ptr<HexCell> HexCellPool::GetCell() {
    auto& stack = Stack();
    if (stack.empty()) return std::make_unique<HexCell>();
    auto cell = std::move(stack.back());
    stack.pop_back();
    return cell;
}

void HexCellPool::Recycle(std::unique_ptr<HexCell> cell) {
    if (!cell) return;
    cell->Reset();
    Stack().push_back(std::move(cell));
}

void HexCellPool::Clear() {
    Stack().clear();
}

size_t HexCellPool::PooledCount() {
    return Stack().size();
}

}  // namespace QV::TMapEdit
