// LoadAssetAsync + ReleaseAsset on a key that is already loaded, against the least a handle table must do:
// an unordered_map find and a counter increment.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/Application.h"
#include "engine/BundleWriter.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/TypeRegistry.h"
#include "engine/addressables/Addressables.h"

namespace {

namespace fs = std::filesystem;

// A package with one bundle and its catalog, installed and the asset loaded once.
struct Loaded {
    Loaded() {
        engine::Log::SetConsoleEnabled(false);
        root = fs::temp_directory_path() / "qv-addressable-bench";
        fs::remove_all(root);
        fs::create_directories(root / "package" / "streaming" / "assetbundles");
        engine::Application::Configure(root / "package", root / "data", {});
        const fs::path bundles = root / "package" / "streaming" / "assetbundles";
        engine::BundleWriter writer("bench");
        writer.AddAsset("title.txt", "text", "hello");
        writer.WriteToFile(bundles / "bench.bundle");
        std::vector<engine::CatalogEntry> entries = {
            {"{streamingAssetsPath}/assetbundles/bench.bundle", "NRAssetBundleProvider", {"bench.bundle"}, {}, {},
             engine::EngineTypes::AssetBundleResource()},
            {"title.txt", "NRBundledAssetProvider", {"assets/title.txt"}, {"bench.bundle"}, {},
             engine::EngineTypes::TextAsset()}};
        QV::Asset::BinaryWriter out;
        QV::Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, out);
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << out.Bytes();
        player = std::make_unique<engine::Player>();
        QV::AddressablesManager::Init([] {});
        player->RunFrame(0.02);
        QV::AddressablesManager::Update();
        keep = QV::AddressablesManager::LoadAssetSync("title.txt", nullptr).handleId;
    }
    fs::path root;
    std::unique_ptr<engine::Player> player;
    int64_t keep = -1;
};

void BM_LoadAssetAsyncAndRelease_Ours(benchmark::State& state) {
    static Loaded loaded;
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t id = QV::AddressablesManager::LoadAssetAsync("title.txt", nullptr, nullptr);
        QV::AddressablesManager::ReleaseAsset(id);
        if (++n % 1024 == 0) QV::AddressablesManager::Update();  // drops the skipped queue entries
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_LoadAssetAsyncAndRelease_Ours)->Iterations(1000000);

void BM_MapFindAndCount_Reference(benchmark::State& state) {
    std::unordered_map<std::string, int> refs = {{"assets/title.txt", 1}};
    const std::string key = "assets/title.txt";
    for (auto _ : state) {
        auto it = refs.find(key);
        ++it->second;
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_MapFindAndCount_Reference)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
