#pragma once
// The facade's preloader (QVFacade::ResPreloader; the name is the system's own): reference-counted preload
// lists that cache assets or build instance pools, paced over frames by routines on AppMain; instances made
// from pools or copies and given back to them; delayed destruction counted in scaled seconds. All asset
// work goes through the resource manager. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "assets/preload/PreloadConfig.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "frame/facade/ManagerBase.h"

namespace engine {
class Node;
}

namespace QV {

class ResourcePrealoder : public SingleManager<ResourcePrealoder>,
                          public std::enable_shared_from_this<ResourcePrealoder> {
  public:
    static constexpr std::string_view kName = "ResourcePrealoder";
    static constexpr float kFramesPerSecond = 30.0f;  // DelayDestroy counts frames at this rate

    using Done = std::function<void()>;
    using Progress = std::function<void(float)>;
    using AssetCallback = std::function<void(engine::Object*)>;

    ResourcePrealoder();
    ~ResourcePrealoder() override;

    void Init() override;
    void Update() override;  // UpdateDelayDesList
    void LateUpdate() override {}
    // Forgets the load callbacks, UnloadAll, drops the instance map, destroys "ResRoot" with every instance
    // under it at once, and clears the instance.
    void Destroy() override;

    // Registers the list; loads its new paths on a routine on AppMain whose first step runs here. With
    // nothing new, loadComplete and then loadProcess(1) run at once. frameGap: 0 never waits, -1 waits a
    // frame after every entry, n after every n-th. Paths whose loads the routine had not started when it was
    // stopped are registered no more. New paths and no AppMain: an error is logged, nothing is registered and
    // loadComplete runs at once (no progress).
    void LoadConfig(const std::vector<PreloadConfig>& entries, Done loadComplete, Progress loadProcess,
                    int frameGap);
    // Releases the paths whose last list this was: their instances, pools and assets, paced as LoadConfig.
    // Paths to release and no AppMain: an error is logged, the list stays registered and unloadComp runs at
    // once (no progress).
    void UnloadConfig(const std::vector<PreloadConfig>& entries, Done unloadComp, Progress unloadProg,
                      int frameGap);
    void UnloadAll();

    // From the path's pool, else a copy of the loaded asset, else a synchronous load and a copy; under
    // Resroot or parent. Null when the asset cannot be loaded (nothing is remembered then).
    engine::Node* CreateGameObject(const std::string& path);
    engine::Node* CreateGameObjectToParent(const std::string& path, engine::Node* parent);

    // The loaded asset at once, else when it has loaded (null when it failed).
    void LoadAsset(const std::string& path, AssetCallback callback);
    // The same as T; an asset of another type throws std::bad_cast.
    template <typename T>
    void LoadAsset(const std::string& path, std::function<void(T*)> callback) {
        LoadAsset(path, [callback = std::move(callback)](engine::Object* asset) {
            if (asset == nullptr) {
                if (callback) callback(nullptr);
                return;
            }
            T* typed = dynamic_cast<T*>(asset);
            if (typed == nullptr) throw std::bad_cast();
            if (callback) callback(typed);
        });
    }

    // Back to its pool when it came from one here and the pool exists, else destroyed.
    void DestroyObject(engine::Node* instance);
    // Hides the instance's child "mainobj" now and destroys it after frames / 30 scaled seconds; an instance
    // already waiting is left as it is.
    void DelayDestroy(engine::Node* instance, int frames);
    void UpdateDelayDesList();

    // The default parent of instances: a persistent node "ResRoot", made on first use.
    engine::Node* Resroot();

    // For inspection: the registry, the counts, what waits for destruction, the instances made here.
    const std::map<std::string, PreloadConfig>& Registry() const { return m_cfg; }
    int LoadCount() const { return loadCount; }
    int MaxLoadCount() const { return maxLoadCount; }
    std::vector<DelayDestroyObj> DelayDesList() const;
    size_t InstanceCount() const { return insPathMap.size(); }

  private:
    struct MadeInstance {
        engine::Ref<engine::Node> instance;
        std::string path;
    };

    std::vector<PreloadConfig> LoadFilter(const std::vector<PreloadConfig>& entries);
    std::vector<PreloadConfig> UnloadFilter(const std::vector<PreloadConfig>& entries);
    static engine::Routine LoadRoutine(std::weak_ptr<ResourcePrealoder> self,
                                       std::vector<PreloadConfig> toLoad, int frameGap);
    static engine::Routine UnloadRoutine(std::weak_ptr<ResourcePrealoder> self,
                                         std::vector<std::string> paths, Done unloadComp, Progress unloadProg,
                                         int frameGap);
    bool AllRegistered(const std::vector<PreloadConfig>& entries) const;
    // Whether unloading the list would leave every path it names registered.
    bool ReleasesNothing(const std::vector<PreloadConfig>& entries) const;
    void ForgetUnstarted(const std::vector<PreloadConfig>& toLoad, size_t started);
    void LoadEntry(const PreloadConfig& entry);
    void LoadAssetSuccess();
    void RemoveDelayed(int64_t instanceId);
    static void SetMainObjActive(engine::Node* instance, bool active);
    static bool WaitsAfter(int entryCount, int frameGap);

    std::map<std::string, PreloadConfig> m_cfg;
    int loadCount = 0;
    int maxLoadCount = 0;
    Done loadComplete;
    Progress loadProcess;
    std::unordered_map<int64_t, MadeInstance> insPathMap;  // by the instance's engine id
    // The delayed-destruction list, kept as two parallel lists so the per-frame pass walks plain floats.
    std::vector<engine::Ref<engine::Node>> delayObjs;
    std::vector<float> delays;
    engine::Ref<engine::Node> resroot;
    int serial_;  // for the facade's call records
};

}  // namespace QV
