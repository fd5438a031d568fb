/*
 * Takes each named menu from loading to open to released, with one map entry per name as the
 * shared state. LoadMenu fills the entry and starts an instantiation, OnArrived matches the
 * completion to it, and Open applies the sort order and runs the callback. ReleaseMenu hides the
 * panel or gives it up, by policy. Each load carries its own number, so a completion that comes
 * after a release or a newer load is told apart and its instance dropped.
 */
#include "ui/menu/MenuManager.h"

#include <utility>

#include "engine/addressables/Addressables.h"
#include "engine/core/Node.h"
#include "frame/foundation/StageworkException.h"
#include "frame/log/QVLog.h"
#include "frame/script/EngineExtension.h"
#include "ui/sorting/SoringOrderGroup.h"

namespace QV::UIFramework {

namespace {

// A null panel, or one without a SoringOrderGroup, is left alone.
void ApplyOrder(engine::Node* panel, int sortOrder) {
    if (panel == nullptr) return;
    if (auto* group = panel->GetComponent<SoringOrderGroup>()) group->ApplySoringModifier(sortOrder);
}

}  // namespace

// The pointer is good only while the entry exists: a release without time cache, a failed load or
// Release() ends it.
const MenuManager::MenuItem* MenuManager::Find(const std::string& menuName) const {
    auto it = menuConfigs_.find(menuName);
    return it != menuConfigs_.end() ? &it->second : nullptr;
}

void MenuManager::LoadMenu(const std::string& menuName, engine::Node* root, int sortOrder,
                           const MenuConfig& config, Callback callback) {
    // The name is checked before anything is registered, so a bad configuration leaves the menu loadable.
    if (!config.panelName || config.panelName->empty())
        throw QVFramework::StageworkException("Menu " + menuName +
                                              " don't contains property named panelName,Load menu failed");
    auto it = menuConfigs_.find(menuName);
    if (it != menuConfigs_.end() && it->second.state == MenuState::Loading)
        throw QVFramework::StageworkException("Menu " + menuName + " is loading,ignore load menu");
    // A new name gets a default entry in state None. References into a std::map survive later
    // insertions, but not the erasure of their own entry.
    MenuItem& item = it != menuConfigs_.end() ? it->second : menuConfigs_[menuName];
    item.callback = std::move(callback);
    item.sortOrder = sortOrder;
    // Any number other than that of TimeCache, unknown ones included, counts as None.
    item.policy = config.policy == static_cast<int>(CachePolicy::TimeCache) ? CachePolicy::TimeCache
                                                                            : CachePolicy::None;
    // A panel kept hidden by a time-cache release comes back instead of a new instance.
    if (item.state == MenuState::Release && item.panel.Get() != nullptr) {
        item.panel.Get()->SetActive(true);
        // On this path the callback runs before LoadMenu returns, and the panel is not stretched
        // again.
        Open(menuName, item);
        return;
    }
    item.state = MenuState::Loading;
    // Suppose load 7 is released and the menu is loaded again as 8: when 7 completes the state is
    // Loading once more, and only the number shows that it is stale.
    const uint64_t load = ++nextLoad_;
    item.load = load;
    engine::InstantiationParameters where;
    if (root != nullptr)
        where = engine::InstantiationParameters::At(root->GetTransform().Position(),
                                                    root->GetTransform().Rotation(), root);
    const engine::OperationHandle handle =
        engine::Addressables::InstantiateAsync(*config.panelName, where, true);
    // The name is captured by copy because the caller's string may be gone by then. The captured
    // manager must still exist when the completion comes.
    handle.OnCompleted([this, menuName, load](const engine::OperationHandle& done) {
        const bool succeeded = done.Status() == engine::OperationStatus::Succeeded;
        OnArrived(menuName, load, succeeded ? done.Result().Get<engine::Node>() : nullptr, succeeded);
        if (!succeeded) done.Release();
    });
}

void MenuManager::OnArrived(const std::string& menuName, uint64_t load, engine::Node* instance,
                            bool succeeded) {
    auto it = menuConfigs_.find(menuName);
    const bool wanted =
        it != menuConfigs_.end() && it->second.state == MenuState::Loading && it->second.load == load;
    if (!wanted) {
        // Released or removed while it loaded: the late instance goes, nobody hears of it.
        if (instance != nullptr) engine::Addressables::ReleaseInstance(instance);
        return;
    }
    MenuItem& item = it->second;
    if (!succeeded || instance == nullptr) {
        QVLog::Error(kPanelFailed);
        // Erasing the entry drops its callback uncalled and frees the name for another attempt.
        menuConfigs_.erase(it);
        return;
    }
    // A panel still open under this name is replaced: it is released, not left behind.
    if (engine::Node* old = item.panel.Get(); old != nullptr && old != instance)
        engine::Addressables::ReleaseInstance(old);
    item.panel = instance;
    ::UIFramework::Binding::EngineExtension::Stretch(instance);
    Open(menuName, item);
}

void MenuManager::Open(const std::string& /*menuName*/, MenuItem& item) {
    item.state = MenuState::Open;
    ++item.referenceCount;
    ApplyOrder(item.panel.Get(), item.sortOrder);
    // Moved out before the call, because the callback may release this very menu and so erase the
    // entry. Nothing may touch item after it has run.
    Callback callback = std::move(item.callback);
    item.callback = nullptr;
    if (callback) callback(item.panel.Get());
}

void MenuManager::ReleaseMenu(const std::string& menuName) {
    auto it = menuConfigs_.find(menuName);
    if (it == menuConfigs_.end()) return;
    MenuItem& item = it->second;
    item.state = MenuState::Release;
    // If no panel has arrived yet, the entry just stays in state Release: OnArrived then drops the
    // late instance, and the next LoadMenu instantiates afresh.
    if (item.policy == CachePolicy::TimeCache) {
        if (engine::Node* panel = item.panel.Get()) {
            panel->SetActive(false);
            --item.referenceCount;
        }
        return;
    }
    if (engine::Node* panel = item.panel.Get()) engine::Addressables::ReleaseInstance(panel);
    menuConfigs_.erase(it);
}

void MenuManager::ResortMenuOrder(const std::string& menuName, int sortOrder) {
    auto it = menuConfigs_.find(menuName);
    if (it == menuConfigs_.end()) return;
    it->second.sortOrder = sortOrder;
    // A menu still loading only stores the number, and Open applies it on arrival. For a hidden
    // one, the next LoadMenu overwrites it.
    if (it->second.state == MenuState::Open) ApplyOrder(it->second.panel.Get(), sortOrder);
}

}  // namespace QV::UIFramework
