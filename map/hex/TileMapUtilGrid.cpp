// The TileMapUtil forms that work on grids, tricks and scene objects.

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GridInformation.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

// Goes through the trick's virtual SetPosition, so cell and node move together and overrides take
// part.
void TileMapUtil::CubeMove(TrickBase& trick, int northEast, int west) {
    trick.SetPosition(Shifted(trick.position, northEast, west));
}

// The stored cell shifts even without a logic layer; only the node then stays. The row is added to
// world z, so an object on row 4 sits 4 further along z than its cell.
void TileMapUtil::CubeMove(GridInformation& gridInfo, TileMapObj& obj, int northEast, int west) {
    obj.position = Shifted(obj.position, northEast, west);
    engine::TileMapLayer* layer = gridInfo.LogicLayer();
    if (layer == nullptr) return;
    obj.GetNode()->GetTransform().SetPosition(layer->CellToWorld(obj.position) +
                                              glm::vec3(0.0f, 0.0f, static_cast<float>(obj.position.y)));
}

// Reuses a node of that name if the world has one. Otherwise it creates one under the first grid
// found, or without a parent when there is no grid.
engine::Transform* TileMapUtil::GetRootNode(const std::string& rootName) {
    engine::World& world = engine::World::Current();
    if (engine::Node* found = world.FindNode(rootName)) return &found->GetTransform();
    GridInformation* grid = world.FindFirst<GridInformation>();
    engine::Node* node = engine::Node::Create(rootName, grid ? grid->GetNode() : nullptr);
    node->SetLayer(engine::LayerMask::NameToLayer("RaidMap"));
    return &node->GetTransform();
}

void TileMapUtil::InitPathFingding(GridInformation& gridInfo) {
    engine::TileMapLayer* layer = gridInfo.LogicLayer();
    if (layer == nullptr) return;
    // Must precede the next two steps: size and bit map are both read from these bounds.
    layer->CompressBounds();
    const auto size = CompressSize(*layer);
    gridInfo.InitMap(size[0], size[1], CompressMap(*layer, nullptr));
    for (TrickBase* trick : gridInfo.GetTrickDic()) trick->SetValid();
    gridInfo.RefreshTricks();
    gridInfo.RefreshWalkableListByTricks();
    gridInfo.InitPathFinding();
}

}  // namespace QV::TMapEdit
