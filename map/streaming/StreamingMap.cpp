/*
 * Keeps the cells around the player loaded, a block of three by three, and unloads those left
 * behind. Each frame places finished loads; at a set interval UpdateMap finds the player's cell,
 * compares its block with the loaded cells, then requests and unloads the difference. A cell
 * passes from pendingLoadCells through a request to loadedCells, and leaves by pendingUnloadCells.
 * The lists and curCell point into mapData.cellItems, so that vector must not be resized while
 * they are in use.
 */
#include "map/streaming/StreamingMap.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/content/Application.h"
#include "engine/content/Resources.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace Velvane::StreamingMap {

namespace {

// Returns a reference, so callers can replace the registered manager as well as read it.
StreamingMapManager*& Live() {
    static StreamingMapManager* instance = nullptr;
    return instance;
}

template <typename T>
bool Holds(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void Remove(std::vector<T>& list, const T& item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

CellData* MapData::At(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    // Cells are stored row by row: with a width of 4, (1, 2) is index 9. The size test covers a
    // list shorter than width times height.
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
    return index < cellItems.size() ? &cellItems[index] : nullptr;
}

bool CellUtilities::CheckPlayerInCell(const CellData& cellData, const glm::vec2& cellSize,
                                      const glm::vec3& position) {
    const glm::vec3 d = glm::abs(position - cellData.position);
    return d.x <= cellSize.x * 0.5f && d.y <= cellSize.y * 0.5f && d.z <= 0.0f;
}

StreamingMapManager* StreamingMapManager::Instance() {
    if (Live() == nullptr) Live() = engine::World::Current().FindFirst<StreamingMapManager>();
    return Live();
}

void StreamingMapManager::OnCreate() {
    Live() = this;
    GetNode()->SetSurvivesSceneLoads(true);
}

void StreamingMapManager::OnDestroy() {
    // A manager registered later keeps its place when an older one is destroyed.
    if (Live() == this) Live() = nullptr;
}

void StreamingMapManager::OnStart() {
    // A rate of 20 gives 0.05 seconds; zero or less gives 0, so any frame with a positive delta
    // updates.
    updateInterval = updateRate > 0 ? 1.0f / static_cast<float>(updateRate) : 0.0f;
    PlayerVisibleArea* player = playerVisible.Get();
    if (player == nullptr) return;
    CellData* found = FindPlayerCell(mapData.At(mapData.width / 2 + 1, mapData.height / 2 + 1));
    if (found == nullptr) return;
    player->curCell = found;
    ComputeVisibleBlock(*found);
    LoadPending();
    UnloadPending();
}

void StreamingMapManager::OnUpdate() {
    // Runs on each frame, outside the interval, so a finished load need not wait for the next map
    // update.
    CollectLoads();
    timer += static_cast<float>(engine::Time::DeltaTime());
    if (timer > updateInterval) {
        UpdateMap();
        timer = 0.0f;
    }
}

// Walks from cell to neighbouring cell along the larger distance. With cells 10 wide, a player at
// (12, 3) in x and z, seen from a cell at the origin, gives one step in x; the distance is then
// (2, 3), inside the half size of 5. Height is ignored, and cellSize.y measures z.
CellData* StreamingMapManager::FindPlayerCell(CellData* start) {
    PlayerVisibleArea* player = playerVisible.Get();
    if (player == nullptr || start == nullptr) return nullptr;
    const glm::vec3 position = player->GetNode()->GetTransform().Position();
    const glm::vec2 half = mapData.cellSize * 0.5f;
    CellData* cell = start;
    // Each step moves toward the player, so the walk ends within the grid's cell count.
    for (int steps = 0; steps <= mapData.width * mapData.height; ++steps) {
        const glm::vec3 d = position - cell->position;
        // A NaN distance fails every comparison below and would send the walk toward lower x to no
        // purpose.
        if (!std::isfinite(d.x) || !std::isfinite(d.z)) break;
        if (std::abs(d.x) <= half.x && std::abs(d.z) <= half.y) return cell;
        const glm::vec2 v = glm::normalize(glm::vec2(d.x, d.z));
        int x = cell->xIndex, y = cell->yIndex;
        // Exact diagonals go up or down, by the sign of v.y.
        if (v.y >= std::abs(v.x))
            ++y;
        else if (-v.y >= std::abs(v.x))
            --y;
        else if (v.x >= std::abs(v.y))
            ++x;
        else
            --x;
        cell = mapData.At(x, y);
        if (cell == nullptr) break;
    }
    engine::Log::Info("Not find next cell");
    return nullptr;
}

void StreamingMapManager::ComputeVisibleBlock(const CellData& centre) {
    // Moving from x 3 to x 4 with all nine cells loaded leaves column 5 to load and column 2 to
    // unload. Cells still loading are listed already, hence the duplicate test.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (CellData* cell = mapData.At(centre.xIndex + dx, centre.yIndex + dy);
                cell && !Holds(pendingLoadCells, cell))
                pendingLoadCells.push_back(cell);
    for (CellData* loaded : loadedCells) {
        if (Holds(pendingLoadCells, loaded))
            Remove(pendingLoadCells, loaded);
        else
            pendingUnloadCells.push_back(loaded);
    }
    // A separate pass, because erasing from loadedCells inside the loop above would invalidate its
    // iterators.
    for (CellData* gone : pendingUnloadCells) Remove(loadedCells, gone);
}

void StreamingMapManager::UpdateMap() {
    PlayerVisibleArea* player = playerVisible.Get();
    if (player == nullptr) return;
    CellData* start =
        player->curCell ? player->curCell : mapData.At(mapData.width / 2 + 1, mapData.height / 2 + 1);
    // Off the grid: the block stays where it was.
    CellData* found = FindPlayerCell(start);
    // curCell is kept too, so the next search starts from the last known cell.
    if (found == nullptr) return;
    ComputeVisibleBlock(*found);
    player->curCell = found;
    LoadPending();
    UnloadPending();
}

void StreamingMapManager::LoadPending() {
    // The list is not emptied here: CollectLoads removes each cell once its load is done, so one
    // cell can pass through this loop many times.
    for (CellData* cell : pendingLoadCells) {
        // A cell loading or placed is never asked for again.
        const bool requested =
            std::any_of(pendingLoadRequestItems.begin(), pendingLoadRequestItems.end(),
                        [&](const LoadCellRequestItem& item) { return item.cellData == cell; });
        if (requested || cell->prefabObj.Get()) continue;
        pendingLoadRequestItems.push_back({cell, engine::Resources::LoadTemplateAsync(cell->cellPrefabName)});
    }
}

void StreamingMapManager::UnloadPending() {
    bool unloaded = false;
    while (!pendingUnloadCells.empty()) {
        CellData* cell = pendingUnloadCells.front();
        pendingUnloadCells.erase(pendingUnloadCells.begin());
        if (engine::Node* node = cell->prefabObj.Get()) engine::Destroy(node);
        // LoadPending skips a cell that still has an object, so this must be empty before the cell
        // can be loaded again.
        cell->prefabObj = nullptr;
        unloaded = true;
    }
    // One sweep for the whole batch, after the last cell has let go of its object.
    if (unloaded) engine::Application::UnloadUnusedAssets();
}

void StreamingMapManager::CollectLoads() {
    // Runs from the back, so an erase shifts only entries already visited. The item is copied
    // first because the erase destroys the original.
    for (size_t i = pendingLoadRequestItems.size(); i-- > 0;) {
        LoadCellRequestItem item = pendingLoadRequestItems[i];
        if (!item.request->isDone) continue;
        pendingLoadRequestItems.erase(pendingLoadRequestItems.begin() + static_cast<std::ptrdiff_t>(i));
        CellData* cell = item.cellData;
        Remove(pendingLoadCells, cell);
        // Counted as loaded even if the template is missing or cannot be placed, so a failed cell
        // is not requested again while it stays in the block.
        loadedCells.push_back(cell);
        engine::Template* tmpl = item.request->asset.Get();
        if (tmpl == nullptr) continue;
        engine::Node* placed = engine::Instantiate(*tmpl, mapRoot.Get());
        if (placed == nullptr) continue;
        placed->SetActive(true);
        engine::Transform& t = placed->GetTransform();
        // The position is in world space, while scale and rotation are local: they replace the
        // template's own, and those of mapRoot still apply.
        t.SetPosition(cell->position);
        t.SetLocalScale(glm::vec3(1.0f));
        t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        cell->prefabObj = placed;
    }
}

namespace Utilities {

bool FileUtilities::PrepareDirectory(const std::string& path) {
    std::error_code ec;
    // Tested first because create_directories returns false for a directory that already exists.
    // Failures come back as false through the error code, not as filesystem exceptions.
    if (std::filesystem::is_directory(path, ec)) return true;
    return std::filesystem::create_directories(path, ec) && !ec;
}

}  // namespace Utilities

}  // namespace Velvane::StreamingMap
