#pragma once
// The generator's loads: through the facade's resource manager (none without one); tiles come from the
// editor's tile assets by project path.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "assets/resource/ResourceManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/tilemap/TileAssets.h"
#include "engine/tilemap/TileMap.h"
#include "frame/facade/QVFacade.h"

namespace QV::TMapEdit {

// The asset when it is a T, else none.
template <typename T>
T* Load(const std::string& path) {
    ResourceManager* rm = QVFacade::ResMgr();
    if (rm == nullptr) return nullptr;
    return dynamic_cast<T*>(rm->LoadSync(path, engine::EngineTypes::Asset()));
}

template <typename T>
void LoadAsync(const std::string& path, std::function<void(const std::string&, T*)> callback) {
    ResourceManager* rm = QVFacade::ResMgr();
    if (rm == nullptr) return callback(path, nullptr);
    rm->LoadAsync(path, engine::EngineTypes::Asset(),
                  [callback = std::move(callback)](const std::string& p, engine::Object* asset) {
                      callback(p, dynamic_cast<T*>(asset));
                  });
}

// Tiles are shared, not engine objects: they are answered at once.
inline void LoadTileAsync(
    const std::string& path,
    const std::function<void(const std::string&, std::shared_ptr<engine::Tile>)>& callback) {
    callback(path, engine::TileAssets::Load(path));
}

}  // namespace QV::TMapEdit
