#include "engine/tilemap/TileMap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
constexpr float kSqrt3 = 1.7320508075688772f;
}

float HexGridLayout::RowStep() const {
    return cellWidth * kSqrt3 * 0.5f;
}

glm::vec3 HexGridLayout::CellToLocal(const glm::ivec3& cell) const {
    const float shift = (cell.y & 1) != 0 ? 0.5f : 0.0f;
    return {(static_cast<float>(cell.x) + shift) * cellWidth, 0.0f, static_cast<float>(cell.y) * RowStep()};
}

glm::ivec3 HexGridLayout::LocalToCell(const glm::vec3& local) const {
    // Fractional axial coordinates, then the usual cube rounding.
    const double r = static_cast<double>(local.z) / RowStep();
    const double q = static_cast<double>(local.x) / cellWidth - r * 0.5;
    const double s = -q - r;
    double rq = std::round(q), rr = std::round(r), rs = std::round(s);
    const double dq = std::abs(rq - q), dr = std::abs(rr - r), ds = std::abs(rs - s);
    if (dq > dr && dq > ds)
        rq = -rr - rs;
    else if (dr > ds)
        rr = -rq - rs;
    const int row = static_cast<int>(rr);
    return {static_cast<int>(rq) + (row >> 1), row, 0};
}

void TileMapLayer::CompressBounds() {
    if (tiles_.empty()) {
        bounds_ = {};
        return;
    }
    glm::ivec3 lo = tiles_.begin()->first, hi = lo;
    for (const auto& entry : tiles_) {
        lo = glm::min(lo, entry.first);
        hi = glm::max(hi, entry.first);
    }
    bounds_.min = lo;
    bounds_.max = hi + glm::ivec3(1);
}

Tile* TileMapLayer::GetTile(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : it->second.get();
}

TileMapLayer::TilePtr TileMapLayer::GetTileShared(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : it->second;
}

void TileMapLayer::SetTile(const glm::ivec3& cell, TilePtr tile) {
    if (!tile) {
        tiles_.erase(cell);
        return;
    }
    if (tiles_.empty() && bounds_.Width() <= 0) {
        bounds_.min = cell;
        bounds_.max = cell + glm::ivec3(1);
    } else {
        bounds_.min = glm::min(bounds_.min, cell);
        bounds_.max = glm::max(bounds_.max, cell + glm::ivec3(1));
    }
    tiles_[cell] = std::move(tile);
}

void TileMapLayer::ClearAllTiles() {
    tiles_.clear();
}

glm::vec3 TileMapLayer::CellToWorld(const glm::ivec3& cell) const {
    return GetNode()->GetTransform().Position() + layout_.CellToLocal(cell);
}

glm::ivec3 TileMapLayer::WorldToCell(const glm::vec3& world) const {
    return layout_.LocalToCell(world - GetNode()->GetTransform().Position());
}

}  // namespace engine
