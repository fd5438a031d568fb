/*
 * Keeps at most one operation handle per reference: a load stores it, and a release hands it back
 * and clears it.
 */
#include "engine/addressables/AssetReference.h"

#include "engine/addressables/Addressables.h"
#include "engine/core/Log.h"

namespace engine {

OperationHandle AssetReference::LoadAssetAsync(const Type* type) {
    if (handle_.IsValid()) {
        Log::Error("AssetReference '" + key_ + "' is already loading or loaded; use its handle");
        return handle_;
    }
    handle_ = Addressables::LoadAssetAsync(ResourceKey(key_), type);
    return handle_;
}

void AssetReference::ReleaseAsset() {
    if (!handle_.IsValid()) return;
    handle_.Release();
    // Cleared so that a second release returns early and a later load can start.
    handle_ = OperationHandle();
}

}  // namespace engine
