/*
 * Supplies the generator's random draws, percentage rounding, shuffled stencils and hex line
 * drawing. A single generator, created on first use or by reseeding, feeds the draws, so results
 * repeat only if the seed is set first and the calls come in the same order. Line drawing turns
 * tree edges into road cells, and widening then adds cells around them. Both keep a set of taken
 * positions, so they do not add a cell where their input list already has one.
 */
#include "map/generator/MapGeneraterUtil.h"

#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

namespace {

std::optional<std::mt19937>& Shared() {
    static std::optional<std::mt19937> random;
    return random;
}

// Positions as one key for the membership sets.
int64_t Key(const glm::ivec3& p) {
    return (static_cast<int64_t>(p.x) << 32) ^ static_cast<uint32_t>(p.y);
}

std::unordered_set<int64_t> Positions(const HexChunckCells& cells) {
    std::unordered_set<int64_t> out;
    for (const auto& c : cells) out.insert(Key(c->axialPos));
    return out;
}

}  // namespace

void MapGeneraterUtil::RefreshRandomSeed(int seed) {
    Shared().emplace(static_cast<std::mt19937::result_type>(static_cast<uint32_t>(seed)));
}

std::mt19937& MapGeneraterUtil::Random() {
    // Falls back to seed 0 when none was set, so an unseeded run is repeatable too.
    if (!Shared()) Shared().emplace(0u);
    return *Shared();
}

// An n of 0 or less gives 0 without using a draw, whereas n = 1 also gives 0 but advances the
// sequence.
int MapGeneraterUtil::Range(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(Random()() % static_cast<uint32_t>(n));
}

// Rounds halves to the even number: 50% of 5 is 2.5 and gives 2, 50% of 7 is 3.5 and gives 4. The
// product is 64-bit so that it cannot overflow.
int MapGeneraterUtil::RoundPercent(int rate, int count) {
    const int64_t num = static_cast<int64_t>(rate) * count;
    int64_t q = num / 100;
    const int64_t r = num % 100;
    if (r > 50 || (r == 50 && (q % 2) != 0)) ++q;
    return static_cast<int>(q);
}

int MapGeneraterUtil::FloorPercent(int rate, int count) {
    return static_cast<int>(static_cast<int64_t>(rate) * count / 100);
}

std::vector<int> MapGeneraterUtil::MapStencil(int fillRate, int length) {
    std::vector<int> stencil(static_cast<size_t>(std::max(0, length)), 0);
    const int a = RoundPercent(fillRate, length);
    // The second bound covers a rate above 100, where a would exceed the list.
    for (int i = 0; i < a && i < length; ++i) stencil[static_cast<size_t>(i)] = 1;
    Shuffle(stencil);
    return stencil;
}

std::vector<int> MapGeneraterUtil::ChunckStencil(int size, int roadRate, int obstRate) {
    const int length = std::max(0, size) * std::max(0, size);
    std::vector<int> stencil(static_cast<size_t>(length), 0);
    const int a = std::min(length, RoundPercent(roadRate, length));
    // The obstacle rate applies to what the roads leave over. Size 5 with rates 40 and 20 gives 10
    // roads, then 20% of 15 = 3 obstacles and 12 blanks.
    const int b = std::min(length - a, RoundPercent(obstRate, length - a));
    for (int i = 0; i < a + b; ++i) stencil[static_cast<size_t>(i)] = i < a ? 1 : 2;
    Shuffle(stencil);
    return stencil;
}

glm::vec3 MapGeneraterUtil::CubeLerp(const glm::vec3& a, const glm::vec3& b, float t) {
    return a + (b - a) * t;
}

glm::ivec3 MapGeneraterUtil::CubeRound(const glm::vec3& cube) {
    // nearbyint in the default mode: halves to even.
    float rx = std::nearbyint(cube.x), ry = std::nearbyint(cube.y), rz = std::nearbyint(cube.z);
    const float dx = std::abs(rx - cube.x), dy = std::abs(ry - cube.y), dz = std::abs(rz - cube.z);
    // Separate rounding can break x + y + z = 0, so the coordinate with the largest error is
    // recomputed from the other two. (0.4, 0.4, -0.8) rounds to (0, 0, -1); x and y tie, y is
    // replaced, and the result is (0, 1, -1).
    if (dx > dy && dx > dz)
        rx = -ry - rz;
    else if (dy > dz)
        ry = -rx - rz;
    else
        rz = -rx - ry;
    return {static_cast<int>(rx), static_cast<int>(ry), static_cast<int>(rz)};
}

HexChunckCells MapGeneraterUtil::GetAppends(const std::vector<HexEdge>& tree, const HexChunckCells& road) {
    HexChunckCells out;
    std::unordered_set<int64_t> taken = Positions(road);
    for (size_t i = 0; i < tree.size(); ++i) {
        const HexChunckCell& from = *road[static_cast<size_t>(tree[i].v)];
        const HexChunckCell& to = *road[static_cast<size_t>(tree[i].w)];
        const int n = from.Distance(to);
        const glm::vec3 a(from.cubePos()), b(to.cubePos());
        // Both ends are left out, so adjacent cells add nothing. From (0,0,0) to (2,-1,-1), n is 2
        // and the one midpoint (1, -0.5, -0.5) becomes (1, 0, -1).
        for (int k = 1; k < n; ++k) {
            const glm::ivec3 cube = CubeRound(CubeLerp(a, b, static_cast<float>(k) / static_cast<float>(n)));
            const glm::ivec3 pos = TileMapUtil::CubeToAxialCoordinate(cube);
            // Where lines cross, the earlier edge keeps the cell and its group.
            if (!taken.insert(Key(pos)).second) continue;
            out.push_back(std::make_shared<HexChunckCell>(HexChunckCellType::road, pos, static_cast<int>(i)));
        }
    }
    return out;
}

void MapGeneraterUtil::ExpandWidth(HexChunckCells& cells, int width, int fillRate) {
    // New positions are gathered first and added after the loop, so added cells are not widened
    // themselves and the list does not grow while it is being walked.
    std::vector<glm::ivec3> collected;
    std::unordered_set<int64_t> seen;
    for (const auto& cell : cells) {
        std::vector<glm::ivec3> ring = TileMapUtil::GetCubePosByDistance(cell->cubePos(), width - 1);
        Shuffle(ring);
        const int take = FloorPercent(fillRate, static_cast<int>(ring.size()));
        for (int i = 0; i < take; ++i)
            if (seen.insert(Key(ring[static_cast<size_t>(i)])).second)
                collected.push_back(ring[static_cast<size_t>(i)]);
    }
    // A second set is needed because seen holds cube positions while this one holds axial
    // positions.
    std::unordered_set<int64_t> taken = Positions(cells);
    for (const glm::ivec3& cube : collected) {
        const glm::ivec3 pos = TileMapUtil::CubeToAxialCoordinate(cube);
        if (!taken.insert(Key(pos)).second) continue;
        cells.push_back(std::make_shared<HexChunckCell>(HexChunckCellType::road, pos));
    }
}

void MapGeneraterUtil::LinkCells(const std::vector<HexEdge>& tree, HexChunckCells& cells) {
    // Computed before the insertion, because the tree indexes the list as it was; adding at the
    // end keeps those indexes valid.
    HexChunckCells appends = GetAppends(tree, cells);
    cells.insert(cells.end(), appends.begin(), appends.end());
}

}  // namespace QV::TMapEdit
