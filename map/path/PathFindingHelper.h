#pragma once
// QV.TMapEdit.PathFindingHelper: tries paths by clicking on a map. A released primary button casts a ray from
// the grid's camera against layer "RaidMap"; the first valid cell is the start, the second the target, and
// the path between them goes to the callback. Main thread only.

#include <climits>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "map/path/HexCell.h"

namespace QV::TMapEdit {

class GridInformation;

class PathFindingHelper : public engine::Component {
  public:
    static constexpr int kInvalid = INT_MAX;
    static constexpr float kRayRange = 10000000.0f;

    std::function<void(int)> setPathFrom;
    std::function<void(int)> setPathTo;
    std::function<void(const HexCellList&)> PathFindCallback;

    void SetPathFindCallback(std::function<void(const HexCellList&)> action) {
        PathFindCallback = std::move(action);
    }
    // The "logic" cell under the pointer, kInvalid when nothing is hit or the cell is off the map.
    int PickCell();
    // One click on a cell: the start, then the target and a search.
    void Click(int cell);
    int PathFrom() const { return pathFrom_; }
    int PathTo() const { return pathTo_; }

  protected:
    void OnUpdate() override;

  private:
    GridInformation* Grid();
    void Search();

    engine::Ref<GridInformation> grid_;
    int pathFrom_ = kInvalid;
    int pathTo_ = kInvalid;
};

}  // namespace QV::TMapEdit
