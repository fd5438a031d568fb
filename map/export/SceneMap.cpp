/*
 * Loads a table of scene positions once and answers lookups by name from it. The first call to
 * Instance creates the object and starts the loader, whose answer reaches OnLoaded at once or
 * later. OnLoaded turns the asset into a record and fills the map that GetSceneCoordinate reads.
 * The instance and the chosen loader live in two function-local statics, so dropping one leaves
 * the other alone.
 */
#include "map/export/SceneMap.h"

#include <utility>

#include "assets/resource/ResourceManager.h"
#include "engine/content/JsonSerializer.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "frame/facade/QVFacade.h"

namespace QV {

namespace {

std::unique_ptr<SceneMap>& Shared() {
    static std::unique_ptr<SceneMap> instance;
    return instance;
}

SceneMap::Loader& CurrentLoader() {
    static SceneMap::Loader loader;
    return loader;
}

void LoadThroughResourceManager(std::string_view path, std::function<void(engine::Object*)> done) {
    ResourceManager* rm = QVFacade::ResMgr();
    // With no resource manager the answer comes inside this call, so a caller must be ready for it
    // before asking.
    if (rm == nullptr) return done(nullptr);
    rm->LoadAsync(path, engine::EngineTypes::Asset(),
                  [done = std::move(done)](const std::string&, engine::Object* asset) { done(asset); });
}

// The record of a data asset of type SceneRootPosition; null for anything else.
std::unique_ptr<NR::SceneRootPosition> ReadRecord(engine::Object* loaded) {
    const auto* asset = dynamic_cast<const engine::Asset*>(loaded);
    // The type name is compared before parsing, so JSON of another asset type is never read into
    // this record.
    if (asset == nullptr || asset->TypeName() != engine::Describe<NR::SceneRootPosition>::Name())
        return nullptr;
    auto record = std::make_unique<NR::SceneRootPosition>();
    std::string error;
    // A failed parse discards the partly filled record, and OnLoaded then treats it like a missing
    // asset.
    if (!engine::JsonSerializer::FromJson(asset->Text(), *record, &error)) return nullptr;
    return record;
}

}  // namespace

SceneMap& SceneMap::Instance() {
    auto& instance = Shared();
    if (!instance) {
        instance.reset(new SceneMap());
        // The instance exists before the load may answer inside this call.
        const Loader& loader = CurrentLoader() ? CurrentLoader() : Loader(&LoadThroughResourceManager);
        // The callback keeps the bare pointer and compares it with the current instance before
        // using it. If Reset has run and no new instance exists, a late answer is dropped.
        SceneMap* self = instance.get();
        loader(PosMapDir, [self](engine::Object* asset) {
            if (Shared().get() == self) self->OnLoaded(asset);
        });
    }
    return *instance;
}

SceneMap::SceneMap() = default;

void SceneMap::SetLoader(Loader loader) {
    CurrentLoader() = std::move(loader);
}

// The loader set by SetLoader stays in force for the next instance.
void SceneMap::Reset() {
    Shared().reset();
}

void SceneMap::OnLoaded(engine::Object* asset) {
    srp_ = ReadRecord(asset);
    path2pos_.clear();
    if (!srp_) {
        engine::Log::Error("NULL : [scene_root_position.asset]");
        return;
    }
    // try_emplace keeps the first position when a name is listed twice.
    for (const NR::NamePosition& entry : srp_->NamePositions) path2pos_.try_emplace(entry.name, entry.pos);
}

glm::vec3 SceneMap::GetSceneCoordinate(const std::string& path) const {
    const auto it = path2pos_.find(path);
    return it == path2pos_.end() ? glm::vec3(0.0f) : it->second;
}

}  // namespace QV
