#pragma once
// What the resource manager asks of its loader, in the loader's slot order. AddressableLoader is the one
// implementation. Main thread only.

#include <memory>

#include "assets/resource/AssetObject.h"
#include "assets/resource/SceneObject.h"
#include "engine/content/Scenes.h"

namespace QV {

class ResourceManager;

class LoaderBase {
  public:
    // The manager owns its loader, so m_RM outlives it.
    explicit LoaderBase(ResourceManager* rm) : m_RM(rm) {}
    virtual ~LoaderBase() = default;
    LoaderBase(const LoaderBase&) = delete;
    LoaderBase& operator=(const LoaderBase&) = delete;

    virtual void LoadAssetAsync(const std::shared_ptr<AssetObject>& record,
                                AssetObject::Callback callback) = 0;
    virtual engine::Object* LoadAssetSync(const std::shared_ptr<AssetObject>& record) = 0;
    virtual void LoadSceneAsync(const std::shared_ptr<SceneObject>& record,
                                SceneObject::Completion completion, SceneObject::Progress progress,
                                engine::LoadMode mode) = 0;
    virtual void UnloadScene(const std::shared_ptr<SceneObject>& record,
                             SceneObject::UnloadCompletion completion) = 0;
    virtual void UnloadAsset(const std::shared_ptr<AssetObject>& record) = 0;

  protected:
    ResourceManager* m_RM;
};

}  // namespace QV
