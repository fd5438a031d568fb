#pragma once
// QV.SceneMap: the root position of a scene by name, from the SceneRootPosition asset, which the one shared
// instance starts loading when it is made. Main thread only; lives to the end of the process.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/vec3.hpp>

#include "frame/app/SceneRootPosition.h"

namespace engine {
class Object;
}  // namespace engine

namespace QV {

class SceneMap {
  public:
    static constexpr std::string_view PosMapDir =
        "artsres/arts/prefabs/script_object/scene_root_position.asset";
    // Starts the load of `path`; `done` gets the asset or null, now or later, on the main thread.
    using Loader = std::function<void(std::string_view path, std::function<void(engine::Object*)> done)>;

    static SceneMap& Instance();
    // (0, 0, 0) for a name not listed or before the table is built.
    glm::vec3 GetSceneCoordinate(const std::string& path) const;
    bool Loaded() const { return srp_ != nullptr; }

    // The facade's resource manager loads by default; tools and tests may load another way. Set before
    // first use; Reset drops the instance so the next use loads again.
    static void SetLoader(Loader loader);
    static void Reset();

  private:
    SceneMap();
    void OnLoaded(engine::Object* asset);

    std::unique_ptr<NR::SceneRootPosition> srp_;
    std::unordered_map<std::string, glm::vec3> path2pos_;
};

}  // namespace QV
