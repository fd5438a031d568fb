#pragma once
// Scenes: files "scenes/<name>.scene.json" of the package ({"name", "nodes": [node trees as in templates]}).
//
// Loads run at once in this stand-in: when Load returns, the scene's nodes exist and their creation moments
// have run. A single load first retires every root node not marked to survive scene loads: it is deactivated
// at once and destroyed at the end of the frame, so a component of the old scene may itself ask for the load.
// Every root of a loaded scene carries the scene's handle; nodes made by code carry 0. Main thread only.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LoadMode { Single, Additive };

struct SceneInfo {
    std::string name;
    int handle = 0;
};

class Scenes {
  public:
    // False (logged, nothing changed) when the file is missing or malformed or names an unknown component
    // type.
    static bool Load(std::string_view name, LoadMode mode = LoadMode::Single);
    // The same from a scene file's text (a scene asset of a bundle), under the given name.
    static bool LoadText(std::string_view name, std::string_view text, LoadMode mode = LoadMode::Single);
    // Unloads the earliest additively loaded scene of that name, retiring its roots as a single load does.
    // False (logged) for the active scene or a name not loaded.
    static bool Unload(std::string_view name);
    // The same by the handle of an additively loaded scene.
    static bool UnloadHandle(int handle);

    // The scene of the latest single load; empty name and handle 0 before any.
    static std::string ActiveSceneName();
    static int ActiveSceneHandle();
    // Makes a loaded scene (the earliest of that name) the active one; the others keep their order. False
    // when none of that name is loaded.
    static bool SetActiveScene(std::string_view name);
    // The loaded scene of that name (the earliest); handle 0 when none is.
    static SceneInfo GetSceneByName(std::string_view name);
    // The active scene first, then additive ones in load order.
    static std::vector<SceneInfo> LoadedScenes();

    // Forgets every loaded scene (a new world starts with none).
    static void Reset();
};

}  // namespace engine
