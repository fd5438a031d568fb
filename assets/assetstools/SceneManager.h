#pragma once
// The asset tools' scene manager: loads and unloads scenes of the addressable system by asset path, one
// entry per path. Callers asking for a path whose load runs are joined; an additive scene already loaded is
// answered at once; a load while the path unloads, and an unload while it loads or when it is not loaded,
// are refused with an error line and never called back. Completions are delivered in the late step, the
// latest caller first; load progress at most every 0.02 s of unscaled time. Distinct from the user interface
// framework's scene service. Main thread only.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "assets/assetstools/AsyncSceneOpHandle.h"
#include "assets/assetstools/SceneItem.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/content/Scenes.h"
#include "frame/foundation/NativeCoreMonoSingleton.h"

namespace QV::AssetsTools {

class SceneManager : public QV::NativeCore::MonoSingleton::MonoSingleton<SceneManager> {
  public:
    SceneManager() = default;
    ~SceneManager() override;

    // function(success) when the load ends (or at once for an additive scene already loaded); with bAsync
    // false the scene is loaded when this returns, the callbacks still run in the next late step.
    void LoadScene(const std::string& assetPath, engine::LoadMode loadMode,
                   std::function<void(bool)> function, std::function<void(float)> progressFunction,
                   bool bAsync = true);
    void UnloadScene(const std::string& assetPath, std::function<void(bool)> function);
    // The path's scene when its entry exists and is not loading, else the empty scene.
    engine::SceneInstance GetSceneInstance(const std::string& address) const;

    void AddCompleteHandle(const std::string& assetPath, const engine::OperationHandle& handle,
                           const std::shared_ptr<SceneItem>& item,
                           std::function<void(AsyncSceneOpHandle*)> handleFunction);
    void LoadSceneCompleteHandle(AsyncSceneOpHandle* record);
    void UnloadSceneCompleteHandle(AsyncSceneOpHandle* record);

    // For tests: whether the path has an entry.
    bool IsTracked(const std::string& assetPath) const { return scenePathReference.contains(assetPath); }

    void OnLateStep() override;

  private:
    static void CallPending(SceneItem& item, bool success);

    std::map<std::string, std::shared_ptr<SceneItem>> scenePathReference;
    float updateInternal = 0.02f;                       // seconds between progress reports
    double lastUpdateTime = 0.0;                        // unscaled time of the last report
    std::deque<AsyncSceneOpHandle*> asyncOpHandleList;  // owned until handled
};

}  // namespace QV::AssetsTools
