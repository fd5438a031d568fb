/*
 * Runs the asynchronous loads of the addressable system. An operation is tracked in the shared
 * State from Start on, executes from the AsyncQueue or at once, ends through Complete, which calls
 * those who wait on it, and is torn down when its last reference goes. Provider loads are shared
 * through a cache by location and type, and start their dependencies as a group that completes
 * when all of them are done. Instances and scenes are built on top of such loads. Waiting
 * synchronously steps the same operations by hand, in the order of their dependencies.
 */
#include "engine/addressables/detail/Operations.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

#include "engine/addressables/SceneProvider.h"
#include "engine/content/Template.h"
#include "engine/core/Asset.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"

namespace engine::detail {

namespace {

// Runs foreign code, such as callbacks, wait hooks and a provider's Release, and logs what it
// throws, so that one failure does not skip the remaining callbacks or the cleanup that follows.
template <typename Fn>
void Guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(std::string("Addressables: ") + what + " threw: " + e.what());
    } catch (...) {
        Log::Exception(std::string("Addressables: ") + what + " threw an unknown exception");
    }
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

AddressablesState& State() {
    static auto* state = new AddressablesState();
    return *state;
}

uint64_t Track(std::shared_ptr<Operation> operation) {
    AddressablesState& state = State();
    const uint64_t serial = state.nextSerial++;
    // The list owns the operation, so it lives until its last reference is released even when
    // nobody else holds a pointer to it. The caches keep raw pointers and rely on this.
    state.live.emplace(serial, std::move(operation));
    return serial;
}

void Untrack(uint64_t serial) {
    State().live.erase(serial);
}

// Operation

void Operation::Start(bool executeNow) {
    serial_ = Track(shared_from_this());
    if (executeNow) {
        RunExecute();
        return;
    }
    // The weak pointer lets an operation released before the next pass go without being run.
    AsyncQueue::Post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->RunExecute();
    });
}

void Operation::RunExecute() {
    // A synchronous wait may have run the operation before its posted call arrives; the second run
    // must do nothing.
    if (executed_ || destroyed_) return;
    executed_ = true;
    auto self = shared_from_this();
    try {
        Execute();
    } catch (const std::exception& e) {
        // Without effect when Execute completed the operation before it threw, since the first
        // Complete counts.
        Complete(nullptr, false, {e.what(), nullptr});
    } catch (...) {
        Complete(nullptr, false, {"unknown exception", nullptr});
    }
}

float Operation::PercentComplete() const {
    return done_ ? 1.0f : Clamp01(Progress());
}

void Operation::AddCompleted(std::function<void(const OperationHandle&)> callback) {
    if (!callback || destroyed_) return;
    // A late subscriber is called before AddCompleted returns, so callers must have their own
    // state ready by then.
    if (done_) {
        Guarded("a completion callback", [&] { callback(OperationHandle(shared_from_this())); });
        return;
    }
    completed_.push_back(std::move(callback));
}

void Operation::AddDestroyed(std::function<void(const OperationHandle&)> callback) {
    if (!callback || destroyed_) return;
    destroyedCallbacks_.push_back(std::move(callback));
}

// Walks depth first with its own stack: an operation is pushed back as expanded below those it
// waits on, and visited when it comes up again. If A waits on B and C, and B on C, the order is C,
// B, A. In a loop an operation already seen is not pushed again, so the walk ends.
template <typename Visit>
void Operation::ForEachPending(Visit&& visit) {
    std::unordered_set<const Operation*> seen;
    std::vector<std::pair<Operation*, bool>> stack{{this, false}};  // bool: what it waits on is visited
    std::vector<Operation*> waited;
    while (!stack.empty()) {
        const auto [operation, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            visit(*operation);
            continue;
        }
        // An operation can be on the stack twice before its first turn, as C is in the example
        // above; the second turn is skipped.
        if (!seen.insert(operation).second) continue;
        stack.emplace_back(operation, true);
        waited.clear();
        operation->WaitingOn(waited);
        // Pushed in reverse, so the first one waited on is popped first.
        for (auto it = waited.rbegin(); it != waited.rend(); ++it)
            if (!(*it)->done_ && !(*it)->destroyed_ && !seen.contains(*it)) stack.emplace_back(*it, false);
    }
}

bool Operation::WaitsOn(const Operation& target) {
    bool found = false;
    std::vector<Operation*> waited;
    ForEachPending([&](Operation& operation) {
        waited.clear();
        operation.WaitingOn(waited);
        // WaitingOn also lists finished operations, which is why the target's own state is tested
        // at the end.
        found = found || std::find(waited.begin(), waited.end(), &target) != waited.end();
    });
    return found && !target.done_ && !target.destroyed_;
}

// Works in rounds: run or step what is pending, dependencies first, then one round of the queue.
// It ends when this operation is done or destroyed, when a round moves nothing, or after
// kMaxWaitSteps rounds. The result is false when it is still not done.
bool Operation::WaitForCompletion() {
    auto self = shared_from_this();
    std::vector<std::shared_ptr<Operation>> pending;  // held: a step may release what it steps
    for (int step = 0; !done_ && !destroyed_ && step < kMaxWaitSteps; ++step) {
        pending.clear();
        // Collected anew in each round, because executing an operation can start dependencies that
        // were not there before.
        ForEachPending([&](Operation& operation) { pending.push_back(operation.shared_from_this()); });
        bool moved = false;
        for (const std::shared_ptr<Operation>& operation : pending) {
            if (done_ || destroyed_) break;
            // An earlier step of this round may have finished or destroyed it.
            if (operation->done_ || operation->destroyed_) continue;
            if (!operation->executed_) {
                operation->RunExecute();
                moved = true;
            } else {
                // WaitStep stands first so that it is called even when something has moved
                // already; the queue round below is written the same way for the same reason.
                moved = operation->WaitStep() || moved;
            }
        }
        if (done_ || destroyed_) break;
        moved = AsyncQueue::RunRound() || moved;
        if (!moved) break;  // nothing can move it: a provider that never completes
    }
    return done_;
}

void Operation::Complete(OperationResult result, bool success, OperationError error) {
    if (done_ || destroyed_) return;
    auto self = shared_from_this();
    // Set before any callback runs: a nested Complete returns at once, and a callback added from
    // inside a callback is called directly instead of being put in a list nobody reads again.
    done_ = true;
    status_ = success ? OperationStatus::Succeeded : OperationStatus::Failed;
    result_ = std::move(result);
    error_ = std::move(error);
    // Comes before the callbacks, so they find the hooks cleared and a loaded object already
    // registered in State.
    OnCompletedHook();
    std::vector<std::function<void(const OperationHandle&)>> callbacks;
    // The callbacks run from a local list, since one of them may release the last reference, which
    // clears completed_.
    callbacks.swap(completed_);
    const OperationHandle handle(self);
    for (auto& callback : callbacks) Guarded("a completion callback", [&] { callback(handle); });
}

void Operation::ReleaseLast() {
    if (destroyed_) {
        Log::Error("Addressables: release of an operation that was destroyed already");
        return;
    }
    // Release comes here with a count of 1 or less, so normally this takes it to 0 and the
    // teardown follows.
    if (--referenceCount_ > 0) return;
    auto self = shared_from_this();  // the tracking list lets go below
    // Set before the callbacks, so handles to this operation are already invalid in them and a
    // further release is logged instead of tearing it down twice.
    destroyed_ = true;
    std::vector<std::function<void(const OperationHandle&)>> callbacks;
    callbacks.swap(destroyedCallbacks_);
    const OperationHandle handle(self);
    for (auto& callback : callbacks) Guarded("a destroyed callback", [&] { callback(handle); });
    // Must come before result_ is cleared, because a provider's Release is given the result.
    Destroy();
    completed_.clear();
    result_ = {};
    Untrack(serial_);
}

void Operation::ReleaseAll() {
    if (destroyed_) return;
    // Leaves exactly one reference, so the Release below takes the path that destroys the
    // operation.
    referenceCount_ = 1;
    Release();
}

// FixedOperation

void FixedOperation::Execute() {
    Complete(nullptr, success_, {message_, nullptr});
}

// GroupOperation

std::string GroupOperation::DebugName() const {
    return "Dependencies(" + std::to_string(operations_.size()) + ")";
}

// Failed operations yield an empty result instead of being left out, so index i still belongs to
// dependency i.
void GroupOperation::Results(std::vector<OperationResult>& results) const {
    results.clear();
    results.reserve(operations_.size());
    for (const auto& operation : operations_)
        results.push_back(operation->Status() == OperationStatus::Succeeded ? operation->Result()
                                                                            : OperationResult());
}

void GroupOperation::Execute() {
    if (operations_.empty()) {
        Complete(nullptr, true);
        return;
    }
    // Operations that are done already call back inside this loop. If all are, the first call
    // completes the group and the later ones return early in CheckDone. The weak pointer keeps a
    // dependency from holding the group alive.
    for (const auto& operation : operations_)
        operation->AddCompleted(
            [weak = std::weak_ptr<Operation>(shared_from_this())](const OperationHandle&) {
                if (auto self = weak.lock()) static_cast<GroupOperation*>(self.get())->CheckDone();
            });
}

void GroupOperation::CheckDone() {
    if (IsDone() || IsDestroyed()) return;
    for (const auto& operation : operations_)
        if (!operation->IsDone()) return;
    // Reached only when all are done, so a failure does not end the group early. The error
    // reported is the first in the order of the list, not the first that happened.
    for (const auto& operation : operations_)
        if (operation->Status() != OperationStatus::Succeeded) {
            Complete(nullptr, false, operation->Error());
            return;
        }
    Complete(nullptr, true);
}

float GroupOperation::Progress() const {
    if (operations_.empty()) return 1.0f;
    float sum = 0.0f;
    // One finished dependency and one at 0.5 give (1.0 + 0.5) / 2 = 0.75.
    for (const auto& operation : operations_) sum += operation->PercentComplete();
    return sum / static_cast<float>(operations_.size());
}

void GroupOperation::WaitingOn(std::vector<Operation*>& operations) const {
    for (const auto& operation : operations_) operations.push_back(operation.get());
}

void GroupOperation::Destroy() {
    // Gives back the one reference per entry that StartDependencies acquired; a dependency listed
    // twice was acquired twice and is released twice.
    for (const auto& operation : operations_) operation->Release();
}

// ProviderOperation

std::string ProviderOperation::DebugName() const {
    return "Resource<" + type_->FullName() + ">(" + location_->ToString() + ")";
}

void ProviderOperation::DependencyResults(std::vector<OperationResult>& results) const {
    if (dependencies_)
        dependencies_->Results(results);
    else
        results.clear();
}

void ProviderOperation::Execute() {
    // Kept in provider_ so that Destroy releases the asset through the same provider that was
    // asked to load it.
    provider_ = Addressables::GetResourceProvider(location_->ProviderId());
    if (!provider_) {
        Complete(nullptr, false,
                 {"Addressables: no provider '" + location_->ProviderId() + "' for location '" +
                      location_->ToString() + "'",
                  location_});
        return;
    }
    if (!location_->HasDependencies()) {
        CallProvider();
        return;
    }
    dependencies_ = StartDependencies(*location_);
    // If A depends on B and B on A, A starts B, then B gets the running A from the cache. The walk
    // from B's group reaches A's group, which waits on B, so B fails here and A then fails through
    // its dependency. Setting dependencies_ to null keeps Destroy from releasing the group a
    // second time.
    if (dependencies_->WaitsOn(*this)) {
        // It would wait for itself for ever; letting go of the dependencies frees the loop of references.
        std::exchange(dependencies_, nullptr)->Release();
        Complete(nullptr, false,
                 {"Addressables: location '" + location_->ToString() + "' depends on itself", location_});
        return;
    }
    dependencies_->AddCompleted(
        [weak = std::weak_ptr<Operation>(shared_from_this())](const OperationHandle&) {
            auto self = weak.lock();
            if (!self) return;
            auto* op = static_cast<ProviderOperation*>(self.get());
            if (op->IsDone() || op->IsDestroyed()) return;
            const bool failed = op->dependencies_->Status() != OperationStatus::Succeeded;
            // A provider with this flag is called in spite of the failure and sees null in the
            // place of a failed dependency.
            const bool tolerated =
                (static_cast<uint32_t>(op->provider_->BehaviourFlags()) &
                 static_cast<uint32_t>(ProviderBehaviourFlags::CanProvideWithFailedDependencies)) != 0;
            if (failed && !tolerated) {
                op->Complete(nullptr, false,
                             {"Dependency Exception: " + op->dependencies_->Error().message, op->location_});
                return;
            }
            op->CallProvider();
        });
}

void ProviderOperation::CallProvider() {
    // From here on WaitStep may call the wait hook, which the provider sets through its handle
    // during or after Provide.
    provided_ = true;
    try {
        provider_->Provide(ProvideHandle(std::static_pointer_cast<ProviderOperation>(shared_from_this())));
    } catch (const std::exception& e) {
        Complete(nullptr, false, {e.what(), location_});
    } catch (...) {
        Complete(nullptr, false, {"unknown exception in a provider", location_});
    }
}

float ProviderOperation::Progress() const {
    const float own = progressHook_ ? Clamp01(progressHook_()) : 0.0f;
    if (!dependencies_) return own;
    // Dependencies and the provider's own work count half each: finished dependencies and own
    // progress of 0.5 give 0.75.
    return (dependencies_->PercentComplete() + own) / 2.0f;
}

void ProviderOperation::WaitingOn(std::vector<Operation*>& operations) const {
    if (dependencies_) operations.push_back(dependencies_.get());
}

bool ProviderOperation::WaitStep() {
    if (provided_ && waitHook_) {
        bool complete = false;
        Guarded("a wait hook", [&] { complete = waitHook_(); });
        // A hook that returns false counts as no movement, so the wait ends unless another
        // operation or the queue moves in the same round.
        return complete;
    }
    return false;
}

void ProviderOperation::OnCompletedHook() {
    // The hooks may capture the provider's data for this load; clearing them lets go of it as soon
    // as the load ends.
    progressHook_ = nullptr;
    waitHook_ = nullptr;
    if (Status() == OperationStatus::Succeeded)
        if (const Object* object = Result().AsObject().Get()) State().results[object->InstanceId()] = this;
}

void ProviderOperation::Destroy() {
    AddressablesState& state = State();
    progressHook_ = nullptr;
    waitHook_ = nullptr;
    // The entry may belong to a newer load: a destroyed callback runs before this and can request
    // the same location, and AcquireProviderOperation then replaces the entry. Comparing with this
    // leaves the newer one in place.
    if (auto it = state.cache.find(OperationKeyView{location_.get(), type_});
        it != state.cache.end() && it->second == this)
        state.cache.erase(it);
    if (state.lastTextKey.operation == this) state.lastTextKey.operation = nullptr;
    // Searches by operation, not by instance id, so the entry is found even when the object can no
    // longer be reached through the result.
    for (auto it = state.results.begin(); it != state.results.end();) {
        if (it->second == this)
            it = state.results.erase(it);
        else
            ++it;
    }
    // The provider lets go of its asset before the dependencies it came from are released. This
    // also runs for failed loads, with an empty result, even when Provide was never called.
    if (provider_) Guarded("a provider's Release", [&] { provider_->Release(location_.get(), Result()); });
    if (dependencies_) dependencies_->Release();
}

// InstanceOperation

std::string InstanceOperation::DebugName() const {
    return "Instance(" + location_->ToString() + ")";
}

void InstanceOperation::Execute() {
    // Goes through the shared cache, so several instances of one location use a single load and
    // hold one reference each.
    template_ = AcquireProviderOperation(location_, EngineTypes::Object());
    template_->AddCompleted([weak = std::weak_ptr<Operation>(shared_from_this())](const OperationHandle&) {
        if (auto self = weak.lock()) static_cast<InstanceOperation*>(self.get())->Build();
    });
}

void InstanceOperation::Build() {
    if (IsDone() || IsDestroyed()) return;
    if (template_->Status() != OperationStatus::Succeeded) {
        Complete(nullptr, false, template_->Error());
        return;
    }
    // Tested here and not at the start, since the template can arrive much later than the request.
    if (Player::Current() == nullptr) {
        Complete(nullptr, false, {"Addressables: cannot instantiate without a running Player", location_});
        return;
    }
    Object* original = template_->Result().AsObject().Get();
    Node* parent = parameters_.parent.Get();
    // A given position and rotation are set in world space below, so they imply world-space
    // instantiation.
    const bool worldSpace = parameters_.instantiateInWorldSpace || parameters_.setPositionRotation;
    Node* instance = nullptr;
    std::string error;
    // The loaded object can be template text, which is parsed for this instance, a parsed
    // Template, or a live Node that is copied.
    if (auto* asset = dynamic_cast<Asset*>(original); asset != nullptr && asset->TypeName() == "template") {
        const std::shared_ptr<Template> parsed = Template::Parse(asset->Text(), asset->Name(), &error);
        if (parsed) instance = Instantiate(*parsed, parent, worldSpace);
    } else if (auto* tmpl = dynamic_cast<Template*>(original)) {
        instance = Instantiate(*tmpl, parent, worldSpace);
    } else if (auto* node = dynamic_cast<Node*>(original)) {
        instance = Instantiate(*node, parent, worldSpace);
    } else {
        error = "the loaded object is no object template";
    }
    if (instance == nullptr) {
        if (error.empty()) error = "the template could not be built";
        Complete(nullptr, false,
                 {"Addressables: cannot instantiate '" + location_->ToString() + "': " + error, location_});
        return;
    }
    if (parameters_.setPositionRotation) {
        instance->GetTransform().SetPosition(parameters_.position);
        instance->GetTransform().SetRotation(parameters_.rotation);
    }
    instance_ = instance;
    if (track_) State().instances[instance->InstanceId()] = this;
    Complete(Ref<Object>(instance), true);
}

float InstanceOperation::Progress() const {
    return template_ ? template_->PercentComplete() : 0.0f;
}

void InstanceOperation::WaitingOn(std::vector<Operation*>& operations) const {
    if (template_) operations.push_back(template_.get());
}

void InstanceOperation::Destroy() {
    AddressablesState& state = State();
    // Empty when the build failed or never ran; then just the template's reference is given back.
    if (Node* instance = instance_.Get()) {
        if (auto it = state.instances.find(instance->InstanceId());
            it != state.instances.end() && it->second == this)
            state.instances.erase(it);
        // Qualified because plain Destroy would name this class's own method. The instance goes
        // before the template it was built from is released.
        if (Player::Current() != nullptr) engine::Destroy(instance);
    }
    if (template_) template_->Release();
}

// SceneLoadOperation

std::string SceneLoadOperation::DebugName() const {
    return "Scene(" + location_->ToString() + ")";
}

SceneInstance SceneLoadOperation::Scene() const {
    const auto scene = Result().As<SceneInstance>();
    // A load that failed or is still running gives the empty instance.
    return scene ? *scene : SceneInstance();
}

void SceneLoadOperation::Execute() {
    if (!location_->HasDependencies()) {
        LoadScene();
        return;
    }
    dependencies_ = StartDependencies(*location_);
    dependencies_->AddCompleted(
        [weak = std::weak_ptr<Operation>(shared_from_this())](const OperationHandle&) {
            auto self = weak.lock();
            if (!self) return;
            auto* op = static_cast<SceneLoadOperation*>(self.get());
            // Unlike a provider load, a scene load has no flag to go on after a failed dependency.
            if (op->dependencies_->Status() != OperationStatus::Succeeded) {
                op->Complete(nullptr, false,
                             {"Dependency Exception: " + op->dependencies_->Error().message, op->location_});
                return;
            }
            op->LoadScene();
        });
}

void SceneLoadOperation::LoadScene() {
    if (IsDone() || IsDestroyed()) return;
    std::vector<OperationResult> results;
    if (dependencies_) dependencies_->Results(results);
    std::string error;
    std::optional<SceneInstance> scene =
        SceneProvider::ProvideScene(*location_, results, mode_, activateOnLoad_, &error);
    if (!scene) {
        Complete(nullptr, false, {error, location_});
        return;
    }
    // The result shares its state with copies of the instance, so activating a copy later shows
    // here too.
    Complete(std::make_shared<SceneInstance>(std::move(*scene)), true);
}

float SceneLoadOperation::Progress() const {
    // Finished dependencies give 0.9; the rest is reached when the scene is there and the
    // operation is done.
    return dependencies_ ? dependencies_->PercentComplete() * 0.9f : 0.0f;
}

void SceneLoadOperation::WaitingOn(std::vector<Operation*>& operations) const {
    if (dependencies_) operations.push_back(dependencies_.get());
}

void SceneLoadOperation::Destroy() {
    if (dependencies_) dependencies_->Release();
}

// SceneUnloadOperation

std::string SceneUnloadOperation::DebugName() const {
    return "UnloadScene(" + (load_ ? load_->DebugName() : scene_.Name()) + ")";
}

void SceneUnloadOperation::Execute() {
    // A load still running is waited for, because its scene is not known yet. One that is
    // destroyed is not asked, and scene_ is used as it stands.
    if (!load_ || load_->IsDone() || load_->IsDestroyed()) {
        Unload();
        return;
    }
    load_->AddCompleted([weak = std::weak_ptr<Operation>(shared_from_this())](const OperationHandle&) {
        if (auto self = weak.lock()) static_cast<SceneUnloadOperation*>(self.get())->Unload();
    });
}

void SceneUnloadOperation::Unload() {
    if (IsDone() || IsDestroyed()) return;
    // A failed load gives the empty instance here, for which ReleaseScene reports that there is no
    // scene to unload.
    if (load_ && !load_->IsDestroyed()) scene_ = load_->Scene();
    std::string error;
    const bool unloaded = SceneProvider::ReleaseScene(scene_, &error);
    Complete(std::make_shared<SceneInstance>(scene_), unloaded, {unloaded ? std::string() : error, nullptr});
    // Tested again because a callback run by Complete may have released the load itself.
    if (autoRelease_ && load_ && !load_->IsDestroyed()) load_->Release();
    load_.reset();
}

void SceneUnloadOperation::WaitingOn(std::vector<Operation*>& operations) const {
    if (load_) operations.push_back(load_.get());
}

// Shared loads

bool OperationKeyEqual::operator()(const OperationKeyView& a, const OperationKeyView& b) const {
    // Compares contents, so two location objects that describe the same thing share one load. The
    // type is part of the key: the same location requested as another type is a separate
    // operation. The tests on types and pointers come first because they are the cheapest.
    if (a.type != b.type) return false;
    if (a.location == b.location) return true;
    return a.location->InternalId() == b.location->InternalId() &&
           a.location->ProviderId() == b.location->ProviderId() &&
           a.location->ResourceType() == b.location->ResourceType() &&
           a.location->DependencyHashCode() == b.location->DependencyHashCode();
}

size_t OperationKeyHash::operator()(const OperationKeyView& key) const {
    // The step through uint32_t avoids sign extension: a hash of -1 becomes 4294967295.
    return static_cast<size_t>(static_cast<uint32_t>(key.location->Hash(key.type)));
}

// The caller gets one reference in either case and must release it: a cached operation is given
// another, a new one starts with a count of 1.
std::shared_ptr<ProviderOperation> AcquireProviderOperation(const LocationPtr& location, const Type* type) {
    AddressablesState& state = State();
    if (auto it = state.cache.find(OperationKeyView{location.get(), type});
        it != state.cache.end() && !it->second->IsDestroyed()) {
        it->second->AddReference();
        return std::static_pointer_cast<ProviderOperation>(it->second->shared_from_this());
    }
    auto operation = std::make_shared<ProviderOperation>(location, type);
    // Entered before the operation runs, so a dependency that leads back to this location finds it
    // instead of starting an endless chain of loads. The raw pointer stays valid because Start
    // puts the operation in the tracking list, and Destroy removes the entry.
    state.cache[OperationKey{location, type}] = operation.get();
    // Posted, not executed here, so a long chain of dependencies does not nest calls.
    operation->Start();
    return operation;
}

std::shared_ptr<GroupOperation> StartDependencies(const IResourceLocation& location) {
    std::vector<std::shared_ptr<Operation>> operations;
    for (const LocationPtr& dependency : location.Dependencies()) {
        const std::shared_ptr<IResourceProvider> provider =
            Addressables::GetResourceProvider(dependency->ProviderId());
        // The provider decides the type its asset is loaded as. Without a provider the location's
        // type serves as the key, and the operation itself reports the missing provider when it
        // runs.
        const Type* type = provider ? provider->GetDefaultType(*dependency) : dependency->ResourceType();
        operations.push_back(AcquireProviderOperation(dependency, type));
    }
    auto group = std::make_shared<GroupOperation>(std::move(operations));
    // Executing a group just subscribes to its members, so it can run at once. The group returned
    // may be done already, when all the dependencies were loaded before; its one reference belongs
    // to the caller.
    group->Start(true);
    return group;
}

}  // namespace engine::detail
