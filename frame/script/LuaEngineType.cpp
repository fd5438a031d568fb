/*
 * Keeps one process-wide map from script type codes to engine types, which Init fills and GetType
 * reads, so Init must have stored a code before it is looked up.
 */
#include "frame/script/LuaEngineType.h"

#include <stdexcept>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtility.h"

namespace QV {

std::map<int32_t, const engine::Type*>& LuaEngineType::lua2EngineType() {
    static std::map<int32_t, const engine::Type*> map;
    return map;
}

// Repeated calls add to the map; codes absent from the new dictionary keep their earlier type.
void LuaEngineType::Init(const std::map<int32_t, const engine::Type*>& typeDic) {
    for (const auto& [code, type] : typeDic) {
        if (type != nullptr)
            lua2EngineType()[code] = type;
        else
            QVLog::LogError(QVFramework::QVUtility::Format("Can not find type : {0}, please check", code));
    }
}

const engine::Type* LuaEngineType::GetType(int32_t code) {
    const auto& map = lua2EngineType();
    const auto found = map.find(code);
    if (found == map.end())
        throw std::out_of_range("The given key '" + std::to_string(code) +
                                "' was not present in the dictionary.");
    return found->second;
}

// The static local registers the type once, so callers can compare the returned pointer.
const engine::Type* LuaEngineType::TransformType() {
    static const engine::Type* type = engine::TypeRegistry::Register("engine", "engine.Transform");
    return type;
}

// Calling TransformType for the base argument ensures that the base is registered before the
// derived type.
const engine::Type* LuaEngineType::RectTransformType() {
    static const engine::Type* type =
        engine::TypeRegistry::Register("engine", "engine.RectTransform", TransformType());
    return type;
}

}  // namespace QV
