#include "engine/addressables/ResourceLocator.h"

namespace engine {

bool LocationTypeSuits(const Type* requested, const Type* locationType) {
    if (requested == nullptr || requested == EngineTypes::Object()) return true;
    if (requested->IsArray() || requested->IsList())
        return requested->ElementType()->IsAssignableFrom(locationType);
    return requested->IsAssignableFrom(locationType);
}

ResourceLocationMap::ResourceLocationMap(std::string locatorId, size_t capacity)
    : locatorId_(std::move(locatorId)) {
    lists_.reserve(capacity);
}

void ResourceLocationMap::Reserve(size_t keys, size_t locations) {
    lists_.reserve(keys);
    locations_.reserve(locations);
}

std::vector<ResourceKey> ResourceLocationMap::Keys() const {
    std::vector<ResourceKey> keys;
    keys.reserve(lists_.size());
    for (const auto& [key, range] : lists_) keys.push_back(key);
    return keys;
}

bool ResourceLocationMap::Locate(const ResourceKey& key, const Type* type,
                                 std::vector<LocationPtr>& locations) const {
    const auto list = Find(key);
    if (!list) return false;
    bool found = false;
    for (const LocationPtr& location : *list) {
        if (!LocationTypeSuits(type, location->ResourceType())) continue;
        locations.push_back(location);
        found = true;
    }
    return found;
}

bool ResourceLocationMap::Add(ResourceKey key, std::span<const LocationPtr> locations) {
    if (key.IsEmpty()) return false;
    const auto [it, added] = lists_.try_emplace(std::move(key), Range{locations_.size(), locations.size()});
    if (added) locations_.insert(locations_.end(), locations.begin(), locations.end());
    return added;
}

std::optional<std::span<const LocationPtr>> ResourceLocationMap::Find(const ResourceKey& key) const {
    auto it = lists_.find(key);
    if (it == lists_.end()) return std::nullopt;
    return Slice(it->second);
}

std::optional<std::span<const LocationPtr>> ResourceLocationMap::Find(std::string_view key) const {
    auto it = lists_.find(key);
    if (it == lists_.end()) return std::nullopt;
    return Slice(it->second);
}

}  // namespace engine
