/*
 * Turns released mouse clicks into pairs of grid cells, has the grid search a path between them,
 * and keeps a separate set of text labels standing on cells. Each release runs OnUpdate, PickCell
 * and Click in turn; Click stores the first cell and calls Search once a different second one
 * arrives. Picking, searching and labelling share one lazily found grid, which can be null. Label
 * nodes may die elsewhere, so their references are checked at each use.
 */
#include "map/path/PathFindingHelper.h"

#include <string>

#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/tilemap/TileMap.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "map/grid/GridInformation.h"
#include "map/path/HexPathFinding.h"

namespace QV::TMapEdit {

// Searches the world again whenever the held reference comes back null, so a grid that appears
// late is still picked up.
GridInformation* PathFindingHelper::Grid() {
    if (!grid_.Get()) grid_ = engine::World::Current().FindFirst<GridInformation>();
    return grid_.Get();
}

void PathFindingHelper::OnUpdate() {
    if (!engine::Input::GetMouseButtonUp(0)) return;
    const int cell = PickCell();
    // A miss leaves an already chosen start in place, so the next valid click still completes the
    // pair.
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
    // The height of the hit is dropped: a hit at (3, 7, 2) is looked up as (3, 0, 2).
    const int index = grid->GeIndexByWorldPos({hit->point.x, 0.0f, hit->point.z});
    return index < 0 ? kInvalid : index;
}

// Clicks on 12, 12 and 40 set the start, do nothing, then search from 12 to 40. kInvalid means "no
// start yet" here, so callers pass real cells only.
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
    // Cleared after Search, which reads both fields, and whether or not a path was found; the next
    // click is a new start.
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
    // The list is recycled right after this call, so a receiver that needs the cells later must
    // copy them.
    if (PathFindCallback) PathFindCallback(*path);
    GridInformation::RecyclePath(std::move(path));
}

namespace {

void ApplyFontSize(engine::Node& label, float size) {
    if (auto* text = label.GetComponentInChildren<engine::RichText>(true)) text->SetFontSize(size);
}

}  // namespace

void PathFindingHelper::SetLabel(const glm::ivec3& cell, const std::string& text) {
    GridInformation* grid = Grid();
    engine::TileMapLayer* layer = grid ? grid->LogicLayer() : nullptr;
    if (!textTemplate || layer == nullptr) return;
    engine::Node* label = engine::Instantiate(*textTemplate.Get(), GetNode());
    if (label == nullptr) return;
    const glm::vec3 centre = layer->CellToWorld(cell);
    // A map seen from above lies in x and z: a helper node turned to face it anchors its labels on z.
    const bool upright = GetNode()->GetTransform().Rotation() == glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // For a centre at (4, 1, 9) an unrotated helper gives (4, 1) and a rotated one (4, 9).
    const glm::vec2 anchored(centre.x, upright ? centre.y : centre.z);
    if (auto* rect = label->GetTransformAs<engine::RectTransform>())
        rect->SetAnchoredPosition(anchored);
    else
        label->GetTransform().SetLocalPosition({anchored.x, anchored.y, 0.0f});
    if (auto* shown = label->GetComponentInChildren<engine::RichText>(true)) shown->SetText(text);
    ApplyFontSize(*label, fontSize_);
    labels_.emplace_back(label);
}

void PathFindingHelper::Reset() {
    for (auto& label : labels_)
        if (engine::Node* node = label.Get()) engine::DestroyImmediate(node);
    labels_.clear();
}

void PathFindingHelper::SetFontSize(float size) {
    fontSize_ = size;
    for (auto& label : labels_)
        if (engine::Node* node = label.Get()) ApplyFontSize(*node, size);
}

// The pointers are raw and dangle once Reset runs. Entries of dead labels are skipped here but
// stay in labels_ until then.
std::vector<engine::Node*> PathFindingHelper::Labels() const {
    std::vector<engine::Node*> live;
    for (const auto& label : labels_)
        if (engine::Node* node = label.Get()) live.push_back(node);
    return live;
}

}  // namespace QV::TMapEdit
