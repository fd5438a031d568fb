#pragma once
// The addressable asset system: keys are located through the installed locators, locations are loaded by
// the registered providers after their dependencies, and every load, instance and scene is an operation
// handle (engine/addressables/OperationHandle.h). Loads of one location for one type share one operation.
// Process-wide; main thread only.
//
//   engine::Addressables::AddResourceProvider(std::make_shared<MyProvider>());
//   engine::Addressables::AddResourceLocator(map);
//   engine::OperationHandle h = engine::Addressables::LoadAssetAsync("assets/ui/title.txt",
//                                                                    engine::EngineTypes::TextAsset());
//   h.OnCompleted([](const engine::OperationHandle& done) { ... done.Result().Get<engine::Asset>() ... });
//   ...
//   h.Release();

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/ResourceKey.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/ResourceLocator.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"
#include "engine/core/Object.h"

namespace engine {

class Node;

// Where an instance goes. Without setPositionRotation the template's own placement is kept: as local
// placement under parent, or as world placement with instantiateInWorldSpace.
struct InstantiationParameters {
    Ref<Node> parent;
    bool instantiateInWorldSpace = false;
    bool setPositionRotation = false;
    glm::vec3 position{0.0f};                    // world placement, with setPositionRotation
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z

    static InstantiationParameters Under(Ref<Node> parent, bool instantiateInWorldSpace);
    static InstantiationParameters At(glm::vec3 position, glm::quat rotation, Ref<Node> parent = {});
};

class Addressables {
  public:
    static constexpr int kDefaultScenePriority = 100;

    // Completes in the next pass; the system needs nothing else before loads.
    static OperationHandle InitializeAsync();

    // Providers are found by ProviderId(), the first one added winning. Adding one twice lists it twice.
    static void AddResourceProvider(std::shared_ptr<IResourceProvider> provider);
    static std::shared_ptr<IResourceProvider> GetResourceProvider(std::string_view providerId);
    static std::vector<std::shared_ptr<IResourceProvider>> ResourceProviders();

    // Locators are asked in the order they were added.
    static void ClearResourceLocators();
    static void AddResourceLocator(std::shared_ptr<IResourceLocator> locator);
    static std::vector<std::shared_ptr<IResourceLocator>> ResourceLocators();
    // Changes whenever the locators do: a key located before may be located elsewhere since.
    static uint64_t LocatorsVersion() { return locatorsVersion_; }
    // The first locator that holds locations of the key for the type fills locations; false when none does.
    static bool Locate(const ResourceKey& key, const Type* type, std::vector<LocationPtr>& locations);

    // Providers open what TransformInternalId gives: the location's internal id, or what the installed
    // transform makes of the location.
    static void SetInternalIdTransform(std::function<std::string(const IResourceLocation&)> transform);
    static std::string TransformInternalId(const IResourceLocation& location);

    // Loads the first location of the key that suits type (null: any). A key without one gives an
    // operation that fails in the next pass.
    static OperationHandle LoadAssetAsync(const ResourceKey& key, const Type* type);
    static OperationHandle LoadAssetAsync(const LocationPtr& location, const Type* type);
    // The same for a text key, looked up without making a ResourceKey: the path of callers that load
    // by text often (handle tables, loaders).
    static OperationHandle LoadAssetAsyncByText(std::string_view key, const Type* type);
    // Releases one reference of the operation that yielded this object; false (logged) when none did.
    static bool Release(const Object* asset);
    static void Release(const OperationHandle& handle) { handle.Release(); }

    // Loads the key's object template and instantiates it (the operation's result is the new engine::Node).
    // Releasing the operation destroys the instance and releases the template. With trackHandle the instance
    // can be released by itself (ReleaseInstance).
    static OperationHandle InstantiateAsync(const ResourceKey& key,
                                            const InstantiationParameters& parameters = {},
                                            bool trackHandle = true);
    // True, and the tracked instance's operation released, for an instance made with trackHandle; false for
    // anything else, which is left as it is.
    static bool ReleaseInstance(const Node* instance);

    // Loads the key's scene (its location of type engine.SceneInstance) with engine::Scenes: from the
    // bundle among its dependencies, or else from the application package. The result is a SceneInstance;
    // with activateOnLoad false the scene is built when the instance is activated. Priority is kept for
    // callers and has no effect here: loads run one after another.
    static OperationHandle LoadSceneAsync(const ResourceKey& key, LoadMode mode = LoadMode::Single,
                                          bool activateOnLoad = true, int priority = kDefaultScenePriority);
    // Unloads the scene of a scene load. With autoReleaseHandle the load's handle is released once the
    // unload has run (whether it succeeded or not). The operation fails when engine::Scenes refuses.
    static OperationHandle UnloadSceneAsync(const OperationHandle& sceneLoad, bool autoReleaseHandle = true);
    // The same by scene instance; one not loaded through the system is unloaded without a handle to release.
    static OperationHandle UnloadSceneAsync(const SceneInstance& scene, bool autoReleaseHandle = true);

    // Operations still holding references, and the log of them: one line "<operation>  reference count <n>"
    // per operation, as a warning.
    static size_t TrackedOperationCount();
    static void LogTrackedOperations();
    // Releases every tracked operation until it is destroyed (teardown).
    static void ReleaseAllOperations();

    // Releases everything and forgets providers, locators and the transform (teardown and tests).
    static void Reset();

  private:
    static inline uint64_t locatorsVersion_ = 0;
};

}  // namespace engine
