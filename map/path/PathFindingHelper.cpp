#include "map/path/PathFindingHelper.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Input.h"
#include "map/grid/GridInformation.h"
#include "map/path/HexPathFinding.h"

namespace QV::TMapEdit {

GridInformation* PathFindingHelper::Grid() {
    if (!grid_.Get()) grid_ = engine::World::Current().FindFirst<GridInformation>();
    return grid_.Get();
}

void PathFindingHelper::OnUpdate() {
    if (!engine::Input::GetMouseButtonUp(0)) return;
    const int cell = PickCell();
    if (cell == kInvalid) {
        engine::Log::Info("Invalid point!");
        return;
    }
    Click(cell);
}

int PathFindingHelper::PickCell() {
    GridInformation* grid = Grid();
    if (!grid || !grid->camGo) return kInvalid;
    auto* camera = grid->camGo->GetComponent<engine::Camera>();
    if (!camera) return kInvalid;
    const glm::vec2 mouse = engine::Input::MousePosition();
    const auto hit = engine::Physics::Raycast(camera->ScreenPointToRay({mouse.x, mouse.y, 0.0f}), kRayRange,
                                              engine::LayerMask::GetMask("RaidMap"));
    if (!hit) return kInvalid;
    const int index = grid->GeIndexByWorldPos({hit->point.x, 0.0f, hit->point.z});
    return index < 0 ? kInvalid : index;
}

void PathFindingHelper::Click(int cell) {
    if (pathFrom_ == kInvalid) {
        pathFrom_ = cell;
        if (setPathFrom) setPathFrom(cell);
        return;
    }
    if (cell == pathFrom_) return;
    pathTo_ = cell;
    if (setPathTo) setPathTo(cell);
    Search();
    pathFrom_ = pathTo_ = kInvalid;
}

void PathFindingHelper::Search() {
    GridInformation* grid = Grid();
    if (!grid || !grid->PathFinding().isValid()) {
        engine::Log::Info("no walkable list!");
        return;
    }
    auto path = grid->GetFindPath(pathFrom_, pathTo_);
    if (!path) {
        engine::Log::Info(" cant find path from " + std::to_string(pathFrom_) + " to " +
                          std::to_string(pathTo_));
        return;
    }
    if (PathFindCallback) PathFindCallback(*path);
    GridInformation::RecyclePath(std::move(path));
}

}  // namespace QV::TMapEdit
