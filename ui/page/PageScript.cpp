/*
 * Runs a UI page from Init to its destruction. Init fills proxyMap with the placeholders below the
 * page. LoadPageProxy later sends a shared handle to load a template, places the copy under the
 * placeholder with the same path hash and merges its children into the page's child table.
 * Animation callbacks wait in routines of the component, which PlayExit stops before it destroys
 * the node. The sorting part remembers the order an object had when it was taken over and writes
 * that order plus runtimeOrder, so repeated passes do not add up.
 */
#include "ui/page/PageScript.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "assets/resource/ResourceManager.h"
#include "engine/anim/Animator.h"
#include "engine/content/JsonSerializer.h"
#include "engine/content/Template.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/DelayedCall.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Selectables.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/objects/Utils.h"

namespace QV::NR {

namespace {

// Every canvas and renderer on node and below, inactive ones included, appended in one walk.
void CollectBelow(const engine::Node* node, std::vector<engine::Canvas*>& canvases,
                  std::vector<engine::Renderer*>& renderers) {
    // A component counts as a canvas or as a renderer, not as both, and one already marked
    // destroyed is left out. A node's own components come before those of its children;
    // TargetsInWalkOrder relies on this fixed sequence.
    for (const auto& c : node->Components()) {
        if (auto* canvas = c->As<engine::Canvas>()) {
            if (!c->IsDestroyed()) canvases.push_back(canvas);
        } else if (auto* renderer = c->As<engine::Renderer>()) {
            if (!c->IsDestroyed()) renderers.push_back(renderer);
        }
    }
    for (const engine::Node* child : node->Children()) CollectBelow(child, canvases, renderers);
}

// Turns a std::exception into an error log, so a failing page callback does not unwind into the
// routine or timer that runs it. The first argument only labels the message.
void RunGuarded(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        QVLog::Error(std::string(what) + ": " + e.what());
    }
}

// Waits in two steps: until layer 0 is in the state animName, then until its normalized time
// reaches 1, one full pass. Looking at the time alone could read the state that was there before
// Play took hold and fire too early. The parameters are taken by value because a coroutine
// outlives the expression that starts it.
engine::Routine WaitForState(PageScript::AnimCallback callback, engine::Ref<engine::Animator> animator,
                             std::string animName) {
    for (;;) {
        // Fetched again after each wait, because the animator can be destroyed between frames; the
        // routine then ends without calling back.
        engine::Animator* a = animator.Get();
        if (a == nullptr) co_return;
        if (a->GetCurrentAnimatorStateInfo(0).IsName(animName)) break;
        co_await engine::NextFrame{};
    }
    for (;;) {
        engine::Animator* a = animator.Get();
        if (a == nullptr) co_return;
        if (a->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1.0f) break;
        co_await engine::NextFrame{};
    }
    if (callback) RunGuarded("[PageScript] animation callback", [&] { callback(animator.Get()); });
}

// The parentRootPath of the PageProxy on a template's root; empty when it has none.
std::optional<std::string> TemplateProxyPath(engine::Object* asset) {
    // Reads the template's stored records, so the path is known before a copy exists and the
    // parent can be chosen first. The first PageProxy record decides: if its fields cannot be read
    // the result is empty, even if another one follows.
    const engine::Template* original = engine::TemplateAssets::Of(asset);
    if (original == nullptr) return std::nullopt;
    for (const auto& record : original->Root().components) {
        if (record.type == nullptr || record.type->name != "PageProxy") continue;
        PageProxy fields;
        if (!engine::JsonSerializer::FromJson(record.fields, fields, nullptr)) return std::nullopt;
        return fields.parentRootPath;
    }
    return std::nullopt;
}

// The instance id keeps equal animation names on different animators apart: animator 12 with
// "open" gives "12open".
std::string AnimKey(const engine::Animator& animator, const std::string& animName) {
    return std::to_string(animator.InstanceId()) + animName;
}

}  // namespace

// Has to run before proxies are loaded, since ProxyLoaded looks up its placeholders in the map
// filled here. The animator is the one on the page's own node; it may be absent, which PlayEnter
// allows for.
void PageScript::Init(int pageId) {
    id = pageId;
    anim_ = GetNode()->GetComponent<engine::Animator>();
    animActs.clear();
    for (PageProxy* proxy : GetNode()->GetComponentsInChildren<PageProxy>(true)) {
        const uint32_t key = Utils::ToHash(std::string_view(proxy->parentRootPath));
        // Two placeholders for one place: the later one is kept, and the content is told.
        if (proxyMap.count(key) != 0 && proxyMap[key].Get() != proxy)
            QVLog::LogWarning("[PageScript] page proxies share the path " + proxy->parentRootPath +
                              ", the later one is used");
        proxyMap[key] = proxy;
    }
}

// Without an enter animation the action runs at once. Otherwise the delay comes from
// enterAnimDuration and not from the animator, so that value has to match the clip if the action
// is to fire as the animation ends. enterAct is read when the timer fires, so an action set in the
// meantime is the one that runs.
void PageScript::PlayEnter() {
    if (enter.empty()) {
        if (enterAct) enterAct();
        return;
    }
    engine::InvokeScaled(*this, "EnterCallBack", enterAnimDuration, [this] {
        // A routine of this component: it never outlives the page.
        if (enterAct) RunGuarded("[PageScript] enter action", enterAct);
    });
    if (engine::Animator* a = anim_.Get()) a->Play(enter, 0, 0.0f);
}

// The order matters. The exit action runs while the page is still whole; then the routines stop,
// so no animation callback or delayed enter action follows it. exited_ is set because the node
// stays until the end of the frame, and a template arriving in that time must be turned away by
// the callback in LoadPageProxy.
void PageScript::PlayExit() {
    if (exitAct) {
        const Action exit = exitAct;  // the action may replace itself
        exit();
    }
    StopAllRoutines();
    animActs.clear();
    exited_ = true;
    engine::Destroy(GetNode());
    // The list has one entry per copy made, duplicates included, so a template loaded twice is
    // also unloaded twice.
    if (ResourceManager* rm = QVFacade::ResMgr())
        for (const std::string& p : proxyPaths) rm->Unload(p);
}

// A callback given here wins for this play. It is stored only if the animator and name have no
// entry yet: play with A stores A, a second play with B runs B but keeps A, and a third without a
// callback runs A again.
void PageScript::PlayAnim(const std::string& animName, engine::Animator* animator, int layer,
                          AnimCallback overrideCallback, float offestTime) {
    if (animator == nullptr) return;
    if (!animator->Enabled()) animator->SetEnabled(true);
    animator->Play(animName, layer, offestTime);
    const std::string key = AnimKey(*animator, animName);
    AnimCallback callback;
    if (const auto it = animActs.find(key); it != animActs.end()) {
        callback = overrideCallback ? overrideCallback : it->second.Callback;
        // An entry can hold an empty callback, set through SetAnimCompleteListener; then there is
        // nothing to wait for.
        if (!callback) return;
    } else {
        // A name without a clip gets no wait, because WaitForState could then look for a state
        // that never comes and keep running until the page or the animator goes.
        if (!overrideCallback || animator->FindClip(animName) == nullptr) return;
        animActs[key] = AnimAction{overrideCallback};
        callback = std::move(overrideCallback);
    }
    // The routine owns its copy of the callback, so replacing or clearing the entry later does not
    // change a wait already running.
    StartRoutine(WaitForState(std::move(callback), animator, animName));
}

// Sets the callback for later PlayAnim calls without playing anything. An existing entry is
// overwritten even by an empty callback, which silences plays that bring none of their own; a new
// entry needs a clip of that name on the animator.
void PageScript::SetAnimCompleteListener(const std::string& animName, engine::Animator* animator,
                                         AnimCallback luaCallback) {
    if (animator == nullptr) return;
    const std::string key = AnimKey(*animator, animName);
    if (const auto it = animActs.find(key); it != animActs.end()) {
        it->second.Callback = std::move(luaCallback);
        return;
    }
    if (animator->FindClip(animName) != nullptr) animActs[key] = AnimAction{std::move(luaCallback)};
}

// Gives the first index with this hash, or -1. The index counts in childrenKey, so callers also
// check it against the size of children before using it there.
int PageScript::FindChild(uint32_t hashcode) const {
    const auto it = std::find(childrenKey.begin(), childrenKey.end(), hashcode);
    return it == childrenKey.end() ? -1 : static_cast<int>(it - childrenKey.begin());
}

// An unknown hash, an index past the end of children and a child since destroyed all end in the
// same error and null. Exist answers the same question without logging.
engine::Node* PageScript::GetChild(uint32_t hashcode) const {
    const int i = FindChild(hashcode);
    engine::Node* child =
        i >= 0 && static_cast<size_t>(i) < children.size() ? children[static_cast<size_t>(i)].Get() : nullptr;
    if (child == nullptr)
        QVLog::LogError("不存在此子ui! go: " + GetNode()->Name() + ", hashcode: " + std::to_string(hashcode));
    return child;
}

bool PageScript::Exist(uint32_t hashcode) const {
    const int i = FindChild(hashcode);
    return i >= 0 && static_cast<size_t>(i) < children.size() && children[static_cast<size_t>(i)];
}

// Both lists lose the same index, which keeps the later keys paired with their children. An
// unknown hash changes nothing.
void PageScript::RemoveChild(uint32_t hashcode) {
    const int i = FindChild(hashcode);
    if (i < 0) return;
    childrenKey.erase(childrenKey.begin() + i);
    if (static_cast<size_t>(i) < children.size()) children.erase(children.begin() + i);
}

// A known hash keeps its place and only has its node replaced, so indices held for EqualKey stay
// valid; a new hash goes to the end of both lists.
void PageScript::AddChild(uint32_t hashcode, engine::Node* trans) {
    const int i = FindChild(hashcode);
    if (i >= 0 && static_cast<size_t>(i) < children.size()) {
        children[static_cast<size_t>(i)] = trans;
        return;
    }
    childrenKey.push_back(hashcode);
    children.emplace_back(trans);
    if (childrenKey.size() != children.size()) QVLog::LogError("Page 页面Child数量与hashcode数量不匹配");
}

bool PageScript::EqualKey(int index, uint32_t hashCode) const {
    // Checked before the cast: -1 as size_t is the largest value, and adding 1 would wrap to 0 and
    // pass the range test below. With three keys, index 2 is compared and index 3 gives false.
    if (index < 0) throw std::out_of_range("Index was out of range. Must be non-negative.");
    if (static_cast<size_t>(index) + 1 > childrenKey.size()) return false;
    return childrenKey[static_cast<size_t>(index)] == hashCode;
}

// Proxies.

PageProxyLoadHandle::PageProxyLoadHandle(std::string path, PageScript::Action loaded, LoadedProcess process,
                                         ProxyInstantiated instantiated)
    : assetPath(std::move(path)),
      loadedCallback(std::move(loaded)),
      loadedProcess(std::move(process)),
      proxyInstantiated(std::move(instantiated)) {}

// The loader's callback holds a shared pointer to the handle, which keeps it alive after
// LoadPageProxy has returned. The handle must therefore already be owned by a shared_ptr when this
// is called.
void PageProxyLoadHandle::Start() {
    ResourceManager* rm = QVFacade::ResMgr();
    if (rm == nullptr) return;
    auto self = shared_from_this();
    rm->LoadAsync(assetPath, engine::EngineTypes::Template(),
                  [self](const std::string& /*path*/, engine::Object* asset) {
                      // Stored before loadedProcess runs, since that can lead straight into
                      // Instantiate, which copies loadGo.
                      self->loadGo = asset;
                      if (asset == nullptr || !self->loadedProcess) return;
                      const std::optional<std::string> parentRootPath = TemplateProxyPath(asset);
                      self->loadedProcess(self, parentRootPath ? &*parentRootPath : nullptr);
                  });
}

// The page's step comes before the caller's callback, so the new children are already in the
// page's table when loadedCallback runs. If no copy could be made, neither is called.
void PageProxyLoadHandle::Instantiate(PageProxy* targetProxy, engine::Node* parent) {
    engine::Node* copy = engine::TemplateAssets::Instantiate(loadGo.Get(), parent, false);
    if (copy == nullptr) return;
    if (proxyInstantiated) proxyInstantiated(assetPath, copy->GetComponent<PageProxy>(), targetProxy);
    if (loadedCallback) loadedCallback();
}

// Both lambdas hold the page by Ref, because the load can finish after the page is gone. Neither
// captures the handle, which is passed in instead: a handle owning a callback that owns the handle
// would never be freed.
void PageScript::LoadPageProxy(const std::string& assetPath, Action loadedCallback) {
    engine::Ref<PageScript> self(this);
    auto handle = std::make_shared<PageProxyLoadHandle>(
        assetPath, std::move(loadedCallback),
        [self, assetPath](const std::shared_ptr<PageProxyLoadHandle>& h, const std::string* parentRootPath) {
            PageScript* page = self.Get();
            if (page == nullptr || page->exited_) {
                // The page went first: nothing takes the template, so its reference goes back at once.
                if (ResourceManager* rm = QVFacade::ResMgr()) rm->Unload(assetPath);
                return;
            }
            if (parentRootPath != nullptr) page->ProxyLoaded(h, *parentRootPath);
        },
        [self](const std::string& path, PageProxy* proxy, PageProxy* target) {
            if (PageScript* page = self.Get()) page->ProxyInstantiated(path, proxy, target);
        });
    handle->Start();
}

// Chooses the parent by path hash. With no entry the copy goes under the page's own node and there
// is no target; with a living entry it goes under that proxy's node; with an entry whose proxy was
// destroyed nothing is instantiated.
void PageScript::ProxyLoaded(const std::shared_ptr<PageProxyLoadHandle>& handle,
                             const std::string& parentRootPath) {
    const uint32_t key = Utils::ToHash(std::string_view(parentRootPath));
    engine::Node* parent = GetNode();
    PageProxy* target = nullptr;
    if (const auto it = proxyMap.find(key); it != proxyMap.end()) {
        target = it->second.Get();
        if (target == nullptr) {
            QVLog::LogWarning("此路径[" + parentRootPath + "]的page proxy已经销毁，但仍然在调用");
            return;
        }
        parent = target->GetNode();
    }
    handle->Instantiate(target, parent);
}

void PageScript::ProxyInstantiated(const std::string& assetPath, PageProxy* proxy, PageProxy* target) {
    // Recorded before the null check, so PlayExit also unloads the template of a copy that has no
    // PageProxy on its root.
    proxyPaths.push_back(assetPath);
    if (proxy == nullptr) return;
    const uint32_t key = Utils::ToHash(std::string_view(proxy->parentRootPath));
    // From here on, another load for the same path goes under this proxy's node instead of the
    // earlier placeholder's.
    proxyMap[key] = proxy;
    (void)target;  // alive or not, the new proxy takes the entry
    // Stops at the shorter list, so a key without a child is not added. A hash the page already
    // knows is redirected to the copy's child.
    for (size_t i = 0; i < proxy->childrenKey.size() && i < proxy->children.size(); ++i)
        AddChild(proxy->childrenKey[i], proxy->children[i].Get());
}

// Sorting.

namespace {

engine::Canvas* CanvasOf(const PageScript::TargetCanvas& t) {
    return t.canvas.Get();
}
engine::Renderer* RendererOf(const PageScript::TargetRenderers& t) {
    return t.renderer.Get();
}

// The vector must be sorted by pointer value, as RefreshTargets does before calling this;
// otherwise the halving search can miss an item.
template <typename T>
bool InSorted(const std::vector<const T*>& sorted, const T* item) {
    return std::binary_search(sorted.begin(), sorted.end(), item);
}

// Targets are taken over in walk order, so while nothing moved they match the collection entry by entry. The
// collection is of this tree version, so its objects are alive.
template <typename Target, typename T, typename Handle>
bool TargetsInWalkOrder(const std::vector<Target>& targets, const std::vector<T*>& found, Handle handleOf) {
    // Having fewer targets than objects is fine: they then match the front of the walk, and the
    // remaining objects are new ones for ShiftTargets to take over.
    if (targets.size() > found.size()) return false;
    for (size_t i = 0; i < targets.size(); ++i)
        if (!handleOf(targets[i]).RefersTo(found[i])) return false;
    return true;
}

}  // namespace

// Brings the walk up to date and drops targets that no longer belong to the page. New objects are
// not added here; that is left to ShiftTargets. If the targets still line up with the walk, the
// sorting and searching are skipped.
void PageScript::RefreshTargets() {
    engine::Node* page = GetNode();
    const uint64_t version = page->GetWorld().TreeVersion();
    if (!walked_ || walkedVersion_ != version) {
        walkedCanvases_.clear();
        walkedRenders_.clear();
        CollectBelow(page, walkedCanvases_, walkedRenders_);
        walkedVersion_ = version;
        walked_ = true;
    }
    // Every target is then alive and below the page: nothing to drop.
    targetsInWalkOrder_ =
        TargetsInWalkOrder(
            targetCanvas, walkedCanvases_, [](const TargetCanvas& t) -> auto& { return t.canvas; }) &&
        TargetsInWalkOrder(
            targetRenderers, walkedRenders_, [](const TargetRenderers& t) -> auto& { return t.renderer; });
    if (targetsInWalkOrder_) return;
    curCanvasesMap.assign(walkedCanvases_.begin(), walkedCanvases_.end());
    curRendersMap.assign(walkedRenders_.begin(), walkedRenders_.end());
    std::sort(curCanvasesMap.begin(), curCanvasesMap.end());
    std::sort(curRendersMap.begin(), curRendersMap.end());
    // Goes from the back, so an erase does not shift entries still to be visited. A living target
    // that left the page gets its original order back; a destroyed one is just dropped.
    for (size_t i = targetCanvas.size(); i-- > 0;) {
        engine::Canvas* c = targetCanvas[i].canvas.Get();
        const bool below = c != nullptr && InSorted(curCanvasesMap, static_cast<const engine::Canvas*>(c));
        if (c != nullptr && !below) c->SetSortingOrder(targetCanvas[i].originalOrder);
        if (!below) targetCanvas.erase(targetCanvas.begin() + static_cast<long>(i));
    }
    for (size_t i = targetRenderers.size(); i-- > 0;) {
        engine::Renderer* r = targetRenderers[i].renderer.Get();
        const bool below = r != nullptr && InSorted(curRendersMap, static_cast<const engine::Renderer*>(r));
        if (r != nullptr && !below) r->SetSortingOrder(targetRenderers[i].originalOrder);
        if (!below) targetRenderers.erase(targetRenderers.begin() + static_cast<long>(i));
    }
    curCanvasesMap.clear();
    curRendersMap.clear();
}

namespace {

// Gives every object of `found` its target's original order + offset, making targets of the new ones. True
// when that wrote every target once with its own order, as the apply pass would.
// The first `matched` targets are known to be the first objects of `found`.
template <typename Target, typename T, typename Get>
bool ShiftTargets(std::vector<Target>& targets, const std::vector<T*>& found, size_t matched, int offset,
                  Get objectOf, std::vector<std::pair<const void*, size_t>>& index) {
    // While found[i] is targets[i], i is its first place: the earlier targets are the other items before it.
    size_t next = 0;
    // Taken before the list grows, so targets appended further down are not mistaken for ones that
    // were there at the start.
    const size_t known = targets.size();
    for (; next < matched; ++next) found[next]->SetSortingOrder(targets[next].originalOrder + offset);
    for (; next < found.size() && next < known && objectOf(targets[next]) == found[next]; ++next)
        found[next]->SetSortingOrder(targets[next].originalOrder + offset);
    // Matched up to `known`, the rest of `found` is new, since it holds each item once.
    const bool everyTarget = next == known;
    // With targets A, B and objects A, B, C, matching stops at 2 and the result is true. With
    // objects A, C, B it stops at 1: B is still written through the index below, but the result is
    // false and RefreshSortingOrder runs the apply pass as well.
    if (next == found.size()) return everyTarget;
    // The objects no longer line up, so pairs of object and place are sorted for a search by
    // pointer instead of scanning the targets for each object.
    index.clear();
    for (size_t i = 0; i < known; ++i) index.emplace_back(objectOf(targets[i]), i);
    std::sort(index.begin(), index.end());
    for (; next < found.size(); ++next) {
        T* item = found[next];
        // Place 0 is the smallest possible second value, so the search lands on the item's own
        // entry if there is one.
        const auto it = std::lower_bound(index.begin(), index.end(), std::pair<const void*, size_t>(item, 0));
        size_t at;
        if (it != index.end() && it->first == item) {
            at = it->second;
        } else {
            at = targets.size();
            // The order is read before the offset goes on, and later passes start from it: an
            // object at 3 gets 103 with offset 100, and 203 rather than 303 when the offset
            // becomes 200.
            targets.push_back({item, item->SortingOrder()});
        }
        item->SetSortingOrder(targets[at].originalOrder + offset);
    }
    index.clear();
    return everyTarget;
}

}  // namespace

void PageScript::AddSortingTarget(engine::Node* go) {
    // Reset first, so that the early return for a null node does not leave a result from an
    // earlier call for RefreshSortingOrder to trust.
    shiftedEveryTarget_ = false;
    RefreshTargets();
    if (go == nullptr) return;
    // Below the page itself the refresh has just walked, and may have matched every target.
    const bool page = go == GetNode();
    if (!page) {
        CollectBelow(go, curCanvases, curRenders);
        targetsInWalkOrder_ = false;
    }
    // The matched counts hold only for the page's own walk. For another node the objects come from
    // a separate walk, so matching starts at zero.
    const size_t canvasesMatched = targetsInWalkOrder_ ? targetCanvas.size() : 0;
    const size_t rendersMatched = targetsInWalkOrder_ ? targetRenderers.size() : 0;
    const bool canvases = ShiftTargets(targetCanvas, page ? walkedCanvases_ : curCanvases, canvasesMatched,
                                       runtimeOrder, CanvasOf, targetIndex_);
    const bool renderers = ShiftTargets(targetRenderers, page ? walkedRenders_ : curRenders, rendersMatched,
                                        runtimeOrder, RendererOf, targetIndex_);
    shiftedEveryTarget_ = page && canvases && renderers;
    curCanvases.clear();
    curRenders.clear();
}

void PageScript::GetSortingTargets(bool clear) {
    if (clear) {
        // Only an order that still equals the original plus runtimeOrder is put back. With
        // runtimeOrder 100 and original 5, 105 returns to 5, but a 7 set by other code stays and
        // becomes the new original when the object is taken over again.
        for (const TargetCanvas& t : targetCanvas)
            if (engine::Canvas* c = t.canvas.Get();
                c != nullptr && c->SortingOrder() == runtimeOrder + t.originalOrder)
                c->SetSortingOrder(t.originalOrder);
        for (const TargetRenderers& t : targetRenderers)
            if (engine::Renderer* r = t.renderer.Get();
                r != nullptr && r->SortingOrder() == runtimeOrder + t.originalOrder)
                r->SetSortingOrder(t.originalOrder);
        targetCanvas.clear();
        targetRenderers.clear();
    }
    engine::Node* page = GetNode();
    engine::Canvas* canvas = page->GetComponent<engine::Canvas>();
    if (canvas == nullptr) canvas = page->AddComponent<engine::Canvas>();
    canvas1 = canvas;
    if (page->GetComponent<engine::GraphicRaycaster>() == nullptr)
        page->AddComponent<engine::GraphicRaycaster>();
    // Set before AddSortingTarget, so a canvas that is not yet a target is recorded with original
    // order 0 and ends up at exactly runtimeOrder.
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(0);
    AddSortingTarget(page);
}

void PageScript::ApplySortingOrder() {
    // If the page's canvas is gone or no longer overrides sorting, the targets are collected anew
    // first. The loops then write absolute values, so applying twice gives the same orders.
    if (!canvas1 || !canvas1->OverrideSorting()) GetSortingTargets(true);
    for (const TargetCanvas& t : targetCanvas)
        if (engine::Canvas* c = t.canvas.Get()) c->SetSortingOrder(t.originalOrder + runtimeOrder);
    for (const TargetRenderers& t : targetRenderers)
        if (engine::Renderer* r = t.renderer.Get()) r->SetSortingOrder(t.originalOrder + runtimeOrder);
}

void PageScript::RefreshSortingOrder(bool clear) {
    GetSortingTargets(clear);
    // The targets were all taken from below the page just now; applying would write the same orders again.
    if (!shiftedEveryTarget_) ApplySortingOrder();
}

void PageScript::OnDestroy() {
    engine::Node* page = GetNode();
    for (engine::Button* b : page->GetComponentsInChildren<engine::Button>(true)) {
        b->onClick.RemoveAllListeners();
        b->onClick.Invoke();
    }
    for (engine::Slider* s : page->GetComponentsInChildren<engine::Slider>(true))
        s->onValueChanged.RemoveAllListeners();
    for (engine::Toggle* t : page->GetComponentsInChildren<engine::Toggle>(true)) {
        t->onValueChanged.RemoveAllListeners();
        t->onValueChanged.Invoke(false);
    }
    // Emptying the actions and animActs releases whatever their captures hold, instead of keeping
    // it until the component itself is freed.
    enterAct = nullptr;
    exitAct = nullptr;
    animActs.clear();
}

}  // namespace QV::NR
