/*
 * Keeps one process-wide table of component entries with two ways in: by name, which owns the
 * entries, and by C++ type, which points into the first. Add refuses whatever would give a name
 * two types or a type two names. Nothing takes a lock, and entries are never removed.
 */
#include "engine/content/ComponentRegistry.h"

#include <typeinfo>
#include <unordered_map>

#include "engine/core/Log.h"

namespace engine {

namespace {

struct Registry {
    // A map keeps entries in place, so the pointers handed out stay valid.
    std::map<std::string, ComponentRegistry::Entry, std::less<>> byName;
    std::unordered_map<std::type_index, const ComponentRegistry::Entry*> byType;
};

// Created on first use and never destroyed, so entry pointers stay usable even while static
// objects are torn down at exit.
Registry& State() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

bool ComponentRegistry::Add(Entry entry) {
    Registry& registry = State();
    if (const auto it = registry.byName.find(entry.name); it != registry.byName.end()) {
        if (it->second.type == entry.type) return true;
        Log::Error("ComponentRegistry: the name \"" + entry.name +
                   "\" is already registered for another type");
        return false;
    }
    if (registry.byType.count(entry.type) != 0) {
        Log::Error("ComponentRegistry: the type of \"" + entry.name +
                   "\" is already registered under another name");
        return false;
    }
    // Both are copied before entry is moved. Moving entry.name itself into the key would leave the
    // stored entry without its name.
    const std::type_index type = entry.type;
    std::string name = entry.name;
    const auto [it, inserted] = registry.byName.emplace(std::move(name), std::move(entry));
    registry.byType.emplace(type, &it->second);
    return inserted;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    Registry& registry = State();
    const auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : &it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::FindFor(const Component& component) {
    Registry& registry = State();
    const auto it = registry.byType.find(std::type_index(typeid(component)));
    return it == registry.byType.end() ? nullptr : it->second;
}

}  // namespace engine
