/*
 * Keeps a registry of preload paths with reference counts, loading a path when it is first named
 * and releasing it when its count runs out. LoadConfig filters its list through the registry and
 * gives the new paths to a routine; their loads report through LoadAssetSuccess into running
 * totals that decide progress and completion. UnloadConfig goes the other way, instances first,
 * then pools and assets over frames. Instances are remembered by engine id with their path, which
 * is how DestroyObject finds their pool. Update drives the delayed destruction, which ends in that
 * same DestroyObject.
 */
#include "assets/preload/ResourcePrealoder.h"

#include <algorithm>
#include <utility>

#include "assets/preload/SkillEditorHook.h"
#include "assets/resource/ResourceManager.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "frame/app/AppMain.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/pool/ObjectPoolManager.h"

namespace QV {

namespace {

void DeactivateAndDestroy(engine::Node* instance) {
    instance->SetActive(false);
    engine::Destroy(instance);
}

}  // namespace

ResourcePrealoder::ResourcePrealoder() : serial_(ManagerCallCapture::NextInstanceSerial()) {}

ResourcePrealoder::~ResourcePrealoder() = default;

void ResourcePrealoder::Init() {
    ManagerCallCapture::Record(kName, "Init", serial_);
    insPathMap.clear();
    delayObjs.clear();
    delays.clear();
}

void ResourcePrealoder::Update() {
    ManagerCallCapture::Record(kName, "Update", serial_);
    UpdateDelayDesList();
}

void ResourcePrealoder::Destroy() {
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    // The callbacks go before UnloadAll zeroes the counts: a load ending later would count to 1
    // against a target of 0, pass for the last of its batch and call them.
    loadComplete = nullptr;
    loadProcess = nullptr;
    UnloadAll();
    insPathMap.clear();
    if (engine::Node* root = resroot.Get()) engine::DestroyImmediate(root);
    resroot.Reset();
    ClearInstance();  // last: it may free this
}

engine::Node* ResourcePrealoder::Resroot() {
    if (engine::Node* root = resroot.Get()) return root;
    engine::Node* root = engine::Node::Create("ResRoot");
    root->SetSurvivesSceneLoads(true);
    resroot = root;
    return root;
}

// Zero must be caught before the remainder, which would divide by it. With frameGap 3 and seven
// entries the routine waits after the 3rd and the 6th.
bool ResourcePrealoder::WaitsAfter(int entryCount, int frameGap) {
    if (frameGap == 0) return false;
    if (frameGap == -1) return true;
    return entryCount % frameGap == 0;
}

// Counts occurrences, not lists: a new path named twice, its refCount given as 0, is stored with 1
// and raised to 2, but loaded once. UnloadFilter counts the same way, so unloading the same list
// balances it.
std::vector<PreloadConfig> ResourcePrealoder::LoadFilter(const std::vector<PreloadConfig>& entries) {
    std::vector<PreloadConfig> toLoad;
    for (const PreloadConfig& entry : entries) {
        auto it = m_cfg.find(entry.path);
        if (it != m_cfg.end()) {
            ++it->second.refCount;
            continue;
        }
        PreloadConfig stored = entry;
        ++stored.refCount;
        m_cfg.emplace(entry.path, stored);
        toLoad.push_back(entry);
    }
    // loadCount is not reset between batches: after 10 finished loads and none in flight, a list
    // with 4 new paths sets the target to 14.
    maxLoadCount = loadCount + static_cast<int>(toLoad.size());
    return toLoad;
}

// True for an empty list too. Without AppMain only a list that passes goes on in LoadConfig; its
// toLoad is then empty, so the null root is never dereferenced.
bool ResourcePrealoder::AllRegistered(const std::vector<PreloadConfig>& entries) const {
    return std::all_of(entries.begin(), entries.end(),
                       [this](const PreloadConfig& entry) { return m_cfg.contains(entry.path); });
}

// Compares with the number of occurrences, since UnloadFilter takes one off for each: a path with
// refCount 2 would stay if named once, but be released if named twice (2 > 2 is false).
// Unregistered paths are left out, so at() cannot throw.
bool ResourcePrealoder::ReleasesNothing(const std::vector<PreloadConfig>& entries) const {
    std::map<std::string, int> named;  // how often the list names each registered path
    for (const PreloadConfig& entry : entries)
        if (m_cfg.contains(entry.path)) ++named[entry.path];
    return std::all_of(named.begin(), named.end(),
                       [this](const auto& path) { return m_cfg.at(path.first).refCount > path.second; });
}

void ResourcePrealoder::LoadConfig(const std::vector<PreloadConfig>& entries, Done complete, Progress process,
                                   int frameGap) {
    AppMain* root = AppMain::Instance();
    if (root == nullptr && !AllRegistered(entries)) {
        // Nothing could pace the loads: registering the list would leave it taken for loaded.
        engine::Log::Error(
            "[ResourcePreloader] LoadConfig failed: AppMain.Instance is null, the list is not loaded");
        if (complete) complete();
        return;
    }
    std::vector<PreloadConfig> toLoad = LoadFilter(entries);
    if (toLoad.empty()) {
        if (complete) complete();
        if (process) process(1.0f);
        return;
    }
    // A batch started while another is in flight takes its callbacks over.
    loadComplete = std::move(complete);
    // Both callbacks are in place before the routine starts, because its first step runs inside
    // StartRoutine and may finish the batch there, for instance when the entries are of an unknown
    // type.
    loadProcess = std::move(process);
    root->StartRoutine(LoadRoutine(weak_from_this(), std::move(toLoad), frameGap));
}

engine::Routine ResourcePrealoder::LoadRoutine(std::weak_ptr<ResourcePrealoder> self,
                                               std::vector<PreloadConfig> toLoad, int frameGap) {
    // Stopped before its end (the root's clean-ups and update restart stop every routine on it), the entries
    // it had not started are let go of, so that a later list loads them instead of taking them for loaded.
    struct Unstarted {
        // Refers to the coroutine's own parameters, which live in its frame and outlast this
        // local, so it still holds when the frame is destroyed at a wait.
        const std::weak_ptr<ResourcePrealoder>& self;
        const std::vector<PreloadConfig>& toLoad;
        size_t started = 0;
        ~Unstarted() {
            if (started == toLoad.size()) return;
            if (const std::shared_ptr<ResourcePrealoder> preloader = self.lock())
                preloader->ForgetUnstarted(toLoad, started);
        }
    } unstarted{self, toLoad};
    for (const PreloadConfig& entry : toLoad) {
        const std::shared_ptr<ResourcePrealoder> preloader = self.lock();
        if (!preloader) {
            unstarted.started = toLoad.size();
            co_return;
        }
        preloader->LoadEntry(entry);
        // Counted after LoadEntry and before the wait: a routine stopped while waiting keeps the
        // entry it has just started and lets go of those behind it.
        if (WaitsAfter(static_cast<int>(++unstarted.started), frameGap)) co_await engine::NextFrame{};
    }
}

// Lowers the target with each path forgotten: with 3 loads finished, a target of 8 and 2 entries
// unstarted, it falls to 6. A path no longer registered is skipped, since UnloadAll or the unload
// routine adjusts the counts for those it removes.
void ResourcePrealoder::ForgetUnstarted(const std::vector<PreloadConfig>& toLoad, size_t started) {
    for (size_t i = started; i < toLoad.size(); ++i) {
        if (m_cfg.erase(toLoad[i].path) == 0) continue;
        maxLoadCount = std::max(loadCount, maxLoadCount - 1);
    }
    // The batch will not complete as it was: its callbacks are dropped with it.
    loadComplete = nullptr;
    loadProcess = nullptr;
}

void ResourcePrealoder::LoadEntry(const PreloadConfig& entry) {
    ResourceManager* rm = ResourceManager::Instance();
    std::weak_ptr<ResourcePrealoder> weak = weak_from_this();
    if (entry.type == PreloadConfig::kBuildPool) {
        if (rm == nullptr) return;
        rm->LoadAsync(entry.path, ResourceManager::GameObjectType(),
                      [weak, entry](const std::string&, engine::Object* asset) {
                          const std::shared_ptr<ResourcePrealoder> self = weak.lock();
                          if (!self) return;
                          engine::Template* tmpl = engine::TemplateAssets::Of(asset);
                          ObjectPoolManager* pools = ObjectPoolManager::Instance();
                          // A failed load is logged and still counted below, so one bad path does
                          // not hold up its batch.
                          if (tmpl == nullptr || pools == nullptr) {
                              engine::Log::Error("[ResourcePreloader] Load Object Failed At: " + entry.path);
                          } else {
                              // The largest size is never below the initial one: count 5 and max 3
                              // give 5 and 5, and both left at 0 give 1 and 1.
                              const int init = std::max(1, entry.count);
                              pools->CreatePool(entry.path, init, std::max(init, entry.max), tmpl);
                          }
                          self->LoadAssetSuccess();
                      });
    } else if (entry.type == PreloadConfig::kCacheAsset) {
        if (rm == nullptr) return;
        const engine::Type* type = entry.assetType == PreloadConfig::kSpriteAsset
                                       ? engine::EngineTypes::Sprite()
                                       : engine::EngineTypes::Object();
        rm->LoadAsync(entry.path, type, [weak](const std::string& path, engine::Object* asset) {
            const std::shared_ptr<ResourcePrealoder> self = weak.lock();
            if (!self) return;
            if (asset == nullptr) engine::Log::Error("[ResourcePreloader] Load Object Failed At: " + path);
            self->LoadAssetSuccess();
        });
    } else {
        // Nothing loads for such an entry; counted at once, or its batch would never complete.
        engine::Log::Warning("[ResourcePreloader] Unknown preload type " + std::to_string(entry.type) +
                             " at: " + entry.path);
        LoadAssetSuccess();
    }
}

// Counts a finished load, failed ones included. The last one calls loadComplete but not
// loadProcess: four loads from zero report 0.25, 0.5 and 0.75, then complete.
void ResourcePrealoder::LoadAssetSuccess() {
    ++loadCount;
    if (loadCount >= maxLoadCount) {
        // Taken out before the call: loadComplete may start the next batch with callbacks of its own.
        Done complete = std::move(loadComplete);
        loadComplete = nullptr;
        loadProcess = nullptr;
        if (complete) complete();
        return;
    }
    if (loadProcess) {
        const float progress =
            maxLoadCount > 0 ? static_cast<float>(loadCount) / static_cast<float>(maxLoadCount) : 1.0f;
        Progress process = loadProcess;  // a copy: the call may replace it
        process(std::clamp(progress, 0.0f, 1.0f));
    }
}

// Walks the list backwards, so paths are released in reverse: {A, B} gives {B, A} when both run
// out. A path already erased or never registered is passed over.
std::vector<PreloadConfig> ResourcePrealoder::UnloadFilter(const std::vector<PreloadConfig>& entries) {
    std::vector<PreloadConfig> released;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto found = m_cfg.find(it->path);
        if (found == m_cfg.end()) continue;
        if (--found->second.refCount <= 0) {
            released.push_back(found->second);
            m_cfg.erase(found);
        }
    }
    return released;
}

void ResourcePrealoder::UnloadConfig(const std::vector<PreloadConfig>& entries, Done unloadComp,
                                     Progress unloadProg, int frameGap) {
    AppMain* root = AppMain::Instance();
    if (root == nullptr && !ReleasesNothing(entries)) {
        // Nothing could pace the release: the list stays registered, so a later unload can still release it.
        engine::Log::Error(
            "[ResourcePreloader] UnloadConfig failed: AppMain.Instance is null, the list is not released");
        if (unloadComp) unloadComp();
        return;
    }
    const std::vector<PreloadConfig> released = UnloadFilter(entries);
    // The work lists belong to this call: an unload started while another is paced must not empty them.
    std::vector<engine::Node*> gameObjectsToDelete;
    std::vector<std::string> pathToDelete;
    // Instances are collected first and destroyed in a second loop, because DestroyObject erases
    // from insPathMap and would invalidate the iterator of this one.
    for (const PreloadConfig& entry : released) {
        for (const auto& [id, made] : insPathMap)
            if (made.path == entry.path && made.instance) gameObjectsToDelete.push_back(made.instance.Get());
        pathToDelete.push_back(entry.path);
    }
    for (auto it = gameObjectsToDelete.rbegin(); it != gameObjectsToDelete.rend(); ++it) {
        // Taken off the waiting list first: its countdown would otherwise run DestroyObject again
        // on an instance already pooled or destroyed.
        RemoveDelayed((*it)->InstanceId());
        DestroyObject(*it);
    }
    if (root == nullptr) {
        // Nothing to release: no routine is needed to say so.
        if (unloadComp) unloadComp();
        return;
    }
    // Started even when nothing is released: with no paths the routine reports no progress and
    // goes straight to unloadComp.
    root->StartRoutine(UnloadRoutine(weak_from_this(), std::move(pathToDelete), std::move(unloadComp),
                                     std::move(unloadProg), frameGap));
}

engine::Routine ResourcePrealoder::UnloadRoutine(std::weak_ptr<ResourcePrealoder> self,
                                                 std::vector<std::string> paths, Done unloadComp,
                                                 Progress unloadProg, int frameGap) {
    const size_t n = paths.size();
    for (size_t i = 0; i < n; ++i) {
        const std::shared_ptr<ResourcePrealoder> preloader = self.lock();
        if (!preloader) co_return;
        if (ObjectPoolManager* pools = ObjectPoolManager::Instance()) pools->Clear(paths[i]);
        if (ResourceManager* rm = ResourceManager::Instance()) rm->Unload(paths[i]);
        // Shared with loads in flight: never below zero, and never fewer expected than finished.
        preloader->loadCount = std::max(0, preloader->loadCount - 1);
        preloader->maxLoadCount = std::max(preloader->loadCount, preloader->maxLoadCount - 1);
        if (unloadProg) unloadProg(static_cast<float>(i + 1) / static_cast<float>(n));
        if (WaitsAfter(static_cast<int>(i) + 1, frameGap)) co_await engine::NextFrame{};
    }
    if (unloadComp) unloadComp();
}

// Releases every registered path whatever its refCount. Instances are forgotten here, not handed
// to DestroyObject: one passed to it afterwards has no entry in the map and is destroyed outright
// instead of pooled.
void ResourcePrealoder::UnloadAll() {
    delayObjs.clear();
    delays.clear();
    if (ObjectPoolManager* pools = ObjectPoolManager::Instance()) pools->ClearAll();
    insPathMap.clear();
    if (ResourceManager* rm = ResourceManager::Instance())
        for (const auto& [path, entry] : m_cfg) rm->Unload(path);
    m_cfg.clear();
    loadCount = 0;
    maxLoadCount = 0;
}

engine::Node* ResourcePrealoder::CreateGameObject(const std::string& path) {
    return CreateGameObjectToParent(path, Resroot());
}

engine::Node* ResourcePrealoder::CreateGameObjectToParent(const std::string& path, engine::Node* parent) {
    engine::Node* instance = nullptr;
    ObjectPoolManager* pools = ObjectPoolManager::Instance();
    if (pools != nullptr && pools->GetPool(path)) instance = pools->Get(path, parent);
    ResourceManager* rm = ResourceManager::Instance();
    // Also reached when a pool exists but gave null. While the skill editor runs, this source is
    // skipped and the instance comes from LoadSync below.
    if (instance == nullptr && rm != nullptr && !SkillEditorHook::CheckSkillEditorMain())
        instance = rm->GetInstanceObj(path, parent);
    if (instance == nullptr && rm != nullptr) {
        // A failed load has nothing to copy: null, and nothing remembered.
        engine::Object* asset = rm->LoadSync(path, ResourceManager::GameObjectType());
        instance = engine::TemplateAssets::Instantiate(asset, parent);
    }
    if (instance == nullptr) return nullptr;
    // DestroyObject erases the entry, so a pooled instance is remembered anew each time it is
    // handed out. An id still in the map keeps its first path.
    insPathMap.try_emplace(instance->InstanceId(), MadeInstance{instance, path});
    return instance;
}

// Bypasses the registry: the path gets no refCount, so UnloadConfig and UnloadAll release it only
// if a preload list holds it too.
void ResourcePrealoder::LoadAsset(const std::string& path, AssetCallback callback) {
    ResourceManager* rm = ResourceManager::Instance();
    if (rm == nullptr) return;
    if (engine::Object* asset = rm->GetObject(path)) {
        if (callback) callback(asset);
        return;
    }
    rm->LoadAsync(path, engine::EngineTypes::Object(),
                  [callback = std::move(callback)](const std::string&, engine::Object* asset) {
                      if (callback) callback(asset);
                  });
}

void ResourcePrealoder::DestroyObject(engine::Node* instance) {
    if (instance == nullptr) {
        engine::Log::Warning("[ResPreloader] DestroyObject instance is null");
        return;
    }
    const auto it = insPathMap.find(instance->InstanceId());
    if (it == insPathMap.end()) {
        DeactivateAndDestroy(instance);
        return;
    }
    // Copied because the erase below destroys the string that the iterator refers to.
    const std::string path = it->second.path;
    insPathMap.erase(it);
    ObjectPoolManager* pools = ObjectPoolManager::Instance();
    if (pools != nullptr && pools->GetPool(path))
        pools->Release(path, instance);
    else
        DeactivateAndDestroy(instance);
}

// Changes only the first direct child with that name. Null is accepted because UpdateDelayDesList
// passes references that may have lost their node.
void ResourcePrealoder::SetMainObjActive(engine::Node* instance, bool active) {
    if (instance == nullptr) return;
    for (engine::Node* child : instance->Children()) {
        if (child->Name() == "mainobj") {
            child->SetActive(active);
            return;
        }
    }
}

void ResourcePrealoder::DelayDestroy(engine::Node* instance, int frames) {
    if (instance == nullptr) return;
    for (const engine::Ref<engine::Node>& waiting : delayObjs)
        if (waiting.Get() == instance) return;
    delayObjs.emplace_back(instance);
    // 45 frames become 1.5 seconds; 0 frames give a delay of 0, due at the next pass. Both lists
    // grow together, since an index must mean the same instance in each.
    delays.push_back(static_cast<float>(frames) / kFramesPerSecond);
    SetMainObjActive(instance, false);
}

void ResourcePrealoder::RemoveDelayed(int64_t instanceId) {
    for (size_t i = delayObjs.size(); i-- > 0;) {
        const engine::Node* node = delayObjs[i].Get();
        if (node != nullptr && node->InstanceId() == instanceId) {
            delayObjs.erase(delayObjs.begin() + static_cast<std::ptrdiff_t>(i));
            delays.erase(delays.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// An entry is tested before it is counted down, so it goes in the pass after its delay has run
// out: 1.0 at a delta of 0.5 becomes 0.5, then 0, and is destroyed in the third pass.
void ResourcePrealoder::UpdateDelayDesList() {
    const float delta = static_cast<float>(engine::Time::DeltaTime());
    float* d = delays.data();
    const size_t n = delays.size();
    // Most passes only count down: find out first, over the plain floats, whether any entry is due.
    size_t due = 0;
    for (size_t i = 0; i < n; ++i) due += d[i] <= 0.0f ? 1 : 0;
    if (due == 0) {
        for (size_t i = n; i-- > 0;) d[i] -= delta;
        return;
    }
    // From the end, so that an erase moves only entries already handled in this pass.
    for (size_t i = n; i-- > 0;) {
        if (delays[i] > 0.0f) {
            delays[i] -= delta;
            continue;
        }
        // Copied and taken off both lists before the calls below, so the entry no longer counts as
        // waiting while they run.
        const engine::Ref<engine::Node> obj = delayObjs[i];
        delayObjs.erase(delayObjs.begin() + static_cast<std::ptrdiff_t>(i));
        delays.erase(delays.begin() + static_cast<std::ptrdiff_t>(i));
        // Undoes the hiding done by DelayDestroy; otherwise a pooled instance would go back with
        // its mainobj inactive.
        SetMainObjActive(obj.Get(), true);
        DestroyObject(obj.Get());
    }
}

std::vector<DelayDestroyObj> ResourcePrealoder::DelayDesList() const {
    std::vector<DelayDestroyObj> list;
    for (size_t i = 0; i < delayObjs.size(); ++i) list.push_back({delayObjs[i], delays[i]});
    return list;
}

}  // namespace QV
