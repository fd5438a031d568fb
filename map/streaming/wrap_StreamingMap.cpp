// How scripts see the streaming map: the live manager, its cells and lists, and the cell test.
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "map/streaming/StreamingMap.h"
#include "map/streaming/ThumbCameraController.h"
#include "map/wrap_Map.h"

namespace QV {

namespace {

using namespace Velvane::StreamingMap;

// Cells cross as {x, y} of their column and row.
std::vector<std::vector<int>> Indices(const std::vector<CellData*>& cells) {
    // The result is a new list of numbers, so scripts hold a snapshot rather than pointers into
    // the map's cells. Each pointer is dereferenced unchecked, so the lists must not contain null.
    std::vector<std::vector<int>> out;
    for (const CellData* c : cells) out.push_back({c->xIndex, c->yIndex});
    return out;
}

}  // namespace

void WrapStreamingMap(binding::LuaEnv& env) {
    using M = StreamingMapManager;
    // updateRate and timer are bound as members, while updateInterval and the three lists go
    // through getters with no setter beside them. The lists are converted again on each read.
    binding::ClassBinder<M>(env, "Velvane.StreamingMap.StreamingMapManager")
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Property("updateRate", &M::updateRate)
        .Property("timer", &M::timer)
        .Property("updateInterval", [](const M& m) { return m.updateInterval; })
        .Property("loadedCells", [](const M& m) { return Indices(m.loadedCells); })
        .Property("pendingLoadCells", [](const M& m) { return Indices(m.pendingLoadCells); })
        .Property("pendingUnloadCells", [](const M& m) { return Indices(m.pendingUnloadCells); })
        .Method("UpdateMap", &M::UpdateMap);
    binding::ClassBinder<PlayerVisibleArea>(env, "Velvane.StreamingMap.PlayerVisibleArea")
        .Property("curCell", [](const PlayerVisibleArea& p) -> std::optional<std::vector<int>> {
            // Without a current cell the result is empty rather than {0, 0}, which is the index of
            // a real cell.
            if (p.curCell == nullptr) return std::nullopt;
            return std::vector<int>{p.curCell->xIndex, p.curCell->yIndex};
        });
    binding::ClassBinder<CellUtilities>(env, "Velvane.StreamingMap.CellUtilities")
        .StaticFunction("CheckPlayerInCell",
                        [](glm::vec3 cellPosition, glm::vec2 cellSize, glm::vec3 position) {
                            // Scripts pass a bare position, so a temporary cell is built around it
                            // for the test; its indices stay 0 and its prefab stays unset. For a
                            // cell at (0, 0, 0) of size (10, 10), a point at x = 5 lies on a face
                            // and still counts as inside.
                            CellData cell;
                            cell.position = cellPosition;
                            return CellUtilities::CheckPlayerInCell(cell, cellSize, position);
                        });
    // A script receives just the true or false of GenerateThumbImage; the reason for a failure
    // goes to the log.
    binding::ClassBinder<ThumbCameraController>(env, "Velvane.StreamingMap.ThumbCameraController")
        .StaticProperty("ThumbImageSize", [] { return ThumbCameraController::ThumbImageSize; })
        .Property("thumbCamera", &ThumbCameraController::thumbCamera)
        .Method("GenerateThumbImage", &ThumbCameraController::GenerateThumbImage);
    binding::ClassBinder<Utilities::FileUtilities>(env, "Velvane.StreamingMap.Utilities.FileUtilities")
        .StaticFunction("PrepareDirectory", &Utilities::FileUtilities::PrepareDirectory);
}

}  // namespace QV
