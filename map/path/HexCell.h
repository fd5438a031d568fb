#pragma once
// One search node of the hex path finder, and the process-wide pool nodes come from. A node is an engine
// object so that a script holding one after the path finder freed it sees it as destroyed.

#include <array>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "map/hex/HexDirection.h"

namespace engine {
class TileMapLayer;
}

namespace QV::TMapEdit {

class HexCell : public engine::Object {
  public:
    int posIndex = 0;
    int cost = 1;
    engine::TileMapLayer* tileMap = nullptr;
    int distance = 0;
    std::array<HexCell*, 6> neighbors{};
    HexCell* pathFrom = nullptr;
    int searchHeuristic = 0;

    HexCell* NextWithSamePriority() const { return nextWithSamePriority_; }
    void SetNextWithSamePriority(HexCell* cell) { nextWithSamePriority_ = cell; }
    int SearchPhase() const { return searchPhase_; }
    void SetSearchPhase(int phase) { searchPhase_ = phase; }
    int SearchPriority() const { return distance + searchHeuristic; }
    glm::ivec3 AxialCoordinates() const;
    glm::ivec3 CubeCoordinates() const;
    glm::vec3 WolrdPos() const;

    HexCell* GetNeighbor(HexDirection d) const { return neighbors[static_cast<size_t>(d)]; }
    HexCell* GetNeighborByInt(int d) const {
        return d >= 0 && d < 6 ? neighbors[static_cast<size_t>(d)] : nullptr;
    }
    void SetNeighbor(HexDirection d, HexCell* cell);
    void RemoveNeighbor(HexDirection d);
    int Heuristic(const HexCell& other) const;
    void Reset();

  private:
    HexCell* nextWithSamePriority_ = nullptr;
    int searchPhase_ = 0;
};

using HexCellList = std::vector<HexCell*>;
using HexCellListPtr = std::unique_ptr<HexCellList>;

// Recycled nodes shared by every path finder.
class HexCellPool {
  public:
    static std::unique_ptr<HexCell> GetCell();
    static void Recycle(std::unique_ptr<HexCell> cell);
    static void Clear();
    static size_t PooledCount();

  private:
    static std::vector<std::unique_ptr<HexCell>>& Stack();
};

}  // namespace QV::TMapEdit
