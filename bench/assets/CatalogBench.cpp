// Reading a catalog into a location map, against decoding the same strings and integers into plain vectors
// (the reference); the writer's time for the same catalog beside, at 100,000 and 1,000,000 locations.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/assetstools/BinaryExtension.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace {

using QV::Asset::BinaryReader;
using QV::Asset::BinaryWriter;
using QV::Asset::CustomCatalogSerializer;

// A catalog of `locations` locations: one bundle per hundred, the assets spread over them, and GUID keys on
// the first tenth. A million locations stay within the reader's 64 MiB.
struct Shape {
    // Needs at least 100 locations: fewer give zero bundles, and MakeEntries takes a remainder by
    // that count. For 100,000 the split is 1,000 bundles, 99,000 assets and 10,000 GUID keys. The
    // assets are computed from bundles, so bundles must stay declared before them.
    explicit Shape(int locations)
        : bundles(locations / 100), assets(locations - bundles), guidKeys(locations / 10) {}
    // One key per bundle and per asset, plus the GUID keys: 100,000 locations give 110,000 keys.
    // Both read benchmarks check their result against this number.
    int Keys() const { return bundles + assets + guidKeys; }
    int bundles;
    int assets;
    int guidKeys;
};

// Pads with zeros on the left: 42 at width 4 gives "0042". A longer number is kept whole, since
// the min stops the unsigned subtraction from wrapping.
std::string Digits(int64_t v, int width) {
    std::string text = std::to_string(v);
    return std::string(static_cast<size_t>(width) - std::min<size_t>(text.size(), static_cast<size_t>(width)),
                       '0') +
           text;
}

std::vector<engine::CatalogEntry> MakeEntries(const Shape& shape) {
    std::vector<engine::CatalogEntry> entries;
    entries.reserve(static_cast<size_t>(shape.bundles + shape.assets));
    for (int b = 0; b < shape.bundles; ++b) {
        // This name is the bundle's key and also the dependency its assets list below, so both
        // spellings must change together.
        const std::string name = "art-group" + Digits(b, 4) + ".bundle";
        entries.push_back({"{persistentDataPath}/assetbundles/" + name,
                           "NRAssetBundleProvider",
                           {name},
                           {},
                           nullptr,
                           engine::EngineTypes::AssetBundleResource()});
    }
    for (int a = 0; a < shape.assets; ++a) {
        // Assets go round the bundles in turn: with 1,000 bundles, asset 1234 lands in bundle 234,
        // and each bundle gets 99 assets.
        const int b = a % shape.bundles;
        const std::string name = "item_" + Digits(a, 6) + ".png";
        std::vector<engine::ResourceKey> keys;
        keys.reserve(2);
        keys.emplace_back("assets/art/group" + Digits(b, 4) + "/icons/" + name);
        // The second half is the plain index, which keeps the keys distinct. Asset 1 has 7919
        // padded to 16 digits, then 1 padded to 16.
        if (a < shape.guidKeys) keys.emplace_back("guid_" + Digits(int64_t{a} * 7919, 16) + Digits(a, 16));
        entries.push_back({name,
                           "NRBundledAssetProvider",
                           std::move(keys),
                           {"art-group" + Digits(b, 4) + ".bundle"},
                           nullptr,
                           engine::EngineTypes::Sprite()});
    }
    return entries;
}

// Builds each size once and shares the bytes between both read benchmarks. Map nodes do not move,
// so a returned reference stays valid when another size is added.
const std::string& CatalogBytes(int locations) {
    static std::map<int, std::string> made;
    auto [it, added] = made.try_emplace(locations);
    if (added) {
        std::vector<engine::CatalogEntry> entries = MakeEntries(Shape(locations));
        BinaryWriter writer;
        CustomCatalogSerializer::CustomSerializeToStream(entries, writer);
        it->second = writer.TakeBytes();
    }
    return it->second;
}

// The reference: the same sections decoded into vectors of strings and integers, nothing more.
struct Decoded {
    std::vector<std::string> prefixes, providers, typeNames, ids, keys;
    // Six integers per location, in the order id, provider, type, primary key, hash, dependency.
    std::vector<int32_t> records;
    std::vector<std::vector<int32_t>> lists;
};

// With null prefixes the strings are read as they stand; the ids need the prefix table, which must
// be decoded first.
bool ReadStrings(BinaryReader& r, const std::vector<std::string>* prefixes, std::vector<std::string>& out) {
    std::string error;
    return QV::Asset::BinaryExtension::ReadArray(r, prefixes, out, &error);
}

// Reads the sections strictly in stream order, as nothing here seeks. The first failed read
// returns false and leaves d partly filled.
bool Decode(const std::string& bytes, Decoded& d) {
    BinaryReader r(bytes);
    if (!ReadStrings(r, nullptr, d.prefixes) || !ReadStrings(r, nullptr, d.providers)) return false;
    int32_t count = 0;
    if (!r.ReadInt32(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        // The assembly is read only to move past it; the name alone is kept.
        std::string assembly, name;
        if (!r.ReadString(assembly) || !r.ReadString(name)) return false;
        d.typeNames.push_back(std::move(name));
    }
    if (!ReadStrings(r, &d.prefixes, d.ids)) return false;
    if (!r.ReadInt32(count)) return false;
    d.keys.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t isString = 0;
        int32_t prefix = 0;
        std::string_view text;
        // Only string keys are accepted, the one kind MakeEntries produces; a zero flag ends the
        // decode.
        if (!r.ReadByte(isString) || isString == 0 || !r.ReadInt32(prefix) || !r.ReadString(text))
            return false;
        std::string& key = d.keys.emplace_back();
        // A negative prefix index means the text is the whole key.
        if (prefix >= 0) key.append(d.prefixes[static_cast<size_t>(prefix)]);
        key.append(text);
    }
    int32_t locations = 0;
    if (!r.ReadInt32(locations)) return false;
    d.records.reserve(static_cast<size_t>(locations) * 6);
    for (int32_t i = 0; i < locations; ++i) {
        int32_t id = 0, primary = 0, hash = 0, dependency = -1;
        uint16_t provider = 0, type = 0;
        uint8_t has = 0;
        if (!r.ReadInt32(id) || !r.ReadUInt16(provider) || !r.ReadUInt16(type) || !r.ReadInt32(primary) ||
            !r.ReadByte(has))
            return false;
        // Hash and dependency are in the stream only when the flag is set. Otherwise 0 and -1
        // stand in, so every record keeps its width of six.
        if (has != 0 && (!r.ReadInt32(hash) || !r.ReadInt32(dependency))) return false;
        d.records.insert(d.records.end(), {id, provider, type, primary, hash, dependency});
    }
    // The lists carry no count of their own: there is one per key, in key order, each led by a
    // 16-bit length.
    d.lists.resize(d.keys.size());
    for (auto& list : d.lists) {
        uint16_t n = 0;
        if (!r.ReadUInt16(n)) return false;
        list.resize(n);
        for (int32_t& index : list)
            if (!r.ReadInt32(index)) return false;
    }
    return true;
}

// Silences the log and supplies the value for the placeholder that begins each bundle id.
void Setup() {
    engine::Log::SetConsoleEnabled(false);
    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "/data/user/0/app/files");
}

// The bytes are fetched before the loop, so building the catalog is not timed.
void BM_CatalogRead_Ours(benchmark::State& state) {
    Setup();
    const Shape shape(static_cast<int>(state.range(0)));
    const std::string& bytes = CatalogBytes(static_cast<int>(state.range(0)));
    {
        // Untimed, on both sides: the first read of a run grows the heap, whichever side runs first.
        BinaryReader reader(bytes);
        CustomCatalogSerializer::CustomDeserializeStream(reader, nullptr);
    }
    for (auto _ : state) {
        // Reading advances the reader, so each pass needs a new one at the start of the bytes.
        BinaryReader reader(bytes);
        std::string error;
        auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
        if (!map || map->Count() != static_cast<size_t>(shape.Keys())) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(map);
        // Reading is measured; freeing what was read is not, on either side.
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CatalogRead_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CatalogRead_DecodeReference(benchmark::State& state) {
    Setup();
    const Shape shape(static_cast<int>(state.range(0)));
    const std::string& bytes = CatalogBytes(static_cast<int>(state.range(0)));
    {
        Decoded warmUp;
        Decode(bytes, warmUp);
    }
    for (auto _ : state) {
        // Held on the heap so that the reset below can free it while the clock is paused.
        auto decoded = std::make_unique<Decoded>();
        if (!Decode(bytes, *decoded) || decoded->keys.size() != static_cast<size_t>(shape.Keys()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();
        decoded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatalogRead_DecodeReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CatalogWrite(benchmark::State& state) {
    Setup();
    // Made once outside the loop, so generating the names is not part of the time.
    const std::vector<engine::CatalogEntry> entries = MakeEntries(Shape(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A new copy lets each pass serialize the same entries whatever the last one did to its
        // vector; the copying is inside the measured time.
        std::vector<engine::CatalogEntry> copy = entries;
        BinaryWriter writer;
        CustomCatalogSerializer::CustomSerializeToStream(copy, writer);
        benchmark::DoNotOptimize(writer.Bytes().data());
    }
}
BENCHMARK(BM_CatalogWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
