#pragma once
// An addressable asset reference: a key that loads through its own operation handle, as serialized into
// components and handed to scripts. Main thread only.

#include <string>

#include "engine/addressables/OperationHandle.h"

namespace engine {

class Type;

class AssetReference {
  public:
    AssetReference() = default;
    explicit AssetReference(std::string key) : key_(std::move(key)) {}

    const std::string& RuntimeKey() const { return key_; }
    bool RuntimeKeyIsValid() const { return !key_.empty(); }

    // Starts the reference's own load (one reference of the key's operation). A reference already holding
    // a valid handle logs an error and answers that handle, taking no second reference.
    OperationHandle LoadAssetAsync(const Type* type);
    // The handle of the last load; invalid before one or after ReleaseAsset.
    const OperationHandle& Handle() const { return handle_; }
    // Drops the reference's load; nothing without one.
    void ReleaseAsset();

  private:
    std::string key_;
    OperationHandle handle_;
};

}  // namespace engine
