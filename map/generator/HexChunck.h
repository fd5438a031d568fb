#pragma once
// The pieces the raid-map generator lays out: cells of a chunk with their neighbour links, the edges of a
// road tree between cells, union-find, the spanning tree, and square chunks of road and obstacle cells.

#include <array>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "map/hex/HexDirection.h"

namespace QV::TMapEdit {

enum class HexChunckCellType : int32_t { road = 0, obst = 1, battle = 2, born = 3, boss = 4, trick = 5 };

class HexChunckCell {
  public:
    HexChunckCell(HexChunckCellType type, const glm::ivec3& pos, int group = 0)
        : cellType(type), axialPos(pos), group(group) {}

    HexChunckCellType cellType;
    glm::ivec3 axialPos;
    // The tree edge whose line drawing made the cell; 0 for any other cell.
    int group = 0;
    // Neighbours by HexDirection; the lists of the generator own the cells.
    std::array<HexChunckCell*, 6> neighbors{};

    int NeighborCount() const;
    glm::ivec3 cubePos() const;
    int Distance(const HexChunckCell& other) const;
    HexChunckCell* GetNeighbor(HexDirection direction) const {
        return neighbors[static_cast<size_t>(direction)];
    }
    // Also links the cell back at the opposite direction.
    void SetNeighbor(HexDirection direction, HexChunckCell* cell);
    bool IsNeighbor(const HexChunckCell* cell) const;
    std::vector<HexChunckCell*> GetNeighbors() const;
};

using HexChunckCellPtr = std::shared_ptr<HexChunckCell>;
using HexChunckCells = std::vector<HexChunckCellPtr>;

class HexEdge {
  public:
    int v = 0;
    int w = 0;
    float weight = 0.0f;

    bool Equal(const HexEdge& other) const;
    bool Contain(int index) const { return v == index || w == index; }
    int Other(int index) const;
    // By weight; 0 for the same edge, 1 when other is absent.
    int CompareTo(const HexEdge* other) const;
};

class UnionFind {
  public:
    explicit UnionFind(int n);
    // The root, with every visited parent pointed at it.
    int Find(int x);
    void Merge(int i, int j);

    std::vector<int> parent;
    std::vector<int> rank;
};

class MST {
  public:
    // The minimum spanning tree of the complete graph over the cells, weighted by hex distance; edges of
    // equal weight keep the order in which they were listed.
    static std::vector<HexEdge> Create(const HexChunckCells& cells);
};

class HexChunck {
  public:
    // Lays the chunk out at once from the shared generator's draws.
    HexChunck(int size, int roadRate, int obstRate, int xOffset, int yOffset);

    HexChunckCells cells;
    std::vector<HexEdge> mst;
    int size = 0;
    int roadRate = 0;
    int obstRate = 0;
    // The square's first column and row.
    int xOffset = 0;
    int yOffset = 0;

    HexChunckCells RoadCells() const;
};

}  // namespace QV::TMapEdit
