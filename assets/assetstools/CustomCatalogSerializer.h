#pragma once
// The binary content catalog: its reader, which the client runs on shipped and downloaded catalogs, and its
// writer, used by the content tools. The format is described under "Content catalog" in docs/formats.md.
// Everything runs on the caller's thread and keeps no state between calls.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/BinaryWriter.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/ResourceKey.h"
#include "engine/addressables/ResourceLocation.h"
#include "engine/addressables/ResourceLocator.h"

namespace QV::Asset {

struct CatalogBlock;

class CustomCatalogSerializer {
  public:
    // A location read from the catalog: it finds its dependencies in the map it belongs to.
    class CompactLocation;

    template <typename T>
    struct IndexerHash {
        using type = std::hash<T>;
    };

    // KeyIndexer<T>: values in order of first addition, and each value's index. KeyIndexer<TVal, TKey>: a
    // value per key, made by a factory when the key is added.
    template <typename TVal, typename TKey = void>
    class KeyIndexer;

    // Hashes of dependency sets made during one writer run, with the set each came from.
    using HashSources = std::unordered_map<int32_t, std::vector<engine::ResourceKey>>;

    // The largest catalog the client reads.
    static constexpr size_t kMaxCatalogBytes = 64u << 20;

    // Reads a catalog into a location map with the empty locator id. Internal ids are expanded with the
    // run-time properties as they are read. Nothing, with error, when anything in the bytes is wrong: more
    // than kMaxCatalogBytes, data ending early, a malformed length, a negative count or one the bytes left
    // cannot hold, an index out of range, an unknown assembly, a key that cannot be made, the same key twice,
    // a location that depends on itself (directly or through others) and a dependency chain longer than
    // engine::DependencyOrder::kMaxDepth locations.
    static std::shared_ptr<engine::ResourceLocationMap> CustomDeserializeStream(BinaryReader& reader,
                                                                                std::string* error);
    // The whole stream into bytes, for CustomDeserializeStream; false, with error, when it cannot be read or
    // holds more than kMaxCatalogBytes (it reads no further then).
    static bool ReadCatalogBytes(std::istream& in, std::string& bytes, std::string* error);

    // Writes entries in the catalog format. Entries with several dependency keys are changed: their
    // dependencies become one synthetic integer key, which the first entry of each dependency key also
    // carries at the end of its keys. Throws std::runtime_error when the entries cannot be written (an entry
    // without a provider id, a type or keys, a dependency that is no entry's key, two dependency sets with
    // one hash, more than 65535 providers, types or locations under one key); nothing is written then.
    static void CustomSerializeToStream(std::vector<engine::CatalogEntry>& entries, BinaryWriter& writer);
    static void CustomSerializeToStream(std::vector<engine::CatalogEntry>& entries, BinaryWriter& writer,
                                        HashSources& hashSources);

    // The hash of the distinct keys in order of first appearance, recorded in hashSources; throws the
    // "INCORRECT HASH" error when hashSources holds another set under that hash.
    static int32_t CalculateCollectedHash(const std::vector<engine::ResourceKey>& objects,
                                          HashSources& hashSources);
    // Splits text at its last slash (Path) or first underscore, when that stands at position 1 or later:
    // the prefix (added to prefixes) is the text before it and the remainder starts with it. Without a split:
    // false, index -1 and the whole text.
    static bool ExtractCommonPrefixPath(KeyIndexer<std::string>& prefixes, std::string_view text,
                                        int32_t& index, std::string_view& remainder);
    static bool ExtractCommonPrefix(KeyIndexer<std::string>& prefixes, std::string_view text, int32_t& index,
                                    std::string_view& remainder);
    // h = h * 31 + hash(element), from 0, wrapping.
    static int32_t GetHashCodeForEnumerable(const std::vector<engine::ResourceKey>& sequence);
};

template <>
struct CustomCatalogSerializer::IndexerHash<engine::ResourceKey> {
    using type = engine::ResourceKeyHash;
};

template <typename T>
class CustomCatalogSerializer::KeyIndexer<T, void> {
  public:
    explicit KeyIndexer(size_t capacity = 0) {
        values.reserve(capacity);
        map.reserve(capacity);
    }
    // The value's index; a value already present changes nothing.
    int32_t Add(const T& value) {
        auto [it, added] = map.try_emplace(value, static_cast<int32_t>(values.size()));
        if (added) values.push_back(value);
        return it->second;
    }
    void Add(const std::vector<T>& more) {
        for (const T& value : more) Add(value);
    }
    // -1 when absent.
    int32_t IndexOf(const T& value) const {
        auto it = map.find(value);
        return it == map.end() ? -1 : it->second;
    }

    std::vector<T> values;
    std::unordered_map<T, int32_t, typename IndexerHash<T>::type> map;
};

template <typename TVal, typename TKey>
class CustomCatalogSerializer::KeyIndexer {
  public:
    explicit KeyIndexer(size_t capacity = 0) {
        values.reserve(capacity);
        map.reserve(capacity);
    }
    // Appends factory(key) for every key not yet present.
    void Add(const std::vector<TKey>& keys, const std::function<TVal(const TKey&)>& factory) {
        for (const TKey& key : keys) {
            auto [it, added] = map.try_emplace(key, static_cast<int32_t>(values.size()));
            if (added) values.push_back(factory(key));
        }
    }
    // The key must be present.
    TVal& operator[](const TKey& key) { return values[static_cast<size_t>(map.at(key))]; }

    std::vector<TVal> values;
    std::unordered_map<TKey, int32_t, typename IndexerHash<TKey>::type> map;
};

class CustomCatalogSerializer::CompactLocation : public engine::IResourceLocation {
  public:
    // The texts and the dependency key are not copied: whoever makes the location keeps them alive as long
    // as it (the reader keeps them in one block with its locations). The dependency is a text key
    // (dependencyText) or a key of another kind (dependencyKey); both null: none. A null type stands for the
    // generic object type.
    CompactLocation(std::weak_ptr<const engine::ResourceLocationMap> locator, const std::string* internalId,
                    const std::string* providerId, const std::string* dependencyText,
                    const engine::ResourceKey* dependencyKey,
                    std::shared_ptr<const engine::LocationData> data, int32_t dependencyHashCode,
                    const std::string* primaryKey, const engine::Type* type);
    // A location of a read catalog, which lies in block: its dependencies are the locations the catalog
    // lists under its dependency key, dependencyList, for as long as the location lives (also once a newer
    // catalog has replaced its map).
    CompactLocation(std::weak_ptr<const engine::ResourceLocationMap> locator, const CatalogBlock* block,
                    int32_t dependencyList, const std::string* internalId, const std::string* providerId,
                    const std::string* dependencyText, const engine::ResourceKey* dependencyKey,
                    int32_t dependencyHashCode, const std::string* primaryKey, const engine::Type* type);

    std::string ToString() const override { return *m_InternalId; }
    const std::string& InternalId() const override { return *m_InternalId; }
    const std::string& ProviderId() const override { return *m_ProviderId; }
    // The locations the map holds under the dependency key, of any type; none without a key or when the
    // map (without that key, or gone for a location made without a block) has none.
    std::vector<engine::LocationPtr> Dependencies() const override;
    int32_t Hash(const engine::Type* resultType) const override;
    int32_t DependencyHashCode() const override { return m_DependencyHashCode; }
    bool HasDependencies() const override { return m_DependencyText != nullptr || m_Dependency != nullptr; }
    std::shared_ptr<const engine::LocationData> Data() const override { return m_Data; }
    const std::string& PrimaryKey() const override { return *m_PrimaryKey; }
    const engine::Type* ResourceType() const override { return m_Type; }

    // The key its dependencies are listed under; empty when it has none.
    engine::ResourceKey DependencyKey() const;

  private:
    std::weak_ptr<const engine::ResourceLocationMap> m_Locator;
    const CatalogBlock* m_Block = nullptr;  // the block the location lies in, when read
    int32_t m_DependencyList = -1;          // with m_Block: the key whose list the block keeps
    const std::string* m_InternalId;
    const std::string* m_ProviderId;
    const std::string* m_DependencyText;      // a text dependency key
    const engine::ResourceKey* m_Dependency;  // a dependency key of another kind
    std::shared_ptr<const engine::LocationData> m_Data;
    mutable int32_t m_HashCode = 0;  // 0: not yet computed
    int32_t m_DependencyHashCode;
    const std::string* m_PrimaryKey;
    const engine::Type* m_Type;
};

}  // namespace QV::Asset
