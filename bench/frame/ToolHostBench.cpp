// One LuaMain::Update (tick check, then the stored per-frame script function) against calling the stored
// function reference directly. The game time stands still, so the housekeeping tick is due only once. The
// first row times both, 100 calls at a time, and prints the ratio.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/Ratio.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/tools/LuaMain.h"

namespace {

struct Host {
    Host() {
        engine::Log::SetConsoleEnabled(false);
        const auto dir = std::filesystem::temp_directory_path() / "qv-bench-tool-host";
        for (const char* sub : {"resources", "scenes", "streaming"})
            std::filesystem::create_directories(dir / sub);
        engine::Application::Configure(dir, dir / "data", {});
        main = std::make_unique<QV::LuaMain>();
        main->GetLuaEnv()->DoString("n = 0\nfunction update() n = n + 1 end");
        main->StartGame({}, main->GetLuaEnv()->Global().GetFunction("update"), {}, {}, {});
        update = main->GetLuaEnv()->Global().GetFunction("update");
    }
    std::unique_ptr<QV::LuaMain> main;
    binding::LuaFunction update;
};

Host& TheHost() {
    static Host host;
    return host;
}

constexpr int kBatch = 100;

void BM_LuaMainUpdate(benchmark::State& state) {
    QV::LuaMain& main = *TheHost().main;
    const binding::LuaFunction& update = TheHost().update;
    bench::TimeAgainst(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) main.Update();
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) update.Call();
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_LuaMainUpdate)->UseManualTime();

void BM_DirectCall(benchmark::State& state) {
    const binding::LuaFunction& update = TheHost().update;
    for (auto _ : state) update.Call();
}
BENCHMARK(BM_DirectCall);

}  // namespace

BENCHMARK_MAIN();
