/*
 * Maps each key to a run of locations through an open-addressing hash table. Entries and locations
 * lie in two vectors in the order they were added, while a slot holds only a hash tag and an entry
 * number, so growing the table moves no keys. Adding grows the slots first, then places the entry,
 * which keeps at least a quarter of them free; the probing loops need a free slot to stop.
 */
#include "engine/addressables/ResourceLocator.h"

#include <cassert>
#include <iterator>
#include <limits>

namespace engine {

bool LocationTypeSuits(const Type* requested, const Type* locationType) {
    if (requested == nullptr || requested == EngineTypes::Object()) return true;
    // A collection request is matched by its element type, since a location is typed as a single
    // item.
    if (requested->IsArray() || requested->IsList())
        return requested->ElementType()->IsAssignableFrom(locationType);
    return requested->IsAssignableFrom(locationType);
}

ResourceLocationMap::ResourceLocationMap(std::string locatorId, size_t capacity)
    : locatorId_(std::move(locatorId)) {
    Reserve(capacity, 0);
}

void ResourceLocationMap::Reserve(size_t keys, size_t locations) {
    entries_.reserve(keys);
    locations_.reserve(locations);
    ReserveSlots(keys);
}

// The size is a power of two and the shift is 64 minus its exponent, so SlotOf yields an index
// within the table. At most three quarters may fill: 8 slots serve 6 keys, and a 7th asks for 16
// slots with shift 60.
void ResourceLocationMap::ReserveSlots(size_t keys) {
    size_t size = 8;
    int shift = 61;
    while (size / 4 * 3 < keys) {
        size *= 2;
        --shift;
    }
    if (size <= slots_.size()) return;
    // A key's slot depends on the table size, so the old slots are wiped and every entry is placed
    // anew.
    slots_.assign(size, Slot{0, 0});
    slotShift_ = shift;
    for (size_t i = 0; i < entries_.size(); ++i)
        Place(static_cast<uint32_t>(ResourceKeyHash()(entries_[i].key)), i);
}

size_t ResourceLocationMap::SlotOf(uint32_t tag) const {
    // Fibonacci hashing spreads integer keys, whose hashes are their values, over the whole table.
    return static_cast<size_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> slotShift_);
}

void ResourceLocationMap::Place(uint32_t tag, size_t entry) {
    size_t at = SlotOf(tag);
    while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
    // Entry numbers are stored plus one because 0 marks a free slot.
    slots_[at] = Slot{tag, static_cast<uint32_t>(entry + 1)};
}

template <typename Key>
const ResourceLocationMap::Entry* ResourceLocationMap::FindEntry(const Key& key, uint32_t tag) const {
    if (slots_.empty()) return nullptr;
    for (size_t at = SlotOf(tag);; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        // Nothing is ever removed singly, so a free slot ends the probe run and proves the key
        // absent.
        if (slot.entry == 0) return nullptr;
        const Entry& entry = entries_[slot.entry - 1];
        // Comparing tags first skips most key comparisons; equal tags still need the full one, as
        // different keys can share a tag.
        if (slot.tag == tag && ResourceKeyEqual()(entry.key, key)) return &entry;
    }
}

std::vector<ResourceKey> ResourceLocationMap::Keys() const {
    std::vector<ResourceKey> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_) keys.push_back(entry.key);
    return keys;
}

// Appends to what the caller's list already holds. False means either an unknown key or no
// location of a suitable type.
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
    const uint32_t tag = static_cast<uint32_t>(ResourceKeyHash()(key));
    if (FindEntry(key, tag) != nullptr) return false;
    // Keeps the entry number plus one within a slot's 32 bits.
    if (entries_.size() >= std::numeric_limits<uint32_t>::max() - 1) return false;
    // Must come before Place: the rebuild covers only keys already in entries_, so one placed
    // earlier would be wiped.
    if (entries_.size() + 1 > slots_.size() / 4 * 3) ReserveSlots(entries_.size() + 1);
    Place(tag, entries_.size());
    entries_.push_back(Entry{std::move(key), Range{locations_.size(), locations.size()}});
    locations_.insert(locations_.end(), locations.begin(), locations.end());
    return true;
}

// Takes the locations of all keys as one list, with counts[i] of them belonging to keys[i].
// Returns how many keys were added; on a refusal that is also the index of the refused key, and
// those before it stay. With counts 2, 1 and 3 in an empty map, the ranges start at 0, 2 and 3; if
// the third key is a duplicate, the locations are cut back to 3 and the result is 2.
size_t ResourceLocationMap::AddAll(std::span<ResourceKey> keys, std::span<const uint32_t> counts,
                                   std::vector<LocationPtr>&& locations) {
    assert(keys.size() == counts.size());
    size_t begin = locations_.size();
    if (locations_.empty())
        locations_ = std::move(locations);
    else
        locations_.insert(locations_.end(), std::make_move_iterator(locations.begin()),
                          std::make_move_iterator(locations.end()));
    if (keys.size() >= std::numeric_limits<uint32_t>::max() - 1 - entries_.size()) {
        locations_.resize(begin);
        return 0;
    }
    entries_.reserve(entries_.size() + keys.size());
    ReserveSlots(entries_.size() + keys.size());
    std::vector<uint32_t> tags(keys.size());
    // Hashed up front so that the prefetch below can find later slots without hashing those keys
    // twice.
    for (size_t i = 0; i < keys.size(); ++i) tags[i] = static_cast<uint32_t>(ResourceKeyHash()(keys[i]));
    // Each key lands on a slot far from the last: asking for the slots some keys ahead hides the wait.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size()) __builtin_prefetch(&slots_[SlotOf(tags[i + kAhead])]);
        if (keys[i].IsEmpty() || FindEntry(keys[i], tags[i]) != nullptr) {
            // Here begin is the end of the last range handed out, so this drops just the locations
            // no entry refers to.
            locations_.resize(begin);
            return i;
        }
        Place(tags[i], entries_.size());
        entries_.push_back(Entry{std::move(keys[i]), Range{begin, counts[i]}});
        begin += counts[i];
    }
    assert(begin == locations_.size());
    return keys.size();
}

// No value means an unknown key, as distinct from a key that was added with no locations.
std::optional<std::span<const LocationPtr>> ResourceLocationMap::Find(const ResourceKey& key) const {
    const Entry* entry = FindEntry(key, static_cast<uint32_t>(ResourceKeyHash()(key)));
    if (entry == nullptr) return std::nullopt;
    return Slice(entry->range);
}

// Searches without building a key, which works because a text and its text key hash alike.
std::optional<std::span<const LocationPtr>> ResourceLocationMap::Find(std::string_view key) const {
    const Entry* entry = FindEntry(key, static_cast<uint32_t>(ResourceKeyHash()(key)));
    if (entry == nullptr) return std::nullopt;
    return Slice(entry->range);
}

}  // namespace engine
