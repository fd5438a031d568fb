/*
 * Adapts load requests that name their type by a string to ResourceManager, which is looked up
 * anew on each call. LoadAsync wraps the callback so that it receives its own copy of the asset or
 * null, and Unload does nothing without a manager.
 */
#include "assets/resource/ResourceLoading.h"

#include <utility>

#include "assets/resource/ResourceManager.h"
#include "engine/core/Asset.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

namespace {

// The match is exact and case-sensitive; another name, "Sprite" included, falls back to the
// general Object type.
const engine::Type* TypeNamed(std::string_view typeName) {
    if (typeName == "text") return engine::EngineTypes::TextAsset();
    if (typeName == "sprite") return engine::EngineTypes::Sprite();
    if (typeName == "template") return engine::EngineTypes::Template();
    return engine::EngineTypes::Object();
}

}  // namespace

void ResourceLoading::LoadAsync(const std::string& path, std::string_view typeName, LoadCallback callback) {
    if (!callback) return;
    ResourceManager* manager = ResourceManager::Instance();
    if (manager == nullptr) {
        callback(path, nullptr);
        return;
    }
    // The captured path is the caller's own spelling; the normalised one the manager reports is
    // ignored.
    manager->LoadAsync(
        path, TypeNamed(typeName), [path, callback](const std::string&, engine::Object* loaded) {
            // The engine owns what it loaded; the listener gets a copy of its own that it may keep.
            const auto* asset = dynamic_cast<const engine::Asset*>(loaded);
            // A null or an object that is no engine::Asset gives null.
            callback(path, asset != nullptr ? std::make_shared<engine::Asset>(
                                                  asset->Name(), asset->TypeName(), asset->Bytes())
                                            : nullptr);
        });
}

void ResourceLoading::Unload(const std::string& path) {
    if (ResourceManager* manager = ResourceManager::Instance()) manager->Unload(path);
}

void ResourceLoading::Install() {
    IResourceLoading::Install(std::make_shared<ResourceLoading>());
}

}  // namespace QV
