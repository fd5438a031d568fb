#pragma once
// Named menu panels instantiated from addressable templates under a parent, sorted through their
// SoringOrderGroup, reported once to a callback, and on release either released or kept hidden for reuse by
// the menu's cache policy. MenuManagerWrapper is the scripts' static facade. Main thread only; completions
// come from the addressable system on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "frame/foundation/Singleton.h"

namespace engine {
class Node;
}

namespace QV::UIFramework {

class MenuManager : public QVFramework::Singleton<MenuManager> {
  public:
    enum class MenuState { None = 0, Loading = 1, Open = 2, Release = 3 };
    enum class CachePolicy { None = 0, TimeCache = 1 };
    using Callback = std::function<void(engine::Node* panel)>;

    struct MenuItem {
        Callback callback;
        engine::Ref<engine::Node> panel;
        MenuState state = MenuState::None;
        CachePolicy policy = CachePolicy::None;
        int referenceCount = 0;
        int sortOrder = 0;
        uint64_t load = 0;  // which instantiation the entry waits for; a completion of another is stale
    };
    // The menu configuration's keys "panelName" and "policy".
    struct MenuConfig {
        std::optional<std::string> panelName;
        int policy = 0;
    };

    static constexpr const char* kPanelFailed = "Load menu panel failed";

    // Throws QVFramework::StageworkException for a configuration without "panelName" (checked first, so the
    // name stays free) and for a menu still loading.
    void LoadMenu(const std::string& menuName, engine::Node* root, int sortOrder, const MenuConfig& config,
                  Callback callback);
    void ReleaseMenu(const std::string& menuName);
    void ResortMenuOrder(const std::string& menuName, int sortOrder);

    // The entry of that name, or null.
    const MenuItem* Find(const std::string& menuName) const;
    // Forgets every entry (teardown and tests); panels stay where they are.
    void Release() override { menuConfigs_.clear(); }

  private:
    friend class QVFramework::Singleton<MenuManager>;
    MenuManager() = default;

    void Open(const std::string& menuName, MenuItem& item);
    void OnArrived(const std::string& menuName, uint64_t load, engine::Node* instance, bool succeeded);

    std::map<std::string, MenuItem> menuConfigs_;
    uint64_t nextLoad_ = 0;
};

// The scripts' static facade over the single MenuManager.
class MenuManagerWrapper {
  public:
    static void LoadMenu(const std::string& menuName, engine::Node* root, int sortOrder,
                         const MenuManager::MenuConfig& config, MenuManager::Callback callback) {
        MenuManager::Instance().LoadMenu(menuName, root, sortOrder, config, std::move(callback));
    }
    static void ReleaseMenu(const std::string& menuName) { MenuManager::Instance().ReleaseMenu(menuName); }
    static void ResortMenuOrder(const std::string& menuName, int sortOrder) {
        MenuManager::Instance().ResortMenuOrder(menuName, sortOrder);
    }
};

}  // namespace QV::UIFramework
