/*
 * Finds the map cell under the pointer by casting a ray and converting the hit point to a cell of
 * the logic layer. OnCreate takes the camera and layer mask that ClickPointIndex needs later. Each
 * step that finds nothing ends in the same miss value.
 */
#include "map/export/DungeonRayCastProxy.h"

#include <limits>

#include "engine/core/Node.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/tilemap/TileMap.h"
#include "engine/ui/Input.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

void DungeonRayCastProxy::OnCreate() {
    cam_ = GetNode()->GetComponent<engine::Camera>();
    rayLayerMask_ = engine::LayerMask::GetMask("RaidMap");
}

int DungeonRayCastProxy::ClickPointIndex(GridInformation* gridInfo) {
    // A null grid leaves logicTaken_ false, so a later call can still supply the layer.
    if (!logicTaken_ && gridInfo != nullptr) {
        logic_ = gridInfo->LogicLayer();
        logicTaken_ = true;
    }
    engine::Camera* camera = cam_.Get();
    engine::TileMapLayer* layer = logic_.Get();
    if (camera == nullptr || layer == nullptr) return kMiss;
    const glm::vec2 mouse = engine::Input::MousePosition();
    const auto hit = engine::Physics::Raycast(camera->ScreenPointToRay({mouse.x, mouse.y, 0.0f}),
                                              std::numeric_limits<float>::infinity(), rayLayerMask_);
    if (!hit) return kMiss;
    // Height is dropped before the lookup: a hit at (3.2, 1.5, 7.8) is looked up as (3.2, 0, 7.8).
    const glm::ivec3 cell = layer->WorldToCell({hit->point.x, 0.0f, hit->point.z});
    return TileMapUtil::ValidCell(cell, *layer) ? TileMapUtil::CellToIndex(cell, *layer) : kMiss;
}

}  // namespace QV::TMapEdit
