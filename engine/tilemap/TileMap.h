#pragma once
// Tile-map layers on a hex grid: tiles as assets of our own, a layer component holding painted cells within
// bounds [min, max), and the pointy-top hex layout that turns cells into world positions and back.
// Rows run along world z, y is up, odd rows are shifted half a cell toward +x. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

// A painted tile. Subclasses say what the cell shows.
class Tile : public Object {
  public:
    explicit Tile(std::string name) : Object(std::move(name)) {}
    ~Tile() override = default;
};

// A tile that shows a sprite; the sprite's name is what scripts and the map rules read.
class SpriteTile : public Tile {
  public:
    SpriteTile(std::string name, std::string sprite) : Tile(std::move(name)), sprite_(std::move(sprite)) {}
    const std::string& Sprite() const { return sprite_; }

  private:
    std::string sprite_;
};

// A tile that carries an object template: a layer places a copy of it on every cell painted with the tile.
// Without a template (or once it is destroyed) the tile shows nothing.
class ObjectTile : public Tile {
  public:
    explicit ObjectTile(std::string name, Node* templateNode = nullptr)
        : Tile(std::move(name)), template_(templateNode) {}
    Node* Template() const { return template_.Get(); }
    void SetTemplate(Node* templateNode) { template_ = templateNode; }

  private:
    Ref<Node> template_;
};

// Cell bounds, maximum exclusive.
struct CellBounds {
    glm::ivec3 min{0};
    glm::ivec3 max{0};
    int Width() const { return max.x - min.x; }
    int Height() const { return max.y - min.y; }
    bool Contains(const glm::ivec3& cell) const {
        return cell.x >= min.x && cell.x < max.x && cell.y >= min.y && cell.y < max.y;
    }
};

// Pointy-top hex layout: cellWidth across, rows sqrt(3)/2 cell widths apart.
struct HexGridLayout {
    float cellWidth = 1.0f;
    float RowStep() const;
    // Centre of a cell relative to the layout's origin.
    glm::vec3 CellToLocal(const glm::ivec3& cell) const;
    // The cell whose hexagon holds the point (x and z read).
    glm::ivec3 LocalToCell(const glm::vec3& local) const;
};

// One painted cell as templates list it: the cell, the key of its tile (a sprite tile's sprite name), and for
// an object tile that it is one, its template and the copy placed on the cell (links to nodes of the same
// template; a template outside a copied tree reads as none, and the tile stays an object tile without one).
struct TileEntry {
    glm::ivec3 cell{0};
    std::string tile;
    bool object = false;
    Ref<Node> prefab;
    Ref<Node> instance;
};
QV_DESCRIBE(TileEntry, cell, tile, object, prefab, instance)

class TileMapLayer : public Component {
  public:
    using TilePtr = std::shared_ptr<Tile>;

    const CellBounds& Bounds() const { return bounds_; }
    // Shrinks the bounds to the painted cells (empty bounds at the origin when nothing is painted).
    void CompressBounds();
    Tile* GetTile(const glm::ivec3& cell) const;
    TilePtr GetTileShared(const glm::ivec3& cell) const;
    // Painting grows the bounds to hold the cell; a null tile clears it. An object tile's template is copied
    // under the layer's node onto the cell's centre; the copy goes (at the end of the frame) when the cell is
    // cleared or painted with another tile. Painting a cell again with its own tile keeps the copy.
    void SetTile(const glm::ivec3& cell, TilePtr tile);
    void ClearTile(const glm::ivec3& cell) { SetTile(cell, nullptr); }
    void ClearAllTiles();
    // The copy of an object tile's template on the cell; null for other cells.
    Node* GetInstantiatedObject(const glm::ivec3& cell) const;
    int PaintedCount() const { return static_cast<int>(tiles_.size()); }
    // Every painted cell with its tile, rows (y) ascending and x ascending within a row.
    template <typename F>
    void ForEachTile(F&& f) const {
        for (const auto& [cell, painted] : tiles_) f(cell, *painted.tile);
    }

    glm::vec4 Color() const { return color_; }
    void SetColor(glm::vec4 rgba) { color_ = rgba; }
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    HexGridLayout& Layout() { return layout_; }
    const HexGridLayout& Layout() const { return layout_; }
    // World centre of a cell and the cell holding a world point, from the layer's node position.
    glm::vec3 CellToWorld(const glm::ivec3& cell) const;
    glm::ivec3 WorldToCell(const glm::vec3& world) const;

  protected:
    // Paints the cells a template listed, keeping the copies it links and placing the missing ones.
    void OnCreate() override;

  private:
    struct CellLess {
        bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
            return std::tie(a.y, a.x, a.z) < std::tie(b.y, b.x, b.z);
        }
    };
    struct Painted {
        TilePtr tile;
        size_t entry = 0;  // its place in entries_
    };
    // adopted: a copy of the object tile's template already on the cell (a template's or a copy's), kept.
    void Paint(const glm::ivec3& cell, TilePtr tile, Node* adopted);
    void Place(TileEntry& entry, const Tile& tile, Node* adopted);
    static void Unplace(TileEntry& entry);

    std::map<glm::ivec3, Painted, CellLess> tiles_;
    // The painted cells as templates store them, kept in step with tiles_ so copies carry them.
    std::vector<TileEntry> entries_;
    CellBounds bounds_;
    glm::vec4 color_{1.0f};
    int sortingOrder_ = 0;
    HexGridLayout layout_;
    QV_DESCRIBE_FRIEND(TileMapLayer)
};

constexpr auto qvDescribeFields(TileMapLayer*) {
    return std::make_tuple(MakeField("sortingOrder", &TileMapLayer::sortingOrder_),
                           MakeField("tiles", &TileMapLayer::entries_));
}
constexpr const char* qvDescribeName(TileMapLayer*) {
    return "TileMapLayer";
}

}  // namespace engine
