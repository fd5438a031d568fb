/*
 * Places map objects and tricks on hex cells and keeps each trick's rules. Conversions between
 * cell, index and world position go through the logic layer of the grid given to BindGridInfo, so
 * index calls need that binding first. Export turns the rules into an ordered list of named
 * values, which the choice trick extends with its own entry.
 */
#include "map/grid/TileMapObj.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/render/Physics.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"
#include "map/support/MapRenderHooks.h"

namespace QV::TMapEdit {

void TileMapObj::Init(const glm::ivec3& cell) {
    position = cell;
    GetNode()->SetLayer(engine::LayerMask::NameToLayer("RaidMap"));
}

// Gives -1 without a grid or logic layer. The cell is not checked against the layer's bounds.
int TrickBase::posIndex() const {
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* layer = grid ? grid->LogicLayer() : nullptr;
    return layer ? TileMapUtil::CellToIndex(position, *layer) : -1;
}

void TrickBase::OnCreate() {
    if (const auto& hook = MapRenderHooks::Current().applyProbeIntensity) hook(*this);
}

// Stores the cell and sets the node's layer; the node itself moves only through SetPosition.
void TrickBase::Init(const glm::ivec3& cell) {
    position = cell;
    GetNode()->SetLayer(engine::LayerMask::NameToLayer("RaidMapTrick"));
}

// Without a layer the index cannot be turned into a cell, so the old position stays.
void TrickBase::SetPosition(int index) {
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* layer = grid ? grid->LogicLayer() : nullptr;
    if (layer == nullptr) return;
    position = TileMapUtil::IndexToCell(index, *layer);
    GetNode()->GetTransform().SetPosition(layer->CellToWorld(position) + glm::vec3(0.0f, YOffset, 0.0f));
}

// The cell is kept even when there is no layer; only the node then stays put.
void TrickBase::SetPosition(const glm::ivec3& cell) {
    position = cell;
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* layer = grid ? grid->LogicLayer() : nullptr;
    if (layer != nullptr) GetNode()->GetTransform().SetPosition(layer->CellToWorld(cell));
}

// Each bind to a grid replaces guid; binding null keeps the old one.
void TrickBase::BindGridInfo(GridInformation* grid) {
    gridInfo = grid;
    if (grid != nullptr) guid = grid->GetTrickGUID();
}

void TrickBase::ChangeScale(float s) {
    GetNode()->GetTransform().SetLocalScale({s, s, s});
}

ExportDictionary TrickBase::Export() const {
    ExportDictionary out;
    out.emplace_back("type", ExportValue{ExportValue::Kind::Text, 0, false,
                                         trickType == TrickType::choice ? "choice" : "general"});
    out.emplace_back("guid", ExportValue{ExportValue::Kind::Int, guid, false, {}});
    out.emplace_back("walkable", ExportValue{ExportValue::Kind::Bool, 0, walkable_, {}});
    out.emplace_back("touchable", ExportValue{ExportValue::Kind::Bool, 0, touchable_, {}});
    out.emplace_back("cost", ExportValue{ExportValue::Kind::Int, cost_, false, {}});
    return out;
}

void TrickBase::SetActive(bool isShow) {
    GetNode()->SetActive(isShow);
}

bool TrickBase::IsActive() const {
    return GetNode()->ActiveSelf();
}

ExportDictionary TrickChoice::Export() const {
    ExportDictionary out = TrickBase::Export();
    out.emplace_back("choiceTirckType", ExportValue{ExportValue::Kind::Int, choiceTirckType, false, {}});
    return out;
}

}  // namespace QV::TMapEdit
