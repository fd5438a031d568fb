#pragma once
// A component that hands serialized references to scene objects, by path and type code, to a script table.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "binding/LuaRef.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"

namespace engine {
class Type;
}

namespace QV {

struct SerializeObj {
    std::string path;
    engine::Ref<engine::Node> obj;
};

// One requested binding, supplied by the script.
struct SerializeConfig {
    int32_t type = 0;
    std::string path;
};
QV_DESCRIBE(SerializeConfig, type, path)

class LuaBindTable : public engine::Component {
  public:
    std::vector<SerializeObj> injectionList;
    std::string luaScriptPath;
    std::string luaTableName;

    // For each (key, config) in key order: luaTable[key] = the object at config.path as config.type asks
    // (a node stands for its transform). Missing objects and components are logged and skipped; an unknown
    // type code throws std::out_of_range and ends the call.
    void Bind(const binding::LuaTable& luaTable,
              const std::map<std::string, SerializeConfig>& serializeConfigs) const;

    const std::map<std::string, engine::Ref<engine::Node>>& InjectionMap() const { return injectionMap_; }

    void OnCreate() override;
    void OnDestroy() override;

    // The component of the node whose type is type or derives from it; null when none.
    static engine::Component* ComponentOfType(const engine::Node& node, const engine::Type* type);

  private:
    std::map<std::string, engine::Ref<engine::Node>> injectionMap_;
};

}  // namespace QV
