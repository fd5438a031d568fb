#pragma once
// Integer type codes that the scripts map to engine types, for LuaBindTable.

#include <cstdint>
#include <map>

namespace engine {
class Type;
}

namespace QV {

class LuaEngineType {
  public:
    LuaEngineType() = delete;

    // Copies the entries whose type is present (overwriting); one without a type is logged with its code.
    static void Init(const std::map<int32_t, const engine::Type*>& typeDic);
    // Throws std::out_of_range for a code that was never stored.
    static const engine::Type* GetType(int32_t code);
    static std::map<int32_t, const engine::Type*>& lua2EngineType();

    // The engine types a binding can ask for beside components, registered on first use.
    static const engine::Type* TransformType();      // engine.Transform
    static const engine::Type* RectTransformType();  // engine.RectTransform, derived from engine.Transform
};

}  // namespace QV
