// Resolving bundle paths once the installed first pack applies: WDownload::GetAssetPath (the path
// normalised, one lstat, the installed list's entry and size checked) against stat(2) of the same paths.
// 10^5 calls per iteration over 1,000, 10,000 and 100,000 installed files, all listed and present, so every
// call takes the full read-write road. The first row times both and prints the ratio.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/facade/WDownload.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"

namespace {

namespace fs = std::filesystem;
using QVFramework::WDownload;
using QVFramework::Download::LocalVersionList;
using QVFramework::Download::LocalVersionListSerializer;
using QVFramework::Download::Resource;

constexpr int kCalls = 100000;

struct Installed {
    std::vector<std::string> ids;  // internal ids, as the bundle provider passes them
};

// The application, the foundation root and one read-write root per size, made once; each Setup makes the
// layout use that root.
const Installed& InstalledFiles(int files) {
    static bench::ScratchFolder folder{"qv-resolve-bench"};
    static engine::Player* player = [] {
        engine::Log::SetConsoleEnabled(false);
        engine::PackageSettings package;
        package.version = "1.24.0";
        engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", package);
        engine::Prefs::Open(folder.Path() / "data" / "prefs.json");
        engine::Prefs::SetString("WDownloadFirstPackVersion", "1.24.318");
        auto* made = new engine::Player();
        QVFramework::Stagework::Instance();
        return made;
    }();
    (void)player;
    static std::map<int, Installed> made;
    auto [it, added] = made.emplace(files, Installed{});
    const fs::path root = folder.Path() / "data" / ("assetbundles" + std::to_string(files));
    if (added) {
        LocalVersionList list;
        list.version = "1.24.318";
        for (int i = 0; i < files; ++i) {
            const std::string relative =
                "assets-artsres-group" + std::to_string(i % 97) + "/bundle_" + std::to_string(i) + ".bundle";
            fs::create_directories((root / relative).parent_path());
            const std::string bytes(static_cast<size_t>(64 + i % 200), 'b');
            std::ofstream(root / relative, std::ios::binary) << bytes;
            Resource r;
            r.path = relative;
            r.size = static_cast<int32_t>(bytes.size());
            r.md5 = std::string(32, 'a');
            list.manifiest.push_back(std::move(r));
            it->second.ids.push_back((root / relative).string());
        }
        std::ofstream out(root / "AssetBundle.json", std::ios::binary);
        LocalVersionListSerializer serializer;
        serializer.Serialize(out, list);
    }
    const std::string readOnly = (folder.Path() / "package" / "streaming" / "assetbundles").string();
    WDownload::Setup(root.string(), readOnly, root.string(), {});
    return it->second;
}

// The calls that resolved to the read-write copy.
size_t ResolveAll(const Installed& installed) {
    uint64_t offset = 0;
    size_t readWrite = 0;
    for (int i = 0; i < kCalls; ++i) {
        const std::string& id = installed.ids[static_cast<size_t>(i) % installed.ids.size()];
        const std::string path = WDownload::GetAssetPath(id, offset);
        readWrite += path.size() == id.size();
    }
    return readWrite;
}

void StatAll(const Installed& installed) {
    size_t present = 0;
    for (int i = 0; i < kCalls; ++i) {
        struct stat facts {};
        present += ::stat(installed.ids[static_cast<size_t>(i) % installed.ids.size()].c_str(), &facts) == 0;
    }
    benchmark::DoNotOptimize(present);
}

void BM_Resolve_GetAssetPath(benchmark::State& state) {
    const Installed& installed = InstalledFiles(static_cast<int>(state.range(0)));
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { ok = ResolveAll(installed) == kCalls && ok; }, [&] { StatAll(installed); });
    if (!ok) state.SkipWithError("a listed file resolved to the shipped copy");
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Resolve_Stat(benchmark::State& state) {
    const Installed& installed = InstalledFiles(static_cast<int>(state.range(0)));
    for (auto _ : state) StatAll(installed);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(BM_Resolve_GetAssetPath)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Resolve_Stat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
