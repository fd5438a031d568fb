/*
 * Turns scene text into templates, builds all their nodes inactive, and only then retires old
 * roots and activates the new ones. Load and LoadText differ in where the text comes from, and
 * both end in Build. One process-wide list records what is loaded: slot 0 is the active scene or a
 * placeholder with handle 0, and the other loaded scenes follow, which is why the unload calls
 * search from slot 1. Roots are tied to their scene by the handle stamped on them, not by name, so
 * two loaded scenes of one name stay apart.
 */
#include "engine/content/Scenes.h"

#include <algorithm>
#include <memory>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/JsonSerializer.h"
#include "engine/content/Resources.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"

namespace engine {

namespace {

struct SceneState {
    std::vector<SceneInfo> loaded;  // the active scene first
    // Starts at 1 because 0 marks both the placeholder entry and nodes that belong to no scene.
    int nextHandle = 1;
};

// Held through a pointer that is never freed, so the list stays usable while other static objects
// are destroyed at exit.
SceneState& State() {
    static SceneState* state = new SceneState();
    return *state;
}

void Retire(Node* root) {
    root->SetActive(false);
    Destroy(root);
}

// Appends one template per entry of "nodes", in file order. error must not be null, since it is
// written without a check. After a failure roots may still hold the entries read so far; the
// callers then drop them.
bool ParseScene(std::string_view name, std::string_view text, std::vector<std::shared_ptr<Template>>& roots,
                std::string* error) {
    rapidjson::Document document;
    if (!json::Parse(text, document, error)) return false;
    if (!document.IsObject()) {
        *error = "the scene file is not a JSON object";
        return false;
    }
    if (const json::Value* stored = json::Find(document, "name")) {
        // A differing or non-string name is only logged; the scene goes by the name the caller
        // gave.
        if (!stored->IsString() || std::string_view(stored->GetString(), stored->GetStringLength()) != name)
            Log::Warning("Scenes: the file of scene '" + std::string(name) + "' carries another name");
    }
    const json::Value* nodes = json::Find(document, "nodes");
    // A file without "nodes" is a valid empty scene, and loading it in Single mode still retires
    // the old one.
    if (nodes == nullptr) return true;
    if (!nodes->IsArray()) {
        *error = "\"nodes\" is not an array";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < nodes->Size(); ++i) {
        std::string nodeError;
        auto root = Template::FromValue((*nodes)[i], std::string(name), &nodeError);
        // If the third node has no name, i is 2 and the message becomes: nodes[2]: no node "name".
        if (!root) {
            *error = "nodes[" + std::to_string(i) + "]" +
                     (nodeError.starts_with('.') || nodeError.starts_with('[') ? "" : ": ") + nodeError;
            return false;
        }
        roots.push_back(std::move(root));
    }
    return true;
}

bool ReadScene(std::string_view name, std::vector<std::shared_ptr<Template>>& roots, std::string* error) {
    const std::string package = Application::DataPath();
    if (package.empty()) {
        *error = "no application package is configured";
        return false;
    }
    // The name "menu/main" gives "/scenes/menu/main.scene.json" below the package path. It is
    // inserted unchanged, so Load has to pass it through IsValidName first.
    const auto text = ReadFile(package + "/scenes/" + std::string(name) + ".scene.json");
    if (!text) {
        *error = "no scene file";
        return false;
    }
    return ParseScene(name, *text, roots, error);
}

bool Build(std::string_view name, const std::vector<std::shared_ptr<Template>>& records, LoadMode mode);

}  // namespace

bool Scenes::Load(std::string_view name, LoadMode mode) {
    std::string error;
    std::vector<std::shared_ptr<Template>> records;
    if (!Resources::IsValidName(name))
        error = "refused scene name";
    else
        ReadScene(name, records, &error);
    // ReadScene's return value is not used: an empty error means success, so each way of failing
    // has to leave a message.
    if (!error.empty()) {
        Log::Error("Scenes: cannot load scene '" + std::string(name) + "': " + error);
        return false;
    }
    return Build(name, records, mode);
}

bool Scenes::LoadText(std::string_view name, std::string_view text, LoadMode mode) {
    std::string error;
    std::vector<std::shared_ptr<Template>> records;
    // The name does not become part of a file path here, so it only has to be non-empty.
    if (name.empty())
        error = "a scene needs a name";
    else
        ParseScene(name, text, records, &error);
    if (!error.empty()) {
        Log::Error("Scenes: cannot load scene '" + std::string(name) + "': " + error);
        return false;
    }
    return Build(name, records, mode);
}

namespace {

bool Build(std::string_view name, const std::vector<std::shared_ptr<Template>>& records, LoadMode mode) {
    std::string error;
    World& world = World::Current();
    // Copied before anything is built, so the new roots are not among those retired. Refs are held
    // because retiring one root may run code that removes another.
    std::vector<Ref<Node>> oldRoots(world.Roots().begin(), world.Roots().end());

    // Everything is built inactive first: a failure then leaves the world as it was and has run no moment.
    std::vector<Node*> built;
    for (const auto& record : records) {
        Node* root = record->BuildInactive(nullptr, false, record->Root().name, &error);
        if (root == nullptr) {
            for (Node* node : built) DestroyImmediate(node);
            Log::Error("Scenes: cannot load scene '" + std::string(name) + "': " + error);
            return false;
        }
        built.push_back(root);
    }

    SceneState& state = State();
    // A number is taken only after every root was built, so a failed load uses none up.
    const int handle = state.nextHandle++;
    if (mode == LoadMode::Single) {
        for (auto& root : oldRoots)
            if (root && !root->SurvivesSceneLoads()) Retire(root.Get());
        // The entries of additive scenes go too. Roots that survive keep their old handle, which
        // then matches no entry.
        state.loaded.clear();
        state.loaded.push_back({std::string(name), handle});
    } else {
        // Loading "a" and then "b" additively into an empty list gives handles 0, 1, 2, with the
        // placeholder in front. Without it "a" would fill the active slot and Unload would not
        // find it.
        if (state.loaded.empty()) state.loaded.push_back({std::string(), 0});  // no active scene yet
        state.loaded.push_back({std::string(name), handle});
    }
    // The list and the handles are set before activation, so a creation moment that asks for them
    // gets the new scene's values.
    for (Node* root : built) root->SetSceneHandle(handle);

    // Creation moments may change the world; each root is checked before it is activated.
    std::vector<Ref<Node>> roots(built.begin(), built.end());
    for (size_t i = 0; i < roots.size(); ++i)
        if (roots[i]) records[i]->Activate(roots[i].Get());
    return true;
}

}  // namespace

bool Scenes::Unload(std::string_view name) {
    SceneState& state = State();
    // Slot 0 is skipped to keep the active scene from being unloaded. For an empty list the offset
    // is 0, because begin() + 1 would lie past the end.
    const auto it = std::find_if(state.loaded.begin() + (state.loaded.empty() ? 0 : 1), state.loaded.end(),
                                 [&](const SceneInfo& scene) { return scene.name == name; });
    if (it == state.loaded.end()) {
        Log::Warning("Scenes: cannot unload '" + std::string(name) +
                     "': no additively loaded scene of that name");
        return false;
    }
    return UnloadHandle(it->handle);
}

bool Scenes::UnloadHandle(int handle) {
    SceneState& state = State();
    const auto it = std::find_if(state.loaded.begin() + (state.loaded.empty() ? 0 : 1), state.loaded.end(),
                                 [&](const SceneInfo& scene) { return scene.handle == handle; });
    // Handle 0 is refused outright: nodes made by code carry it, and the loop below would retire
    // them.
    if (handle == 0 || it == state.loaded.end()) {
        Log::Warning("Scenes: cannot unload scene handle " + std::to_string(handle) +
                     ": no additively loaded scene has it");
        return false;
    }
    // Removed before the roots are retired, so code run by their deactivation finds the scene
    // already unloaded.
    state.loaded.erase(it);
    World& world = World::Current();
    std::vector<Ref<Node>> roots(world.Roots().begin(), world.Roots().end());
    for (auto& root : roots)
        if (root && root->SceneHandle() == handle && !root->SurvivesSceneLoads()) Retire(root.Get());
    return true;
}

std::string Scenes::ActiveSceneName() {
    const SceneState& state = State();
    return state.loaded.empty() ? std::string() : state.loaded.front().name;
}

// While only additive scenes are loaded the front entry is the placeholder, so this gives 0 just
// as for an empty list.
int Scenes::ActiveSceneHandle() {
    const SceneState& state = State();
    return state.loaded.empty() ? 0 : state.loaded.front().handle;
}

bool Scenes::SetActiveScene(std::string_view name) {
    auto& loaded = State().loaded;
    const auto it = std::find_if(loaded.begin(), loaded.end(), [&](const SceneInfo& scene) {
        return scene.handle != 0 && scene.name == name;
    });
    if (it == loaded.end()) return false;
    // Moves the found entry to the front and shifts those before it back by one: A, B, C with C
    // chosen becomes C, A, B. A is then no longer in slot 0 and can be unloaded.
    std::rotate(loaded.begin(), it, it + 1);
    // The mark of "no active scene yet" goes once there is one.
    std::erase_if(loaded, [](const SceneInfo& scene) { return scene.handle == 0; });
    return true;
}

SceneInfo Scenes::GetSceneByName(std::string_view name) {
    for (const SceneInfo& scene : State().loaded)
        if (scene.handle != 0 && scene.name == name) return scene;
    return {};
}

std::vector<SceneInfo> Scenes::LoadedScenes() {
    std::vector<SceneInfo> scenes;
    // The placeholder is left out, so while no scene is active the first entry is just the
    // earliest additive one.
    for (const SceneInfo& scene : State().loaded)
        if (scene.handle != 0) scenes.push_back(scene);
    return scenes;
}

// Touches no nodes. Handles start from 1 again, so a handle kept from before can match a later
// scene.
void Scenes::Reset() {
    State() = SceneState();
}

}  // namespace engine
