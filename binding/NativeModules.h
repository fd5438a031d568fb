#pragma once
// Open functions of the native modules built into the client, for LuaEnv::RegisterModule:
//   env.RegisterModule("rapidjson", luaopen_rapidjson);
// What the modules offer scripts is in docs/lua-modules.md.

struct lua_State;

extern "C" {
int luaopen_rapidjson(lua_State* L);  // ours, over RapidJSON
int luaopen_lpeg(lua_State* L);       // Debian's LPeg, linked against the C++ build of Lua
int luaopen_pb(lua_State* L);         // ours, over libprotobuf's descriptor pool and dynamic messages
}
