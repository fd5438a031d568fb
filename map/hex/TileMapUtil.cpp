/*
 * Converts between offset cells, cube coordinates and row-major indices, and builds the map's bit
 * data and distance queries on those conversions. An index counts cells row by row from the
 * minimum corner of a layer's bounds, so indices, packed sizes and bit maps fit together only
 * while those bounds stay the same. Distances and shifts are worked out in cube coordinates, whose
 * three parts sum to zero, and then turned back into offset cells. Bounds are half-open: the
 * maximum lies one past the last cell.
 */
#include "map/hex/TileMapUtil.h"

#include <algorithm>
#include <climits>

#include "engine/tilemap/TileMap.h"

namespace QV::TMapEdit {

namespace {
constexpr int kPackMax = 4095;
constexpr float kHalfWidth = 0.5f;
constexpr float kVertexHeight = 0.577f;
}  // namespace

// Puts x in the low 12 bits and y in the next 12: (10, 3) gives 10 + 3 * 4096 = 12298. Coordinates
// outside 0 to 4095 give -1, as they would spill into each other's bits.
int TileMapUtil::PackGridPos(const Cell& cell) {
    if (cell.x < 0 || cell.y < 0 || cell.x > kPackMax || cell.y > kPackMax) return -1;
    return cell.x | (cell.y << 12);
}

Cell TileMapUtil::UnpackGridPos(int packed) {
    return {packed & 0xFFF, (packed >> 12) & 0xFFF, 0};
}

// Every two rows shift the column by one, hence y >> 1, which rounds down for negative rows too.
// Offset (3, 5) has q = 3 - 2 = 1 and becomes cube (1, -6, 5); the reverse gives 1 + 2 = 3 and row
// 5.
Cell TileMapUtil::AxialToCubeCoordinate(int x, int y) {
    const int q = x - (y >> 1);
    return {q, -q - y, y};
}

Cell TileMapUtil::CubeToAxialCoordinate(const Cell& cube) {
    return {cube.x + (cube.z >> 1), cube.z, 0};
}

// One int per axis, maximum low and minimum high: x from 2 to 12 packs to 12 + 2 * 4096 = 8204.
// GetWalkableList relies on this order.
std::array<int, 2> TileMapUtil::CompressSize(const engine::TileMapLayer& layer) {
    const auto& b = layer.Bounds();
    return {PackGridPos({b.max.x, b.min.x, 0}), PackGridPos({b.max.y, b.min.y, 0})};
}

std::vector<int> TileMapUtil::CompressMap(const engine::TileMapLayer& layer,
                                          const std::vector<LogicType>* exportTypes) {
    const auto& b = layer.Bounds();
    const int count = std::max(0, b.Width()) * std::max(0, b.Height());
    // Rounds up so that a partly used last int still exists: 40 cells need 2 ints. Cells without a
    // sprite tile keep their zero bit.
    std::vector<int> map(static_cast<size_t>((count + 31) / 32), 0);
    for (int i = 0; i < count; ++i) {
        const auto* tile = dynamic_cast<const engine::SpriteTile*>(layer.GetTile(IndexToCell(i, layer)));
        if (tile == nullptr) continue;
        bool set = false;
        if (exportTypes == nullptr)
            set = tile->Sprite() != LogicTypeName(LogicType::obstacle);
        else
            set = std::any_of(exportTypes->begin(), exportTypes->end(),
                              [&](LogicType t) { return tile->Sprite() == LogicTypeName(t); });
        if (set) WriteIntMap(map, i, 32);
    }
    return map;
}

std::vector<int> TileMapUtil::GetWalkableList(int compressWidth, int compressHeight,
                                              const std::vector<int>& compressMap) {
    // After unpacking, x holds the maximum and y the minimum of each axis, so x - y is the extent.
    const Cell w = UnpackGridPos(compressWidth), h = UnpackGridPos(compressHeight);
    const int count = (h.x - h.y) * (w.x - w.y);
    std::vector<int> out;
    // A map shorter than its bounds say holds no further set bits.
    const int limit = std::min<long long>(count, static_cast<long long>(compressMap.size()) * 32);
    for (int i = 0; i < limit; ++i)
        if (ReadIntMap(compressMap, i, 32) != 0) out.push_back(i);
    return out;
}

Cell TileMapUtil::IndexToCell(int i, const engine::TileMapLayer& layer) {
    const auto& b = layer.Bounds();
    return IndexToCell(i, b.min.x, b.max.x, b.min.y);
}

// With xMin 2, yMin 1 and width 5, index 13 is row 2, remainder 3, which gives cell (5, 3). A zero
// width returns the minimum corner instead of dividing by zero.
Cell TileMapUtil::IndexToCell(int i, int xMin, int xMax, int yMin) {
    const int width = xMax - xMin;
    if (width == 0) return {xMin, yMin, 0};
    return {xMin + (i - (i / width) * width), yMin + i / width, 0};
}

// The inverse of IndexToCell for cells inside the bounds only: a cell one past the right edge gets
// the index of the next row's first cell.
int TileMapUtil::CellToIndex(const Cell& cell, const engine::TileMapLayer& layer) {
    const auto& b = layer.Bounds();
    return (cell.y - b.min.y) * b.Width() + (cell.x - b.min.x);
}

bool TileMapUtil::ValidCell(const Cell& cell, const engine::TileMapLayer& layer) {
    return layer.Bounds().Contains(cell);
}

glm::vec3 TileMapUtil::CellToWorldPos(const Cell& cell, const engine::TileMapLayer& layer) {
    return layer.CellToWorld(cell);
}

glm::vec3 TileMapUtil::IndexToWorldPos(int index, const engine::TileMapLayer& layer) {
    return layer.CellToWorld(IndexToCell(index, layer));
}

// Returns the masked bit, not 1: index 37 at 32 bits reads element 1, bit 5, and yields 32 when
// set. Bit 31 comes back negative, so callers compare with zero. The index must lie within the
// map.
int TileMapUtil::ReadIntMap(const std::vector<int>& map, int index, int bits) {
    const auto element = static_cast<unsigned>(map[static_cast<size_t>(index / bits)]);
    return static_cast<int>(element & (1u << (index % bits)));
}

void TileMapUtil::WriteIntMap(std::vector<int>& map, int index, int bits) {
    auto& element = map[static_cast<size_t>(index / bits)];
    element = static_cast<int>(static_cast<unsigned>(element) | (1u << (index % bits)));
}

std::array<glm::vec3, 4> TileMapUtil::GetMapBoundsWolrdPos(const engine::TileMapLayer& layer) {
    const auto& b = layer.Bounds();
    const glm::vec3 w0 = layer.CellToWorld({b.min.x, b.min.y, 0});
    // The maximum is exclusive, so the last column and row are one less.
    const glm::vec3 w1 = layer.CellToWorld({b.max.x - 1, b.min.y, 0});
    const glm::vec3 w2 = layer.CellToWorld({b.max.x - 1, b.max.y - 1, 0});
    const glm::vec3 w3 = layer.CellToWorld({b.min.x, b.max.y - 1, 0});
    return {glm::vec3(w0.x - kHalfWidth, w0.y - kVertexHeight, w0.z),
            glm::vec3(w1.x - kHalfWidth, w1.y + kVertexHeight, w1.z),
            glm::vec3(w2.x + kHalfWidth, w2.y + kVertexHeight, w2.z),
            glm::vec3(w3.x + kHalfWidth, w3.y - kVertexHeight, w3.z)};
}

// Each step raises one cube part by dis and lowers another by as much, keeping the sum zero. East
// by 2 from (1, -6, 5) is (3, -8, 5).
Cell TileMapUtil::GetNeighborCubeCo(const Cell& c, HexDirection d, int dis) {
    switch (d) {
        case HexDirection::NE:
            return {c.x, c.y - dis, c.z + dis};
        case HexDirection::E:
            return {c.x + dis, c.y - dis, c.z};
        case HexDirection::SE:
            return {c.x + dis, c.y, c.z - dis};
        case HexDirection::SW:
            return {c.x, c.y + dis, c.z - dis};
        case HexDirection::W:
            return {c.x - dis, c.y + dis, c.z};
        case HexDirection::NW:
            return {c.x - dis, c.y, c.z + dis};
    }
    return {0, 0, 0};
}

// Walks one cube box around all centres, widened by dis on each side. For a single centre that is
// a hexagon, 7 cells at dis 1 with the centre included; for centres far apart it also takes in
// cells between them that are further than dis from either. Each cell comes up once, even where
// centres repeat.
template <typename F>
void TileMapUtil::WalkDistance(const std::vector<Cell>& offsetCenters, int dis,
                               const engine::TileMapLayer& layer, F f) {
    // No centre spans no box.
    if (offsetCenters.empty()) return;
    const auto& b = layer.Bounds();
    const int maxIndex = GetMaxIndex(layer);
    Cell lo(INT_MAX), hi(INT_MIN);
    for (const Cell& c : offsetCenters) {
        const Cell cube = AxialToCubeCoordinate(c.x, c.y);
        lo = glm::min(lo, cube);
        hi = glm::max(hi, cube);
    }
    for (int i = lo.x - dis; i <= hi.x + dis; ++i) {
        // The second bound keeps z = -i - j at or below hi.z + dis; the one in jTo keeps it at or
        // above lo.z - dis.
        const int jFrom = std::max(lo.y - dis, -i - (hi.z + dis));
        const int jTo = std::min(hi.y + dis, (dis - lo.z) - i);
        for (int j = jFrom; j <= jTo; ++j) {
            const Cell cell = CubeToAxialCoordinate({i, j, -i - j});
            // Checked before the index is formed, since CellToIndex would give an outside cell
            // some other cell's number.
            if (!b.Contains(cell)) continue;
            const int index = CellToIndex(cell, layer);
            if (index >= 0 && index <= maxIndex) f(cell, index);
        }
    }
}

// The result follows the cube walk, so it is sorted neither by index nor by distance.
std::vector<int> TileMapUtil::GetIndicesByDistance(const std::vector<int>& centers, int dis,
                                                   const engine::TileMapLayer& layer) {
    std::vector<Cell> cells;
    cells.reserve(centers.size());
    for (int c : centers) cells.push_back(IndexToCell(c, layer));
    std::vector<int> out;
    WalkDistance(cells, dis, layer, [&](const Cell&, int index) { out.push_back(index); });
    return out;
}

std::vector<Cell> TileMapUtil::GetAxialPosByDis(const std::vector<Cell>& centers, int dis,
                                                const engine::TileMapLayer& layer) {
    std::vector<Cell> out;
    WalkDistance(centers, dis, layer, [&](const Cell& cell, int) { out.push_back(cell); });
    return out;
}

// The same walk for one centre, in cube coordinates, without the centre and without any map
// bounds: dis 1 gives six cells, dis 0 none.
std::vector<Cell> TileMapUtil::GetCubePosByDistance(const Cell& center, int dis) {
    std::vector<Cell> out;
    for (int i = center.x - dis; i <= center.x + dis; ++i) {
        const int jFrom = std::max(center.y - dis, -i - (center.z + dis));
        const int jTo = std::min(center.y + dis, dis - center.z - i);
        for (int j = jFrom; j <= jTo; ++j) {
            const Cell cube{i, j, -i - j};
            if (cube != center) out.push_back(cube);
        }
    }
    return out;
}

// Empty bounds give -1, so a loop up to this value does not run.
int TileMapUtil::GetMaxIndex(int xMin, int xMax, int yMin, int yMax) {
    return (yMax - yMin) * (xMax - xMin) - 1;
}

int TileMapUtil::GetMaxIndex(const engine::TileMapLayer& layer) {
    const auto& b = layer.Bounds();
    return GetMaxIndex(b.min.x, b.max.x, b.min.y, b.max.y);
}

// The y part is left stale because the way back reads only x and z. Offset (3, 5) with northEast 1
// is cube x 1, z 6, hence offset (4, 6).
Cell TileMapUtil::Shifted(const Cell& cell, int northEast, int west) {
    const Cell cube = AxialToCubeCoordinate(cell.x, cell.y);
    return CubeToAxialCoordinate({cube.x + west, cube.y, cube.z + northEast});
}

void TileMapUtil::CubeMove(engine::TileMapLayer& layer, int northEast, int west) {
    layer.CompressBounds();
    // A copy, so that indices keep meaning the same cells even if painting changes the layer's
    // bounds during the walk.
    const auto b = layer.Bounds();
    const int maxIndex = GetMaxIndex(layer);
    // Sets the target before clearing the source. A zero shift must not get here, as it would
    // clear the tile just set; the branches below skip it.
    auto move = [&](int i) {
        const Cell from = IndexToCell(i, b.min.x, b.max.x, b.min.y);
        auto tile = layer.GetTileShared(from);
        if (!tile) return;
        layer.SetTile(Shifted(from, northEast, west), std::move(tile));
        layer.SetTile(from, nullptr);
    };
    // Walk away from the direction of the shift so that no tile lands on one not yet moved.
    if (northEast > 0 || west > 0) {
        // With west 1 a tile goes from index i to i + 1 within its row, which the descending walk
        // has already emptied.
        for (int i = maxIndex; i >= 0; --i) move(i);
    } else if (northEast < 0 || west < 0) {
        for (int i = 0; i <= maxIndex; ++i) move(i);
    }
}

// Only computes where the shifted cell lies; the layer is left alone.
glm::vec3 TileMapUtil::CubeMove(const engine::TileMapLayer& layer, const Cell& cell, int northEast,
                                int west) {
    return layer.CellToWorld(Shifted(cell, northEast, west));
}

}  // namespace QV::TMapEdit
