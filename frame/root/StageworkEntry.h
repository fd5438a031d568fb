#pragma once
// The module list: one StageworkModule per exact type, made on first request, ordered by descending priority
// (ties in creation order), updated first to last and shut down last to first. Main thread only, no locks.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "frame/root/StageworkModule.h"

namespace QVFramework {

class StageworkEntry {
  public:
    using ModuleFactory = std::function<std::unique_ptr<StageworkModule>()>;

    StageworkEntry() = delete;

    // Makes a module type known by its full name ("QVFramework.Download.DownloadManager"), used in messages,
    // and the factory that makes its module (an empty one: the type cannot be made). Registering a type again
    // replaces both. GetModule<T>() registers a type it can construct itself under its C++ name, with "."
    // for "::", so only types made by type object alone, or wanting another name, need this.
    static void RegisterModuleType(std::type_index moduleType, std::string fullName, ModuleFactory factory);
    template <std::derived_from<StageworkModule> T>
    static void RegisterModuleType(std::string fullName) {
        RegisterModuleType(typeid(T), std::move(fullName), [] { return std::make_unique<T>(); });
    }

    // The listed module of exactly that type, else a new one from its factory. Throws StageworkException
    // "Can not create module '{0}'." (the full name) when the type has no factory or the factory gives none,
    // and std::bad_cast when it gives a module of another type. The list owns the module: the pointer stays
    // valid until RemoveModule or Shutdown. A module made while the list updates is returned at once and
    // joins the update from the next pass on.
    static StageworkModule* GetModule(std::type_index moduleType);
    template <std::derived_from<StageworkModule> T>
    static T* GetModule() {
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            RegisterIfUnknown(typeid(T), [] { return std::make_unique<T>(); });
        return static_cast<T*>(GetModule(typeid(T)));
    }

    // The listed module of exactly that type, or null; makes nothing.
    static StageworkModule* FindModule(std::type_index moduleType);
    template <std::derived_from<StageworkModule> T>
    static T* FindModule() {
        return static_cast<T*>(FindModule(typeid(T)));
    }

    // Shuts the module down and drops it from the list (it is deleted: once the current update pass is over
    // when called from one). Null does nothing.
    static void RemoveModule(StageworkModule* module);

    static void Update(float elapseSeconds, float realElapseSeconds);

    // Shuts every module down, last to first, empties the list, then ReferencePool::ClearAll().
    static void Shutdown();

  private:
    static void RegisterIfUnknown(std::type_index moduleType, ModuleFactory factory);
};

}  // namespace QVFramework
