#pragma once
// QV.TMapEdit.MapGenerater: the developer tools' raid-map generator. Construction lays out chunks of road
// and obstacle cells on a grid of slots, one joint per chunk, and the spanning-tree roads between the joints;
// the steps then paint the "logic" and "floor" layers, place points and make building and trick objects.
// Every draw comes from MapGeneraterUtil's shared generator, in the order of the steps.

#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "map/generator/HexChunck.h"

namespace engine {
class Node;
class TileMapLayer;
class Transform;
}  // namespace engine

namespace QV::TMapEdit {

class GridInformation;

class MapGenerater {
  public:
    explicit MapGenerater(GridInformation* gridInfo);

    // False when the seed list was too short for the layout (logged; nothing was laid out).
    bool Valid() const { return valid_; }
    const std::vector<HexChunck>& Chuncks() const { return _chuncks; }
    const HexChunckCells& Joints() const { return joints; }
    const HexChunckCells& Appends() const { return appends; }
    const std::vector<HexEdge>& Mst() const { return mst; }
    const std::vector<int>& BattleIdxes() const { return battleIdxes; }

    void PaintLogicTile();
    void LinkChuncks();
    // Each writes its point and gives the positions within blockDis of it, for the caller's blocks.
    std::vector<glm::ivec3> CreateBornPoint(std::vector<HexChunck>& chuncks,
                                            const std::vector<glm::ivec3>& blocks, int blockDis);
    std::vector<glm::ivec3> CreateLadderPoint(std::vector<HexChunck>& chuncks,
                                              const std::vector<glm::ivec3>& blocks, int blockDis);
    std::vector<glm::ivec3> CreateHideLadderPoint(std::vector<HexChunck>& chuncks,
                                                  const std::vector<glm::ivec3>& blocks, int blockDis);
    std::vector<glm::ivec3> CreateBattlePoints(const std::vector<HexEdge>& edges,
                                               const HexChunckCells& cells);
    void CreateTrickPoint(const std::vector<glm::ivec3>& blocks, const std::vector<HexChunck>& chuncks);
    void PaintFloor();
    void PaintBuildings();
    void PaintTricks();
    engine::Node* CreateTrickGameObject(int type, const glm::ivec3& axialPos, const glm::vec3& worldPos,
                                        engine::Transform* rootNode);

    void SetNeighbor(const HexChunckCells& roads, HexChunckCell& cell);
    static int AdjcentCount(const HexChunckCell& cell);
    // A road cell whose neighbours form one arc (or 1, 5 or 6 of them); none (logged) when there is none.
    HexChunckCellPtr RandomAnUnblockPoint(const HexChunckCells& roads);

    std::vector<HexChunck>& MutableChuncks() { return _chuncks; }

  private:
    void CreateChuncks();
    std::vector<glm::ivec3> CreatePoint(std::vector<HexChunck>& chuncks,
                                        const std::vector<glm::ivec3>& blocks, int blockDis,
                                        const std::string& type);
    void WriteTile(const glm::ivec3& pos, const std::string& asset, engine::TileMapLayer* layer = nullptr);

    engine::Ref<GridInformation> gridInfo;
    std::vector<glm::ivec2> chunckSeeds;
    int chunckFillRate = 0;
    int chunckObstRate = 0;
    int width = 0;
    int height = 0;
    int fillRate = 0;
    int origin = 2;
    int jointsWidth = 1;
    int jointsFillRate = 100;
    int hGap = 0;
    int vGap = 0;
    std::vector<HexChunck> _chuncks;
    HexChunckCells joints;
    HexChunckCells appends;
    std::vector<HexEdge> mst;
    int threshold = 0;
    std::vector<int> battleIdxes;
    bool valid_ = true;
};

}  // namespace QV::TMapEdit
