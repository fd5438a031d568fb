#pragma once
// Resource locations: where one resource is (its internal id), which provider loads it, its type and the
// locations it depends on. Locations are immutable once made and shared between locators and operations.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/TypeRegistry.h"

namespace engine {

class IResourceLocation;
using LocationPtr = std::shared_ptr<const IResourceLocation>;

// Extra data a location may carry for its provider.
class LocationData {
  public:
    virtual ~LocationData() = default;
};

enum class AssetLoadMode { RequestedAssetAndDependencies = 0, AllPackedAssetsAndDependencies = 1 };

// The options of a bundle location.
struct AssetBundleRequestOptions : LocationData {
    std::string hash;
    uint32_t crc = 0;
    int timeoutSeconds = 0;
    int retryCount = 0;
    bool useWebRequestForLocalBundles = false;
    std::string bundleName;
    int64_t bundleSize = 0;
    AssetLoadMode assetLoadMode = AssetLoadMode::RequestedAssetAndDependencies;
};

class IResourceLocation {
  public:
    virtual ~IResourceLocation() = default;
    // In this slot order.
    virtual std::string ToString() const = 0;
    virtual const std::string& InternalId() const = 0;
    virtual const std::string& ProviderId() const = 0;
    // The locations to load first, in order; empty when there are none.
    virtual std::vector<LocationPtr> Dependencies() const = 0;
    // The location's hash for a requested result type: operations with equal hashes are looked up as one.
    virtual int32_t Hash(const Type* resultType) const = 0;
    virtual int32_t DependencyHashCode() const = 0;
    virtual bool HasDependencies() const = 0;
    virtual std::shared_ptr<const LocationData> Data() const = 0;
    virtual const std::string& PrimaryKey() const = 0;
    // Never null: a location made without a type has engine.Object.
    virtual const Type* ResourceType() const = 0;
};

// A location that holds its dependencies itself.
class ResourceLocation : public IResourceLocation {
  public:
    ResourceLocation(std::string primaryKey, std::string internalId, std::string providerId, const Type* type,
                     std::vector<LocationPtr> dependencies = {},
                     std::shared_ptr<const LocationData> data = {});

    std::string ToString() const override { return internalId_; }
    const std::string& InternalId() const override { return internalId_; }
    const std::string& ProviderId() const override { return providerId_; }
    std::vector<LocationPtr> Dependencies() const override { return dependencies_; }
    int32_t Hash(const Type* resultType) const override;
    int32_t DependencyHashCode() const override { return dependencyHashCode_; }
    bool HasDependencies() const override { return !dependencies_.empty(); }
    std::shared_ptr<const LocationData> Data() const override { return data_; }
    const std::string& PrimaryKey() const override { return primaryKey_; }
    const Type* ResourceType() const override { return type_; }

  private:
    std::string primaryKey_;
    std::string internalId_;
    std::string providerId_;
    const Type* type_;
    std::vector<LocationPtr> dependencies_;
    std::shared_ptr<const LocationData> data_;
    int32_t hashCode_;
    int32_t dependencyHashCode_;
};

// The hash every location uses: (((hash(id) * 31 + hash(provider)) * 31 + hash(type)) * 31 + depHash.
int32_t LocationHash(int32_t idAndProviderHash, const Type* resultType, int32_t dependencyHashCode);
int32_t LocationIdAndProviderHash(const std::string& internalId, const std::string& providerId);

}  // namespace engine
