#pragma once
// A* over the walkable cells of one grid: one pooled node per walkable cell linked to its walkable
// neighbours, a bucket queue, the hex-distance heuristic and search phases instead of resetting nodes.

#include <memory>
#include <unordered_map>

#include "map/path/HexCell.h"
#include "map/path/HexCellPriorityQueue.h"

namespace engine {
class TileMapLayer;
}

namespace QV::TMapEdit {

class GridInformation;

class HexPathFinding {
  public:
    ~HexPathFinding();

    void SetGridInfo(GridInformation* gridInfo) { gridInfo_ = gridInfo; }
    void CreateCells();
    void SetNeighbor(HexCell* cell, const glm::ivec3& cube);
    void RemoveNeighbor(HexCell* cell);
    HexCell* FindHexCell(int posIndex) const;
    void AddHexCell(int posIndex);
    void RemoveHexCell(int posIndex);
    void SetSearchCost(int posIndex, int cost);
    HexCellListPtr FindPath(int fromPosIndex, int toPosIndex);
    int GetAdjecentIndex(int fromIndex, int toIndex, int dis);
    HexCellListPtr GetPath() const;
    bool Search(HexCell* fromCell, HexCell* toCell);
    bool isValid() const { return hexCells_ && !hexCells_->empty(); }
    void Destroy();

    const HexCellList* Cells() const { return hexCells_.get(); }

  private:
    HexCell* MakeCell(int posIndex);
    HexCell* FindOrMakeCell(int posIndex);

    GridInformation* gridInfo_ = nullptr;
    // The grid's "logic" layer as of the last CreateCells.
    engine::TileMapLayer* layer_ = nullptr;
    HexCellListPtr hexCells_;
    // Owns the nodes of hexCells_, by cell index.
    std::unordered_map<int, std::unique_ptr<HexCell>> byIndex_;
    std::unique_ptr<HexCellPriorityQueue> searchFrontier_;
    HexCell* currentPathFrom_ = nullptr;
    HexCell* currentPathTo_ = nullptr;
    int searchFrontierPhase_ = 0;
};

}  // namespace QV::TMapEdit
