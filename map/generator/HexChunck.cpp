/*
 * Builds one square patch of hex cells and joins its road cells into a connected network. The
 * chunk constructor turns a shuffled stencil into cells, passes the road cells to the spanning
 * tree builder, then appends the cells drawn along each tree edge. The tree builder takes edges in
 * order of hex distance and uses union-find to reject an edge that would close a loop. Edges hold
 * indexes into the list they were built from, so that list's order must stay fixed while they are
 * in use.
 */
#include "map/generator/HexChunck.h"

#include <algorithm>
#include <cstdlib>

#include <glm/common.hpp>

#include "map/generator/MapGeneraterUtil.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

int HexChunckCell::NeighborCount() const {
    return static_cast<int>(
        std::count_if(neighbors.begin(), neighbors.end(), [](auto* n) { return n != nullptr; }));
}

glm::ivec3 HexChunckCell::cubePos() const {
    return TileMapUtil::AxialToCubeCoordinate(axialPos.x, axialPos.y);
}

// A step changes two cube coordinates by one, hence the halving: (0,0,0) to (2,-1,-1) gives
// (2+1+1)/2 = 2.
int HexChunckCell::Distance(const HexChunckCell& other) const {
    const glm::ivec3 a = cubePos(), b = other.cubePos();
    return (std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z)) / 2;
}

// A null cell clears the link on this side only.
void HexChunckCell::SetNeighbor(HexDirection direction, HexChunckCell* cell) {
    neighbors[static_cast<size_t>(direction)] = cell;
    if (cell != nullptr)
        cell->neighbors[static_cast<size_t>(HexDirectionExtensions::Opposite(direction))] = this;
}

bool HexChunckCell::IsNeighbor(const HexChunckCell* cell) const {
    return cell != nullptr && std::find(neighbors.begin(), neighbors.end(), cell) != neighbors.end();
}

std::vector<HexChunckCell*> HexChunckCell::GetNeighbors() const {
    std::vector<HexChunckCell*> out;
    for (HexChunckCell* n : neighbors)
        if (n != nullptr) out.push_back(n);
    return out;
}

bool HexEdge::Equal(const HexEdge& other) const {
    return Contain(other.v) && Contain(other.w);
}

// An index that is neither endpoint comes back unchanged.
int HexEdge::Other(int index) const {
    if (index == v) return w;
    if (index == w) return v;
    return index;
}

int HexEdge::CompareTo(const HexEdge* other) const {
    if (other == nullptr) return 1;
    if (other == this) return 0;
    return weight < other->weight ? -1 : (weight > other->weight ? 1 : 0);
}

// Each element starts as its own root with rank 1. parent is declared before rank in the class,
// which lets rank take its size from it.
UnionFind::UnionFind(int n) : parent(static_cast<size_t>(std::max(0, n))), rank(parent.size(), 1) {
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
}

int UnionFind::Find(int x) {
    // Iterative, so long chains cannot exhaust the stack; the same compression as the recursive form.
    int root = x;
    while (parent[static_cast<size_t>(root)] != root) root = parent[static_cast<size_t>(root)];
    // Second pass: the old parent is saved in next before the overwrite, or the rest of the chain
    // would be lost.
    while (parent[static_cast<size_t>(x)] != root) {
        const int next = parent[static_cast<size_t>(x)];
        parent[static_cast<size_t>(x)] = root;
        x = next;
    }
    return root;
}

// Hangs the lower-ranked root under the other; on a tie i's root goes under j's, whose rank then
// grows by one. When both share a root, parent and rank stay as they were.
void UnionFind::Merge(int i, int j) {
    const int a = Find(i), b = Find(j);
    const size_t ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    const bool equalRank = rank[ua] == rank[ub];
    if (rank[ub] < rank[ua])
        parent[ub] = a;
    else
        parent[ua] = b;
    if (a != b && equalRank) ++rank[ub];
}

std::vector<HexEdge> MST::Create(const HexChunckCells& cells) {
    std::vector<HexEdge> tree;
    const int count = static_cast<int>(cells.size());
    if (count < 2) return tree;
    std::vector<glm::ivec3> cubes;
    cubes.reserve(cells.size());
    for (const auto& c : cells) cubes.push_back(c->cubePos());
    auto distance = [&](int i, int j) {
        const glm::ivec3 d = glm::abs(cubes[static_cast<size_t>(i)] - cubes[static_cast<size_t>(j)]);
        return (d.x + d.y + d.z) / 2;
    };
    // Weights are whole hex distances: a counting sort orders the edges stably in linear time.
    int maxWeight = 0;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count - 1; ++j)
            if (j != i) maxWeight = std::max(maxWeight, distance(i, j));
    // Slot w + 1 counts the edges of weight w, so after the running sum next[w] is where weight w
    // starts and the last slot is the total. Three cells in a row give three edges of weight 1 and
    // one of weight 2: weight 1 starts at 0, weight 2 at 3.
    std::vector<size_t> next(static_cast<size_t>(maxWeight) + 2, 0);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count - 1; ++j)
            if (j != i) ++next[static_cast<size_t>(distance(i, j)) + 1];
    for (size_t w = 1; w < next.size(); ++w) next[w] += next[w - 1];
    std::vector<HexEdge> edges(next.back());
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count - 1; ++j)
            if (j != i) {
                const int w = distance(i, j);
                edges[next[static_cast<size_t>(w)]++] = {i, j, static_cast<float>(w)};
            }
    UnionFind sets(count);
    tree.reserve(static_cast<size_t>(count - 1));
    // Every cell has an edge to each of the first count - 1 cells, so one sweep spans them all.
    for (const HexEdge& e : edges) {
        // Most pairs are listed in both directions; the second copy is dropped here because its
        // ends already share a root.
        if (sets.Find(e.v) == sets.Find(e.w)) continue;
        sets.Merge(e.v, e.w);
        tree.push_back(e);
        if (static_cast<int>(tree.size()) == count - 1) break;
    }
    return tree;
}

HexChunck::HexChunck(int size_, int roadRate_, int obstRate_, int xOffset_, int yOffset_)
    : size(size_), roadRate(roadRate_), obstRate(obstRate_), xOffset(xOffset_), yOffset(yOffset_) {
    const std::vector<int> stencil = MapGeneraterUtil::ChunckStencil(size, roadRate, obstRate);
    size_t next = 0;
    for (int y = yOffset; y < yOffset + size; ++y)
        for (int x = xOffset; x < xOffset + size; ++x) {
            // Entries are read row by row, and an entry of 0 leaves the position without a cell.
            const int entry = stencil[next++];
            if (entry == 1)
                cells.push_back(
                    std::make_shared<HexChunckCell>(HexChunckCellType::road, glm::ivec3(x, y, 0)));
            if (entry == 2)
                cells.push_back(
                    std::make_shared<HexChunckCell>(HexChunckCellType::obst, glm::ivec3(x, y, 0)));
        }
    // The tree indexes this filtered list, not cells. Line cells are added at the end, so the same
    // indexes still fit RoadCells() until a road cell changes type.
    const HexChunckCells roads = RoadCells();
    mst = MST::Create(roads);
    // The line cells never lie on a road cell; an obstacle cell there stays listed before them.
    for (HexChunckCellPtr& cell : MapGeneraterUtil::GetAppends(mst, roads)) cells.push_back(std::move(cell));
}

HexChunckCells HexChunck::RoadCells() const {
    HexChunckCells out;
    for (const auto& c : cells)
        if (c->cellType == HexChunckCellType::road) out.push_back(c);
    return out;
}

}  // namespace QV::TMapEdit
