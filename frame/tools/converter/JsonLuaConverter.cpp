/*
 * Looks up a script function by its dotted global path and calls it, returning its string result
 * where there is one. The public methods differ in the path and arguments they pass to Lookup, and
 * keep no state, so a function redefined by a script is picked up on the next call.
 */
#include "frame/tools/converter/JsonLuaConverter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"

namespace Converter {

namespace {

// The function at a dotted global path ("Convert.JsonDecode").
binding::LuaFunction Lookup(binding::LuaEnv& env, std::string_view path) {
    // Each segment before a dot steps into a table and the last names the function: for
    // "Convert.JsonDecode" the dot is at 7, so "Convert" is fetched, start becomes 8 and
    // "JsonDecode" is left.
    binding::LuaTable table = env.Global();
    size_t start = 0;
    for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
        table = table.GetTable(path.substr(start, dot - start));
        // An empty table ends the walk and makes fn empty below, so a missing table and a missing
        // function raise the same error with the full path.
        if (!table) break;
        start = dot + 1;
    }
    binding::LuaFunction fn = table ? table.GetFunction(path.substr(start)) : binding::LuaFunction();
    if (!fn) throw binding::LuaException("no such function: " + std::string(path), "");
    return fn;
}

}  // namespace

void JsonLuaConverter::Lua_ConvertNew(binding::LuaEnv& luaenv) {
    Lookup(luaenv, "Convert.New").Call(int32_t{10}, std::vector<std::string>{"hello", "world"});
}

std::string JsonLuaConverter::Lua_JsonDecode(binding::LuaEnv& luaenv, const std::string& jsonString) {
    return Lookup(luaenv, "Convert.JsonDecode").Call<std::string>(jsonString);
}

std::string JsonLuaConverter::Lua_LanguageIndexToJson(binding::LuaEnv& luaenv,
                                                      const std::string& jsonString) {
    return Lookup(luaenv, "Convert.LuaLanguageIndexToJson").Call<std::string>(jsonString);
}

std::string JsonLuaConverter::Lua_NewLuaLanguageToJson(binding::LuaEnv& luaenv,
                                                       const std::string& jsonString) {
    return Lookup(luaenv, "Convert.NewLuaLanguageToJson").Call<std::string>(jsonString);
}

std::string JsonLuaConverter::Lua_LuaDisplayToJson(binding::LuaEnv& luaenv, const std::string& jsonString,
                                                   const std::string& path) {
    return Lookup(luaenv, "Convert.LuaDisplayToJson").Call<std::string>(jsonString, path);
}

}  // namespace Converter
