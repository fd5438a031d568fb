#pragma once
// A map object with a painted "logic" layer under a GridInformation, for the map tests.

#include <memory>
#include <string>

#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GridInformation.h"

namespace QV::TMapEdit::test {

inline std::shared_ptr<engine::SpriteTile> Sprite(const std::string& name) {
    return std::make_shared<engine::SpriteTile>(name, name);
}

// Paints every cell of [x0, x1) x [y0, y1) with the sprite.
inline void Paint(engine::TileMapLayer& layer, int x0, int x1, int y0, int y1, const std::string& sprite) {
    auto tile = Sprite(sprite);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) layer.SetTile({x, y, 0}, tile);
}

struct MapFixture {
    MapFixture() {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();  // copies of nodes need their component types
        root = engine::Node::Create("Map");
        grid = root->AddComponent<GridInformation>();
        logic = engine::Node::Create("logic", root)->AddComponent<engine::TileMapLayer>();
    }
    // A w x h map, every cell walkable, path finding built.
    void Open(int w, int h) {
        Paint(*logic, 0, w, 0, h, "walkable");
        logic->CompressBounds();
    }
    engine::Player player;
    engine::LogCapture log;
    engine::Node* root = nullptr;
    GridInformation* grid = nullptr;
    engine::TileMapLayer* logic = nullptr;
};

}  // namespace QV::TMapEdit::test
