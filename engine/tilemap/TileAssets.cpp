/*
 * Turns a path ending in ".asset" into a SpriteTile built from the file's stem and shares that one
 * tile between loads of the same path until the cache is cleared.
 */
#include "engine/tilemap/TileAssets.h"

#include <filesystem>
#include <unordered_map>

#include "engine/tilemap/TileMap.h"

namespace engine {

namespace {

std::unordered_map<std::string, std::shared_ptr<Tile>>& Loaded() {
    static std::unordered_map<std::string, std::shared_ptr<Tile>> tiles;
    return tiles;
}

}  // namespace

std::shared_ptr<Tile> TileAssets::Load(std::string_view projectPath) {
    const std::filesystem::path path(projectPath);
    if (path.extension() != ".asset") return nullptr;
    auto& tiles = Loaded();
    auto [it, added] = tiles.try_emplace(std::string(projectPath));
    // A new entry starts as a null pointer and is filled here.
    if (added) {
        const std::string stem = path.stem().string();
        it->second = std::make_shared<SpriteTile>(stem, stem);
    }
    return it->second;
}

void TileAssets::Clear() {
    Loaded().clear();
}

}  // namespace engine
