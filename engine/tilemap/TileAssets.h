#pragma once
// Editor tile assets by project path ("Assets/.../walkable.asset"): each path names one sprite tile, whose
// sprite is the file's name without its extension; cells painted from one path share the tile. Paths that
// are no tile asset give none. Main thread only.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Tile;

class TileAssets {
  public:
    TileAssets() = delete;
    static std::shared_ptr<Tile> Load(std::string_view projectPath);
    static void Clear();
};

}  // namespace engine
