/*
 * Forwards typed C++ calls to functions in a Lua table. Each operation looks its function up by
 * name on every call, so replacing one in the table takes effect at once, and passes the table
 * first, as Lua's colon call would.
 */
#include "frame/tools/validater/ICPV.h"

#include "binding/LuaException.h"

namespace QV::Validater {

// An empty wrapper takes the same path as a missing function: both leave fn empty and throw, so
// callers never invoke an empty function.
binding::LuaFunction ICPV::Function(const char* name) const {
    binding::LuaFunction fn = table_ ? table_.GetFunction(name) : binding::LuaFunction();
    if (!fn) throw binding::LuaException(std::string("no such function: ") + name, "");
    return fn;
}

std::vector<glm::vec3> ICPV::GetPosList(const std::string& scenePath) const {
    return Function("GetPosList").Call<std::vector<glm::vec3>>(table_, scenePath);
}

std::vector<std::vector<std::string>> ICPV::GroupHero(const std::vector<std::string>& characterPaths,
                                                      bool isShow, bool isGameProject) const {
    return Function("GroupHero")
        .Call<std::vector<std::vector<std::string>>>(table_, characterPaths, isShow, isGameProject);
}

std::vector<std::string> ICPV::GetMakingHeroes(const std::vector<std::string>& characterPaths) const {
    return Function("GetMakingHeroes").Call<std::vector<std::string>>(table_, characterPaths);
}

std::vector<std::string> ICPV::GetMonsters(const std::vector<std::string>& characterPaths) const {
    return Function("GetMonsters").Call<std::vector<std::string>>(table_, characterPaths);
}

binding::LuaTable ICPV::CreateShotCamAndDurList() const {
    return Function("CreateShotCamAndDurList").Call<binding::LuaTable>(table_);
}

}  // namespace QV::Validater
