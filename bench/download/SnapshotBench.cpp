// One progress snapshot delivered to a script handler the way the client does it: the controller's
// OnDownloadUpdate event, with the handler added by the script through
// QVFramework.WDownload.AddOnDownloadUpdate. Reference: a C++ copy of the same record and one call of the
// same Lua function with it. Both handlers read what a progress line prints. Sizes: groups in the snapshot
// (the sample's update has five).

#include <benchmark/benchmark.h>

#include "bench/Ratio.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "download/controller/DownloaderComponent.h"
#include "download/facade/WDownload.h"
#include "download/wrap_Download.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"

namespace {

using QVFramework::Download::DetailInfo;

constexpr int kBatch = 100;  // snapshots per timing

const char* const kHandler = R"(
    shown = 0
    function OnUpdate(info)
        shown = shown + info.currentLength / math.max(1, info.totalLength) + info.state + info.speed
    end
    QVFramework.WDownload.AddOnDownloadUpdate(OnUpdate)
)";

DetailInfo Snapshot(int groups) {
    DetailInfo info;
    info.speed = 1250000.5f;
    info.currentFileCount = 12;
    info.totalFileCount = 40;
    info.currentLength = 2'100'000;
    info.totalLength = 5'250'000;
    info.progress = 0.4f;
    info.state = 5;
    for (int g = 0; g < groups; ++g) {
        QVFramework::Download::GroupInfo& group = info.groupInfos[g];
        group.priority = g;
        group.successCount = g * 3;
        group.totalCount = g * 4 + 1;
        group.currentLength = g * 100000;
        group.totalLength = g * 200000 + 1;
    }
    return info;
}

// The player, the foundation root with its controller, and the interpreter with the handler added: made
// once for every run, since the root cannot be made again once its player has gone.
struct Client {
    engine::Player player;
    QVFramework::Download::DownloaderComponent* controller = nullptr;
    binding::LuaEnv env;
    binding::LuaFunction handler;

    Client() {
        QVFramework::Stagework::Instance();
        controller = QVFramework::WDownload::Controller();
        QV::RegisterDownloadScriptClasses(env);
        env.DoString(kHandler);
        handler = env.Global().GetFunction("OnUpdate");
    }
};

void BM_Snapshot(benchmark::State& state) {
    static Client client;
    if (client.controller == nullptr) {
        state.SkipWithError("no foundation root");
        return;
    }
    QVFramework::Download::DownloaderComponent& controller = *client.controller;
    const binding::LuaFunction& handler = client.handler;
    const DetailInfo info = Snapshot(static_cast<int>(state.range(0)));
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) controller.OnDownloadUpdate.Invoke(info);
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                const DetailInfo copy = info;
                handler.Call(copy);
            }
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Snapshot)->Arg(5)->Arg(20)->Arg(100)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
