/*
 * Starts an addressable load of a text asset and answers through a callback, with Unload as the
 * matching release.
 */
#include "assets/pool/ResourceLoader.h"

#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

// True means only that the load was started; a failure shows up later, as null in the callback.
bool ResourceLoader::LoadAsset(const std::string& path, const engine::Type* /*type*/,
                               std::function<void(engine::Object*)> callback) {
    if (path.empty()) return false;
    engine::Addressables::LoadAssetAsync(engine::ResourceKey(path), engine::EngineTypes::TextAsset())
        .OnCompleted([callback = std::move(callback)](const engine::OperationHandle& done) {
            if (callback) callback(done.Result().AsObject().Get());
        });
    return true;
}

void ResourceLoader::Unload(engine::Object* asset) {
    if (asset != nullptr) engine::Addressables::Release(asset);
}

}  // namespace QV
