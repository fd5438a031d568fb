#pragma once
// The resource manager's cache record of one scene path: the load's handle and scene instance, the scene's
// proxy, and the listeners of the load, its progress and its unload. It sits in the update list while the
// scene loads, to report progress. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "assets/resource/AssetObject.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/SceneInstance.h"
#include "engine/core/Object.h"
#include "frame/facade/IUpdate.h"
#include "frame/facade/QVEvent.h"
#include "frame/objects/SceneProxy.h"

namespace QV {

class SceneObject : public IUpdate, public std::enable_shared_from_this<SceneObject> {
  public:
    using Completion = std::function<void(SceneProxy* proxy, engine::OperationStatus status)>;
    using Progress = std::function<void(float progress)>;
    using UnloadCompletion = std::function<void(engine::OperationStatus status)>;

    SceneObject() = default;
    ~SceneObject() override;  // leaves the update list, which does not own its entries
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& AssetPath() const { return assetPath_; }
    EAssetLoadStatus LoadStatus() const { return loadStatus_; }
    const engine::SceneInstance& SceneInstance() const { return sceneInstance_; }
    SceneProxy* Proxy() const { return m_Proxy.Get(); }
    const engine::OperationHandle& Handle() const { return m_Handle; }

    void Set(std::string path);
    // Empty callbacks are ignored.
    void Track(Completion completion, Progress progress);
    void TrackUnload(UnloadCompletion completion);
    // Status Loading, the handle kept, and into the update list.
    void MarkAsLoading(engine::OperationHandle handle);
    // Complete with the scene's proxy (the first whose sceneName is the path's file name without extension),
    // or Error (logged); out of the update list; every completion listener called with (proxy, status);
    // completion and progress listeners forgotten.
    void LoadComplete(const engine::SceneInstance& instance, engine::OperationStatus status);
    // True, and the status Unloading, unless an unload already runs.
    bool Unloadable();
    // The unload listeners called with status and forgotten; the proxy forgotten.
    void OnUnload(engine::OperationStatus status);
    // Status Wait, completion and progress listeners cleared, out of the update list.
    void OnDestroy();

    // An unload asked for while the scene still loads waits for the load's end.
    void SetUnloadPending() { unloadPending_ = true; }
    bool TakeUnloadPending() { return std::exchange(unloadPending_, false); }

    // Progress listeners get the load's completion fraction.
    void Update() override;

  private:
    void LeaveUpdateList();

    std::string assetPath_;
    EAssetLoadStatus loadStatus_ = EAssetLoadStatus::Wait;
    engine::SceneInstance sceneInstance_;
    // Each made on first use and handed over whole when called, so that listeners added meanwhile wait.
    std::unique_ptr<QVEvent<SceneProxy*, engine::OperationStatus>> m_Completes;
    std::unique_ptr<QVEvent<float>> m_Progress;
    std::unique_ptr<QVEvent<engine::OperationStatus>> m_UnloadCompletes;
    engine::Ref<SceneProxy> m_Proxy;
    engine::OperationHandle m_Handle;
    bool inUpdateList_ = false;
    bool unloadPending_ = false;
};

}  // namespace QV
