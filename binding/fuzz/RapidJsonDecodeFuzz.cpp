// rapidjson.decode over any bytes: nil and a message, or a value that encodes and decodes back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "binding/LuaEnv.h"
#include "binding/NativeModules.h"

namespace {

// Keys are sorted in both encodings because table iteration order may differ between value and
// again, which would make equal values compare as different texts. A refusal must say at which
// offset it happened.
const char* const kCheck = R"(
local json = require('rapidjson')
function check(text)
  local value, err = json.decode(text)
  if value == nil then
    assert(type(err) == 'string' and err:find('offset', 1, true), 'no message')
    return
  end
  local once = assert(json.encode(value, {sort_keys = true}))
  local again, againErr = json.decode(once)  -- 'false' decodes to false: test the message, not the value
  assert(againErr == nil, againErr)
  assert(json.encode(again, {sort_keys = true}) == once, 'round trip changed the value')
  assert(json.encode(value, {pretty = true}))
end
)";

// Built on the first input and kept for the whole run, so check is compiled only once.
binding::LuaEnv& Env() {
    static binding::LuaEnv* env = [] {
        auto* made = new binding::LuaEnv();
        made->RegisterModule("rapidjson", luaopen_rapidjson);
        made->DoString(kCheck, "check");
        return made;
    }();
    return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = Env().State();
    lua_getglobal(L, "check");
    // Pushed with its length, so zero bytes reach the decoder and an empty input becomes an empty
    // string.
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "rapidjson check failed: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    return 0;
}
