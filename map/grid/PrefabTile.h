#pragma once
// QV.TMapEdit.PrefabTile: a tile that shows an object template on every cell painted with it. Main thread
// only.

#include <string>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/tilemap/TileMap.h"

namespace QV::TMapEdit {

class PrefabTile : public engine::ObjectTile {
  public:
    explicit PrefabTile(std::string name = "PrefabTile") : ObjectTile(std::move(name)) {}

    engine::Ref<engine::Node> prefab;

    // Stores the template and moves the template itself to layer "RaidMap"; a layer painted with the tile
    // from then on places a copy of it on each cell. None leaves the tile showing nothing.
    void SetPrefab(engine::Node* templateNode);
};

}  // namespace QV::TMapEdit
