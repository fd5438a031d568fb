/*
 * Moves the template to its layer before handing it over; a null template or unknown layer skips
 * the move.
 */
#include "map/grid/PrefabTile.h"

#include "engine/render/Physics.h"

namespace QV::TMapEdit {

void PrefabTile::SetPrefab(engine::Node* templateNode) {
    prefab = templateNode;
    const int raidMap = engine::LayerMask::NameToLayer("RaidMap");
    if (templateNode != nullptr && raidMap >= 0) templateNode->SetLayer(raidMap);
    SetTemplate(templateNode);
}

}  // namespace QV::TMapEdit
