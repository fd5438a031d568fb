/*
 * Lays out a raid map from a grid's settings and then paints and populates its tile layers.
 * Construction places chunks on slots, picks a joint cell in each chunk that has roads, and
 * connects the joints with widened lines. The later steps communicate mainly through the logic
 * layer: walkable and obstacle tiles go down first, special points overwrite some of them, and the
 * floor, building and trick steps scan the result. Chunk cells and joints share the same cell
 * objects, so a type change made through one list shows in the other. Random draws come from one
 * shared sequence, so adding, dropping or reordering a draw changes everything generated after it.
 */
#include "map/generator/MapGenerater.h"

#include <algorithm>
#include <numeric>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/tilemap/TileAssets.h"
#include "engine/tilemap/TileMap.h"
#include "map/generator/MapGeneraterUtil.h"
#include "map/generator/MapLoad.h"
#include "map/generator/MapResourcePool.h"
#include "map/grid/GridInformation.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexPathFinding.h"

namespace QV::TMapEdit {

namespace {

bool Holds(const std::vector<glm::ivec3>& list, const glm::ivec3& pos) {
    return std::find(list.begin(), list.end(), pos) != list.end();
}

// Each seed pairs a value in x with how many times it is used in y; a negative count adds nothing.
// Seeds (5,2) and (7,1) total 3.
int SeedCount(const std::vector<glm::ivec2>& seeds) {
    int total = 0;
    for (const auto& s : seeds) total += std::max(0, s.y);
    return total;
}

// Gives null both for an empty cell and for a tile that is not a SpriteTile, so callers need one
// check.
const engine::SpriteTile* SpriteAt(const engine::TileMapLayer& layer, const glm::ivec3& cell) {
    return dynamic_cast<const engine::SpriteTile*>(layer.GetTile(cell));
}

}  // namespace

// The settings are copied, so later edits to the grid's layout values do not affect this
// generator. A null grid leaves it invalid and without any layout.
MapGenerater::MapGenerater(GridInformation* grid) : gridInfo(grid) {
    if (grid == nullptr) {
        valid_ = false;
        return;
    }
    chunckSeeds = grid->chunckSeeds;
    chunckFillRate = grid->chunckRoadRate;
    chunckObstRate = grid->chunckObstRate;
    width = grid->width;
    height = grid->height;
    fillRate = grid->fillRate;
    jointsWidth = grid->jointsWidth;
    jointsFillRate = grid->jointsFillRate;
    hGap = grid->hGap;
    vGap = grid->vGap;
    CreateChuncks();
}

void MapGenerater::CreateChuncks() {
    const int slots = std::max(0, width) * std::max(0, height);
    // Each slot reads the size after its own: a shorter list would be read past its end.
    const int sizes = SeedCount(chunckSeeds);
    if (sizes < slots + 1) {
        engine::Log::Error("[MapGenerater] chunckSeeds hold " + std::to_string(sizes) + " chunk sizes, " +
                           std::to_string(width) + " x " + std::to_string(height) + " slots need " +
                           std::to_string(slots + 1));
        valid_ = false;
        return;
    }
    // The fill stencil is drawn before the chunk sizes are shuffled, and each chunk makes its own
    // draws later; this order is part of what a given seed produces.
    const std::vector<int> stencil = MapGeneraterUtil::MapStencil(fillRate, slots);
    std::vector<int> seeds;
    // Expands the pairs into a flat list, for example (5,2) and (7,1) into 5, 5, 7, so the shuffle
    // mixes single chunks rather than groups.
    for (const auto& s : chunckSeeds) seeds.insert(seeds.end(), static_cast<size_t>(std::max(0, s.y)), s.x);
    MapGeneraterUtil::Shuffle(seeds);

    int yOffset = origin;
    for (int row = 0; row < height; ++row) {
        int xOffset = origin;
        int tallest = 0;
        for (int col = 0; col < width; ++col) {
            const size_t s = static_cast<size_t>(row * width + col);
            // seeds[s] is the size of the slot to the left, because that slot read index (s - 1) +
            // 1. With sizes 5, 7, 4 and hGap 1, slot 0 starts at x = 2 with size 7 and slot 1 at 2
            // + 7 + 1 = 10 with size 4.
            if (col > 0) xOffset += seeds[s] + hGap;
            const int size = seeds[s + 1];
            tallest = std::max(tallest, size);
            // Skipped only after the offset and the row height are updated, so an unfilled slot
            // still keeps its space.
            if (stencil[s] != 1) continue;
            _chuncks.emplace_back(size, chunckFillRate, chunckObstRate, xOffset, yOffset);
            const HexChunckCells roads = _chuncks.back().RoadCells();
            // A chunk without road cells has nothing to join.
            if (!roads.empty())
                joints.push_back(
                    roads[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(roads.size())))]);
        }
        // Rows advance by their tallest chunk, so rows never overlap.
        yOffset += tallest + vGap;
    }
    // The tree must be built before joints grows below. Its edges index the original joints, and
    // the new cells go behind them, so those indexes stay valid.
    mst = MST::Create(joints);
    appends = MapGeneraterUtil::GetAppends(mst, joints);
    MapGeneraterUtil::ExpandWidth(appends, jointsWidth, jointsFillRate);
    std::vector<glm::ivec3> jointPositions;
    for (const auto& j : joints) jointPositions.push_back(j->axialPos);
    // Widening can put a cell on top of a joint. Such a cell stays in appends but is not listed
    // again in joints.
    for (const auto& cell : appends)
        if (!Holds(jointPositions, cell->axialPos)) {
            joints.push_back(cell);
            jointPositions.push_back(cell->axialPos);
        }
}

// A null layer means the logic layer; without that either, nothing is written.
void MapGenerater::WriteTile(const glm::ivec3& pos, const std::string& asset, engine::TileMapLayer* layer) {
    if (layer == nullptr) layer = gridInfo.Get() ? gridInfo->LogicLayer() : nullptr;
    if (layer == nullptr) return;
    layer->SetTile(pos, engine::TileAssets::Load(std::string(TileMapUtil::TILE_LOGIC) + asset));
}

// Cells are painted in list order, so where a chunk's road line crosses an obstacle, the later
// walkable tile wins. Every type but obst is painted walkable, so this has to run before the
// special points are placed or it would erase their tiles.
void MapGenerater::PaintLogicTile() {
    for (const HexChunck& chunck : _chuncks)
        for (const auto& cell : chunck.cells)
            WriteTile(TileMapUtil::CubeToAxialCoordinate(cell->cubePos()),
                      cell->cellType == HexChunckCellType::obst ? "obstacle.asset" : "walkable.asset");
}

// Has to follow PaintLogicTile, since a link may run over another chunk's obstacle and must
// replace it with a walkable tile. It also has to come before the special points, which may sit on
// joints.
void MapGenerater::LinkChuncks() {
    for (const auto& cell : joints) WriteTile(cell->axialPos, "walkable.asset");
}

// Compares the cell one step away in each direction with every road cell, so linking a whole list
// takes time quadratic in its length. The links are raw pointers and last only as long as the
// cells in roads.
void MapGenerater::SetNeighbor(const HexChunckCells& roads, HexChunckCell& cell) {
    const glm::ivec3 cube = cell.cubePos();
    for (int d = 0; d < 6; ++d) {
        const glm::ivec3 target = TileMapUtil::GetNeighborCubeCo(cube, static_cast<HexDirection>(d), 1);
        for (const auto& road : roads)
            if (road->cubePos() == target) {
                cell.SetNeighbor(static_cast<HexDirection>(d), road.get());
                break;
            }
    }
}

// Equals the neighbour count exactly when the neighbours form one unbroken arc around the cell. A
// smaller result only means that they are split and is not an arc length: neighbours at 2 and 4
// give 0.
int MapGenerater::AdjcentCount(const HexChunckCell& cell) {
    const int n = cell.NeighborCount();
    int run = 0, closed = 0;
    for (int d = 0; d < 6; ++d) {
        if (cell.neighbors[static_cast<size_t>(d)] != nullptr) {
            if (++run == n) return n;
        } else {
            closed += run;
            run = 0;
        }
    }
    // The final run continues over direction 0 into the first run.
    int wrapped = 0;
    // Counts neighbours in the first closed directions; all of them are present only if the closed
    // runs are a single run starting at 0. Neighbours 0, 1, 5 give closed = 2, run = 1, wrapped =
    // 2, so 3 of 3. Neighbours 0, 2, 5 give wrapped = 1, so 2 of 3.
    for (int d = 0; d < closed && d < 6; ++d)
        if (cell.neighbors[static_cast<size_t>(d)] != nullptr) ++wrapped;
    return run + wrapped;
}

// Neighbours in one arc touch each other in turn, so they stay connected if the chosen cell
// becomes blocked.
HexChunckCellPtr MapGenerater::RandomAnUnblockPoint(const HexChunckCells& roads) {
    // All links must be in place before any cell is counted.
    for (const auto& cell : roads) SetNeighbor(roads, *cell);
    HexChunckCells candidates;
    for (const auto& cell : roads) {
        const int n = cell->NeighborCount();
        if (n == 1 || n == 5 || n == 6) candidates.push_back(cell);
    }
    // Adds the remaining single-arc cells, including a cell with no neighbours, for which both
    // counts are 0. They go behind the first group, and this order decides which cell a given draw
    // selects.
    for (const auto& cell : roads)
        if (AdjcentCount(*cell) == cell->NeighborCount() &&
            std::find(candidates.begin(), candidates.end(), cell) == candidates.end())
            candidates.push_back(cell);
    if (candidates.empty()) {
        engine::Log::Error("no unblockPoint : seed " + std::to_string(gridInfo.Get() ? gridInfo->r_seed : 0));
        return nullptr;
    }
    return candidates[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(candidates.size())))];
}

// Picks one chunk at random, then a free road cell in it, preferring one that RandomAnUnblockPoint
// accepts. If that chunk has no free road cell the result is empty, and no other chunk is tried,
// though the chunk draw has been used up.
std::vector<glm::ivec3> MapGenerater::CreatePoint(std::vector<HexChunck>& chuncks,
                                                  const std::vector<glm::ivec3>& blocks, int blockDis,
                                                  const std::string& type) {
    engine::TileMapLayer* logic = gridInfo.Get() ? gridInfo->LogicLayer() : nullptr;
    if (chuncks.empty() || logic == nullptr) return {};
    HexChunck& chunck =
        chuncks[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(chuncks.size())))];
    HexChunckCells candidates;
    for (const auto& cell : chunck.cells)
        if (cell->cellType == HexChunckCellType::road && !Holds(blocks, cell->axialPos))
            candidates.push_back(cell);
    HexChunckCellPtr point = RandomAnUnblockPoint(candidates);
    if (!point) {
        if (candidates.empty()) return {};
        point = candidates[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(candidates.size())))];
    }
    WriteTile(point->axialPos, type + ".asset");
    // The new type takes the cell out of later road lists, so another point cannot land on it.
    // Both kinds of ladder become trick; only their tiles differ.
    point->cellType = type == "born" ? HexChunckCellType::born : HexChunckCellType::trick;
    return TileMapUtil::GetAxialPosByDis({point->axialPos}, blockDis, *logic);
}

std::vector<glm::ivec3> MapGenerater::CreateBornPoint(std::vector<HexChunck>& chuncks,
                                                      const std::vector<glm::ivec3>& blocks, int blockDis) {
    return CreatePoint(chuncks, blocks, blockDis, "born");
}

std::vector<glm::ivec3> MapGenerater::CreateLadderPoint(std::vector<HexChunck>& chuncks,
                                                        const std::vector<glm::ivec3>& blocks, int blockDis) {
    return CreatePoint(chuncks, blocks, blockDis, "ladder");
}

std::vector<glm::ivec3> MapGenerater::CreateHideLadderPoint(std::vector<HexChunck>& chuncks,
                                                            const std::vector<glm::ivec3>& blocks,
                                                            int blockDis) {
    return CreatePoint(chuncks, blocks, blockDis, "hide_ladder");
}

// For each edge, repeatedly finds a path between its two ends and blocks the middle cell, until no
// path is left or the limit is reached. The blocked cells form the battle line between the two
// ends. The edges must index the given cells, as the generator's tree does its joints.
std::vector<glm::ivec3> MapGenerater::CreateBattlePoints(const std::vector<HexEdge>& edges,
                                                         const HexChunckCells& cells) {
    std::vector<glm::ivec3> out;
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* logic = grid ? grid->LogicLayer() : nullptr;
    if (logic == nullptr) return out;
    // The layer is compressed before the path finder is set up and before any cell is turned into
    // an index, so all of them work from the same layer state.
    logic->CompressBounds();
    TileMapUtil::InitPathFingding(*grid);
    battleIdxes.clear();
    for (const HexEdge& edge : edges) {
        threshold = 0;
        const int start = TileMapUtil::CellToIndex(cells[static_cast<size_t>(edge.v)]->axialPos, *logic);
        const int end = TileMapUtil::CellToIndex(cells[static_cast<size_t>(edge.w)]->axialPos, *logic);
        // The counter restarts for each edge and allows at most 201 cuts, for threshold values 0
        // to 200.
        while (threshold++ <= 200) {
            HexCellListPtr path = grid->GetFindPath(start, end);
            if (!path || path->empty()) {
                GridInformation::RecyclePath(std::move(path));
                break;
            }
            // The index is read before the path is handed back, as the move gives the list away. A
            // path of 5 cells is cut at entry 2, one of 2 cells at entry 1.
            const int cut = (*path)[path->size() / 2]->posIndex;
            GridInformation::RecyclePath(std::move(path));
            // The block stays for the following edges too, so an edge already severed by an
            // earlier cut adds none.
            grid->SetWalkable(cut, false);
            battleIdxes.push_back(cut);
        }
    }
    std::vector<int> seen;
    // Keeps the first occurrence of each index, so every position is written and returned once, in
    // the order of the cuts.
    for (int index : battleIdxes) {
        if (std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
        seen.push_back(index);
        const glm::ivec3 pos = TileMapUtil::IndexToCell(index, *logic);
        out.push_back(pos);
        WriteTile(pos, "battle.asset");
        // Only a position that matches a given cell changes a type; others get just the battle
        // tile.
        for (const auto& cell : cells)
            if (cell->axialPos == pos) {
                cell->cellType = HexChunckCellType::battle;
                break;
            }
    }
    // Every return after the path finder was set up passes here; the next call sets it up again.
    grid->PathFinding().Destroy();
    return out;
}

void MapGenerater::CreateTrickPoint(const std::vector<glm::ivec3>& blocks,
                                    const std::vector<HexChunck>& chuncks) {
    GridInformation* grid = gridInfo.Get();
    if (grid == nullptr || chuncks.empty()) return;
    const int total = SeedCount(grid->trickSeeds);
    std::vector<glm::ivec3> collected;
    // Makes up to 199 tries, moving through the chunks in turn from index 1, or index 0 if there
    // is only one. A repeated or blocked position uses up its try and its draw.
    for (int j = 1; j < 200 && static_cast<int>(collected.size()) < total; ++j) {
        const HexChunckCells roads = chuncks[static_cast<size_t>(j) % chuncks.size()].RoadCells();
        if (roads.empty()) continue;
        const glm::ivec3 pos =
            roads[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(roads.size())))]->axialPos;
        if (!Holds(collected, pos) && !Holds(blocks, pos)) collected.push_back(pos);
    }
    // Nothing collected: nothing to cycle through.
    if (collected.empty()) return;
    // With fewer positions than requested the list is reused: 3 positions for a total of 5 writes
    // entries 0, 1, 2, 0, 1 and leaves 3 trick tiles.
    for (int i = 0; i < total; ++i)
        WriteTile(collected[static_cast<size_t>(i) % collected.size()], "trick.asset");
}

void MapGenerater::PaintFloor() {
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* logic = grid ? grid->LogicLayer() : nullptr;
    engine::TileMapLayer* floor = grid ? grid->GetLayerByName("floor") : nullptr;
    if (logic == nullptr || floor == nullptr) return;
    floor->ClearAllTiles();
    const int max = TileMapUtil::GetMaxIndex(*logic);
    for (int i = 0; i <= max; ++i) {
        const glm::ivec3 cell = TileMapUtil::IndexToCell(i, *logic);
        if (logic->GetTile(cell) == nullptr) continue;
        const auto* paths = MapResourcePool::Instance().GetPathes(static_cast<int>(TileType::floor));
        // The draw happens here, not when the tile arrives, so the order in which loads finish
        // cannot change the random sequence.
        if (paths == nullptr) break;
        const std::string& path =
            (*paths)[static_cast<size_t>(MapGeneraterUtil::Range(static_cast<int>(paths->size())))];
        // The callback holds a reference that it checks on arrival, because the layer may be gone
        // by the time the tile is loaded.
        engine::Ref<engine::TileMapLayer> target(floor);
        LoadTileAsync(path, [target, cell](const std::string&, std::shared_ptr<engine::Tile> tile) {
            if (engine::TileMapLayer* layer = target.Get()) layer->SetTile(cell, std::move(tile));
        });
    }
    floor->CompressBounds();
}

void MapGenerater::PaintBuildings() {
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* logic = grid ? grid->LogicLayer() : nullptr;
    if (logic == nullptr) return;
    engine::Transform* root = TileMapUtil::GetRootNode("_Build_");
    const int max = TileMapUtil::GetMaxIndex(*logic);
    for (int i = 0; i <= max; ++i) {
        const glm::ivec3 cell = TileMapUtil::IndexToCell(i, *logic);
        const auto* sprite = SpriteAt(*logic, cell);
        // Obstacles are recognised by the sprite name on the logic layer, not by cell types, so
        // the layer has to be painted first.
        if (sprite == nullptr || sprite->Sprite() != LogicTypeName(LogicType::obstacle)) continue;
        engine::Node* building = engine::Node::Create("building", root->GetNode());
        building->GetTransform().SetPosition(logic->CellToWorld(cell));
        building->AddComponent<TileMapObj>()->Init(cell);
        // The look is drawn but not attached, as the tools do.
        const auto* paths = MapResourcePool::Instance().GetPathes(static_cast<int>(TileType::building));
        if (paths == nullptr) return;
        MapGeneraterUtil::Range(static_cast<int>(paths->size()));
    }
}

void MapGenerater::PaintTricks() {
    GridInformation* grid = gridInfo.Get();
    engine::TileMapLayer* logic = grid ? grid->LogicLayer() : nullptr;
    if (logic == nullptr) return;
    engine::Transform* root = TileMapUtil::GetRootNode("_TRICK_choice");
    // Both lists are filled in index order, which fixes which cell gets which trick type.
    std::vector<glm::ivec3> tricks, battles;
    const int max = TileMapUtil::GetMaxIndex(*logic);
    for (int i = 0; i <= max; ++i) {
        const glm::ivec3 cell = TileMapUtil::IndexToCell(i, *logic);
        const auto* sprite = SpriteAt(*logic, cell);
        if (sprite == nullptr) continue;
        if (sprite->Sprite() == LogicTypeName(LogicType::trick)) tricks.push_back(cell);
        if (sprite->Sprite() == LogicTypeName(LogicType::battle)) battles.push_back(cell);
    }
    const MapResourcePool& pool = MapResourcePool::Instance();
    // One object of type t on the cell, its sprite drawn from t's list; false when t has none.
    auto place = [&](int type, const glm::ivec3& cell) {
        const auto* paths = pool.GetPathes(type);
        if (paths == nullptr) return false;
        // The sprite path is unused, but drawing it keeps the shared sequence unchanged.
        MapGeneraterUtil::Range(static_cast<int>(paths->size()));
        CreateTrickGameObject(type, cell, TileMapUtil::CellToWorldPos(cell, *logic), root);
        return true;
    };
    // The limit is also bounded by the number of trick cells, so the modulo below never wraps and
    // is never reached with an empty list.
    const int limit = std::min(SeedCount(grid->trickSeeds), static_cast<int>(tricks.size()));
    int placed = 0;
    // Each seed gives its type in x to the next y cells. With seeds (3,2) and (8,4) and five trick
    // cells the limit is 5: cells 0 and 1 become type 3, cells 2 to 4 type 8. A type without a
    // sprite list ends the whole step, battle objects included.
    for (const glm::ivec2& seed : grid->trickSeeds) {
        if (seed.y <= 0) continue;
        if (placed >= limit) break;
        int k = 0;
        for (; k < seed.y && placed + k < limit; ++k)
            if (!place(seed.x, tricks[static_cast<size_t>(placed + k) % tricks.size()])) return;
        placed += k;
    }
    if (pool.GetPathes(static_cast<int>(TileType::battle)) == nullptr) return;
    for (const glm::ivec3& cell : battles) place(static_cast<int>(TileType::battle), cell);
}

engine::Node* MapGenerater::CreateTrickGameObject(int type, const glm::ivec3& axialPos,
                                                  const glm::vec3& worldPos, engine::Transform* rootNode) {
    engine::Node* node =
        engine::Node::Create("choice_" + std::to_string(type), rootNode ? rootNode->GetNode() : nullptr);
    // The row is added to z, so a cell in row 3 lies 3 further along z than its tile position.
    node->GetTransform().SetPosition(worldPos + glm::vec3(0.0f, 0.0f, static_cast<float>(axialPos.y)));
    auto* trick = node->AddComponent<TrickChoice>();
    trick->trickType = TrickType::choice;
    trick->choiceTirckType = type;
    trick->SetWalkable(false);
    trick->SetCost(1);
    trick->SetTouchable(true);
    trick->Init(axialPos);
    trick->BindGridInfo(gridInfo.Get());
    return node;
}

}  // namespace QV::TMapEdit
