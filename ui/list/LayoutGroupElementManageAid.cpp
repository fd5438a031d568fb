/*
 * Reuses the child nodes of a layout group through two lists: queue_ holds hidden children ready
 * for use, and active_ holds those handed out, in order. The Add methods take from the queue
 * first, make a node if it is empty, and pass it through HandOut, which shows and records it.
 * Remove sends a child back to the queue, while Kill and Dispose destroy it. Both lists hold
 * references that can turn null when a node is destroyed elsewhere.
 */
#include "ui/list/LayoutGroupElementManageAid.h"

#include <algorithm>

#include "assets/preload/ResourcePrealoder.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "frame/pool/ConfigAssetManager.h"

namespace QV::UIFramework {

void LayoutGroupElementManageAid::OnInit() {
    queue_.clear();
    active_.clear();
    // Visible children are not queued, so they stay out of use until Remove or Clear takes them.
    for (engine::Node* child : GetNode()->Children())
        if (!child->ActiveSelf()) queue_.emplace_back(child);
}

engine::Node* LayoutGroupElementManageAid::TakeQueued() {
    // A queued child may have been destroyed, for instance by Kill, so dead entries are dropped
    // until a live one turns up.
    while (!queue_.empty()) {
        engine::Node* child = queue_.front().Get();
        queue_.pop_front();
        if (child != nullptr) return child;
    }
    return nullptr;
}

engine::Node* LayoutGroupElementManageAid::HandOut(engine::Node* child) {
    if (child == nullptr) return nullptr;
    child->SetActive(true);
    active_.emplace_back(child);
    return child;
}

engine::Node* LayoutGroupElementManageAid::Add() {
    engine::Node* child = TakeQueued();
    if (child == nullptr) child = engine::TemplateAssets::Instantiate(Prefab.Get(), GetNode());
    return HandOut(child);
}

engine::Node* LayoutGroupElementManageAid::AddFromPreloader(const std::string& path) {
    engine::Node* child = TakeQueued();  // whatever template it came from
    if (child == nullptr)
        if (ResourcePrealoder* preloader = ResourcePrealoder::Instance())
            child = preloader->CreateGameObjectToParent(path, GetNode());
    return HandOut(child);
}

engine::Node* LayoutGroupElementManageAid::AddFromPreloaderByDisplayID(int displayID) {
    const ConfigAssetManager* configs = ConfigAssetManager::Instance();
    // Without the config manager the path is empty, yet a queued child is still handed out, since
    // the path matters just when the queue is empty.
    return AddFromPreloader(configs != nullptr ? configs->GetAssetPath(displayID) : std::string());
}

std::vector<engine::Node*> LayoutGroupElementManageAid::Get(int num) {
    num = std::max(0, num);
    // Surplus children go from the back: with 5 active and num 3, the last two are hidden and
    // queued, and the first three keep their places.
    while (static_cast<int>(active_.size()) > num) {
        engine::Node* child = active_.back().Get();
        active_.pop_back();
        if (child != nullptr && child->ActiveSelf()) {
            child->SetActive(false);
            queue_.emplace_back(child);
        }
    }
    while (static_cast<int>(active_.size()) < num)
        if (Add() == nullptr) break;
    std::vector<engine::Node*> out;
    for (const auto& child : active_) out.push_back(child.Get());
    return out;
}

void LayoutGroupElementManageAid::Remove(engine::Node* t) {
    auto it = std::find_if(active_.begin(), active_.end(),
                           [t](const engine::Ref<engine::Node>& c) { return c.Get() == t; });
    if (t == nullptr) {
        if (it != active_.end()) active_.erase(it);  // a destroyed child just leaves the list
        return;
    }
    // A hidden child may already be queued, and queuing it again would hand the same node out
    // twice.
    if (!t->ActiveSelf()) return;
    t->SetActive(false);
    queue_.emplace_back(t);
    if (it != active_.end()) active_.erase(it);
}

void LayoutGroupElementManageAid::Kill(engine::Node* t) {
    auto it = std::find_if(active_.begin(), active_.end(),
                           [t](const engine::Ref<engine::Node>& c) { return c.Get() == t; });
    if (it != active_.end()) active_.erase(it);
    if (t != nullptr) engine::Destroy(t);
}

void LayoutGroupElementManageAid::Clear() {
    const std::vector<engine::Node*> children(GetNode()->Children().begin(), GetNode()->Children().end());
    // Goes over the node's children rather than active_, so visible children that were never
    // handed out are queued too.
    for (engine::Node* child : children) Remove(child);
}

void LayoutGroupElementManageAid::Dispose() {
    const std::vector<engine::Node*> children(GetNode()->Children().begin(), GetNode()->Children().end());
    for (engine::Node* child : children) engine::Destroy(child);
    queue_.clear();
    active_.clear();
}

}  // namespace QV::UIFramework
