#pragma once
// QV.TMapEdit.PathFindingHelper: tries paths by clicking on a map. A released primary button casts a ray from
// the grid's camera against layer "RaidMap"; the first valid cell is the start, the second the target, and
// the path between them goes to the callback. Main thread only.

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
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

    // Copied for each label; its text package text shows the label's text.
    engine::Ref<engine::Node> textTemplate;

    void SetPathFindCallback(std::function<void(const HexCellList&)> action) {
        PathFindCallback = std::move(action);
    }
    // A label at the centre of a "logic" cell: a copy of textTemplate under the helper's node, anchored at
    // the centre's x and y (z when the helper's node is rotated). Nothing without a template or a grid.
    void SetLabel(const glm::ivec3& cell, const std::string& text);
    // Destroys every label at once.
    void Reset();
    float FontSize() const { return fontSize_; }
    // Resizes the labels made so far and those to come.
    void SetFontSize(float size);
    // The live labels, oldest first.
    std::vector<engine::Node*> Labels() const;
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
    float fontSize_ = 8.0f;
    std::vector<engine::Ref<engine::Node>> labels_;
};

}  // namespace QV::TMapEdit
