/*
 * Merges requests for one template into a single load and counts the references to it.
 * PreparePrefab stores an item marked as loading before it starts the load; requests that arrive
 * meanwhile wait in the item's list, and Complete answers them in order. After that, Join answers
 * directly from the stored result. Two requests during the load and one after it bring the count
 * to 3.
 */
#include "assets/pool/PrefabManager.h"

#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/AssetReference.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace QV {

void PrefabManager::Join(PrefabItem& item, Function function) {
    if (item.loading) {
        item.pendingFuncs.push_back(std::move(function));
        return;
    }
    // A failed load leaves null here, so later requests get null at once and no second load
    // starts. An empty function still counts one reference.
    if (function) function(item.prefab.Get());
    ++item.referenceCount;
}

void PrefabManager::Complete(PrefabItem& item, engine::Object* prefab) {
    // The item is in its loaded state before any function runs, so a function that prepares the
    // same template again is answered directly by Join.
    item.loading = false;
    item.prefab = prefab;
    // Moved out so that the loop runs over a list that no function can change through the item.
    std::vector<Function> pending = std::move(item.pendingFuncs);
    item.pendingFuncs.clear();
    for (Function& function : pending) {
        ++item.referenceCount;
        if (function) function(prefab);
    }
}

void PrefabManager::PreparePrefab(const std::shared_ptr<engine::AssetReference>& reference,
                                  Function function) {
    if (!reference) {
        if (function) function(nullptr);
        return;
    }
    // Keys compare by pointer, so two AssetReference objects for the same asset get separate items
    // and separate loads.
    if (const auto it = prefabReference.find(reference); it != prefabReference.end()) {
        Join(*it->second, std::move(function));
        return;
    }
    auto item = std::make_shared<PrefabItem>();
    item->loading = true;
    item->pendingFuncs.push_back(std::move(function));
    prefabReference.emplace(reference, item);
    reference->LoadAssetAsync(engine::EngineTypes::Template())
        .OnCompleted(
            [item](const engine::OperationHandle& done) { Complete(*item, done.Result().AsObject().Get()); });
}

void PrefabManager::PreparePrefab(const std::string& path, Function function) {
    if (const auto it = prefabPathReference.find(path); it != prefabPathReference.end()) {
        Join(*it->second, std::move(function));
        return;
    }
    auto item = std::make_shared<PrefabItem>();
    item->loading = true;
    item->pendingFuncs.push_back(std::move(function));
    prefabPathReference.emplace(path, item);
    engine::Addressables::LoadAssetAsync(engine::ResourceKey(path), engine::EngineTypes::Template())
        .OnCompleted(
            [item](const engine::OperationHandle& done) { Complete(*item, done.Result().AsObject().Get()); });
}

void PrefabManager::ReleasePrefab(const std::shared_ptr<engine::AssetReference>& reference) {
    if (!reference) return;
    if (const auto it = prefabReference.find(reference); it != prefabReference.end()) {
        // Only the number changes: the item stays in the map, so a later PreparePrefab is answered
        // without a new load.
        --it->second->referenceCount;
        return;
    }
    engine::Log::Error("Try to release a prefab but not in container");
}

void PrefabManager::ReleasePrefab(const std::string& path) {
    if (const auto it = prefabPathReference.find(path); it != prefabPathReference.end()) {
        --it->second->referenceCount;
        return;
    }
    engine::Log::Error("Try to release a prefab but not in container");
}

const PrefabManager::PrefabItem* PrefabManager::Find(const std::string& path) const {
    const auto it = prefabPathReference.find(path);
    return it == prefabPathReference.end() ? nullptr : it->second.get();
}

const PrefabManager::PrefabItem* PrefabManager::Find(
    const std::shared_ptr<engine::AssetReference>& reference) const {
    const auto it = prefabReference.find(reference);
    return it == prefabReference.end() ? nullptr : it->second.get();
}

}  // namespace QV
