/*
 * Keeps a hex layer's painted cells in two linked stores: an ordered map from cell to tile, and a
 * flat entry list that is the described "tiles" field. A map value holds the index of its entry,
 * so adding, moving or removing an entry has to update both. Painting and clearing both run
 * through Paint, which hands the object copy on the cell to Place and Unplace. OnCreate replays
 * the stored list through the same path to rebuild the map.
 */
#include "engine/tilemap/TileMap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

namespace {
constexpr float kSqrt3 = 1.7320508075688772f;
}

float HexGridLayout::RowStep() const {
    return cellWidth * kSqrt3 * 0.5f;
}

glm::vec3 HexGridLayout::CellToLocal(const glm::ivec3& cell) const {
    // The low bit marks odd rows below zero too: -1 & 1 is 1, so row -1 is shifted like row 1.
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
    // Rounded cube coordinates must still sum to zero, so the one with the largest rounding error
    // is recomputed from the other two. When that is s nothing needs doing, since s is not used
    // below.
    if (dq > dr && dq > ds)
        rq = -rr - rs;
    else if (dr > ds)
        rr = -rq - rs;
    const int row = static_cast<int>(rr);
    // Turns axial q back into a shifted-row column. With cellWidth 1, cell (2, 3) has its centre
    // at x 2.5, giving r = 3 and q = 1, and 1 + (3 >> 1) = 2.
    return {static_cast<int>(rq) + (row >> 1), row, 0};
}

void TileMapLayer::CompressBounds() {
    if (tiles_.empty()) {
        bounds_ = {};
        return;
    }
    glm::ivec3 lo = tiles_.begin()->first;
    glm::ivec3 hi = lo;
    // The map is sorted by y first, so its end keys would not give the range of x; hence the full
    // walk.
    for (const auto& entry : tiles_) {
        lo = glm::min(lo, entry.first);
        hi = glm::max(hi, entry.first);
    }
    bounds_.min = lo;
    bounds_.max = hi + glm::ivec3(1);
}

Tile* TileMapLayer::GetTile(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : it->second.tile.get();
}

TileMapLayer::TilePtr TileMapLayer::GetTileShared(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : it->second.tile;
}

void TileMapLayer::SetTile(const glm::ivec3& cell, TilePtr tile) {
    Paint(cell, std::move(tile), nullptr);
}

void TileMapLayer::Paint(const glm::ivec3& cell, TilePtr tile, Node* adopted) {
    auto it = tiles_.find(cell);
    if (!tile) {
        if (it == tiles_.end()) return;
        // Swap-remove keeps clearing constant time; the moved entry's cell learns its new place.
        const size_t at = it->second.entry;
        Unplace(entries_[at]);
        // The last entry fills the gap: clearing A in A, B, C leaves C, B, and C's index becomes
        // 0. When the cleared entry is itself last there is nothing to move.
        if (at + 1 != entries_.size()) {
            entries_[at] = std::move(entries_.back());
            tiles_[entries_[at].cell].entry = at;
        }
        entries_.pop_back();
        tiles_.erase(it);
        return;
    }
    // The first cell starts the bounds instead of stretching them from the origin: (5, 5) gives 5
    // to 6, not 0 to 6. Clearing leaves the bounds as they are, so later painting grows the old
    // ones until CompressBounds runs.
    if (tiles_.empty() && bounds_.Width() <= 0) {
        bounds_.min = cell;
        bounds_.max = cell + glm::ivec3(1);
    } else {
        bounds_.min = glm::min(bounds_.min, cell);
        bounds_.max = glm::max(bounds_.max, cell + glm::ivec3(1));
    }
    if (it != tiles_.end()) {
        // Compares the tile objects, not their names: another tile of the same name replaces the
        // copy.
        if (it->second.tile == tile) return;
        TileEntry& entry = entries_[it->second.entry];
        // Must come before Place, which overwrites the instance link; the old copy could not be
        // found afterwards.
        Unplace(entry);
        entry.tile = tile->Name();
        it->second.tile = std::move(tile);
        Place(entry, *it->second.tile, adopted);
        return;
    }
    entries_.push_back({cell, tile->Name(), false, {}, {}});
    tiles_[cell] = {tile, entries_.size() - 1};
    Place(entries_.back(), *tile, adopted);
}

void TileMapLayer::Place(TileEntry& entry, const Tile& tile, Node* adopted) {
    const auto* object = dynamic_cast<const ObjectTile*>(&tile);
    Node* prefab = object != nullptr ? object->Template() : nullptr;
    // Set even without a template, so that OnCreate rebuilds an object tile from the entry and not
    // a sprite tile.
    entry.object = object != nullptr;
    entry.prefab = prefab;
    if (prefab == nullptr) return;
    // An adopted copy keeps its name, position and active state.
    if (adopted != nullptr) {
        entry.instance = adopted;
        return;
    }
    // Templates are often kept inactive out of sight; the copy on the cell shows.
    Node* copy = Instantiate(*prefab, GetNode());
    if (copy == nullptr) return;
    // Named by its cell: links of templates and copies find a node by its path of names.
    copy->SetName(prefab->Name() + " (" + std::to_string(entry.cell.x) + ", " + std::to_string(entry.cell.y) +
                  ")");
    copy->GetTransform().SetPosition(CellToWorld(entry.cell));
    copy->SetActive(true);
    entry.instance = copy;
}

void TileMapLayer::Unplace(TileEntry& entry) {
    if (Node* copy = entry.instance.Get()) Destroy(copy);
    // Dropped at once, so the cell stops reporting a copy that is still waiting for the end of the
    // frame.
    entry.instance.Reset();
    entry.prefab.Reset();
    entry.object = false;
}

void TileMapLayer::ClearAllTiles() {
    for (TileEntry& entry : entries_) Unplace(entry);
    tiles_.clear();
    entries_.clear();
}

Node* TileMapLayer::GetInstantiatedObject(const glm::ivec3& cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? nullptr : entries_[it->second.entry].instance.Get();
}

void TileMapLayer::OnCreate() {
    // Paint appends to entries_, so the stored list is moved aside and the entries grow again from
    // empty, in step with the map.
    std::vector<TileEntry> listed = std::move(entries_);
    entries_.clear();
    // One tile per key, kind and template, shared by its cells as painting shares them.
    std::map<std::tuple<std::string, bool, Node*>, TilePtr> made;
    for (const TileEntry& entry : listed) {
        Node* prefab = entry.prefab.Get();
        const bool object = entry.object || prefab != nullptr;
        TilePtr& tile = made[{entry.tile, object, prefab}];
        // A new key yields an empty pointer, which marks the first cell to need this tile; later
        // cells with that key reuse it.
        if (!tile) {
            if (object)
                tile = std::make_shared<ObjectTile>(entry.tile, prefab);
            else
                tile = std::make_shared<SpriteTile>(entry.tile, entry.tile);
        }
        Paint(entry.cell, tile, entry.instance.Get());
    }
    CompressBounds();
}

glm::vec3 TileMapLayer::CellToWorld(const glm::ivec3& cell) const {
    return GetNode()->GetTransform().Position() + layout_.CellToLocal(cell);
}

glm::ivec3 TileMapLayer::WorldToCell(const glm::vec3& world) const {
    return layout_.LocalToCell(world - GetNode()->GetTransform().Position());
}

}  // namespace engine
