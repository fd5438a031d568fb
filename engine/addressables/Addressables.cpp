/*
 * Answers asset, instance and scene requests by resolving a key to a location and starting or
 * sharing an operation for it, returned as a handle. Locators are asked in the order they were
 * added, and a failed lookup also returns a handle, to an operation with a fixed failure.
 * Everything works on the one state behind State(), where locators and locationMaps are parallel
 * lists and lastTextKey remembers the latest text lookup. A change of locators must keep the lists
 * in step, clear that memo and raise locatorsVersion_.
 */
#include "engine/addressables/Addressables.h"

#include <algorithm>

#include "engine/addressables/detail/Operations.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace engine {

namespace {

using detail::State;

// Wraps an outcome known beforehand in an operation, so callers handle it through a handle like
// any other.
OperationHandle StartFixed(std::string name, bool success, std::string message) {
    auto operation = std::make_shared<detail::FixedOperation>(std::move(name), success, std::move(message));
    operation->Start();
    return OperationHandle(operation);
}

OperationHandle NoLocation(const ResourceKey& key, const Type* type) {
    const std::string typeName = type != nullptr ? type->FullName() : std::string("any type");
    return StartFixed("InvalidKey(" + key.ToString() + ")", false,
                      "Addressables: no location for key '" + key.ToString() + "' of type " + typeName);
}

// The first location of the key (a ResourceKey or a text) that suits type, from the first locator holding
// one: in place in a location map (the common case: no list to fill, no pointer copied), else in holder.
// Null when there is none.
template <typename Key>
const LocationPtr* FirstLocation(const Key& key, const Type* type, LocationPtr& holder) {
    const detail::AddressablesState& state = State();
    // The same index means the same locator in both lists. The map entry is null for a locator
    // that is no ResourceLocationMap, which is then asked through Locate.
    for (size_t i = 0; i < state.locators.size(); ++i) {
        if (const ResourceLocationMap* map = state.locationMaps[i]) {
            // The address returned points into the map's own list, so it must be used before the
            // locators change.
            if (const auto list = map->Find(key))
                for (const LocationPtr& location : *list)
                    if (LocationTypeSuits(type, location->ResourceType())) return &location;
            // The map has been searched completely, so the general path below would find nothing
            // more in it.
            continue;
        }
        std::vector<LocationPtr> locations;
        if (state.locators[i]->Locate(ResourceKey(key), type, locations) && !locations.empty()) {
            // The local vector ends with this iteration, so the location is copied to the caller's
            // holder, which must outlive the returned pointer.
            holder = locations.front();
            return &holder;
        }
    }
    return nullptr;
}

// Returns its own copy, so the result stays usable even if the locators change later.
LocationPtr FirstLocation(const ResourceKey& key, const Type* type) {
    LocationPtr holder;
    const LocationPtr* found = FirstLocation(key, type, holder);
    return found != nullptr ? *found : nullptr;
}

std::shared_ptr<detail::SceneLoadOperation> FindSceneLoad(const SceneInstance& scene) {
    for (const auto& [serial, operation] : State().live) {
        auto load = std::dynamic_pointer_cast<detail::SceneLoadOperation>(operation);
        // Only a finished, undestroyed load is compared. The search runs over all live operations,
        // so its cost grows with their number.
        if (load && !load->IsDestroyed() && load->IsDone() && load->Scene() == scene) return load;
    }
    return nullptr;
}

}  // namespace

InstantiationParameters InstantiationParameters::Under(Ref<Node> parent, bool instantiateInWorldSpace) {
    InstantiationParameters parameters;
    parameters.parent = std::move(parent);
    parameters.instantiateInWorldSpace = instantiateInWorldSpace;
    return parameters;
}

InstantiationParameters InstantiationParameters::At(glm::vec3 position, glm::quat rotation,
                                                    Ref<Node> parent) {
    InstantiationParameters parameters;
    parameters.parent = std::move(parent);
    // Marks position and rotation as given; Under leaves this flag at its default.
    parameters.setPositionRotation = true;
    parameters.position = position;
    parameters.rotation = rotation;
    return parameters;
}

OperationHandle Addressables::InitializeAsync() {
    return StartFixed("Initialization", true, {});
}

void Addressables::AddResourceProvider(std::shared_ptr<IResourceProvider> provider) {
    if (provider) State().providers.push_back(std::move(provider));
}

// If two providers share an id, the one added first is returned.
std::shared_ptr<IResourceProvider> Addressables::GetResourceProvider(std::string_view providerId) {
    for (const auto& provider : State().providers)
        if (provider->ProviderId() == providerId) return provider;
    return nullptr;
}

std::vector<std::shared_ptr<IResourceProvider>> Addressables::ResourceProviders() {
    return State().providers;
}

void Addressables::ClearResourceLocators() {
    State().locators.clear();
    State().locationMaps.clear();
    // A remembered text key would otherwise still be answered from locators that are gone.
    State().lastTextKey.operation = nullptr;
    ++locatorsVersion_;
}

void Addressables::AddResourceLocator(std::shared_ptr<IResourceLocator> locator) {
    if (!locator) return;
    detail::AddressablesState& state = State();
    state.locationMaps.reserve(state.locators.size() + 1);  // both grow together or neither does
    state.locators.reserve(state.locators.size() + 1);
    // The cast must come before the move in the next statement, which empties locator. The plain
    // pointer stays valid because locators holds the shared owner.
    state.locationMaps.push_back(dynamic_cast<const ResourceLocationMap*>(locator.get()));
    state.locators.push_back(std::move(locator));
    state.lastTextKey.operation = nullptr;
    ++locatorsVersion_;
}

std::vector<std::shared_ptr<IResourceLocator>> Addressables::ResourceLocators() {
    return State().locators;
}

// Stops at the first locator that answers true, so locations from different locators are not
// merged.
bool Addressables::Locate(const ResourceKey& key, const Type* type, std::vector<LocationPtr>& locations) {
    for (const auto& locator : State().locators)
        if (locator->Locate(key, type, locations)) return true;
    return false;
}

void Addressables::SetInternalIdTransform(std::function<std::string(const IResourceLocation&)> transform) {
    State().transform = std::move(transform);
}

// Without a transform the location's id is used unchanged.
std::string Addressables::TransformInternalId(const IResourceLocation& location) {
    const auto& transform = State().transform;
    return transform ? transform(location) : location.InternalId();
}

OperationHandle Addressables::LoadAssetAsync(const ResourceKey& key, const Type* type) {
    LocationPtr holder;
    const LocationPtr* location = FirstLocation(key, type, holder);
    if (location == nullptr) return NoLocation(key, type);
    return LoadAssetAsync(*location, type);
}

OperationHandle Addressables::LoadAssetAsyncByText(std::string_view key, const Type* type) {
    detail::AddressablesState::TextKeyMemo& memo = State().lastTextKey;
    // Repeated loads of the same text skip the lookup. The type is compared as passed, so null and
    // Object are different entries here although both load as Object. The memo holds a plain
    // pointer, which must be cleared before its operation goes away.
    if (memo.operation != nullptr && memo.type == type && memo.key == key) {
        // The repeat shares the operation, so it adds a reference of its own to be released later.
        memo.operation->AddReference();
        return OperationHandle(memo.operation->shared_from_this());
    }
    LocationPtr holder;
    const LocationPtr* location = FirstLocation(key, type, holder);
    if (location == nullptr) return NoLocation(ResourceKey(key), type);
    std::shared_ptr<detail::ProviderOperation> operation =
        detail::AcquireProviderOperation(*location, type != nullptr ? type : EngineTypes::Object());
    // Written only after a successful lookup, so failures are looked up again each time, and
    // before the return moves operation away.
    memo.key.assign(key);
    memo.type = type;
    memo.operation = operation.get();
    return OperationHandle(std::move(operation));
}

OperationHandle Addressables::LoadAssetAsync(const LocationPtr& location, const Type* type) {
    // A null location becomes a failed handle, so the provider operation is never asked for one.
    if (!location) return StartFixed("InvalidLocation", false, "Addressables: no location to load");
    return OperationHandle(
        detail::AcquireProviderOperation(location, type != nullptr ? type : EngineTypes::Object()));
}

bool Addressables::Release(const Object* asset) {
    auto& results = State().results;
    // Results are found by the asset's instance id. A null asset takes the same path as an unknown
    // one: a warning and false.
    const auto it = asset != nullptr ? results.find(asset->InstanceId()) : results.end();
    if (it == results.end()) {
        Log::Warning(
            "Addressables: Release of an object the addressable system did not load; nothing is released");
        return false;
    }
    it->second->Release();
    return true;
}

OperationHandle Addressables::InstantiateAsync(const ResourceKey& key,
                                               const InstantiationParameters& parameters, bool trackHandle) {
    // The null type accepts a location of any type.
    const LocationPtr location = FirstLocation(key, nullptr);
    if (!location) return NoLocation(key, nullptr);
    auto operation = std::make_shared<detail::InstanceOperation>(location, parameters, trackHandle);
    operation->Start();
    return OperationHandle(operation);
}

bool Addressables::ReleaseInstance(const Node* instance) {
    if (instance == nullptr) return false;
    auto& instances = State().instances;
    const auto it = instances.find(instance->InstanceId());
    // Unlike Release, an unknown instance is reported by the return value alone, with no warning.
    if (it == instances.end()) return false;
    it->second->Release();
    return true;
}

OperationHandle Addressables::LoadSceneAsync(const ResourceKey& key, LoadMode mode, bool activateOnLoad,
                                             int /*priority*/) {
    // Asking for the SceneInstance type keeps a key that also names ordinary assets from resolving
    // to one of them.
    const LocationPtr location = FirstLocation(key, EngineTypes::SceneInstance());
    if (!location) return NoLocation(key, EngineTypes::SceneInstance());
    auto operation = std::make_shared<detail::SceneLoadOperation>(location, mode, activateOnLoad);
    operation->Start();
    return OperationHandle(operation);
}

OperationHandle Addressables::UnloadSceneAsync(const OperationHandle& sceneLoad, bool autoReleaseHandle) {
    // The handle is checked before its operation is read. A handle to some other kind of operation
    // fails the cast and ends in the same failure as an invalid one.
    auto load = sceneLoad.IsValid()
                    ? std::dynamic_pointer_cast<detail::SceneLoadOperation>(sceneLoad.Operation())
                    : nullptr;
    if (!load) return StartFixed("UnloadScene", false, "Addressables: the handle is no valid scene load");
    // The scene argument stays empty because the load operation already identifies the scene.
    auto operation = std::make_shared<detail::SceneUnloadOperation>(load, SceneInstance(), autoReleaseHandle);
    operation->Start();
    return OperationHandle(operation);
}

OperationHandle Addressables::UnloadSceneAsync(const SceneInstance& scene, bool autoReleaseHandle) {
    // A scene that was loaded through this system is unloaded through its load operation; others
    // are passed on as a bare scene.
    if (auto load = FindSceneLoad(scene)) return UnloadSceneAsync(OperationHandle(load), autoReleaseHandle);
    auto operation = std::make_shared<detail::SceneUnloadOperation>(nullptr, scene, false);
    operation->Start();
    return OperationHandle(operation);
}

size_t Addressables::TrackedOperationCount() {
    return State().live.size();
}

void Addressables::LogTrackedOperations() {
    for (const auto& [serial, operation] : State().live)
        Log::Warning(operation->DebugName() + "  reference count " +
                     std::to_string(operation->ReferenceCount()));
}

void Addressables::ReleaseAllOperations() {
    std::vector<std::shared_ptr<detail::Operation>> operations;
    // Releasing may remove entries from live, so the operations are copied first. The shared
    // pointers also keep each one alive until the loop is over.
    for (const auto& [serial, operation] : State().live) operations.push_back(operation);
    for (const auto& operation : operations) operation->ReleaseAll();
}

void Addressables::Reset() {
    // Operations are released first, while providers, caches and result tables are still in place
    // for whatever their release needs.
    ReleaseAllOperations();
    detail::AddressablesState& state = State();
    state.providers.clear();
    state.locators.clear();
    state.locationMaps.clear();
    state.lastTextKey.operation = nullptr;
    // The version goes up and is not reset, so a number remembered from before can't match the
    // emptied state.
    ++locatorsVersion_;
    state.transform = nullptr;
    state.cache.clear();
    state.instances.clear();
    state.results.clear();
}

}  // namespace engine
