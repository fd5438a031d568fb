#pragma once
// The resource manager's loader over the engine's addressable asset system. Every asset load through it
// adds one reference to the path's operation; the operation's destruction removes and recycles the record.
// Main thread only.

#include <memory>

#include "assets/resource/LoaderBase.h"

namespace QV {

class AddressableLoader : public LoaderBase {
  public:
    using LoaderBase::LoaderBase;

    void LoadAssetAsync(const std::shared_ptr<AssetObject>& record, AssetObject::Callback callback) override;
    engine::Object* LoadAssetSync(const std::shared_ptr<AssetObject>& record) override;
    void LoadSceneAsync(const std::shared_ptr<SceneObject>& record, SceneObject::Completion completion,
                        SceneObject::Progress progress, engine::LoadMode mode) override;
    void UnloadScene(const std::shared_ptr<SceneObject>& record,
                     SceneObject::UnloadCompletion completion) override;
    void UnloadAsset(const std::shared_ptr<AssetObject>& record) override;

  private:
    static engine::OperationHandle StartLoad(const AssetObject& record);
    void Subscribe(const engine::OperationHandle& handle, const std::shared_ptr<AssetObject>& record);
    static void OnLoadAssetEnd(const std::weak_ptr<ResourceManager>& rm,
                               const engine::OperationHandle& handle,
                               const std::shared_ptr<AssetObject>& record);
    static void OnLoadSceneEnd(const std::weak_ptr<ResourceManager>& rm,
                               const engine::OperationHandle& handle,
                               const std::shared_ptr<SceneObject>& record);
    static void StartUnload(const std::shared_ptr<SceneObject>& record);
};

}  // namespace QV
