/*
 * Keeps the methods in one table keyed by component type and method name.
 */
#include "engine/ui/PersistentCall.h"

#include <map>

namespace engine {

namespace {
std::map<std::pair<std::type_index, std::string>, std::any, std::less<>>& Methods() {
    // Created on first use, so registration during static initialisation finds it ready.
    static std::map<std::pair<std::type_index, std::string>, std::any, std::less<>> methods;
    return methods;
}
}  // namespace

void PersistentMethods::Add(std::type_index type, std::string name, std::any method) {
    Methods().insert_or_assign({type, std::move(name)}, std::move(method));
}

const std::any* PersistentMethods::Find(std::string_view component, std::string_view method) {
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find(component);
    if (entry == nullptr) return nullptr;
    // The component's name only leads to its type, which is the key Add stored.
    const auto it = Methods().find(std::make_pair(entry->type, std::string(method)));
    return it == Methods().end() ? nullptr : &it->second;
}

}  // namespace engine
