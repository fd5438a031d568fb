#pragma once
// The foundation root: a persistent component singleton that, once per frame, drops the components released
// since the last frame, updates the module list, then its registered components, then drains its
// main-thread queue. Main thread only, no locks (the queue has its own).

#include <concepts>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "frame/foundation/NativeCoreMonoSingleton.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/IGameModuleLateUpdater.h"
#include "frame/root/IStageworkComponent.h"
#include "frame/root/detail/StageworkRegistry.h"

namespace QVFramework {

class Stagework : public QV::NativeCore::MonoSingleton::MonoSingleton<Stagework> {
  public:
    Stagework();
    ~Stagework() override;

    // The component registered for T, else one registered now: T's static Instance() when T has one (a
    // singleton: registered, never deleted by the root; none while that reads null), else a new T owned by
    // the root. A component registered during the per-frame pass is updated from the next pass on. The
    // pointer stays valid until T is dropped after Release<T>() or the root is destroyed.
    template <std::derived_from<IStageworkComponent> T>
    T* GetModule() {
        return Register<T>(updatersContainer);
    }
    // The component registered for T, or null; registers nothing.
    template <std::derived_from<IStageworkComponent> T>
    T* FindModule() const {
        return static_cast<T*>(updatersContainer.Find(typeid(T)));
    }
    // The same on the late registry.
    template <std::derived_from<IGameModuleLateUpdater> T>
    T* GetLateUpdateModule() {
        return Register<T>(lateUpdatersContainer);
    }

    // Unless T is already pending: shuts T's component down (if any) and marks T pending. T is also marked
    // pending on the late registry. Both drop T at the start of their next pass; until then GetModule<T>()
    // still gives the released component.
    template <typename T>
    void Release() {
        ReleaseType(typeid(T));
    }

    // Bound to the thread that made the root (the main thread). Other threads keep this reference, taken on
    // the main thread, to queue onto it.
    EngineThreadModule& ThreadModule() { return threadModule; }

    // What the root registers as it is created, in the order added: the libraries' Installs add their
    // per-frame components here, before the root exists. A registration already there stays where it is; a
    // root already running runs a new one at once.
    using StartupRegistration = void (*)(Stagework& root);
    static void AddStartupRegistration(StartupRegistration registration);

    // Creation: throws StageworkException for every root after the first one, which then stays inert.
    void Init() override;
    // Destruction: components shut down (those shut down by a release and not yet dropped are skipped),
    // registries emptied, then StageworkEntry::Shutdown().
    void Release() override;

    void OnUpdate() override;
    void OnLateStep() override;

  private:
    template <typename T, typename Item>
    T* Register(detail::StageworkRegistry<Item>& registry) {
        if (Item* found = registry.Find(typeid(T))) return static_cast<T*>(found);
        T* item = nullptr;
        std::unique_ptr<Item> owned;
        if constexpr (detail::InstanceByReference<T>) {
            item = &T::Instance();
        } else if constexpr (detail::InstanceByPointer<T>) {
            item = T::Instance();
            if (item == nullptr) return nullptr;
        } else {
            auto made = std::make_unique<T>();
            item = made.get();
            owned = std::move(made);
        }
        registry.Add(typeid(T), item, std::move(owned));
        return item;
    }
    void ReleaseType(std::type_index type);

    // Each registry carries its set of pending types (pendingList, lateUpdatePendingList).
    detail::StageworkRegistry<IStageworkComponent> updatersContainer;
    detail::StageworkRegistry<IGameModuleLateUpdater> lateUpdatersContainer;
    EngineThreadModule threadModule;
    bool active_ = false;  // set by the one successful Init
    static inline bool init = false;
    static inline Stagework* running = nullptr;  // the active root from its Init to its Release
    static inline std::vector<StartupRegistration> startupRegistrations;
};

}  // namespace QVFramework
