#pragma once
// The one static place of the frame's managers: made in one order, ticked in another, destroyed in a third.
// The facade knows the manager types only by name: each library installs its managers into their slots at
// start-up (its Install<Lib>, which app/ calls; the frame's own in QV::InstallFrame), and Init, Update and
// UnInit skip a slot that nobody installed, as they skip an empty field. Main thread only.

#include <memory>
#include <type_traits>
#include <utility>

#include "frame/facade/ManagerBase.h"

namespace QV {

class QVUpdate;
class ResourceManager;
class ResourcePrealoder;
class EffectManager;
class ObjectPoolManager;
class WNetManager;
class LanguageManager;
class ConfigAssetManager;
class CameraManager;
namespace NR {
class PageManager;
}

namespace detail {

// One manager field of the facade and how to fill it.
class ManagerSlotBase {
  public:
    ManagerBase* Manager() const { return manager_.get(); }
    bool Installed() const { return create_ != nullptr; }
    // Runs the manager type's Create() and keeps the result; nothing when not installed.
    void Create() {
        if (create_ != nullptr) create_(*this);
    }
    void Reset() {
        manager_.reset();
        typed_ = nullptr;
    }
    // A hold on the manager for the length of a call into it, which may empty this field.
    std::shared_ptr<ManagerBase> Hold() const { return manager_; }

  protected:
    void (*create_)(ManagerSlotBase&) = nullptr;
    std::shared_ptr<ManagerBase> manager_;
    void* typed_ = nullptr;  // the same object as manager_, as the slot's own type
};

template <typename T>
class ManagerSlot : public ManagerSlotBase {
  public:
    T* Get() const { return static_cast<T*>(typed_); }
    std::shared_ptr<T> Shared() const { return std::shared_ptr<T>(manager_, Get()); }
    // Instantiated only where T is complete: in the library that defines T.
    void Install() {
        create_ = [](ManagerSlotBase& base) {
            auto& slot = static_cast<ManagerSlot&>(base);
            std::shared_ptr<T> made = T::Create();
            slot.typed_ = made.get();
            slot.manager_ = std::move(made);
        };
    }
};

}  // namespace detail

class QVFacade {
  public:
    // Once: makes each installed manager with its Create(), stores it, then runs its Init(). Again after
    // UnInit.
    static void Init();
    // Ticks the resource, network, effect, preloader, update-list, page and camera managers, in that order.
    static void Update();
    // Destroys the managers in the order that keeps each alive while those before it still use it, and
    // empties every field.
    static void UnInit();

    // Empty before Init, after UnInit, and for a manager whose library installed nothing.
    static ResourceManager* ResMgr() { return Fields().resMgr.Get(); }
    static ResourcePrealoder* ResPreloader() { return Fields().resPreloader.Get(); }
    static EffectManager* EffMgr() { return Fields().effMgr.Get(); }
    static ObjectPoolManager* ObjectPoolMgr() { return Fields().objectPoolMgr.Get(); }
    static NR::PageManager* PageMgr() { return Fields().pageMgr.Get(); }
    static WNetManager* WnetMgr() { return Fields().wnetMgr.Get(); }
    static QV::LanguageManager* LanguageManager() { return Fields().languageManager.Get(); }
    static QV::ConfigAssetManager* ConfigAssetManager() { return Fields().configAssetManager.Get(); }
    static QV::CameraManager* CameraManager() { return Fields().cameraManager.Get(); }
    static QVUpdate* Updates() { return Fields().updates.Get(); }

    // The same fields by type, for code written once for every manager (the script bindings).
    template <typename T>
    static T* Current() {
        return SlotOf<T>().Get();
    }
    // Shares the field's manager: empty when the field is.
    template <typename T>
    static std::shared_ptr<T> Shared() {
        if (SlotOf<T>().Get() == nullptr) return nullptr;
        return SlotOf<T>().Shared();
    }

    // Puts the manager type T into its field; called at start-up by the Install of the library that defines
    // T, from where T is complete. Installing again changes nothing.
    template <typename T>
    static void Install() {
        SlotOf<T>().Install();
    }

  private:
    struct ManagerFields {
        detail::ManagerSlot<ResourceManager> resMgr;
        detail::ManagerSlot<ResourcePrealoder> resPreloader;
        detail::ManagerSlot<EffectManager> effMgr;
        detail::ManagerSlot<ObjectPoolManager> objectPoolMgr;
        detail::ManagerSlot<NR::PageManager> pageMgr;
        detail::ManagerSlot<WNetManager> wnetMgr;
        detail::ManagerSlot<QV::LanguageManager> languageManager;
        detail::ManagerSlot<QV::ConfigAssetManager> configAssetManager;
        detail::ManagerSlot<QV::CameraManager> cameraManager;
        detail::ManagerSlot<QVUpdate> updates;
        bool inited = false;
    };
    // Never destroyed, so objects that leave the update list in their destructors may do so at exit.
    static ManagerFields& Fields();

    template <typename T>
    static detail::ManagerSlot<T>& SlotOf() {
        ManagerFields& f = Fields();
        if constexpr (std::is_same_v<T, ResourceManager>)
            return f.resMgr;
        else if constexpr (std::is_same_v<T, ResourcePrealoder>)
            return f.resPreloader;
        else if constexpr (std::is_same_v<T, EffectManager>)
            return f.effMgr;
        else if constexpr (std::is_same_v<T, ObjectPoolManager>)
            return f.objectPoolMgr;
        else if constexpr (std::is_same_v<T, NR::PageManager>)
            return f.pageMgr;
        else if constexpr (std::is_same_v<T, WNetManager>)
            return f.wnetMgr;
        else if constexpr (std::is_same_v<T, QV::LanguageManager>)
            return f.languageManager;
        else if constexpr (std::is_same_v<T, QV::ConfigAssetManager>)
            return f.configAssetManager;
        else if constexpr (std::is_same_v<T, QV::CameraManager>)
            return f.cameraManager;
        else if constexpr (std::is_same_v<T, QVUpdate>)
            return f.updates;
        else
            static_assert(!std::is_same_v<T, T>, "not one of the facade's managers");
    }
};

}  // namespace QV
