// Promoting a staged first pack at start-up: ResourceComponent::CopyTempVersionFiles (the staging folder
// listed, the files renamed over their old copies on the pool, the folder removed) against a rename(2) loop
// over the same files, known in advance, on an identical tree. 1,000 files in 10 folders and 10,000 in 100;
// every destination folder exists and holds the old copy, as after an earlier update. The first row times
// both, each on its own tree staged before the pair, and prints the ratio.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/layout/ResourceComponent.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"

namespace {

namespace fs = std::filesystem;
using QVFramework::Download::ResourceComponent;

struct Tree {
    fs::path root;                      // the read-write root
    std::vector<std::string> relative;  // the staged files, below the staging folder
};

// Stages `files` files in `folders` folders below root/DownloadCache, each with its old copy in place.
Tree Stage(const fs::path& root, int files, int folders) {
    Tree tree{root, {}};
    for (int f = 0; f < folders; ++f) {
        fs::create_directories(root / "DownloadCache" / ("group" + std::to_string(f)));
        fs::create_directories(root / ("group" + std::to_string(f)));
    }
    const std::string bytes(512, 'b');
    for (int i = 0; i < files; ++i) {
        const std::string relative =
            "group" + std::to_string(i % folders) + "/bundle_" + std::to_string(i) + ".bundle";
        std::ofstream(root / "DownloadCache" / relative, std::ios::binary) << bytes;
        std::ofstream(root / relative, std::ios::binary) << "old";
        tree.relative.push_back(relative);
    }
    return tree;
}

// The reference's renames, from the staging folder over the old copies.
std::vector<std::pair<std::string, std::string>> Moves(const Tree& tree) {
    std::vector<std::pair<std::string, std::string>> moves;
    for (const std::string& relative : tree.relative)
        moves.emplace_back((tree.root / "DownloadCache" / relative).string(),
                           (tree.root / relative).string());
    return moves;
}

bool RenameAll(const std::vector<std::pair<std::string, std::string>>& moves) {
    bool ok = true;
    for (const auto& [from, to] : moves) ok = ::rename(from.c_str(), to.c_str()) == 0 && ok;
    return ok;
}

void BM_Promote_CopyTempVersionFiles(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    bench::ScratchFolder folder{"qv-promote-bench"};
    engine::Application::Configure(folder.Path() / "package", folder.Path() / "data", {});
    engine::Prefs::Open(folder.Path() / "data" / "prefs.json");
    const fs::path root = folder.Path() / "data" / "assetbundles";
    const fs::path readOnly = folder.Path() / "package" / "streaming" / "assetbundles";
    ResourceComponent component;
    component.Setup(root.string(), readOnly.string(), root.string(), {});
    const int files = static_cast<int>(state.range(0));
    const fs::path referenceRoot = folder.Path() / "reference" / "assetbundles";
    std::vector<std::pair<std::string, std::string>> moves;
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { ok = component.CopyTempVersionFiles(ResourceComponent::kStagingFolderName) && ok; },
        [&] { ok = RenameAll(moves) && ok; },
        [&] {
            fs::remove_all(root);
            fs::remove_all(referenceRoot);
            Stage(root, files, files / 100);
            moves = Moves(Stage(referenceRoot, files, files / 100));
        });
    if (!ok) state.SkipWithError("failed");
    state.SetItemsProcessed(state.iterations() * files);
}

void BM_Promote_RenameLoop(benchmark::State& state) {
    bench::ScratchFolder folder{"qv-promote-bench"};
    const fs::path root = folder.Path() / "assetbundles";
    const int files = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto moves = Moves(Stage(root, files, files / 100));
        state.ResumeTiming();
        if (!RenameAll(moves)) state.SkipWithError("rename");
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
}

BENCHMARK(BM_Promote_CopyTempVersionFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Promote_RenameLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
