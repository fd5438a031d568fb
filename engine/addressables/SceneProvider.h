#pragma once
// The engine's scene provider, behind Addressables::LoadSceneAsync: scene locations name it
// ("engine.SceneProvider"). A location whose dependencies yield a bundle holding the scene asset named by
// its (transformed) internal id loads that asset's text; any other location loads the application package's
// scene of that name. The engine::Scenes name of a bundle scene is its asset name without ".scene.json".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"

namespace engine {

class SceneProvider {
  public:
    static constexpr std::string_view kProviderId = "engine.SceneProvider";

    // The loaded scene, or (activateOnLoad false) one that is built when activated; nothing, with error,
    // when the scene cannot be found or built.
    static std::optional<SceneInstance> ProvideScene(const IResourceLocation& location,
                                                     const std::vector<OperationResult>& dependencies,
                                                     LoadMode mode, bool activateOnLoad, std::string* error);
    // Unloads an activated scene (engine::Scenes refuses the active one), or drops one never activated.
    static bool ReleaseScene(const SceneInstance& scene, std::string* error);
};

}  // namespace engine
