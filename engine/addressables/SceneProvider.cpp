/*
 * Finds a scene, in a bundle among the dependencies or in the application package, and wraps it in
 * a SceneInstance whose shared state holds a function that builds it. Activate runs that function,
 * at once from ProvideScene or later by the caller. ReleaseScene marks the shared state as
 * unloaded, after which no copy can be activated again.
 */
#include "engine/addressables/SceneProvider.h"

#include "engine/addressables/Addressables.h"
#include "engine/core/Asset.h"

namespace engine {

namespace {

constexpr std::string_view kSceneSuffix = ".scene.json";
constexpr std::string_view kSceneAssetType = "scene";

// The handle of the scene loaded last with this mode.
int LastLoadedHandle(LoadMode mode) {
    // Single mode asks for the active scene; for other modes the last entry of the loaded list is
    // taken, so this must run straight after the load, before another scene joins the list.
    if (mode == LoadMode::Single) return Scenes::ActiveSceneHandle();
    const std::vector<SceneInfo> scenes = Scenes::LoadedScenes();
    return scenes.empty() ? 0 : scenes.back().handle;
}

}  // namespace

const std::string& SceneInstance::Name() const {
    static const std::string kNone;
    return state_ ? state_->name : kNone;
}

bool SceneInstance::Activate() const {
    if (!state_ || state_->unloaded) return false;
    if (state_->activated) return true;
    const int handle = state_->activate ? state_->activate() : 0;
    // A failed build leaves the state as it was, builder included, so a later call tries again.
    if (handle == 0) return false;
    state_->handle = handle;
    state_->activated = true;
    // Frees what the builder captured, such as the scene's text.
    state_->activate = nullptr;
    return true;
}

std::optional<SceneInstance> SceneProvider::ProvideScene(const IResourceLocation& location,
                                                         const std::vector<OperationResult>& dependencies,
                                                         LoadMode mode, bool activateOnLoad,
                                                         std::string* error) {
    const std::string id = Addressables::TransformInternalId(location);
    std::string name;
    std::function<int()> build;
    bool fromBundle = false;
    for (const OperationResult& dependency : dependencies) {
        const auto resource = dependency.As<IAssetBundleResource>();
        if (!resource) continue;
        fromBundle = true;
        Bundle* bundle = resource->GetAssetBundle().Get();
        if (bundle == nullptr || !bundle->Contains(id)) continue;
        const Ref<Asset> asset = bundle->LoadAsset(id);
        if (!asset || asset->TypeName() != kSceneAssetType) {
            *error =
                "engine.SceneProvider: asset '" + id + "' of bundle '" + bundle->Name() + "' is no scene";
            return std::nullopt;
        }
        // "levels/one.scene.json" has 21 characters and the suffix 11, so the name is the first
        // 10: "levels/one".
        name = id.ends_with(kSceneSuffix) ? id.substr(0, id.size() - kSceneSuffix.size()) : id;
        build = [name, text = asset->Bytes(), mode] {
            return Scenes::LoadText(name, text, mode) ? LastLoadedHandle(mode) : 0;
        };
        break;
    }
    if (!build) {
        // The package is tried only when no dependency is a bundle; a bundle that lacks the scene
        // is an error, not a reason to load a package scene of the same name.
        if (fromBundle) {
            *error = "engine.SceneProvider: no bundle among the dependencies holds scene '" + id + "'";
            return std::nullopt;
        }
        name = id;
        build = [name, mode] { return Scenes::Load(name, mode) ? LastLoadedHandle(mode) : 0; };
    }

    SceneInstance scene;
    scene.state_ = std::make_shared<SceneInstance::State>();
    scene.state_->name = name;
    scene.state_->activate = std::move(build);
    if (activateOnLoad && !scene.Activate()) {
        *error = "engine.SceneProvider: cannot load scene '" + name + "'";
        return std::nullopt;
    }
    return scene;
}

bool SceneProvider::ReleaseScene(const SceneInstance& scene, std::string* error) {
    if (!scene.state_) {
        *error = "engine.SceneProvider: no scene to unload";
        return false;
    }
    SceneInstance::State& state = *scene.state_;
    if (state.unloaded) {
        *error = "engine.SceneProvider: scene '" + state.name + "' is unloaded already";
        return false;
    }
    // Nothing was built yet, so engine::Scenes has nothing to unload; dropping the builder is
    // enough.
    if (!state.activated) {
        state.unloaded = true;
        state.activate = nullptr;
        return true;
    }
    // On failure unloaded stays false, so the release can be tried again.
    if (!Scenes::UnloadHandle(state.handle)) {
        *error = "engine.SceneProvider: cannot unload scene '" + state.name + "'";
        return false;
    }
    state.unloaded = true;
    return true;
}

}  // namespace engine
