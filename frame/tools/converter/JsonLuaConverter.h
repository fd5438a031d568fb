#pragma once
// Calls the conversion functions that the development scripts define under the global table "Convert".
// A missing function raises binding::LuaException ("no such function: ..."); script errors propagate.

#include <string>

namespace binding {
class LuaEnv;
}

namespace Converter {

class JsonLuaConverter {
  public:
    // "Convert.New"(10, {"hello", "world"}); the result is ignored.
    static void Lua_ConvertNew(binding::LuaEnv& luaenv);
    static std::string Lua_JsonDecode(binding::LuaEnv& luaenv, const std::string& jsonString);
    static std::string Lua_LanguageIndexToJson(binding::LuaEnv& luaenv, const std::string& jsonString);
    static std::string Lua_NewLuaLanguageToJson(binding::LuaEnv& luaenv, const std::string& jsonString);
    static std::string Lua_LuaDisplayToJson(binding::LuaEnv& luaenv, const std::string& jsonString,
                                            const std::string& path);
};

}  // namespace Converter
