/*
 * Hashes a location's id, provider and dependencies once, in the constructor, so that asking for
 * its hash under a requested type only has to mix that type in.
 */
#include "engine/addressables/ResourceLocation.h"

#include "engine/core/HashCode.h"

namespace engine {

int32_t LocationIdAndProviderHash(const std::string& internalId, const std::string& providerId) {
    return CombineHashCode(StringHashCode(internalId), StringHashCode(providerId));
}

int32_t LocationHash(int32_t idAndProviderHash, const Type* resultType, int32_t dependencyHashCode) {
    // A null type counts as 0 here; it is not replaced by engine.Object as in the constructor.
    const int32_t typeHash = resultType != nullptr ? resultType->HashCode() : 0;
    return CombineHashCode(CombineHashCode(idAndProviderHash, typeHash), dependencyHashCode);
}

// The hash is computed from the members because the parameters are already moved from, so
// hashCode_ must stay declared after internalId_ and providerId_.
ResourceLocation::ResourceLocation(std::string primaryKey, std::string internalId, std::string providerId,
                                   const Type* type, std::vector<LocationPtr> dependencies,
                                   std::shared_ptr<const LocationData> data)
    : primaryKey_(std::move(primaryKey)),
      internalId_(std::move(internalId)),
      providerId_(std::move(providerId)),
      type_(type != nullptr ? type : EngineTypes::Object()),
      dependencies_(std::move(dependencies)),
      data_(std::move(data)),
      hashCode_(LocationIdAndProviderHash(internalId_, providerId_)),
      dependencyHashCode_(0) {
    // The fold depends on the order of the dependencies, and none of them may be null.
    for (const LocationPtr& dependency : dependencies_)
        dependencyHashCode_ = CombineHashCode(dependencyHashCode_, dependency->Hash(EngineTypes::Object()));
}

int32_t ResourceLocation::Hash(const Type* resultType) const {
    return LocationHash(hashCode_, resultType, dependencyHashCode_);
}

}  // namespace engine
