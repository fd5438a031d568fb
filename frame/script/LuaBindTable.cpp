/*
 * Turns the serialized path list into a lookup map at creation and answers script requests from
 * it. Bind takes each request's type code to an engine type through LuaEngineType, its path to a
 * node through the map, and writes the node or a matching component into the script table. The map
 * is filled in OnCreate and emptied in OnDestroy, so outside that span no path is found.
 */
#include "frame/script/LuaBindTable.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaEngineType.h"
#include "frame/util/QVUtility.h"

namespace QV {

void LuaBindTable::OnCreate() {
    for (const SerializeObj& entry : injectionList)
        if (entry.obj) injectionMap_[entry.path] = entry.obj;  // a later entry with the same path wins
}

void LuaBindTable::OnDestroy() {
    injectionMap_.clear();
}

// Walks the components in the node's own order and gives the first live match; a null type matches
// nothing.
engine::Component* LuaBindTable::ComponentOfType(const engine::Node& node, const engine::Type* type) {
    if (type == nullptr) return nullptr;
    for (const auto& c : node.Components())
        if (!c->IsDestroyed() && type->IsAssignableFrom(engine::TypeRegistry::TypeOf(c.get())))
            return c.get();
    return nullptr;
}

void LuaBindTable::Bind(const binding::LuaTable& luaTable,
                        const std::map<std::string, SerializeConfig>& serializeConfigs) const {
    for (const auto& [key, config] : serializeConfigs) {
        // Resolved before the path, so an unknown code throws even if the path is missing too;
        // keys bound earlier stay in the table.
        const engine::Type* type = LuaEngineType::GetType(config.type);
        const auto found = injectionMap_.find(config.path);
        engine::Node* node = found != injectionMap_.end() ? found->second.Get() : nullptr;
        if (node == nullptr) {
            QVLog::LogError("Can not find object in injections, please check");
            continue;
        }
        // Compared by pointer, so a type merely derived from these goes on to the component
        // search.
        if (type == LuaEngineType::TransformType() || type == engine::EngineTypes::Node()) {
            luaTable.Set(key, node);
        } else if (type == LuaEngineType::RectTransformType()) {
            if (engine::RectTransform::Of(node) != nullptr)
                luaTable.Set(key, node);
            else
                QVLog::LogError(QVFramework::QVUtility::Format(
                    "Can not find type : {0} in path : {1}, please check", type->FullName(), config.path));
        } else if (engine::Component* component = ComponentOfType(*node, type)) {
            luaTable.Set(key, component);
        } else {
            QVLog::LogError(
                QVFramework::QVUtility::Format("Can not find type : {0} in path : {1}, please check",
                                               type ? type->FullName() : std::string("null"), config.path));
        }
    }
}

}  // namespace QV
