#pragma once
// Locators answer keys with resource locations. ResourceLocationMap is the plain one: a dictionary from key
// to locations, which the content catalog is read into.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    // Add for many keys at once, as fast as the memory allows: keys[i] with the next counts[i] of
    // locations, in order. Stops at the first key that is empty or held already, and adds nothing from it
    // on; returns its index, or keys.size() when every key went in. The keys are moved from.
    size_t AddAll(std::span<ResourceKey> keys, std::span<const uint32_t> counts,
                  std::vector<LocationPtr>&& locations);
    // Room for that many keys and locations in all, for a caller that knows.
    void Reserve(size_t keys, size_t locations);
    // The key's locations, all types; nothing when the map does not hold the key. The span is valid until
    // the next Add.
    std::optional<std::span<const LocationPtr>> Find(const ResourceKey& key) const;
    std::optional<std::span<const LocationPtr>> Find(std::string_view key) const;
    size_t Count() const { return entries_.size(); }

  private:
    struct Range {
        size_t begin;
        size_t count;
    };
    struct Entry {
        ResourceKey key;
        Range range;
    };
    // An open-addressed index over entries_: a catalog's million keys go in without an allocation or a
    // pointer chase each. tag is the key's hash cut to 32 bits, entry its index + 1 (0: a free slot).
    struct Slot {
        uint32_t tag;
        uint32_t entry;
    };
    std::span<const LocationPtr> Slice(const Range& range) const {
        return std::span<const LocationPtr>(locations_.data() + range.begin, range.count);
    }
    size_t SlotOf(uint32_t tag) const;
    // Points the first free slot from the tag's on at entries_[entry].
    void Place(uint32_t tag, size_t entry);
    template <typename Key>
    const Entry* FindEntry(const Key& key, uint32_t tag) const;
    // Slots for at least that many keys, at most three quarters full.
    void ReserveSlots(size_t keys);

    std::string locatorId_;
    // Every key's list lies in one array: one allocation for all of them, not one per key.
    std::vector<LocationPtr> locations_;
    std::vector<Entry> entries_;  // in the order added
    std::vector<Slot> slots_;     // a power of two of them, or none
    int slotShift_ = 64;          // 64 - log2(slots_.size())
};

}  // namespace engine
