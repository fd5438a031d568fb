#pragma once
// QV.TMapEdit.GridInfoExporter: turns a map object with a GridInformation into the grid JSON the scripts load
// with a map (packed bounds and walkability of its "logic" layer, index lists of marked cells, the tricks by
// cell and the general tricks' ids). Runs in the editing tools; the format binds every map file.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "map/grid/TileMapObj.h"
#include "map/hex/LogicType.h"

namespace engine {
class Node;
class TileMapLayer;
}  // namespace engine

namespace QV::TMapEdit {

class GridInformation;

class GridInfoExporter {
  public:
    // Cell index -> the dictionaries of the tricks on it, both in trick-list order.
    using TrickList = std::vector<std::pair<int, std::vector<ExportDictionary>>>;

    // The grid JSON; empty (with "no GridInformation on " + name logged) when the object has no grid.
    static std::string ExportMapData(engine::Node* mapPrefab, const std::string& md5);

    static std::array<int, 2> GetPackedTilemapSize(GridInformation& gridInfo);
    // No type list: every logic tile but "obstacle".
    static std::vector<int> ExportPackedWalableList(GridInformation& gridInfo,
                                                    const std::vector<LogicType>* exportTypes);
    // Ascending indices of the cells whose logic sprite is named logicType.
    static std::vector<int> ExportLogicInfo(GridInformation& gridInfo, const std::string& logicType);
    static TrickList ExportTrickList(GridInformation& gridInfo);
    // GeneralTrick ids in trick-list order, each once (a repeat is logged).
    static std::vector<int> ExportFlow(GridInformation& gridInfo);

  private:
    // What the file takes from the layer, in one pass over its painted cells.
    struct LayerScan {
        std::vector<int> walkable, walkable2, born, ladder, hideLadder;
    };
    static LayerScan ScanLayer(const engine::TileMapLayer& layer);
    // Always the grid's "logic" layer, whatever is asked for, with its bounds shrunk to its painted cells.
    static engine::TileMapLayer* GetTilemap(GridInformation& gridInfo, const std::string& layer);
};

}  // namespace QV::TMapEdit
