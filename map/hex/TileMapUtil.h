#pragma once
// QV.TMapEdit.TileMapUtil: the hex arithmetic every map part shares: offset cells of a tile-map layer, cube
// coordinates, row-major cell indices over the "logic" layer, world positions, cells within a distance, the
// 12-bit packed bounds and 32-cells-per-int bit maps of walkability, and shifting painted content. Stateless.

#include <array>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "map/hex/HexDirection.h"
#include "map/hex/LogicType.h"

namespace engine {
class TileMapLayer;
class Transform;
}  // namespace engine

namespace QV::TMapEdit {

class GridInformation;
class TrickBase;
class TileMapObj;

using Cell = glm::ivec3;

class TileMapUtil {
  public:
    static constexpr int SORT_ORDER_LOGIC = 0;
    static constexpr int SORT_ORDER_FLOOR = 1;
    static constexpr int SORT_ORDER_OBJ = 100;
    static constexpr int SORT_ORDER_FOG = 1000;
    static constexpr const char* TILE_LOGIC = "Assets/ThirdLib/TileMapEditModule/Sprites/Logic/";
    static constexpr const char* SPRITE_EQUIP_TRICK = "Assets/arts/prefabs/tilemap/sprites/equip_trick";
    static constexpr const char* TILE_FLOOR_BUILDING = "Assets/arts/prefabs/tilemap/tiles/floor_building";
    static constexpr const char* SPRITE_FLOOR_BUILDING = "Assets/arts/prefabs/tilemap/sprites/floor_building";

    static int PackGridPos(const Cell& cell);
    static Cell UnpackGridPos(int packed);
    static Cell AxialToCubeCoordinate(int x, int y);
    static Cell CubeToAxialCoordinate(const Cell& cube);

    static std::array<int, 2> CompressSize(const engine::TileMapLayer& layer);
    // No type list: every sprite but "obstacle"; a list: sprites named after one of its members.
    static std::vector<int> CompressMap(const engine::TileMapLayer& layer,
                                        const std::vector<LogicType>* exportTypes);
    static std::vector<int> GetWalkableList(int compressWidth, int compressHeight,
                                            const std::vector<int>& compressMap);

    static Cell IndexToCell(int i, const engine::TileMapLayer& layer);
    static Cell IndexToCell(int i, int xMin, int xMax, int yMin);
    static int CellToIndex(const Cell& cell, const engine::TileMapLayer& layer);
    static bool ValidCell(const Cell& cell, const engine::TileMapLayer& layer);
    static glm::vec3 CellToWorldPos(const Cell& cell, const engine::TileMapLayer& layer);
    static glm::vec3 IndexToWorldPos(int index, const engine::TileMapLayer& layer);

    static int ReadIntMap(const std::vector<int>& map, int index, int bits);
    static void WriteIntMap(std::vector<int>& map, int index, int bits);

    static std::array<glm::vec3, 4> GetMapBoundsWolrdPos(const engine::TileMapLayer& layer);
    static Cell GetNeighborCubeCo(const Cell& cube, HexDirection d, int dis);
    static std::vector<int> GetIndicesByDistance(const std::vector<int>& centers, int dis,
                                                 const engine::TileMapLayer& layer);
    static std::vector<Cell> GetAxialPosByDis(const std::vector<Cell>& centers, int dis,
                                              const engine::TileMapLayer& layer);
    static std::vector<Cell> GetCubePosByDistance(const Cell& center, int dis);
    static int GetMaxIndex(int xMin, int xMax, int yMin, int yMax);
    static int GetMaxIndex(const engine::TileMapLayer& layer);

    // Shifts by west on cube x and northEast on cube z.
    static void CubeMove(engine::TileMapLayer& layer, int northEast, int west);
    static void CubeMove(TrickBase& trick, int northEast, int west);
    static void CubeMove(GridInformation& gridInfo, TileMapObj& obj, int northEast, int west);
    static glm::vec3 CubeMove(const engine::TileMapLayer& layer, const Cell& cell, int northEast, int west);

    static engine::Transform* GetRootNode(const std::string& rootName);
    static void InitPathFingding(GridInformation& gridInfo);

  private:
    static Cell Shifted(const Cell& cell, int northEast, int west);
    // The cube box walk shared by the index and cell forms; f(cell, index) is called per cell inside.
    template <typename F>
    static void WalkDistance(const std::vector<Cell>& offsetCenters, int dis,
                             const engine::TileMapLayer& layer, F f);
};

}  // namespace QV::TMapEdit
