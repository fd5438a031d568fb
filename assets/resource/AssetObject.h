#pragma once
// The resource manager's cache record of one asset path: its state, the loaded asset and the listeners
// waiting for the load. Records are recycled (StackAllocation), so Set() starts each life afresh.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/addressables/OperationHandle.h"
#include "engine/core/Object.h"
#include "frame/facade/QVEvent.h"

namespace engine {
class Type;
}

namespace QV {

enum class EAssetLoadStatus { Wait = 0, Loading = 1, Complete = 2, Error = 3, Unloading = 4 };

class AssetObject : public std::enable_shared_from_this<AssetObject> {
  public:
    using Callback = std::function<void(const std::string& path, engine::Object* asset)>;

    const std::string& AssetPath() const { return assetPath_; }
    // The type of the first request of this life; it decides how the path loads.
    const engine::Type* AssetType() const { return assetType_; }
    EAssetLoadStatus LoadStatus() const { return loadStatus_; }
    // Null while loading, after a failure, and once the engine destroyed the asset.
    engine::Object* Asset() const { return asset_.Get(); }

    void Set(std::string path, const engine::Type* type);
    void SetAsset(engine::Object* asset) { asset_ = asset; }
    void MarkAsLoading() { loadStatus_ = EAssetLoadStatus::Loading; }
    // An empty callback is ignored.
    void Track(Callback listener);
    // Complete, or Error (logged) for a failure or no asset; stores the asset either way, then calls every
    // listener with (path, asset) in the order added and forgets them. `last`, when set, is called after
    // them as one more listener, without joining the list: the answer to a request for a loaded asset.
    void LoadComplete(engine::Object* asset, engine::OperationStatus status, const Callback& last = {});
    // Asset forgotten, status Wait, listeners cleared.
    void OnDestroy();

  private:
    std::string assetPath_;
    const engine::Type* assetType_ = nullptr;
    EAssetLoadStatus loadStatus_ = EAssetLoadStatus::Wait;
    engine::Ref<engine::Object> asset_;
    // Made by the first Track of a load; handed over whole when the load completes, so that listeners
    // added while it calls out wait for the next completion.
    std::unique_ptr<QVEvent<std::string, engine::Object*>> m_Completes;
};

}  // namespace QV
