#pragma once
// Velvane.StreamingMap: a prototype that streams a large map in square cells around the player: the 3 x 3
// block of cells around the player's cell is loaded from the built-in resources and placed under mapRoot,
// the others are destroyed. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {
struct ResourceRequest;
}

namespace Velvane::StreamingMap {

struct CellData {
    glm::vec3 position{0.0f};
    std::string cellPrefabName;
    int xIndex = 0;
    int yIndex = 0;
    engine::Ref<engine::Node> prefabObj;
};
constexpr auto qvDescribeFields(CellData*) {
    return std::make_tuple(engine::MakeField("position", &CellData::position),
                           engine::MakeField("cellPrefabName", &CellData::cellPrefabName),
                           engine::MakeField("xIndex", &CellData::xIndex),
                           engine::MakeField("yIndex", &CellData::yIndex));
}
constexpr const char* qvDescribeName(CellData*) {
    return "CellData";
}

struct CellLayerData {
    std::vector<std::string> PrefabItems;
};
QV_DESCRIBE(CellLayerData, PrefabItems)

// Row-major: the cell at column x and row y is cellItems[x + y * width].
struct MapData {
    int width = 0;
    int height = 0;
    glm::vec2 cellSize{10.0f, 10.0f};
    std::vector<CellData> cellItems;

    CellData* At(int x, int y);
};
QV_DESCRIBE(MapData, width, height, cellSize, cellItems)

class CellUtilities {
  public:
    // Inside the box centred on the cell with size (cellSize.x, cellSize.y, 0), faces included.
    static bool CheckPlayerInCell(const CellData& cellData, const glm::vec2& cellSize,
                                  const glm::vec3& position);
};

class PlayerVisibleArea : public engine::Component {
  public:
    CellData* curCell = nullptr;
};
QV_DESCRIBE_EMPTY(PlayerVisibleArea)

struct LoadCellRequestItem {
    CellData* cellData = nullptr;
    std::shared_ptr<engine::ResourceRequest> request;
};

class StreamingMapManager : public engine::Component {
  public:
    engine::Ref<engine::Node> mapRoot;
    int updateRate = 30;
    MapData mapData;
    float timer = 0.0f;
    float updateInterval = 0.0f;
    engine::Ref<PlayerVisibleArea> playerVisible;
    std::vector<CellData*> loadedCells;
    std::vector<CellData*> pendingLoadCells;
    std::vector<LoadCellRequestItem> pendingLoadRequestItems;
    std::vector<CellData*> pendingUnloadCells;

    // The live manager; else the first one in the loaded scenes.
    static StreamingMapManager* Instance();

    // The player's cell searched from `start` one step at a time; none (logged) when it leaves the grid.
    CellData* FindPlayerCell(CellData* start);
    void UpdateMap();

  protected:
    QV_DESCRIBE_FRIEND(StreamingMapManager)
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

  private:
    void CollectLoads();
    void ComputeVisibleBlock(const CellData& centre);
    void LoadPending();
    void UnloadPending();
};

constexpr auto qvDescribeFields(StreamingMapManager*) {
    using M = StreamingMapManager;
    return std::make_tuple(
        engine::MakeField("mapRoot", &M::mapRoot), engine::MakeField("updateRate", &M::updateRate),
        engine::MakeField("mapData", &M::mapData), engine::MakeField("playerVisible", &M::playerVisible));
}
constexpr const char* qvDescribeName(StreamingMapManager*) {
    return "StreamingMapManager";
}

namespace Utilities {
class FileUtilities {
  public:
    // Creates the folder when it does not exist; false when it cannot.
    static bool PrepareDirectory(const std::string& path);
};
}  // namespace Utilities

}  // namespace Velvane::StreamingMap
