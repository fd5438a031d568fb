#pragma once
// QV.TMapEdit.DungeonRayCastProxy: turns a tap into a "logic" cell index by a ray from its own camera against
// layer "RaidMap". The layer of the first grid asked about is kept for every later call.

#include <climits>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class TileMapLayer;
}  // namespace engine

namespace QV::TMapEdit {

class GridInformation;

class DungeonRayCastProxy : public engine::Component {
  public:
    static constexpr int kMiss = INT_MAX;
    // The cell under the pointer, or kMiss when nothing on "RaidMap" is hit or the cell is off the map.
    int ClickPointIndex(GridInformation* gridInfo);

  protected:
    void OnCreate() override;

  private:
    engine::Ref<engine::Camera> cam_;
    int rayLayerMask_ = 0;
    engine::Ref<engine::TileMapLayer> logic_;
    bool logicTaken_ = false;
};
QV_DESCRIBE_EMPTY(DungeonRayCastProxy)

}  // namespace QV::TMapEdit
