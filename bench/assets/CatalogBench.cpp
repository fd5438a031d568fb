// Reading a catalog of 100,000 locations and 150,000 keys into a location map, against decoding the same
// strings and integers into plain vectors (the reference); the writer's time for the same catalog beside.

#include <benchmark/benchmark.h>

#include <cstdio>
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

constexpr int kBundles = 1000;
constexpr int kAssets = 99000;    // with the bundles, 100,000 locations
constexpr int kGuidKeys = 50000;  // second keys of the first assets: 150,000 keys in all

std::string Digits(int v, int width) {
    std::string text = std::to_string(v);
    return std::string(static_cast<size_t>(width) - std::min<size_t>(text.size(), static_cast<size_t>(width)),
                       '0') +
           text;
}

std::vector<engine::CatalogEntry> MakeEntries() {
    std::vector<engine::CatalogEntry> entries;
    entries.reserve(kBundles + kAssets);
    for (int b = 0; b < kBundles; ++b) {
        const std::string name = "art-group" + Digits(b, 4) + ".bundle";
        entries.push_back({"{persistentDataPath}/assetbundles/" + name,
                           "NRAssetBundleProvider",
                           {name},
                           {},
                           nullptr,
                           engine::EngineTypes::AssetBundleResource()});
    }
    for (int a = 0; a < kAssets; ++a) {
        const int b = a % kBundles;
        const std::string name = "icons/item_" + Digits(a, 6) + ".png";
        std::vector<engine::ResourceKey> keys;
        keys.reserve(2);
        keys.emplace_back("assets/art/group" + Digits(b, 4) + "/" + name);
        if (a < kGuidKeys) keys.emplace_back("guid_" + Digits(a * 7919, 16) + Digits(a, 16));
        entries.push_back({name,
                           "NRBundledAssetProvider",
                           std::move(keys),
                           {"art-group" + Digits(b, 4) + ".bundle"},
                           nullptr,
                           engine::EngineTypes::Sprite()});
    }
    return entries;
}

const std::string& CatalogBytes() {
    static const std::string bytes = [] {
        std::vector<engine::CatalogEntry> entries = MakeEntries();
        BinaryWriter writer;
        CustomCatalogSerializer::CustomSerializeToStream(entries, writer);
        return writer.TakeBytes();
    }();
    return bytes;
}

// The reference: the same sections decoded into vectors of strings and integers, nothing more.
struct Decoded {
    std::vector<std::string> prefixes, providers, typeNames, ids, keys;
    std::vector<int32_t> records;
    std::vector<std::vector<int32_t>> lists;
};

bool ReadStrings(BinaryReader& r, const std::vector<std::string>* prefixes, std::vector<std::string>& out) {
    std::string error;
    return QV::Asset::BinaryExtension::ReadArray(r, prefixes, out, &error);
}

bool Decode(const std::string& bytes, Decoded& d) {
    BinaryReader r(bytes);
    if (!ReadStrings(r, nullptr, d.prefixes) || !ReadStrings(r, nullptr, d.providers)) return false;
    int32_t count = 0;
    if (!r.ReadInt32(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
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
        if (!r.ReadByte(isString) || isString == 0 || !r.ReadInt32(prefix) || !r.ReadString(text))
            return false;
        std::string& key = d.keys.emplace_back();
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
        if (has != 0 && (!r.ReadInt32(hash) || !r.ReadInt32(dependency))) return false;
        d.records.insert(d.records.end(), {id, provider, type, primary, hash, dependency});
    }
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

void Setup() {
    engine::Log::SetConsoleEnabled(false);
    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "/data/user/0/app/files");
}

void BM_CatalogRead_Ours(benchmark::State& state) {
    Setup();
    const std::string& bytes = CatalogBytes();
    for (auto _ : state) {
        BinaryReader reader(bytes);
        std::string error;
        auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
        if (!map || map->Count() != kBundles + kAssets + kGuidKeys) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(map);
        // Reading is measured; freeing what was read is not, on either side.
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CatalogRead_Ours)->Unit(benchmark::kMillisecond);

void BM_CatalogRead_DecodeReference(benchmark::State& state) {
    Setup();
    const std::string& bytes = CatalogBytes();
    for (auto _ : state) {
        auto decoded = std::make_unique<Decoded>();
        if (!Decode(bytes, *decoded) || decoded->keys.size() != kBundles + kAssets + kGuidKeys)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();
        decoded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatalogRead_DecodeReference)->Unit(benchmark::kMillisecond);

void BM_CatalogWrite(benchmark::State& state) {
    Setup();
    const std::vector<engine::CatalogEntry> entries = MakeEntries();
    for (auto _ : state) {
        std::vector<engine::CatalogEntry> copy = entries;
        BinaryWriter writer;
        CustomCatalogSerializer::CustomSerializeToStream(copy, writer);
        benchmark::DoNotOptimize(writer.Bytes().data());
    }
}
BENCHMARK(BM_CatalogWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
