// 500 small modules required through the game loader from one script bundle, against reading the same assets
// from the open bundle and luaL_loadbuffer + call. The loader must open the bundle once (counted). The first
// row times both and prints the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "bench/Ratio.h"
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

// The reference: the open bundle's assets loaded and run straight into a plain interpreter. A bundle can be
// open only once, so beside the loader it reads the loader's; alone it opens and closes its own.
class OpenBundleLoadBuffer {
  public:
    OpenBundleLoadBuffer() : OpenBundleLoadBuffer(engine::Bundle::LoadFromFile(BundlePath()), true) {}
    OpenBundleLoadBuffer(engine::Ref<engine::Bundle> bundle, bool owned)
        : bundle_(std::move(bundle)), owned_(owned) {
        for (int i = 0; i < kModules; ++i) {
            assets_.push_back(AssetName(i));
            chunkNames_.push_back("@" + ModuleName(i));
        }
    }
    ~OpenBundleLoadBuffer() {
        if (bundle_ && owned_) bundle_->Unload(true);
    }
    OpenBundleLoadBuffer(const OpenBundleLoadBuffer&) = delete;
    OpenBundleLoadBuffer& operator=(const OpenBundleLoadBuffer&) = delete;

    bool Ok() const { return static_cast<bool>(bundle_); }
    // False when a module failed.
    bool Run() {
        lua_State* L = env_.State();
        for (int i = 0; i < kModules; ++i) {
            const std::string bytes = bundle_->LoadAsset(assets_[i])->Bytes();
            if (luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkNames_[i].c_str(), "t") != LUA_OK ||
                lua_pcall(L, 0, 1, 0) != LUA_OK) {
                return false;
            }
            lua_pop(L, 1);
        }
        return true;
    }

  private:
    engine::Ref<engine::Bundle> bundle_;
    const bool owned_;
    std::vector<std::string> assets_, chunkNames_;
    binding::LuaEnv env_;
};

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
    requireAll.Call();  // opens the bundle
    const std::vector<engine::Ref<engine::Bundle>> open = engine::Bundle::AllLoadedBundles();
    OpenBundleLoadBuffer reference(open.size() == 1 ? open.front() : engine::Ref<engine::Bundle>(), false);
    if (!reference.Ok()) {
        state.SkipWithError("no bundle");
        return;
    }
    bool ok = true;
    bench::TimeAgainst(
        state, [&] { requireAll.Call(); }, [&] { ok = reference.Run() && ok; });
    if (!ok) state.SkipWithError("the module failed");
    state.counters["bundle_opens"] = loader->BundleOpenCount();
    if (loader->BundleOpenCount() != 1) state.SkipWithError("the bundle was opened more than once");
    state.SetItemsProcessed(state.iterations() * kModules);
    loader->Dispose();
}
BENCHMARK(BM_LuaRequire_GameLoader)->UseManualTime();

void BM_LuaRequire_OpenBundleLoadBuffer(benchmark::State& state) {
    OpenBundleLoadBuffer reference;
    if (!reference.Ok()) {
        state.SkipWithError("no bundle");
        return;
    }
    for (auto _ : state) {
        if (!reference.Run()) {
            state.SkipWithError("the module failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_LuaRequire_OpenBundleLoadBuffer);

}  // namespace

BENCHMARK_MAIN();
