#pragma once
// Locators answer keys with resource locations. ResourceLocationMap is the plain one: a dictionary from key
// to locations, which the content catalog is read into.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/addressables/ResourceKey.h"
#include "engine/addressables/ResourceLocation.h"

namespace engine {

// Whether a location of type locationType answers a request for type requested: any location when nothing
// or engine.Object is requested, by element type for array and list requests, else by assignability.
bool LocationTypeSuits(const Type* requested, const Type* locationType);

class IResourceLocator {
  public:
    virtual ~IResourceLocator() = default;
    virtual const std::string& LocatorId() const = 0;
    virtual std::vector<ResourceKey> Keys() const = 0;
    // Appends the key's locations that suit type (null: every one) to locations; false when none does.
    virtual bool Locate(const ResourceKey& key, const Type* type,
                        std::vector<LocationPtr>& locations) const = 0;
};

class ResourceLocationMap : public IResourceLocator {
  public:
    explicit ResourceLocationMap(std::string locatorId, size_t capacity = 0);

    const std::string& LocatorId() const override { return locatorId_; }
    std::vector<ResourceKey> Keys() const override;
    bool Locate(const ResourceKey& key, const Type* type, std::vector<LocationPtr>& locations) const override;

    // False, and nothing added, for the empty key or a key the map holds already. The list may be empty.
    bool Add(ResourceKey key, std::span<const LocationPtr> locations);
    bool Add(ResourceKey key, std::initializer_list<LocationPtr> locations) {
        return Add(std::move(key), std::span<const LocationPtr>(locations.begin(), locations.size()));
    }
    // Room for that many keys and locations in all, for a caller that knows.
    void Reserve(size_t keys, size_t locations);
    // The key's locations, all types; nothing when the map does not hold the key. The span is valid until
    // the next Add.
    std::optional<std::span<const LocationPtr>> Find(const ResourceKey& key) const;
    std::optional<std::span<const LocationPtr>> Find(std::string_view key) const;
    size_t Count() const { return lists_.size(); }

  private:
    struct Range {
        size_t begin;
        size_t count;
    };
    std::span<const LocationPtr> Slice(const Range& range) const {
        return std::span<const LocationPtr>(locations_.data() + range.begin, range.count);
    }

    std::string locatorId_;
    // Every key's list lies in one array: one allocation for all of them, not one per key.
    std::vector<LocationPtr> locations_;
    std::unordered_map<ResourceKey, Range, ResourceKeyHash, ResourceKeyEqual> lists_;
};

}  // namespace engine
