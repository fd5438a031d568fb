#pragma once
// The bridge from the validator scene to the validator script's interface table "ICPVEdit". Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/tools/validater/ICPV.h"

namespace QV {
class LuaMain;
}

namespace QV::Validater {

class InterfaceCPV {
  public:
    static constexpr std::string_view interfaceLua =
        "require ('editor/character_validater/interface_cpv_editor')";

    // Null until Create, and after OnDestroy.
    static InterfaceCPV* Instance() { return instance.get(); }
    // With a host and no bridge yet: makes the bridge and runs InitInterface (its error propagates, leaving
    // the bridge without an interface). Otherwise nothing.
    static void Create(QV::LuaMain* luaMain);

    // Runs the interface chunk's Init() in the host's interpreter, then reads the global "ICPVEdit".
    void InitInterface(QV::LuaMain* luaMain);
    // Empties the interface and the instance (frees this).
    void OnDestroy();

    const ICPV& Icpv() const { return icpv; }

    std::vector<glm::vec3> GetPosList(const std::string& scenePath) const {
        return icpv.GetPosList(scenePath);
    }
    std::vector<std::vector<std::string>> GroupHero(const std::vector<std::string>& characterPaths,
                                                    bool isShow, bool isGameProject) const {
        return icpv.GroupHero(characterPaths, isShow, isGameProject);
    }
    std::vector<std::string> GetMakingHeroes(const std::vector<std::string>& characterPaths) const {
        return icpv.GetMakingHeroes(characterPaths);
    }
    std::vector<std::string> GetMonsters(const std::vector<std::string>& characterPaths) const {
        return icpv.GetMonsters(characterPaths);
    }
    binding::LuaTable CreateShotCamAndDurList() const { return icpv.CreateShotCamAndDurList(); }

  private:
    ICPV icpv;
    static inline std::unique_ptr<InterfaceCPV> instance;
};

}  // namespace QV::Validater
