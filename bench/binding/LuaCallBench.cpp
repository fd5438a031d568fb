// "LuaUpdate" called every frame: through the stored LuaFunction, and through the frame's own path
// (LuaEnvironment::Update, which the application root calls), against raw lua_rawgeti + lua_pcall. The
// frame path's row times the raw call too, 100 calls at a time, and prints the ratio.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bench/Ratio.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "frame/script/LuaEnvironment.h"

namespace {

const char* const kScript =
    "frames = 0\nfunction LuaUpdate() frames = frames + 1 end\nmain = {LuaUpdate = LuaUpdate}";

// Counts the interpreter's allocations while alive.
class LuaAllocations {
  public:
    explicit LuaAllocations(lua_State* L) : L_(L) {
        inner_ = lua_getallocf(L, &innerData_);
        lua_setallocf(L, &Count, this);
    }
    ~LuaAllocations() { lua_setallocf(L_, inner_, innerData_); }
    long count = 0;

  private:
    static void* Count(void* ud, void* ptr, size_t oldSize, size_t newSize) {
        auto* self = static_cast<LuaAllocations*>(ud);
        if (newSize > oldSize) ++self->count;
        return self->inner_(self->innerData_, ptr, oldSize, newSize);
    }
    lua_State* L_;
    lua_Alloc inner_;
    void* innerData_ = nullptr;
};

void Report(benchmark::State& state, long luaAllocations) {
    state.counters["lua_allocs/call"] =
        benchmark::Counter(static_cast<double>(luaAllocations), benchmark::Counter::kAvgIterations);
}

constexpr int kBatch = 100;

void RawCall(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
}

void BM_LuaUpdate_StoredReference(benchmark::State& state) {
    binding::LuaEnv env;
    env.DoString(kScript);
    const binding::LuaFunction update = env.Global().GetFunction("LuaUpdate");
    update.Call();
    LuaAllocations lua(env.State());
    for (auto _ : state) update.Call();
    Report(state, lua.count);
}
BENCHMARK(BM_LuaUpdate_StoredReference);

void BM_LuaUpdate_LuaEnvironment(benchmark::State& state) {
    binding::LuaEnv env;
    env.DoString(kScript);
    QV::LuaEnvironment::RegisterLuaMain(env.Global().GetTable("main"));
    QV::LuaEnvironment::Update();
    lua_State* L = env.State();
    lua_getglobal(L, "LuaUpdate");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaAllocations lua(L);
    bench::TimeAgainst(
        state,
        [] {
            for (int i = 0; i < kBatch; ++i) QV::LuaEnvironment::Update();
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) RawCall(L, ref);
        });
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Both paths run kBatch calls an iteration; the raw one allocates nothing.
    Report(state, lua.count / kBatch);
    QV::LuaEnvironment::Dispose();
}
BENCHMARK(BM_LuaUpdate_LuaEnvironment)->UseManualTime();

void BM_LuaUpdate_RawPcall(benchmark::State& state) {
    binding::LuaEnv env;
    env.DoString(kScript);
    lua_State* L = env.State();
    lua_getglobal(L, "LuaUpdate");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaAllocations lua(L);
    for (auto _ : state) RawCall(L, ref);
    Report(state, lua.count);
}
BENCHMARK(BM_LuaUpdate_RawPcall);

}  // namespace

BENCHMARK_MAIN();
