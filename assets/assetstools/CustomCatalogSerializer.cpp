/*
 * Converts catalog entries to the binary catalog and builds a locator map from one. The format has
 * seven sections in a fixed order: prefixes, provider ids, types, internal ids, keys, locations,
 * and one location list per key. Later sections refer to earlier ones by index, so writing gathers
 * all tables before the first byte, and reading fills them front to back. A read puts everything
 * into one CatalogBlock whose locations hold plain pointers into its tables, so a table must not
 * grow once something points into it.
 */
#include "assets/assetstools/CustomCatalogSerializer.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "assets/assetstools/BinaryExtension.h"
#include "engine/addressables/DependencyOrder.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/core/HashCode.h"

namespace QV::Asset {

namespace {

using engine::LocationPtr;
using engine::ResourceKey;

// Sizes of the smallest record of each section, for bounding counts by the bytes left.
constexpr size_t kMinKeySize = 2;        // u8 0 and an unknown kind
// Every key has a list, and an empty one is just its u16 count.
constexpr size_t kMinKeyListSize = 2;    // u16 0
// Internal id index 4, provider index 2, type index 2, primary key index 4 and the dependency flag
// 1.
constexpr size_t kMinLocationSize = 13;  // the record without its dependency fields
// The i32 count at the head of a section.
constexpr size_t kCountSize = 4;
constexpr size_t kMaxUInt16 = std::numeric_limits<uint16_t>::max();

bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Indices come from the bytes as signed numbers. A negative one, including the -1 that means none,
// is never in range, so callers that allow -1 test for it first.
bool InRange(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

// Whether count items of itemSize bytes, and after them `after` bytes of what follows, fit in the bytes left.
bool Fits(int32_t count, size_t itemSize, size_t after, const BinaryReader& reader) {
    // The order of the tests matters: the subtraction is made only when it cannot wrap below zero.
    // With 24 bytes left, 4 needed afterwards and items of 4 bytes, (24 - 4) / 4 allows 5 items,
    // and 6 are refused.
    return count >= 0 && reader.Remaining() >= after &&
           static_cast<size_t>(count) <= (reader.Remaining() - after) / itemSize;
}

}  // namespace

// Everything one read makes, in one allocation per table. The locations point into the tables; the map's
// keys and its handles to the locations share the block's ownership. Nothing in the block owns the block.
struct CatalogBlock : std::enable_shared_from_this<CatalogBlock> {
    // Needed only while ids and key texts are joined.
    std::vector<std::string> prefixes;
    std::vector<std::string> providers;
    // May hold nulls for types the registry does not know. CompactLocation replaces those with the
    // engine's object type.
    std::vector<const engine::Type*> types;
    std::vector<std::string> internalIds;
    std::vector<std::string> keyTexts;  // the text form of every key, by key index
    // An empty element is the mark of a text key, so a key that is no text must never be stored
    // empty.
    std::vector<ResourceKey> keys;      // keys that are no texts, by key index (empty for text keys)
    std::vector<CustomCatalogSerializer::CompactLocation> locations;
    // The lists of the keys locations depend on, by location index, one after the other: the list of key k
    // is listed[listBegin[k] .. listBegin[k + 1]) (empty for keys nothing depends on).
    std::vector<uint32_t> listBegin;
    // Holds only the lists of keys that some location depends on. The other lists go to the map
    // alone.
    std::vector<uint32_t> listed;

    template <typename Visit>
    void ForEachListed(int32_t key, Visit&& visit) const {
        // A key of -1 means no dependency, and listBegin stays empty when the catalog has none at
        // all. With listBegin {0, 2, 2} and listed {5, 7}, key 0 visits locations 5 and 7 and key
        // 1 visits nothing.
        if (key < 0 || listBegin.empty()) return;
        for (uint32_t i = listBegin[static_cast<size_t>(key)]; i < listBegin[static_cast<size_t>(key) + 1];
             ++i)
            visit(static_cast<size_t>(listed[i]));
    }
};

namespace {

// "" when every location keeps to the rule, else why not.
std::string CheckDependencies(const CatalogBlock& b, const std::vector<int32_t>& dependencyOf) {
    // Passes on each location listed under the dependency key. It returns true in every case, as
    // no dependency is turned down here.
    auto forEachDependency = [&](size_t location, auto&& visit) {
        b.ForEachListed(dependencyOf[location], visit);
        return true;
    };
    engine::DependencyOrder order(dependencyOf.size());
    for (size_t i = 0; i < dependencyOf.size(); ++i) {
        // One walk can deal with several locations, so those already made need no walk of their
        // own.
        if (order.IsMade(i)) continue;
        // Starts as the location the walk begins from. Walk receives it too, so the message can
        // name the place of the fault.
        size_t at = i;
        const engine::DependencyOrder::Fault fault = order.Walk(
            i, forEachDependency, [](size_t) {}, at);
        const std::string where = "location " + std::to_string(at) + ": ";
        switch (fault) {
            case engine::DependencyOrder::Fault::None:
            case engine::DependencyOrder::Fault::Refused:
                break;
            case engine::DependencyOrder::Fault::SelfDependency:
                return where + "depends on itself";
            case engine::DependencyOrder::Fault::Cycle:
                return where + "dependency cycle";
            case engine::DependencyOrder::Fault::TooDeep:
                return where + "dependency chain longer than " +
                       std::to_string(engine::DependencyOrder::kMaxDepth);
        }
    }
    return {};
}

std::string Join(const std::vector<ResourceKey>& keys) {
    std::string text;
    for (const ResourceKey& key : keys) {
        if (!text.empty()) text += ", ";
        text += key.ToString();
    }
    return text;
}

// Sizes and one direction are enough only because CalculateCollectedHash removes duplicates first.
// Otherwise {x, x} and {x, y} would pass as equal, since each element of the first is in the
// second.
bool SameSet(const std::vector<ResourceKey>& a, const std::vector<ResourceKey>& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(),
                       [&](const ResourceKey& key) { return std::find(b.begin(), b.end(), key) != b.end(); });
}

// Splits at the character found by find (npos: none), when it stands at position 1 or later.
template <typename Find>
bool SplitAt(CustomCatalogSerializer::KeyIndexer<std::string>& prefixes, std::string_view text, Find find,
             int32_t& index, std::string_view& remainder) {
    const size_t at = find(text);
    // A separator at position 0 would leave an empty prefix, so such a text stays whole with index
    // -1. The result false tells the caller that it may try another separator.
    if (at == std::string_view::npos || at < 1) {
        index = -1;
        remainder = text;
        return false;
    }
    // The separator stays with the remainder, so that joining the two gives the text back:
    // "ui_icon" splits into "ui" and "_icon". The remainder is a view into text and must not
    // outlive it.
    index = prefixes.Add(std::string(text.substr(0, at)));
    remainder = text.substr(at);
    return true;
}

// The defaults describe a text without a prefix, as -1 is the index the reader takes for none.
struct Split {
    int32_t index = -1;
    std::string remainder;
};

}  // namespace

// CompactLocation

CustomCatalogSerializer::CompactLocation::CompactLocation(
    std::weak_ptr<const engine::ResourceLocationMap> locator, const std::string* internalId,
    const std::string* providerId, const std::string* dependencyText, const ResourceKey* dependencyKey,
    std::shared_ptr<const engine::LocationData> data, int32_t dependencyHashCode,
    const std::string* primaryKey, const engine::Type* type)
    : m_Locator(std::move(locator)),
      m_InternalId(internalId),
      m_ProviderId(providerId),
      m_DependencyText(dependencyText),
      m_Dependency(dependencyKey),
      m_Data(std::move(data)),
      m_DependencyHashCode(dependencyHashCode),
      m_PrimaryKey(primaryKey),
      m_Type(type != nullptr ? type : engine::EngineTypes::Object()) {}

// Used for the locations of a catalog that was read. They carry no data, and they find their
// dependencies by index in the block instead of asking the locator.
CustomCatalogSerializer::CompactLocation::CompactLocation(
    std::weak_ptr<const engine::ResourceLocationMap> locator, const CatalogBlock* block,
    int32_t dependencyList, const std::string* internalId, const std::string* providerId,
    const std::string* dependencyText, const ResourceKey* dependencyKey, int32_t dependencyHashCode,
    const std::string* primaryKey, const engine::Type* type)
    : CompactLocation(std::move(locator), internalId, providerId, dependencyText, dependencyKey, nullptr,
                      dependencyHashCode, primaryKey, type) {
    // A plain pointer, because the block owns this location. A shared one would make the block own
    // itself, and it would never be freed.
    m_Block = block;
    m_DependencyList = dependencyList;
}

std::vector<LocationPtr> CustomCatalogSerializer::CompactLocation::Dependencies() const {
    if (!HasDependencies()) return {};
    if (m_Block != nullptr) {
        // The block outlives every location in it: it is alive while this one is.
        const std::shared_ptr<const CatalogBlock> block = m_Block->shared_from_this();
        std::vector<LocationPtr> locations;
        // Each handle shares the ownership of the whole block while pointing at one location, so a
        // caller that keeps a single dependency keeps all the tables alive.
        m_Block->ForEachListed(
            m_DependencyList, [&](size_t index) { locations.emplace_back(block, &block->locations[index]); });
        return locations;
    }
    // Held weakly, so the location does not keep the map alive. Once the map is gone, its
    // dependencies can no longer be found and the result is empty.
    const auto locator = m_Locator.lock();
    if (!locator) return {};
    // The key is either a text or a typed key, and the text is looked up through a view without
    // building a ResourceKey first.
    const auto locations = m_DependencyText != nullptr ? locator->Find(std::string_view(*m_DependencyText))
                                                       : locator->Find(*m_Dependency);
    return locations ? std::vector<LocationPtr>(locations->begin(), locations->end())
                     : std::vector<LocationPtr>();
}

ResourceKey CustomCatalogSerializer::CompactLocation::DependencyKey() const {
    // The text takes precedence. With neither pointer set, the result is the empty key.
    if (m_DependencyText != nullptr) return ResourceKey(*m_DependencyText);
    return m_Dependency != nullptr ? *m_Dependency : ResourceKey();
}

int32_t CustomCatalogSerializer::CompactLocation::Hash(const engine::Type* resultType) const {
    // Cached on first use, with 0 standing for not yet computed. If the real value is 0 it is
    // computed again on each call, with the same result. The result type is mixed in afterwards,
    // so one cached value serves all types.
    if (m_HashCode == 0) m_HashCode = engine::LocationIdAndProviderHash(*m_InternalId, *m_ProviderId);
    return engine::LocationHash(m_HashCode, resultType, m_DependencyHashCode);
}

// Reading

std::shared_ptr<engine::ResourceLocationMap> CustomCatalogSerializer::CustomDeserializeStream(
    BinaryReader& reader, std::string* error) {
    // The table readers put their own explanation here. fail adds the place to it, while refuse
    // first sets the explanation for faults found in this function.
    std::string reason;
    auto fail = [&](const std::string& where) -> std::shared_ptr<engine::ResourceLocationMap> {
        Fail(error, "catalog: " + where + ": " + reason);
        return nullptr;
    };
    auto refuse = [&](const std::string& where, std::string why) {
        reason = std::move(why);
        return fail(where);
    };

    // Checked before any table is set up, so the memory the read may ask for has a limit from the
    // start.
    if (reader.Remaining() > kMaxCatalogBytes) {
        Fail(error, "catalog: " + std::to_string(reader.Remaining()) + " bytes, more than the " +
                        std::to_string(kMaxCatalogBytes) + " a catalog may have");
        return nullptr;
    }

    // Shared from the start, because the handles made below and Dependencies both take part in its
    // ownership. A failed read returns null and lets go of the block with everything in it.
    auto block = std::make_shared<CatalogBlock>();
    CatalogBlock& b = *block;
    // The prefixes have to be there first, since internal ids and text keys are joined from them.
    if (!BinaryExtension::ReadArray(reader, nullptr, b.prefixes, &reason)) return fail("prefix table");
    if (!BinaryExtension::ReadArray(reader, nullptr, b.providers, &reason)) return fail("provider ids");
    if (!BinaryExtension::ReadTypeArray(reader, b.types, &reason)) return fail("resource types");
    if (!BinaryExtension::ReadArray(reader, &b.prefixes, b.internalIds, &reason)) return fail("internal ids");
    // Expanded once per id; locations sharing an id share the result.
    for (std::string& id : b.internalIds)
        if (id.find('{') != std::string::npos) id = engine::RuntimeProperties::EvaluateString(id);

    // Every key has a record here and a list in section 7; the location count comes between.
    int32_t keyCount = 0;
    if (!reader.ReadInt32(keyCount)) return refuse("keys", "truncated count");
    // Each key needs at least 2 bytes here and 2 for its list, and the location count needs 4.
    // With 44 bytes left, (44 - 4) / 4 allows 10 keys.
    if (!Fits(keyCount, kMinKeySize + kMinKeyListSize, kCountSize, reader))
        return refuse("keys", "bad count " + std::to_string(keyCount));
    // Filled before any location points into them, and never grown after.
    BinaryExtension::Reserve(b.keys, static_cast<size_t>(keyCount), reader);
    BinaryExtension::Reserve(b.keyTexts, static_cast<size_t>(keyCount), reader);
    for (int32_t i = 0; i < keyCount; ++i) {
        auto where = [i] { return "key " + std::to_string(i); };
        // Each key gets a slot in both tables, whatever its kind, so one index serves both.
        std::string& keyText = b.keyTexts.emplace_back();
        b.keys.emplace_back();
        uint8_t isString = 0;
        if (!reader.ReadByte(isString)) return refuse(where(), "truncated");
        if (isString != 0) {
            int32_t prefix = -1;
            std::string_view text;
            if (!reader.ReadInt32(prefix) || !reader.ReadString(text))
                return refuse(where(), "bad or truncated text");
            // Prefix "hero" and text "_idle" give "hero_idle". With -1 the stored text is the
            // whole key.
            if (prefix != -1) {
                if (!InRange(prefix, b.prefixes.size()))
                    return refuse(where(), "prefix index " + std::to_string(prefix) + " out of range");
                const std::string& head = b.prefixes[static_cast<size_t>(prefix)];
                keyText.reserve(head.size() + text.size());
                keyText.append(head);
            }
            keyText.append(text);
            continue;
        }
        ResourceKey& key = b.keys[static_cast<size_t>(i)];
        if (!BinaryExtension::ReadObjectFromByteArray(reader, key, &reason)) return fail(where());
        // The read can succeed without making a key. Letting an empty one through would pass it
        // off as a text key with an empty text.
        if (key.IsEmpty()) return refuse(where(), "the key cannot be made");
        // Typed keys need a text as well, because a location refers to its primary key by text.
        keyText = key.ToString();
    }

    // Made before the locations, since each of them is given a weak pointer to it.
    auto map = std::make_shared<engine::ResourceLocationMap>(std::string(), 100);
    const std::weak_ptr<const engine::ResourceLocationMap> locator = map;

    int32_t locationCount = 0;
    if (!reader.ReadInt32(locationCount)) return refuse("locations", "truncated count");
    // Sets aside 2 bytes for each key's list, so the locations cannot claim bytes that the last
    // section needs.
    if (!Fits(locationCount, kMinLocationSize, b.keys.size() * kMinKeyListSize, reader))
        return refuse("locations", "bad count " + std::to_string(locationCount));
    // Filled before the map points into them, and never grown after.
    BinaryExtension::Reserve(b.locations, static_cast<size_t>(locationCount), reader);
    std::vector<int32_t> dependencyOf;  // per location: its dependency key, -1 for none
    std::vector<uint8_t> isDependency;  // per key: some location depends on it
    BinaryExtension::Reserve(dependencyOf, static_cast<size_t>(locationCount), reader);
    // Starts at 0 for each key and is complete once all locations are read, which is before the
    // first list is looked at.
    isDependency.assign(b.keys.size(), 0);
    bool anyDependency = false;
    for (int32_t i = 0; i < locationCount; ++i) {
        auto where = [i] { return "location " + std::to_string(i); };
        int32_t idIndex = 0;
        uint16_t providerIndex = 0;
        uint16_t typeIndex = 0;
        int32_t primaryKeyIndex = 0;
        uint8_t hasDependency = 0;
        // The fixed 13 bytes are taken in the order in which they were written. The indices are
        // checked further down, before any of them is used.
        if (!reader.ReadInt32(idIndex) || !reader.ReadUInt16(providerIndex) ||
            !reader.ReadUInt16(typeIndex) || !reader.ReadInt32(primaryKeyIndex) ||
            !reader.ReadByte(hasDependency))
            return refuse(where(), "truncated");
        int32_t dependencyHash = 0;
        int32_t dependencyIndex = -1;
        // These two fields exist only when the flag is set. Without it the hash stays 0 and the
        // index -1.
        if (hasDependency != 0 && (!reader.ReadInt32(dependencyHash) || !reader.ReadInt32(dependencyIndex)))
            return refuse(where(), "truncated");
        if (!InRange(idIndex, b.internalIds.size()))
            return refuse(where(), "internal id index " + std::to_string(idIndex) + " out of range");
        if (providerIndex >= b.providers.size())
            return refuse(where(), "provider index " + std::to_string(providerIndex) + " out of range");
        if (typeIndex >= b.types.size())
            return refuse(where(), "type index " + std::to_string(typeIndex) + " out of range");
        if (!InRange(primaryKeyIndex, b.keys.size()))
            return refuse(where(), "primary key index " + std::to_string(primaryKeyIndex) + " out of range");
        // An index of -1 is accepted even with the flag set. The location then keeps the stored
        // hash but has no dependency.
        if (dependencyIndex != -1 && !InRange(dependencyIndex, b.keys.size()))
            return refuse(where(),
                          "dependency key index " + std::to_string(dependencyIndex) + " out of range");
        const std::string* dependencyText = nullptr;
        const ResourceKey* dependencyKey = nullptr;
        // Pushed for each location, with -1 as well, so the positions match those in b.locations.
        dependencyOf.push_back(dependencyIndex);
        if (dependencyIndex != -1) {
            const auto d = static_cast<size_t>(dependencyIndex);
            // An empty key marks a text key. Exactly one of the two pointers is set, and it points
            // into tables that are complete by now.
            if (b.keys[d].IsEmpty())
                dependencyText = &b.keyTexts[d];
            else
                dependencyKey = &b.keys[d];
            isDependency[d] = 1;
            anyDependency = true;
        }
        b.locations.emplace_back(locator, &b, dependencyIndex, &b.internalIds[static_cast<size_t>(idIndex)],
                                 &b.providers[providerIndex], dependencyText, dependencyKey, dependencyHash,
                                 &b.keyTexts[static_cast<size_t>(primaryKeyIndex)], b.types[typeIndex]);
    }

    // One more than the keys, for the end mark added after the last list.
    if (anyDependency) b.listBegin.reserve(b.keys.size() + 1);
    // Every list is read before the map takes them all at once.
    std::vector<ResourceKey> mapKeys;
    // How many of the handles in listed belong to each key. Counts {2, 1} give the first two to
    // key 0 and the third to key 1.
    std::vector<uint32_t> counts;
    std::vector<LocationPtr> listed;
    mapKeys.reserve(b.keys.size());
    counts.reserve(b.keys.size());
    listed.reserve(b.keys.size());
    for (size_t i = 0; i < b.keys.size(); ++i) {
        auto where = [i] { return "key list " + std::to_string(i); };
        uint16_t count = 0;
        if (!reader.ReadUInt16(count)) return refuse(where(), "truncated");
        // Each index takes 4 bytes, so this one test covers the whole list: with 11 bytes left, 11
        // / 4 = 2 and a count of 3 is refused.
        if (count > reader.Remaining() / 4) return refuse(where(), "truncated");
        // Recorded for each key, also when its list is not kept. The next start is then the same
        // number, which makes the range empty.
        if (anyDependency) b.listBegin.push_back(static_cast<uint32_t>(b.listed.size()));
        for (uint16_t k = 0; k < count; ++k) {
            int32_t index = 0;
            reader.ReadInt32(index);  // fits: checked above
            if (!InRange(index, b.locations.size()))
                return refuse(where(), "location index " + std::to_string(index) + " out of range");
            // Points at the location but shares the ownership of the block, so the map keeps the
            // tables alive through its handles.
            listed.emplace_back(block, &b.locations[static_cast<size_t>(index)]);
            // Kept a second time as plain indices for dependency keys only, so that Dependencies
            // can work without the map.
            if (isDependency[i] != 0) b.listed.push_back(static_cast<uint32_t>(index));
        }
        counts.push_back(count);
        // A text key shares the block's text: the map needs no copy of its own.
        mapKeys.push_back(b.keys[i].IsEmpty() ? ResourceKey::SharedText(
                                                    std::shared_ptr<const std::string>(block, &b.keyTexts[i]))
                                              : b.keys[i]);
    }
    // A result below the number of keys is the index of a repeated key.
    if (const size_t twice = map->AddAll(mapKeys, counts, std::move(listed)); twice < mapKeys.size())
        return refuse("key list " + std::to_string(twice), "the key is there twice");
    if (!anyDependency) return map;
    // The end of the last key's list. It has to be in place before the check below, which reads
    // the start after each key it visits.
    b.listBegin.push_back(static_cast<uint32_t>(b.listed.size()));
    // Possible only now, because a location names a key and just the lists tell which locations
    // that key stands for. Code that follows dependencies from one location to the next relies on
    // there being no cycle.
    if (std::string fault = CheckDependencies(b, dependencyOf); !fault.empty()) {
        Fail(error, "catalog: " + fault);
        return nullptr;
    }
    return map;
}

bool CustomCatalogSerializer::ReadCatalogBytes(std::istream& in, std::string& bytes, std::string* error) {
    bytes.clear();
    char chunk[1 << 16];
    // Stops as soon as the limit is passed, so an oversized stream costs at most one chunk of 64
    // KiB beyond it.
    while (in && bytes.size() <= kMaxCatalogBytes) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the fail state, yet its bytes count.
        // gcount tells how many there are.
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    }
    // Only bad means a read error. The end and fail states are how the loop normally finishes.
    if (in.bad()) return Fail(error, "cannot read the file");
    if (bytes.size() > kMaxCatalogBytes) {
        bytes.clear();
        return Fail(error, "more than the " + std::to_string(kMaxCatalogBytes) + " bytes a catalog may have");
    }
    return true;
}

// Writing

int32_t CustomCatalogSerializer::GetHashCodeForEnumerable(const std::vector<ResourceKey>& sequence) {
    // An empty list gives 0. The keys are folded in list order.
    int32_t h = 0;
    for (const ResourceKey& key : sequence) h = engine::CombineHashCode(h, key.HashCode());
    return h;
}

int32_t CustomCatalogSerializer::CalculateCollectedHash(const std::vector<ResourceKey>& objects,
                                                        HashSources& hashSources) {
    // Duplicates are dropped and the first appearance keeps its place, so {a, b, a} is hashed as
    // {a, b}.
    std::vector<ResourceKey> set;
    set.reserve(objects.size());
    for (const ResourceKey& key : objects)
        if (std::find(set.begin(), set.end(), key) == set.end()) set.push_back(key);
    const int32_t h = GetHashCodeForEnumerable(set);
    // hashSources remembers which set produced each hash, so a repeated set can be told from a
    // collision.
    auto it = hashSources.find(h);
    if (it == hashSources.end()) {
        hashSources.emplace(h, std::move(set));
        return h;
    }
    if (SameSet(it->second, set)) return h;
    // The hash becomes the key of the dependency list, so two different sets with one hash would
    // resolve to the same locations.
    throw std::runtime_error("INCORRECT HASH: the same hash (" + std::to_string(h) +
                             ") for different dependency lists:\nsource 1: " + Join(it->second) +
                             "\nsource 2: " + Join(set));
}

// Splits at the last slash: "ui/icons/a.png" gives the prefix "ui/icons" and the remainder
// "/a.png".
bool CustomCatalogSerializer::ExtractCommonPrefixPath(KeyIndexer<std::string>& prefixes,
                                                      std::string_view text, int32_t& index,
                                                      std::string_view& remainder) {
    return SplitAt(
        prefixes, text, [](std::string_view t) { return t.rfind('/'); }, index, remainder);
}

// Splits at the first underscore: "hero_idle_01" gives "hero" and "_idle_01".
bool CustomCatalogSerializer::ExtractCommonPrefix(KeyIndexer<std::string>& prefixes, std::string_view text,
                                                  int32_t& index, std::string_view& remainder) {
    return SplitAt(
        prefixes, text, [](std::string_view t) { return t.find('_'); }, index, remainder);
}

void CustomCatalogSerializer::CustomSerializeToStream(std::vector<engine::CatalogEntry>& entries,
                                                      BinaryWriter& writer) {
    // Lives for this call only. A caller that passes its own map to the other overload also
    // compares hashes across several catalogs.
    HashSources hashSources;
    CustomSerializeToStream(entries, writer, hashSources);
}

// Changes entries as it goes: an entry with several dependencies ends up with one hash key in
// their place, and the entries behind that key gain it as an extra key. The changes made before a
// throw remain, while writer is touched only at the very end.
void CustomCatalogSerializer::CustomSerializeToStream(std::vector<engine::CatalogEntry>& entries,
                                                      BinaryWriter& writer, HashSources& hashSources) {
    auto refuse = [](size_t entry, const std::string& what) {
        throw std::runtime_error("CustomCatalogSerializer: entry " + std::to_string(entry) + " " + what);
    };
    // Every check comes before the first byte: a catalog is written whole or not at all.
    KeyIndexer<std::string> providers(10);
    KeyIndexer<const engine::Type*> types(50);
    // The later steps rely on these checks: front() needs a key, and the type writer dereferences
    // each type.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].providerId.empty()) refuse(i, "has no provider id");
        if (entries[i].resourceType == nullptr) refuse(i, "has no resource type");
        if (entries[i].keys.empty()) refuse(i, "has no keys");
        providers.Add(entries[i].providerId);
        types.Add(entries[i].resourceType);
    }
    KeyIndexer<ResourceKey> keys(entries.size() * 3);
    for (size_t i = 0; i < entries.size(); ++i)
        for (const ResourceKey& key : entries[i].keys) {
            if (key.IsEmpty()) refuse(i, "has an empty key");
            keys.Add(key);
        }
    // A dependency key that belongs to no entry still gets a key record, and its location list
    // stays empty.
    for (size_t i = 0; i < entries.size(); ++i)
        for (const ResourceKey& key : entries[i].dependencies) {
            if (key.IsEmpty()) refuse(i, "has an empty dependency key");
            keys.Add(key);
        }

    // Has to stay in step with keys, position by position, because the file stores the lists
    // without naming their keys.
    KeyIndexer<std::vector<int32_t>, ResourceKey> keyLists(keys.values.size());
    keyLists.Add(keys.values, [](const ResourceKey&) { return std::vector<int32_t>(); });
    // Entry positions double as location indices. If entries 0 and 2 both have the key "a", its
    // list is {0, 2}.
    for (size_t i = 0; i < entries.size(); ++i)
        for (const ResourceKey& key : entries[i].keys) keyLists[key].push_back(static_cast<int32_t>(i));

    KeyIndexer<std::string> internalIds(entries.size());
    for (const engine::CatalogEntry& entry : entries) internalIds.Add(entry.internalId);

    // Several dependency keys collapse into one synthetic key listing the first entry of each.
    std::unordered_set<int32_t> synthetic;
    for (size_t i = 0; i < entries.size(); ++i) {
        engine::CatalogEntry& entry = entries[i];
        // A single dependency is already one key and is written as it stands.
        if (entry.dependencies.size() < 2) continue;
        const int32_t h = CalculateCollectedHash(entry.dependencies, hashSources);
        const ResourceKey hashKey = ResourceKey::Int32(h);
        // A negative index means the hash is new. When an earlier entry had the same set, its
        // synthetic key is used again.
        if (keys.IndexOf(hashKey) < 0) {
            std::vector<int32_t> firsts;
            for (const ResourceKey& dependency : entry.dependencies) {
                const std::vector<int32_t>& listed = keyLists[dependency];
                // Without an entry behind the key there is no first location to put into the
                // synthetic list.
                if (listed.empty())
                    refuse(i, "depends on '" + dependency.ToString() + "', which is no key of any entry");
                // If "a" lists entries {3, 5} and "b" lists {1}, depending on both gives {3, 1}.
                firsts.push_back(listed.front());
            }
            keys.Add(hashKey);
            keyLists.Add({hashKey}, [&](const ResourceKey&) { return firsts; });
            // Added at the back, so that front() is still the entry's primary key when the
            // locations are written.
            for (int32_t first : firsts) entries[static_cast<size_t>(first)].keys.push_back(hashKey);
            synthetic.insert(h);
        } else if (!synthetic.contains(h)) {
            // An entry's own integer key: pointing the dependencies at it would name the wrong locations.
            refuse(i,
                   "has the dependency hash " + std::to_string(h) + ", which is already a key of an entry");
        }
        // From here on an entry has at most one dependency, which is all that a location record
        // has room for.
        entry.dependencies = {hashKey};
    }

    // The two limits differ by one. Indices run from 0 to 65535 and so allow 65536 values, whereas
    // a list's length is itself stored in 16 bits and can be at most 65535.
    if (providers.values.size() > kMaxUInt16 + 1 || types.values.size() > kMaxUInt16 + 1)
        throw std::runtime_error("CustomCatalogSerializer: more than 65536 providers or types");
    // Checked after the synthetic keys are in, so their lists are covered as well.
    for (size_t k = 0; k < keyLists.values.size(); ++k)
        if (keyLists.values[k].size() > kMaxUInt16)
            throw std::runtime_error("CustomCatalogSerializer: more than 65535 locations under key '" +
                                     keys.values[k].ToString() + "'");

    // Collected from ids and keys together before anything is written, since this table comes
    // first in the file.
    KeyIndexer<std::string> prefixes;
    std::vector<Split> idSplits;
    idSplits.reserve(internalIds.values.size());
    for (const std::string& id : internalIds.values) {
        Split& split = idSplits.emplace_back();
        std::string_view remainder;
        // Internal ids try the path first and the underscore only when there is no usable slash.
        // The second attempt overwrites the results of the first.
        if (!ExtractCommonPrefixPath(prefixes, id, split.index, remainder))
            ExtractCommonPrefix(prefixes, id, split.index, remainder);
        split.remainder = remainder;
    }
    std::vector<Split> keySplits;
    keySplits.reserve(keys.values.size());
    for (const ResourceKey& key : keys.values) {
        // Typed keys get an unused default here, so that a key's index fits both lists.
        Split& split = keySplits.emplace_back();
        const std::string* text = key.AsString();
        if (text == nullptr) continue;
        std::string_view remainder;
        // The other way round for keys: the underscore first, then the path.
        if (!ExtractCommonPrefix(prefixes, *text, split.index, remainder))
            ExtractCommonPrefixPath(prefixes, *text, split.index, remainder);
        split.remainder = remainder;
    }

    // A buffer of its own, because the string and key writers can still throw. The caller's writer
    // then has no half catalog in it.
    BinaryWriter out;
    BinaryExtension::WriteArray(out, prefixes.values);
    BinaryExtension::WriteArray(out, providers.values);
    BinaryExtension::WriteArray(out, types.values);
    // The same layout that BinaryExtension::ReadArray expects when it is given prefixes: a count,
    // then an index and a string for each entry.
    out.WriteInt32(static_cast<int32_t>(idSplits.size()));
    for (const Split& split : idSplits) {
        out.WriteInt32(split.index);
        out.WriteString(split.remainder);
    }
    out.WriteInt32(static_cast<int32_t>(keys.values.size()));
    for (size_t k = 0; k < keys.values.size(); ++k) {
        // The flag tells the reader which of two layouts follows: 1 for a prefix index and text, 0
        // for a typed key with its kind.
        if (keys.values[k].IsString()) {
            out.WriteByte(1);
            out.WriteInt32(keySplits[k].index);
            out.WriteString(keySplits[k].remainder);
        } else {
            out.WriteByte(0);
            BinaryExtension::WriteObjectToByteList(out, keys.values[k]);
        }
    }
    out.WriteInt32(static_cast<int32_t>(entries.size()));
    for (const engine::CatalogEntry& entry : entries) {
        out.WriteInt32(internalIds.IndexOf(entry.internalId));
        out.WriteUInt16(static_cast<uint16_t>(providers.IndexOf(entry.providerId)));
        out.WriteUInt16(static_cast<uint16_t>(types.IndexOf(entry.resourceType)));
        // The first key is the primary one, and only that one is part of the record. The others
        // reach the entry through their lists.
        out.WriteInt32(keys.IndexOf(entry.keys.front()));
        if (entry.dependencies.empty()) {
            out.WriteByte(0);
            continue;
        }
        out.WriteByte(1);
        // Taken over the one key that is left. For a collapsed list this is the hash of the
        // synthetic key, not the number the key itself holds.
        out.WriteInt32(GetHashCodeForEnumerable(entry.dependencies));
        out.WriteInt32(keys.IndexOf(entry.dependencies.front()));
    }
    // Written in key order and without a count of lists, because the reader expects exactly one
    // for each key.
    for (const std::vector<int32_t>& list : keyLists.values) {
        out.WriteUInt16(static_cast<uint16_t>(list.size()));
        for (int32_t index : list) out.WriteInt32(index);
    }
    writer.WriteBytes(out.Bytes());
}

}  // namespace QV::Asset
