/*
 * Carries one asset record through its load. Set starts a life in Wait, Track gathers listeners,
 * LoadComplete stores the outcome and answers them, and OnDestroy empties the record but leaves
 * the old path and type until the next Set.
 */
#include "assets/resource/AssetObject.h"

#include <utility>

#include "engine/core/Log.h"

namespace QV {

void AssetObject::Set(std::string path, const engine::Type* type) {
    assetPath_ = std::move(path);
    assetType_ = type;
    loadStatus_ = EAssetLoadStatus::Wait;
}

void AssetObject::Track(Callback listener) {
    if (!listener) return;
    // Without a listener no event is made, and LoadComplete then finds m_Completes null and skips
    // the call.
    if (!m_Completes) m_Completes = std::make_unique<QVEvent<std::string, engine::Object*>>(4);
    m_Completes->AddListener(
        [listener = std::move(listener)](std::string path, engine::Object* asset) { listener(path, asset); });
}

void AssetObject::LoadComplete(engine::Object* asset, engine::OperationStatus status, const Callback& last) {
    // A listener may unload the path and so recycle this record: keep it alive until the calls are done.
    const std::shared_ptr<AssetObject> keep = shared_from_this();
    if (status != engine::OperationStatus::Succeeded || asset == nullptr) {
        loadStatus_ = EAssetLoadStatus::Error;
        engine::Log::Error("[AssetObject:LoadComplete] load failed, objectAsset: " + assetPath_);
    } else {
        loadStatus_ = EAssetLoadStatus::Complete;
    }
    asset_ = asset;
    // A copy, because a listener may get this record recycled and Set to another path while later
    // listeners still need this one.
    const std::string path = assetPath_;
    if (const auto calling = std::move(m_Completes)) calling->Invoke(path, asset);
    if (last) last(path, asset);
}

void AssetObject::OnDestroy() {
    asset_.Reset();
    loadStatus_ = EAssetLoadStatus::Wait;
    m_Completes.reset();
}

}  // namespace QV
