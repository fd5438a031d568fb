// The normal resource check as the client runs it: the resource-manager module reads the remote, shipped and
// installed lists through the default loader (one file:// request each, frames pumped) and walks the status
// table, against deserialising the same three lists alone. A third of the entries shipped, a third
// installed, a third to fetch; 5,000 to 50,000 entries per list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/Ratio.h"
#include "bench/ScratchFolder.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "download/lists/ReadOnlyVersionListSerializer.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/resource/ResourceManager.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"

namespace {

namespace fs = std::filesystem;
using namespace QVFramework;
using namespace QVFramework::Download;

// Writes a remote, a shipped and an installed list to disk once per entry count, then times whole
// checks against plain parses of those same files. ListsOf builds the files from Entry and Md5,
// whose digests depend only on the index and a variant number, so a copy is current where its
// variant is the remote list's 0. BM_Check gives the module its paths and loader first; each pass
// then sets up the updater, starts the check and pumps frames until the callback has run.
struct Lists {
    std::string readOnly;
    std::string readWrite;
};

// Fills 32 characters with one hex digit, then overwrites the first eight with a number unique to
// the entry: i = 3 with variant 5 gives 10000003 followed by 24 eights. Variants 0, 5 and 7 of one
// entry differ in that tail.
std::string Md5(int i, int variant) {
    std::string md5(32, "0123456789abcdef"[(i + variant) % 16]);
    md5.replace(0, 8, std::to_string(10000000 + i));
    return md5;
}

// Path and size come from i alone, so the same i in two lists names the same bundle, and the
// digest is what marks a copy as stale.
Resource Entry(int i, int variant, int priority) {
    Resource r;
    r.path = "assets-artsres-group" + std::to_string(i % 97) + "/bundle_" + std::to_string(i) +
             "@1_assets_all.bundle";
    r.md5 = Md5(i, variant);
    r.size = 4096 + i * 13;
    r.priority = priority;
    return r;
}

const Lists& ListsOf(int entries) {
    static bench::ScratchFolder folder{"qv-check-bench"};
    static std::map<int, Lists> lists;
    // Map nodes do not move, so references handed out earlier stay valid when another size is
    // added.
    auto [it, added] = lists.try_emplace(entries);
    if (!added) return it->second;
    Lists& made = it->second;
    made.readOnly = (folder.Path() / std::to_string(entries) / "ro").string();
    made.readWrite = (folder.Path() / std::to_string(entries) / "rw").string();
    fs::create_directories(made.readOnly);
    fs::create_directories(made.readWrite);
    UpdatableVersionList remote;
    remote.version = "1.24.318";
    LocalVersionList shipped;
    shipped.version = "1.24.0";
    LocalVersionList installed;
    installed.version = "1.24.317";
    for (int i = 0; i < entries; ++i) {
        remote.manifiest.push_back(Entry(i, 0, 1 + i % 4));
        shipped.manifiest.push_back(Entry(i, i % 3 == 0 ? 0 : 5, 0));  // a third shipped current
        // Entry 3 is current as shipped and has no installed copy, entry 4 is stale as shipped but
        // current as installed, and entry 5 is stale in both, so it has to be fetched.
        if (i % 3 != 0) installed.manifiest.push_back(Entry(i, i % 3 == 1 ? 0 : 7, 0));  // a third installed
    }
    std::ofstream remoteOut(made.readWrite + "/StageworkVersion.dat", std::ios::binary);
    UpdatableVersionSerializer().Serialize(remoteOut, remote);
    std::ofstream shippedOut(made.readOnly + "/AssetBundle.json", std::ios::binary);
    ReadOnlyVersionListSerializer().Serialize(shippedOut, shipped);
    std::ofstream installedOut(made.readWrite + "/AssetBundle.json", std::ios::binary);
    LocalVersionListSerializer().Serialize(installedOut, installed);
    return made;
}

void Deserialize(const Lists& lists) {
    std::ifstream remote(lists.readWrite + "/StageworkVersion.dat", std::ios::binary);
    benchmark::DoNotOptimize(UpdatableVersionSerializer().Deserialize(remote));
    std::ifstream shipped(lists.readOnly + "/AssetBundle.json", std::ios::binary);
    benchmark::DoNotOptimize(ReadOnlyVersionListSerializer().Deserialize(shipped));
    std::ifstream installed(lists.readWrite + "/AssetBundle.json", std::ios::binary);
    benchmark::DoNotOptimize(LocalVersionListSerializer().Deserialize(installed));
}

void BM_Check(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const Lists& lists = ListsOf(static_cast<int>(state.range(0)));
    engine::Player player;
    auto* helper = engine::Node::Create("loader")->AddComponent<DefaultResourceHelper>();
    ResourceManager module;
    module.SetReadOnlyPath(lists.readOnly);
    module.SetReadWritePath(lists.readWrite);
    module.SetResourceHelper(helper);
    const auto check = [&] {
        module.SetupResourceUpdater();
        bool ended = false;
        module.CheckResources("m", [&](bool success, int32_t, int32_t, int32_t updates, auto...) {
            // A third of the entries are stale in both local lists, so a result with no updates is
            // as wrong as a reported failure.
            if (!success || updates == 0) throw std::runtime_error("the check failed");
            ended = true;
        });
        // The callback writes to a local of this pass, so the pass must not return before it has
        // run.
        while (!ended) {
            player.RunFrame(1.0 / 60);
            module.Update(1.0f / 60, 1.0f / 60);
        }
    };
    bench::TimeAgainst(state, check, [&] { Deserialize(lists); });
    module.Shutdown();
}
BENCHMARK(BM_Check)->Arg(5000)->Arg(20000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
