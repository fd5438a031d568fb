#pragma once
// How the client calls the validator script's interface table: each operation calls the table's function of
// the same name as a method. A function missing from the table raises binding::LuaException.

#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "binding/LuaRef.h"

namespace QV::Validater {

class ICPV {
  public:
    ICPV() = default;
    explicit ICPV(binding::LuaTable table) : table_(std::move(table)) {}

    bool IsEmpty() const { return !table_; }

    std::vector<glm::vec3> GetPosList(const std::string& scenePath) const;
    std::vector<std::vector<std::string>> GroupHero(const std::vector<std::string>& characterPaths,
                                                    bool isShow, bool isGameProject) const;
    std::vector<std::string> GetMakingHeroes(const std::vector<std::string>& characterPaths) const;
    std::vector<std::string> GetMonsters(const std::vector<std::string>& characterPaths) const;
    binding::LuaTable CreateShotCamAndDurList() const;

  private:
    binding::LuaFunction Function(const char* name) const;

    binding::LuaTable table_;
};

}  // namespace QV::Validater
