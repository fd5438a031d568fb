// 500 small modules required through the game loader from one script bundle, against reading the same assets
// from the open bundle and luaL_loadbuffer + call. The loader must open the bundle once (counted).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Log.h"
#include "frame/script/LuaAssetBundleLoader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kModules = 500;

std::string ModuleName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench/m%03d", i);
    return name;
}

std::string AssetName(int i) {
    return "Assets/artsres/luabytes/" + ModuleName(i) + ".lua.bytes";
}

// Writes the bundle once per process into a temporary folder removed at exit.
const std::string& BundlePath() {
    static const std::string path = [] {
        engine::Log::SetConsoleEnabled(false);
        std::string pattern = (fs::temp_directory_path() / "qv-lua-require-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static const fs::path folder = pattern;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        engine::BundleWriter writer("assets-artsres-luabytes@1_assets_all.bundle");
        for (int i = 0; i < kModules; ++i) {
            const std::string source = "local M = {}\nM.id = " + std::to_string(i) +
                                       "\nfunction M.Get() return M.id end\nreturn M\n";
            writer.AddAsset(AssetName(i), "text", source);
        }
        const fs::path file = folder / "assets-artsres-luabytes@1_assets_all.bundle";
        if (!writer.WriteToFile(file)) std::abort();
        return file.string();
    }();
    return path;
}

// Fills the global `names` with the module names.
void SetNames(binding::LuaEnv& env) {
    std::string chunk = "names = {";
    for (int i = 0; i < kModules; ++i) chunk += "'" + ModuleName(i) + "',";
    env.DoString(chunk + "}");
}

void BM_LuaRequire_GameLoader(benchmark::State& state) {
    auto loader = std::make_shared<QV::LuaAssetBundleLoader>(BundlePath());
    binding::LuaEnv env;
    env.AddLoader(QV::LuaLoaderBase::ToModuleLoader(loader));
    SetNames(env);
    // Each module leaves package.loaded right after its require, as the reference drops its result: both keep
    // the same heap, so the collector's share is the same and the ratio is the require path's.
    const binding::LuaFunction requireAll = env.LoadString(R"(
        local loaded, require, names = package.loaded, require, names
        for i = 1, #names do
            local name = names[i]
            require(name)
            loaded[name] = nil
        end)",
                                                           "bench");
    for (auto _ : state) requireAll.Call();
    state.counters["bundle_opens"] = loader->BundleOpenCount();
    if (loader->BundleOpenCount() != 1) state.SkipWithError("the bundle was opened more than once");
    state.SetItemsProcessed(state.iterations() * kModules);
    loader->Dispose();
}
BENCHMARK(BM_LuaRequire_GameLoader);

void BM_LuaRequire_OpenBundleLoadBuffer(benchmark::State& state) {
    engine::Ref<engine::Bundle> bundle = engine::Bundle::LoadFromFile(BundlePath());
    if (!bundle) {
        state.SkipWithError("no bundle");
        return;
    }
    std::vector<std::string> assets, chunkNames;
    for (int i = 0; i < kModules; ++i) {
        assets.push_back(AssetName(i));
        chunkNames.push_back("@" + ModuleName(i));
    }
    binding::LuaEnv env;
    lua_State* L = env.State();
    for (auto _ : state) {
        for (int i = 0; i < kModules; ++i) {
            const std::string bytes = bundle->LoadAsset(assets[i])->Bytes();
            if (luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkNames[i].c_str(), "t") != LUA_OK ||
                lua_pcall(L, 0, 1, 0) != LUA_OK) {
                state.SkipWithError("the module failed");
                return;
            }
            lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kModules);
    bundle->Unload(true);
}
BENCHMARK(BM_LuaRequire_OpenBundleLoadBuffer);

}  // namespace

BENCHMARK_MAIN();
