#pragma once
// The operations behind OperationHandle, and the addressable system's process-wide state. Used only inside
// engine/addressables/.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/ResourceProvider.h"
#include "engine/addressables/detail/Operation.h"
#include "engine/content/Scenes.h"

namespace engine::detail {

// Completes in its pass with a fixed outcome (initialisation, a key without a location).
class FixedOperation : public Operation {
  public:
    FixedOperation(std::string name, bool success, std::string message)
        : name_(std::move(name)), success_(success), message_(std::move(message)) {}
    std::string DebugName() const override { return name_; }

  protected:
    void Execute() override;

  private:
    std::string name_;
    bool success_;
    std::string message_;
};

// The dependencies of a location: one operation per dependency, done when all are.
class GroupOperation : public Operation {
  public:
    explicit GroupOperation(std::vector<std::shared_ptr<Operation>> operations)
        : operations_(std::move(operations)) {}
    std::string DebugName() const override;
    // The results in order; null for one that failed.
    void Results(std::vector<OperationResult>& results) const;

  protected:
    void Execute() override;
    float Progress() const override;
    void WaitingOn(std::vector<Operation*>& operations) const override;
    void Destroy() override;

  private:
    void CheckDone();
    std::vector<std::shared_ptr<Operation>> operations_;  // each holds a reference
};

class ProviderOperation : public Operation {
  public:
    ProviderOperation(LocationPtr location, const Type* type) : location_(std::move(location)), type_(type) {}
    std::string DebugName() const override;

    const LocationPtr& Location() const { return location_; }
    const Type* RequestedType() const { return type_; }
    void DependencyResults(std::vector<OperationResult>& results) const;
    void SetProgressHook(std::function<float()> hook) { progressHook_ = std::move(hook); }
    void SetWaitHook(std::function<bool()> hook) { waitHook_ = std::move(hook); }

  protected:
    void Execute() override;
    float Progress() const override;
    void WaitingOn(std::vector<Operation*>& operations) const override;
    bool WaitStep() override;
    void Destroy() override;
    void OnCompletedHook() override;

  private:
    void CallProvider();

    LocationPtr location_;
    const Type* type_;
    std::shared_ptr<IResourceProvider> provider_;
    std::shared_ptr<GroupOperation> dependencies_;
    std::function<float()> progressHook_;
    std::function<bool()> waitHook_;
    bool provided_ = false;
};

class InstanceOperation : public Operation {
  public:
    InstanceOperation(LocationPtr location, InstantiationParameters parameters, bool track)
        : location_(std::move(location)), parameters_(std::move(parameters)), track_(track) {}
    std::string DebugName() const override;

  protected:
    void Execute() override;
    float Progress() const override;
    void WaitingOn(std::vector<Operation*>& operations) const override;
    void Destroy() override;

  private:
    void Build();

    LocationPtr location_;
    InstantiationParameters parameters_;
    bool track_;
    std::shared_ptr<Operation> template_;  // holds a reference
    Ref<Node> instance_;
};

class SceneLoadOperation : public Operation {
  public:
    SceneLoadOperation(LocationPtr location, LoadMode mode, bool activateOnLoad)
        : location_(std::move(location)), mode_(mode), activateOnLoad_(activateOnLoad) {}
    std::string DebugName() const override;
    SceneInstance Scene() const;

  protected:
    void Execute() override;
    float Progress() const override;
    void WaitingOn(std::vector<Operation*>& operations) const override;
    void Destroy() override;

  private:
    void LoadScene();

    LocationPtr location_;
    LoadMode mode_;
    bool activateOnLoad_;
    std::shared_ptr<GroupOperation> dependencies_;
};

class SceneUnloadOperation : public Operation {
  public:
    // With a load: unloads its scene once it is done, releasing it afterwards when autoRelease is set.
    SceneUnloadOperation(std::shared_ptr<SceneLoadOperation> load, SceneInstance scene, bool autoRelease)
        : load_(std::move(load)), scene_(std::move(scene)), autoRelease_(autoRelease) {}
    std::string DebugName() const override;

  protected:
    void Execute() override;
    void WaitingOn(std::vector<Operation*>& operations) const override;

  private:
    void Unload();

    std::shared_ptr<SceneLoadOperation> load_;
    SceneInstance scene_;
    bool autoRelease_;
};

// Loads of one location for one result type share an operation.
struct OperationKey {
    LocationPtr location;
    const Type* type;
};
// The same, for lookups: no copy of the location's pointer.
struct OperationKeyView {
    const IResourceLocation* location;
    const Type* type;
};
struct OperationKeyHash {
    using is_transparent = void;
    size_t operator()(const OperationKeyView& key) const;
    size_t operator()(const OperationKey& key) const {
        return (*this)(OperationKeyView{key.location.get(), key.type});
    }
};
struct OperationKeyEqual {
    using is_transparent = void;
    bool operator()(const OperationKeyView& a, const OperationKeyView& b) const;
    bool operator()(const OperationKey& a, const OperationKey& b) const {
        return (*this)(OperationKeyView{a.location.get(), a.type},
                       OperationKeyView{b.location.get(), b.type});
    }
    bool operator()(const OperationKeyView& a, const OperationKey& b) const {
        return (*this)(a, OperationKeyView{b.location.get(), b.type});
    }
    bool operator()(const OperationKey& a, const OperationKeyView& b) const {
        return (*this)(OperationKeyView{a.location.get(), a.type}, b);
    }
};

struct AddressablesState {
    std::vector<std::shared_ptr<IResourceProvider>> providers;
    std::vector<std::shared_ptr<IResourceLocator>> locators;
    // Beside each locator: itself when it is a location map (searched in place), else null.
    std::vector<const ResourceLocationMap*> locationMaps;
    std::function<std::string(const IResourceLocation&)> transform;
    std::map<uint64_t, std::shared_ptr<Operation>> live;  // every operation not yet destroyed, by serial
    uint64_t nextSerial = 1;
    std::unordered_map<OperationKey, ProviderOperation*, OperationKeyHash, OperationKeyEqual> cache;
    // The text key loaded last and the operation it joined, so that loading it again skips both lookups.
    // Forgotten when the locators change and when that operation is destroyed.
    struct TextKeyMemo {
        std::string key;
        const Type* type = nullptr;
        ProviderOperation* operation = nullptr;
    } lastTextKey;
    std::unordered_map<int64_t, Operation*> instances;  // tracked instance (by instance id) -> its operation
    std::unordered_map<int64_t, Operation*> results;    // loaded object (by instance id) -> its operation
};

AddressablesState& State();
uint64_t Track(std::shared_ptr<Operation> operation);
void Untrack(uint64_t serial);

// Joins the operation of (location, type), or starts one; the caller owns one reference either way.
std::shared_ptr<ProviderOperation> AcquireProviderOperation(const LocationPtr& location, const Type* type);
// A started group over the location's dependencies, each loaded as its provider's default type.
std::shared_ptr<GroupOperation> StartDependencies(const IResourceLocation& location);

}  // namespace engine::detail
