// The picture loader's memory hit: DownLoadImageFromUrl::StartLoad of addresses whose textures are held (the
// loaders made and configured untimed), against computing each address's MD5 key and one hash-map lookup.
// The cache is filled through the loader's real path: cache files read through file addresses by the
// engine's web worker. Sizes are the number of addresses held; each iteration starts 64 loaders.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/util/QVUtility.h"
#include "widgets/image/DownLoadImageFromUrl.h"

namespace {

using Loader = QV::UIFramework::DownLoadImageFromUrl;
constexpr int kBatch = 64;

std::string Address(int i) {
    return "https://cdn.example.org/avatars/" + std::to_string(i) + "/face.png?v=3";
}

void BM_ImageCacheHit(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    bench::ScratchFolder folder("image_cache_hit");
    engine::Application::Configure(folder.Path() / "package", folder.Path() / "data",
                                   engine::PackageSettings{});
    engine::Player player;
    const int held = static_cast<int>(state.range(0));
    engine::Texture picture(8, 8);
    const std::string png = picture.EncodeToPNG();
    std::filesystem::create_directories(Loader::FilePath());
    std::unordered_map<std::string, int> keys;  // the reference's map, as many keys as the cache
    int loaded = 0;
    for (int i = 0; i < held; ++i) {
        const std::string key = Loader::CreateMD5(Address(i));
        engine::WriteFileAtomic(Loader::FilePath() + key + ".png", png);
        keys.emplace(key, i);
        Loader::Get()
            ->Load(Address(i))
            ->WithLoadedAction([&loaded](engine::Texture*) { ++loaded; })
            ->StartLoad();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (loaded < held && std::chrono::steady_clock::now() < deadline) {
        engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(50));
        player.RunFrame(0.02);
    }
    if (loaded < held) {
        state.SkipWithError("the cache did not fill");
        return;
    }

    std::vector<Loader*> batch;
    std::vector<std::string> addresses;
    int next = 0;
    size_t found = 0;
    auto prepare = [&] {
        for (Loader* l : batch) engine::DestroyImmediate(l->GetNode());
        batch.clear();
        addresses.clear();
        for (int k = 0; k < kBatch; ++k) {
            const std::string address = Address((next++ * 7919) % held);
            batch.push_back(Loader::Get()->Load(address));
            addresses.push_back(address);
        }
    };
    auto ours = [&] {
        for (Loader* l : batch) l->StartLoad();
    };
    auto reference = [&] {
        for (const std::string& a : addresses) found += keys.count(QVFramework::QVUtility::MD5Hash(a));
    };
    bench::TimeAgainst(state, ours, reference, prepare);
    for (Loader* l : batch) engine::DestroyImmediate(l->GetNode());
    benchmark::DoNotOptimize(found);
    Loader::ClearAllLoadedSpriteCached();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_ImageCacheHit)->Arg(16)->Arg(256)->Arg(4096)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
