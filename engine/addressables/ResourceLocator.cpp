#include "engine/addressables/ResourceLocator.h"

namespace engine {

bool LocationTypeSuits(const Type* requested, const Type* locationType) {
    if (requested == nullptr || requested == EngineTypes::Object()) return true;
    if (requested->IsArray() || requested->IsList()) return requested->ElementType()->IsAssignableFrom(locationType);
    return requested->IsAssignableFrom(locationType);
}

ResourceLocationMap::ResourceLocationMap(std::string locatorId, size_t capacity) : locatorId_(std::move(locatorId)) {
    locations_.reserve(capacity);
}

std::vector<ResourceKey> ResourceLocationMap::Keys() const {
    std::vector<ResourceKey> keys;
    keys.reserve(locations_.size());
    for (const auto& [key, list] : locations_) keys.push_back(key);
    return keys;
}

bool ResourceLocationMap::Locate(const ResourceKey& key, const Type* type,
                                 std::vector<LocationPtr>& locations) const {
    const std::vector<LocationPtr>* list = Find(key);
    if (list == nullptr) return false;
    bool found = false;
    for (const LocationPtr& location : *list) {
        if (!LocationTypeSuits(type, location->ResourceType())) continue;
        locations.push_back(location);
        found = true;
    }
    return found;
}

bool ResourceLocationMap::Add(ResourceKey key, std::vector<LocationPtr> locations) {
    if (key.IsEmpty()) return false;
    return locations_.emplace(std::move(key), std::move(locations)).second;
}

const std::vector<LocationPtr>* ResourceLocationMap::Find(const ResourceKey& key) const {
    auto it = locations_.find(key);
    return it == locations_.end() ? nullptr : &it->second;
}

const std::vector<LocationPtr>* ResourceLocationMap::Find(std::string_view key) const {
    auto it = locations_.find(key);
    return it == locations_.end() ? nullptr : &it->second;
}

}  // namespace engine
