// How scripts see the named scene-root positions: QV.NR.SceneRootPosition holds one record, made empty or
// read from a loaded data asset of that type, whose NamePositions list the scripts read and replace. Each
// entry is a table {name = "...", pos = {x, y, z}}.
#include "frame/app/SceneRootPosition.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/content/JsonSerializer.h"
#include "engine/core/Asset.h"
#include "engine/core/Log.h"

namespace QV {

namespace {

// A record shared by the handles to it: scripts hold it by handle, not as a copied table.
struct SceneRootPositionHandle {
    NR::SceneRootPosition record;
};

// The record of a data asset of type SceneRootPosition; nil (logged) for anything else.
std::shared_ptr<SceneRootPositionHandle> FromAsset(const engine::Object* loaded) {
    const auto* asset = dynamic_cast<const engine::Asset*>(loaded);
    if (asset == nullptr) return nullptr;
    const std::string type = engine::Describe<NR::SceneRootPosition>::Name();
    if (asset->TypeName() != type) {
        engine::Log::Warning("[SceneRootPosition] '" + asset->Name() + "' is a " + asset->TypeName() +
                             ", not a " + type);
        return nullptr;
    }
    auto handle = std::make_shared<SceneRootPositionHandle>();
    std::string error;
    if (!engine::JsonSerializer::FromJson(asset->Text(), handle->record, &error)) {
        engine::Log::Warning("[SceneRootPosition] '" + asset->Name() + "' does not fit: " + error);
        return nullptr;
    }
    return handle;
}

}  // namespace

void WrapSceneRootPosition(binding::LuaEnv& env) {
    using H = SceneRootPositionHandle;
    binding::ClassBinder<H>(env, "QV.NR.SceneRootPosition")
        .Constructor<>()
        .StaticFunction("FromAsset", &FromAsset)
        .Property(
            "NamePositions", [](const H& h) { return h.record.NamePositions; },
            [](H& h, std::vector<NR::NamePosition> positions) {
                h.record.NamePositions = std::move(positions);
            });
}

}  // namespace QV
